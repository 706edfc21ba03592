/*
 * Draws a one-line progress animation on standard error from a second thread, or prints the
 * message once when animation is off. start() gives the thread its own copy of the message and a
 * share of the stop flag, so a Spinner can be moved while frames are drawn. stop() sets the flag
 * and joins; finish() does this before writing the closing line.
 */
#include "cli/spinner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "cli/color.h"

namespace vevez {
namespace {

constexpr const char* kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr auto kFramePeriod = std::chrono::milliseconds(80);

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void print_plain_line(std::string_view message) {
  std::string line = "  ";
  line += message;
  line += "…\n";
  write_stderr(line);
}

}  // namespace

Spinner Spinner::start_with_text(std::string_view message) { return start(std::string(message)); }

Spinner Spinner::start(std::string message) {
  Spinner s;
  s.message_ = std::move(message);
  bool animate = ::isatty(2) == 1 && !std::getenv("NO_COLOR") && use_color();
  if (animate) {
    s.stop_flag_ = std::make_shared<std::atomic<bool>>(false);
    try {
      s.thread_ = std::thread(&Spinner::run_frames, s.message_, s.stop_flag_);
      s.animated_ = true;
      return s;
    } catch (const std::system_error&) {
      // No thread to be had (resource limits): the progress line is not worth
      // the process, so show the message the way a pipe would.
    }
  }
  s.stop_flag_ = std::make_shared<std::atomic<bool>>(true);
  print_plain_line(s.message_);
  return s;
}

Spinner& Spinner::operator=(Spinner&& other) noexcept {
  if (this != &other) {
    // The running thread must be joined first: move-assigning over a std::thread that is still
    // joinable ends the process.
    stop();
    message_ = std::move(other.message_);
    stop_flag_ = std::move(other.stop_flag_);
    thread_ = std::move(other.thread_);
    animated_ = other.animated_;
  }
  return *this;
}

void Spinner::run_frames(std::string message, std::shared_ptr<std::atomic<bool>> stop_flag) {
  if (stop_flag->load(std::memory_order_relaxed)) return;
  for (size_t n = 0;; ++n) {
    std::string frame(ansi::kClearLine);
    frame += "  ";
    frame += ansi::kCyan;
    // The 10 is the length of kFrames, so n = 12 shows entry 2; change both together.
    frame += kFrames[n % 10];
    frame += ansi::kReset;
    frame += ' ';
    frame += message;
    write_stderr(frame);
    std::this_thread::sleep_for(kFramePeriod);
    if (stop_flag->load(std::memory_order_relaxed)) return;
  }
}

void Spinner::stop() {
  if (stop_flag_) stop_flag_->store(true, std::memory_order_relaxed);
  if (!thread_.joinable()) return;
  // This can wait about one frame period, since the thread checks the flag after its sleep.
  // Clearing after the join means no late frame lands on the cleared line.
  thread_.join();
  write_stderr(ansi::kClearLine);
}

void Spinner::finish(std::string_view mark, std::string_view text) && {
  stop();
  std::string line;
  if (animated_) line += ansi::kClearLine;
  line += "  ";
  line += mark;
  line += ' ';
  line += text;
  line += '\n';
  write_stderr(line);
}

}  // namespace vevez
