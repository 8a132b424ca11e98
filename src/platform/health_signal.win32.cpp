#include "platform/health_signal.h"

#include <cstdlib>

namespace velmoran::platform {

// A Windows update is installed by its installer, which starts the new version
// itself: no watcher hands a channel down yet, so there is nothing to report to.
void take_health_channel() { _putenv_s(kHealthChannelVariable, ""); }

void report_healthy() {}

}  // namespace velmoran::platform
