// The update's installer: the one part of Velmoran that runs with the
// administrator's rights. See install_helper.h.
#include <cstdio>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "install_helper/installer_process.h"
#include "release/helper_request.h"
#include "platform/privileged_process.h"
#include "platform/run_process.h"

int main(int argc, char** argv) {
  using namespace velmoran;
  platform::shed_inherited_state();
  // Skips the program's path: argc 3 gives argv[1] and argv[2], and argc 0 gives an empty list
  // instead of a range that starts past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  if (!platform::running_as_root()) {
    std::fputs((std::string(install_helper::kHelperName) +
                " installs updates as the administrator: start it through pkexec\n")
                   .c_str(),
               stderr);
    return install_helper::kBadCommandLine;
  }
  install_helper::HelperSettings settings;
  // Only the exact text "rpm" selects Rpm; any other kind is taken as Deb.
  settings.format = std::string_view(build::kInstallerKind) == "rpm" ? install_helper::PackageFormat::Rpm
                                                                     : install_helper::PackageFormat::Deb;
  settings.package_name = "velmoran";
  settings.pubkey = build::kUpdatePubkey;
  // Only the base: each run makes its own 0700 folder in it, and stale folders are looked for in
  // the same place.
  settings.staging = "/tmp";
  return install_helper::run_installer_process(args, settings);
}
