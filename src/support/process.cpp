#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace vevez::process {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_read() { close_fd(0); }
  void close_write() { close_fd(1); }
  void close_fd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
};

std::vector<std::string> child_environment(const Command& command) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : command.env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// A child that exits without reading its input must not kill us with SIGPIPE:
// the signal is blocked for the write and a pending one is consumed.
ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t n = ::write(fd, data, size);
  int saved = errno;
  if (n < 0 && errno == EPIPE) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved;
  return n;
}

}  // namespace

ExitStatus ExitStatus::from_wait_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.exited = false;
    s.signal = WTERMSIG(status);
  } else {
    // Stopped or continued: no exit code and no ending signal.
    s.exited = false;
  }
  return s;
}

Result<Output> run(const Command& command) {
  if (command.argv.empty()) return err("no program given");

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(command);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  Pipe out_pipe, err_pipe, in_pipe, exec_pipe;
  if ((command.capture_stdout && !out_pipe.open()) || (command.capture_stderr && !err_pipe.open()) ||
      (command.stdin_text && !in_pipe.open()) || !exec_pipe.open()) {
    return err(std::strerror(errno));
  }

  pid_t pid = ::fork();
  if (pid < 0) return err(std::strerror(errno));
  if (pid == 0) {
    if (command.capture_stdout) ::dup2(out_pipe.fd[1], 1);
    if (command.capture_stderr) ::dup2(err_pipe.fd[1], 2);
    if (command.stdin_text) ::dup2(in_pipe.fd[0], 0);
    if (command.cwd && ::chdir(command.cwd->c_str()) != 0) {
      int e = errno;
      (void)!::write(exec_pipe.fd[1], &e, sizeof e);
      ::_exit(127);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argv[0], argv.data(), envp.data());
    int e = errno;
    (void)!::write(exec_pipe.fd[1], &e, sizeof e);
    ::_exit(127);
  }

  exec_pipe.close_write();
  out_pipe.close_write();
  err_pipe.close_write();
  in_pipe.close_read();

  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_pipe.fd[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof exec_errno) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return err(std::strerror(exec_errno));
  }

  Output output;
  const std::string& input = command.stdin_text ? *command.stdin_text : std::string();
  size_t written = 0;
  if (command.stdin_text) {
    ::fcntl(in_pipe.fd[1], F_SETFL, O_NONBLOCK);
    if (input.empty()) in_pipe.close_write();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(command.timeout_ms);
  char buf[65536];
  while (out_pipe.fd[0] >= 0 || err_pipe.fd[0] >= 0 || in_pipe.fd[1] >= 0) {
    pollfd fds[3];
    int nfds = 0;
    if (out_pipe.fd[0] >= 0) fds[nfds++] = {out_pipe.fd[0], POLLIN, 0};
    if (err_pipe.fd[0] >= 0) fds[nfds++] = {err_pipe.fd[0], POLLIN, 0};
    if (in_pipe.fd[1] >= 0) fds[nfds++] = {in_pipe.fd[1], POLLOUT, 0};
    int wait_ms = -1;
    if (command.timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int ready = ::poll(fds, static_cast<nfds_t>(nfds), wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      output.timed_out = true;
      break;
    }
    for (int i = 0; i < nfds; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_pipe.fd[1]) {
        ssize_t n = write_without_sigpipe(in_pipe.fd[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written >= input.size()) in_pipe.close_write();
        continue;
      }
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      bool is_out = fds[i].fd == out_pipe.fd[0];
      if (n <= 0) {
        is_out ? out_pipe.close_read() : err_pipe.close_read();
        continue;
      }
      (is_out ? output.out : output.err).append(buf, static_cast<size_t>(n));
    }
  }

  int status = 0;
  if (command.timeout_ms > 0 && !output.timed_out) {
    // The streams are closed (or inherited); wait for the exit with the deadline in force.
    while (true) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        output.timed_out = true;
        break;
      }
      ::usleep(2000);
    }
    if (!output.timed_out) {
      output.status = ExitStatus::from_wait_status(status);
      return output;
    }
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  output.status = ExitStatus::from_wait_status(status);
  return output;
}

}  // namespace vevez::process
