/*
 * Captures what a Spinner writes to standard error and compares it byte for byte. Plain output is
 * caught in a file by the test framework; animated output needs a terminal, so a pseudo-terminal
 * is put under descriptor 2 and read back from its other end. The tests cover an explicit finish,
 * repeated stops, a spinner that is simply dropped, and a thread that cannot start.
 */
#include "cli/spinner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "scoped_env.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ScopedEnv;

TEST(Spinner, WithoutColourPrintsItsMessageOnce) {
  ColorOff off;
  ::testing::internal::CaptureStderr();
  {
    Spinner s = Spinner::start("fetching index");
    EXPECT_FALSE(s.animated());
    s.stop();
    // A second stop must print nothing, and finish must still work after it.
    s.stop();
    std::move(s).finish("✓", "index up to date");
  }
  {
    // Dropped without finish, so only its opening line appears.
    Spinner abandoned = Spinner::start_with_text("removing deps/x");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "  fetching index…\n  ✓ index up to date\n  removing deps/x…\n");
}

TEST(Spinner, ForcedColourDoesNotAnimateOffATerminal) {
  ScopedEnv env;
  env.unset("NO_COLOR").set("CLICOLOR_FORCE", "1");
  ::testing::internal::CaptureStderr();  // a file, not a terminal
  {
    Spinner s = Spinner::start("building crate");
    EXPECT_FALSE(s.animated());
    std::move(s).finish("-", "gone");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "  building crate…\n  - gone\n");
}

// Puts a raw pseudo-terminal under descriptor 2 for the life of the object.
class PtyStderr {
 public:
  PtyStderr() {
    int slave;
    // On failure nothing is redirected and ok() is false, which lets a test skip itself.
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    // Raw mode keeps the terminal from turning \n into \r\n, so the expected strings can be exact.
    termios t;
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    saved_ = ::dup(2);
    ::dup2(slave, 2);
    ::close(slave);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyStderr() {
    restore();
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return master_ >= 0; }
  // Runs at most once in effect: the tests call it early, and the destructor calls it again.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  // The master end is non-blocking, so read fails instead of waiting once nothing is left.
  std::string drain() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  int saved_ = -1;
};

TEST(Spinner, AnimatesOnATerminalAndClearsItsLine) {
  ScopedEnv env;
  env.unset("NO_COLOR").unset("CLICOLOR_FORCE");
  PtyStderr pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  std::string drawn;
  {
    Spinner s = Spinner::start("cloning");
    ASSERT_TRUE(s.animated());
    // Long enough for at least two frames, which the check below expects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::move(s).finish("✓", "cloned");
    s.stop();  // nothing more after finish
  }
  // Descriptor 2 goes back first, so failure messages reach the real standard error.
  pty.restore();
  drawn = pty.drain();
  // Each frame returns to column one, erases the line and draws a cyan glyph before the text.
  const std::string frame1 = "\r\x1b[2K  \x1b[36m⠋\x1b[0m cloning";
  const std::string frame2 = "\r\x1b[2K  \x1b[36m⠙\x1b[0m cloning";
  EXPECT_TRUE(drawn.starts_with(frame1 + frame2)) << drawn;
  EXPECT_TRUE(drawn.ends_with("\r\x1b[2K\r\x1b[2K  ✓ cloned\n")) << drawn;
}

TEST(Spinner, AbandonedAnimationStillStopsAndClears) {
  ScopedEnv env;
  env.unset("NO_COLOR").unset("CLICOLOR_FORCE");
  PtyStderr pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  {
    Spinner s = Spinner::start("waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  pty.restore();
  std::string drawn = pty.drain();
  // The last frame is erased and no newline follows.
  EXPECT_TRUE(drawn.ends_with("waiting\r\x1b[2K")) << drawn;
}

// With no room for a thread's stack the spinner must fall back to its plain
// line rather than end the process.
[[noreturn]] void start_without_room_for_a_thread() {
  ::unsetenv("NO_COLOR");
  PtyStderr pty;
  if (!pty.ok()) std::exit(0);
  // Every new thread asks for a stack larger than the address space.
  pthread_attr_t attr;
  ::pthread_getattr_default_np(&attr);
  ::pthread_attr_setstacksize(&attr, size_t{1} << 46);
  ::pthread_setattr_default_np(&attr);
  bool animated;
  {
    Spinner s = Spinner::start("no threads");
    animated = s.animated();
  }
  pty.restore();
  // Exit code 2 means it animated after all, 1 means the text was wrong, and 0 means success or no
  // pseudo-terminal.
  if (animated) std::exit(2);
  std::string drawn = pty.drain();
  std::fprintf(stderr, "%s", drawn.c_str());
  std::exit(drawn == "  no threads…\n" ? 0 : 1);
}

TEST(SpinnerDeathTest, ThreadThatCannotStartFallsBackToThePlainLine) {
  // The body runs in a child process, so the changed default stack size never reaches the other
  // tests.
  EXPECT_EXIT(start_without_room_for_a_thread(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vevez
