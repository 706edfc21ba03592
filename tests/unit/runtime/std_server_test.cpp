// The HTTP server under std:server, driven through real sockets on the
// loopback address: what a client writes is in the kernel's buffers before
// the server is asked for the request, so one thread plays both sides.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "std_api.h"

namespace {

// Runs a listening server for each test and talks to it through plain client sockets in the same
// thread. A test connects, sends its whole request, lets the server accept it, inspects the parsed
// parts, responds, and reads the raw bytes that came back. The order matters: accept waits for a
// request, so one sent afterwards would never arrive. The server handle and its port are set up
// before the test body and closed after it.
class RuntimeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, so test runs do not collide; the real number is
    // asked for afterwards.
    server_ = __vesk_server_listen("127.0.0.1", 0);
    ASSERT_GT(server_, 0);
    port_ = __vesk_server_port(server_);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override { __vesk_server_close(server_); }

  int connect_client() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection for a listening socket before the server accepts it, so
    // this does not block. A fatal assertion cannot stand here, because it returns without a value
    // and this function returns the descriptor.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return fd;
  }
  static void send_text(int fd, const std::string& text) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // What the server wrote until it closed the connection or went quiet.
  static std::string read_answer(int fd, bool until_close) {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // A connection that stays open has no end to wait for, so 200 ms of silence ends the answer.
      // When a close is expected, the wait is up to 3 seconds for each read.
      if (::poll(&p, 1, until_close ? 3000 : 200) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  int32_t server_ = 0;
  int port_ = 0;
};

TEST_F(RuntimeServer, ReadsARequestAndKeepsTheConnection) {
  int c = connect_client();
  // Two requests in a row on one connection (the second one pipelined).
  send_text(c,
            "POST /users/7?x=1&y=%20 HTTP/1.1\r\nHost: h\r\nContent-Type: application/json\r\n"
            "X-Mixed-Case:  spaced value \r\nContent-Length: 11\r\n\r\n{\"a\": true}"
            "GET /ping HTTP/1.1\r\nHost: h\r\n\r\n");
  // Content-Length 11 ends the first body exactly at its closing brace. The bytes of the second
  // request stay behind for the next accept.
  ASSERT_EQ(__vesk_server_accept(server_), 1);
  EXPECT_STREQ(__vesk_server_method(server_), "POST");
  // The target is split at the question mark, and the query keeps its %20: decoding is a separate
  // call.
  EXPECT_STREQ(__vesk_server_path(server_), "/users/7");
  EXPECT_STREQ(__vesk_server_query(server_), "x=1&y=%20");
  EXPECT_STREQ(__vesk_server_body(server_), "{\"a\": true}");
  EXPECT_STREQ(__vesk_server_header(server_, "x-MIXED-case"), "spaced value");
  EXPECT_STREQ(__vesk_server_header(server_, "missing"), "");
  // Names are lowercased, values lose the blanks around them, and the order received is kept, with
  // a newline after each header.
  EXPECT_EQ(std::string(__vesk_server_headers(server_)),
            "host: h\ncontent-type: application/json\nx-mixed-case: spaced value\ncontent-length: 11\n");
  EXPECT_EQ(std::string(__vesk_server_peer(server_)).rfind("127.0.0.1:", 0), 0u);
  // A header line of the program's that would start another header is left out.
  __vesk_server_respond(server_, 201, "Content-Type: application/json\nX-Bad: a\rInjected: yes\nnot a header",
                        "{\"ok\": 1}");
  // Both the line with a carriage return inside and the one without a colon are missing from the
  // answer. The length 9 is counted from the body given.
  std::string first = read_answer(c, false);
  EXPECT_EQ(first,
            "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 9\r\n"
            "Connection: keep-alive\r\n\r\n{\"ok\": 1}");
  // The client has sent nothing since, so this request comes from the bytes already received with
  // the first one.
  ASSERT_EQ(__vesk_server_accept(server_), 1);
  EXPECT_STREQ(__vesk_server_path(server_), "/ping");
  EXPECT_STREQ(__vesk_server_body(server_), "");
  // A 204 answer has no body: the text given is dropped and no Content-Length is written.
  __vesk_server_respond(server_, 204, "", "ignored");
  EXPECT_EQ(read_answer(c, false), "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n");
  ::close(c);
}

TEST_F(RuntimeServer, OldClientsAndHeadRequests) {
  int c = connect_client();
  send_text(c, "HEAD /x HTTP/1.0\r\n\r\n");
  ASSERT_EQ(__vesk_server_accept(server_), 1);
  EXPECT_STREQ(__vesk_server_method(server_), "HEAD");
  // For HEAD the length of the body is still announced as 5, but the body itself is not sent.
  __vesk_server_respond(server_, 200, "Content-Type: text/plain", "hello");
  // HTTP/1.0 without keep-alive: the connection ends after the answer.
  EXPECT_EQ(read_answer(c, true),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
  ::close(c);
}

// The server refuses these by itself and goes on with the next client.
TEST_F(RuntimeServer, RefusesBadRequestsAndServesTheNext) {
  struct Case {
    std::string request;
    const char* status_line;
  };
  // The 413 row declares 2097152 bytes and is refused without sending them. The 431 rows show that
  // oversized headers are refused even when their end has not arrived. The last row passes its
  // length, 42, because the text holds a zero byte that would otherwise cut it short.
  const Case cases[] = {
      {"GET /x HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"GET /x HTTP/1.1\r\nX-Big: " + std::string(17000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"GET /x HTTP/1.1\r\nX-Big: " + std::string(17000, 'a'), "HTTP/1.1 431 "},
      {"GET x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /x HTTP/2.0\r\n\r\n", "HTTP/1.1 505 "},
      {"GET /x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"G(T /x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /x HTTP/1.1\r\n folded: line\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400 Bad Request"},
      {"POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 411 Length Required"},
      {std::string("POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\na\0b", 42), "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& k : cases) {
    // The bad client connects and sends first, so the single accept below has to refuse it and
    // move on before it can answer 1 for the good one.
    int bad = connect_client();
    send_text(bad, k.request);
    int good = connect_client();
    send_text(good, "GET /next HTTP/1.1\r\n\r\n");
    ASSERT_EQ(__vesk_server_accept(server_), 1) << k.request.substr(0, 40);
    EXPECT_STREQ(__vesk_server_path(server_), "/next");
    __vesk_server_respond(server_, 200, "", "");
    std::string refused = read_answer(bad, true);
    // Only the start is compared, so for rows such as "HTTP/1.1 431 " the reason phrase may be
    // anything. The request is cut to 40 characters to keep a failure message readable.
    EXPECT_EQ(refused.rfind(k.status_line, 0), 0u) << k.request.substr(0, 40) << " -> " << refused;
    ::close(bad);
    ::close(good);
  }
}

TEST(RuntimeServerText, UrlDecoding) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A plus becomes a blank, and hex digits work in either case. Incomplete or invalid escapes stay
  // as written, and so does %00, whose zero byte would end a C text early.
  for (const Case& c : {Case{"a+b%21", "a b!"}, Case{"%7e%7E", "~~"}, Case{"100%", "100%"}, Case{"%zz", "%zz"},
                        Case{"%4", "%4"}, Case{"%00x", "%00x"}, Case{"", ""}}) {
    EXPECT_STREQ(__vesk_server_url_decode(c.in), c.out) << c.in;
  }
}

TEST(RuntimeServerListen, RefusesWhatCannotListen) {
  EXPECT_EXIT(__vesk_server_listen("127.0.0.1", 70000), ::testing::ExitedWithCode(1), "a port is 0 to 65535");
  // The .invalid ending is reserved and never resolves, so the failure does not depend on the
  // network.
  EXPECT_EXIT(__vesk_server_listen("no.such.host.invalid", 0), ::testing::ExitedWithCode(1),
              "serve: cannot listen on no.such.host.invalid");
}

}  // namespace
