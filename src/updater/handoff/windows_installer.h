#pragma once
// The Windows installer hand-off as plain logic: the command lines that start an
// NSIS installer or an MSI package, and the texts for a failed start. The start
// itself belongs to the platform layer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/offer/update_settings.h"

namespace velmoran::updater {

struct InstallerLaunch {
  std::string program;            // what the shell's "open" action starts
  std::vector<std::string> args;  // already quoted as the installer reads them
  std::string parameters() const; // the arguments joined with single spaces
};

struct InstallerRequest {
  std::string installer_path;
  InstallerMode mode = InstallerMode::Passive;
  bool restart_after_install = true;
  std::vector<std::string> program_args;    // handed to the restarted program
  std::vector<std::string> installer_args;  // from the settings, added as they are
};

// One program argument inside the LAUNCHAPPARGS property of an MSI package.
std::string escape_msi_property_argument(std::string_view arg);

InstallerLaunch nsis_launch(const InstallerRequest& request);
// `system_root` is the SYSTEMROOT variable, when set.
InstallerLaunch msi_launch(const InstallerRequest& request, const std::optional<std::string>& system_root);

// The text for a shell start that failed with `code`; `system_message` gives the
// system's own message for an error number.
std::string shell_start_error_text(int code, const std::function<std::string(int)>& system_message);
// The system's English messages for the error numbers that text quotes.
std::string windows_error_message(int code);

// Names in the temporary directory: "Velmoran-0.2.0-updater-" + random suffix for
// the folder, "Velmoran-0.2.0-installer" + extension for the file.
std::string updater_folder_prefix(std::string_view product, std::string_view version);
std::string installer_file_name(std::string_view product, std::string_view version, std::string_view extension);

}  // namespace velmoran::updater
