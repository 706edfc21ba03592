#pragma once
// A one-line progress indicator on standard error. It animates only on a
// terminal with colour on; elsewhere it prints its message once.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace vevez {

class Spinner {
 public:
  static Spinner start(std::string message);
  static Spinner start_with_text(std::string_view message);

  Spinner(Spinner&& other) noexcept = default;
  Spinner& operator=(Spinner&& other) noexcept;
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;
  // An abandoned spinner still ends its thread and clears its line.
  ~Spinner() { stop(); }

  // Ends the animation and clears the line; a second call writes nothing.
  void stop();
  // Stops, then prints "  <mark> <text>" as the closing line.
  void finish(std::string_view mark, std::string_view text) &&;

  bool animated() const { return animated_; }

  // The frame thread's body: draws a frame every 80 ms until the flag is set.
  static void run_frames(std::string message, std::shared_ptr<std::atomic<bool>> stop_flag);

 private:
  Spinner() = default;

  std::string message_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  std::thread thread_;
  bool animated_ = false;
};

}  // namespace vevez
