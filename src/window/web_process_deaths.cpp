#include "window/web_process_deaths.h"

namespace velmoran::window {

Recovery WebProcessDeaths::record(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  recent_.push_back(now);
  if (recent_.size() == 1) return Recovery::reload_page;
  if (recent_.size() <= kMostInWindow) return Recovery::show_stopped_page;
  recent_.pop_front();  // keeps the count bounded while it keeps dying
  return Recovery::give_up;
}

}  // namespace velmoran::window
