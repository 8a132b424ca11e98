#pragma once
// The installer as a process, as the shipped program and its test probe both run
// it: standing alone, then its run, then its ending (its line on standard error, its
// exit status, or the signal that stopped it).
#include <string>
#include <vector>

#include "install_helper/install_helper.h"

namespace velmoran::install_helper {

// `args` without the program's own path; returns the exit status.
int run_installer_process(const std::vector<std::string>& args, const HelperSettings& settings);

}  // namespace velmoran::install_helper
