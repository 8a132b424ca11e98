#pragma once
// How often the web view's page process died of late, and what to do about the
// next death: the first reloads the page; one within a minute of an earlier one
// shows the built-in page that says what happened; a process that keeps dying is
// left alone and the user asked to quit.
#include <chrono>
#include <cstddef>
#include <deque>

namespace velmoran::window {

enum class Recovery { reload_page, show_stopped_page, give_up };

// The deaths of the last minute, and what to do about the next one.
class WebProcessDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{60};
  // Deaths within a minute after which the built-in page is not shown again.
  static constexpr std::size_t kMostInWindow = 5;

  Recovery record(Clock::time_point now);
  // The deaths within the minute up to the last one recorded.
  std::size_t count() const { return recent_.size(); }

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace velmoran::window
