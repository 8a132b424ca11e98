#pragma once
// What the host does right before it ends for a restart, an exit without the
// event loop, or an installer hand-off: every resource table emptied (an offered
// update is dropped) and every window hidden.
#include <string>
#include <vector>

#include "bridge/resource_table.h"
#include "bridge/app_control.h"

namespace velmoran::process {

// Runs on the main thread and waits for it when called from elsewhere (briefly:
// a main thread that no longer runs its loop is not waited for).
void run_pre_exit_cleanup(AppControl& app, bridge::ResourceTables& tables,
                          const std::vector<std::string>& window_labels);

}  // namespace velmoran::process
