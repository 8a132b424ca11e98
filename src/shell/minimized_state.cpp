/*
 * Settles the minimized flag from iconified reports or, without those, from focus changes.
 */
#include "shell/minimized_state.h"

namespace velmoran::shell {

void MinimizedState::asked() { asked_ = !reported_; }

void MinimizedState::changed(bool iconified, bool focused) {
  if (reported_) {
    minimized_ = iconified;
  } else if (focused) {
    // Otherwise a later, unrelated focus loss would count as minimizing.
    asked_ = false;
    minimized_ = false;
  } else if (asked_) {
    asked_ = false;
    minimized_ = true;
  }
}

}  // namespace velmoran::shell
