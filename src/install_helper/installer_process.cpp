/*
 * Leaves the caller's session, starts noting stop signals, runs the helper and turns its ending
 * into a line, a signal or an exit status.
 */
#include "install_helper/installer_process.h"

#include <cstdio>

#include "release/helper_request.h"
#include "install_helper/own_session.h"

namespace velmoran::install_helper {

int run_installer_process(const std::vector<std::string>& args, const HelperSettings& settings) {
  HelperEnding ending;
  if (auto alone = stand_alone(); !alone) {
    ending = {kToolFailed, "the update could not be installed: the installer could not leave the terminal's session: " +
                               alone.error()};
  } else {
    note_stop_requests();
    ending = run_install_helper(args, settings, system_helper());
  }
  if (!ending.line.empty()) std::fputs((ending.line + "\n").c_str(), stderr);
  // Comes after the line is printed because it does not return. The staged copy is already gone,
  // removed when the run returned.
  if (ending.signal) end_with_signal(ending.signal);
  return ending.status;
}

}  // namespace velmoran::install_helper
