#include "updater/handoff/windows_installer.h"

#include "platform/windows_command_line.h"

namespace velmoran::updater {

std::string InstallerLaunch::parameters() const {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    out += args[i];
  }
  return out;
}

std::string escape_msi_property_argument(std::string_view arg) {
  // The result lands inside LAUNCHAPPARGS="...", where a doubled quote stands for one literal
  // quote. Four quotes therefore leave "" in the property's value, which is an empty argument.
  if (arg.empty()) return "\"\"\"\"";
  if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
  std::string escaped;
  for (char c : arg) {
    if (c == '"') escaped += "\"\"\"\"";
    else escaped += c;
  }
  std::size_t eq = escaped.find('=');
  // Only the value of an option is quoted, so --name=a b becomes --name=""a b"". Indexing the
  // first character is valid because an empty argument has already returned.
  if (escaped[0] == '-' && eq != std::string::npos)
    return escaped.substr(0, eq) + "=\"\"" + escaped.substr(eq + 1) + "\"\"";
  return "\"\"" + escaped + "\"\"";
}

InstallerLaunch nsis_launch(const InstallerRequest& request) {
  InstallerLaunch launch;
  launch.program = request.installer_path;
  if (request.mode == InstallerMode::Quiet) launch.args.push_back("/S");
  if (request.mode == InstallerMode::Passive) launch.args.push_back("/P");
  launch.args.push_back("/UPDATE");
  if (request.restart_after_install) {
    if (request.mode != InstallerMode::BasicUi) launch.args.push_back("/R");
    launch.args.push_back("/ARGS");
    for (const auto& arg : request.program_args) launch.args.push_back(platform::quote_windows_argument(arg));
  }
  for (const auto& arg : request.installer_args) launch.args.push_back(arg);
  return launch;
}

InstallerLaunch msi_launch(const InstallerRequest& request, const std::optional<std::string>& system_root) {
  InstallerLaunch launch;
  // Without a system root the bare name leaves finding msiexec.exe to whatever starts the program.
  launch.program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  launch.args.push_back("/i");
  launch.args.push_back("\"" + request.installer_path + "\"");
  switch (request.mode) {
    case InstallerMode::BasicUi: launch.args.push_back("/qb+"); break;
    case InstallerMode::Quiet: launch.args.push_back("/quiet"); break;
    case InstallerMode::Passive: launch.args.push_back("/passive"); break;
  }
  launch.args.push_back("/promptrestart");
  for (const auto& arg : request.installer_args) launch.args.push_back(arg);
  if (request.restart_after_install) {
    launch.args.push_back("AUTOLAUNCHAPP=True");
    std::string joined;
    for (std::size_t i = 0; i < request.program_args.size(); ++i) {
      if (i) joined += ' ';
      joined += escape_msi_property_argument(request.program_args[i]);
    }
    // The outer quotes keep the joined arguments one property value: a and b c give
    // LAUNCHAPPARGS="a ""b c""".
    launch.args.push_back("LAUNCHAPPARGS=\"" + joined + "\"");
  }
  return launch;
}

// ShellExecuteW reports failure as a value of 32 or less. The codes passed to system_message are
// also ordinary system error numbers; the others have meanings of their own and get fixed texts
// here.
std::string shell_start_error_text(int code, const std::function<std::string(int)>& system_message) {
  switch (code) {
    case 0: return "the system is out of memory or resources";
    case 2: case 3: case 5: case 8: case 11:
      return system_message(code) + " (os error " + std::to_string(code) + ")";
    case 26: return "a sharing violation occurred";
    case 27: case 31: return "no application is associated with the installer";
    case 28: case 29: case 30: return "the DDE transaction failed";
    case 32: return "the specified DLL was not found";
    default: return "ShellExecuteW failed with code " + std::to_string(code);
  }
}

// Covers the same five codes that shell_start_error_text passes on, so a code added there needs
// its text here too.
std::string windows_error_message(int code) {
  switch (code) {
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 11: return "An attempt was made to load a program with an incorrect format.";
    default: return "Unknown error";
  }
}

std::string updater_folder_prefix(std::string_view product, std::string_view version) {
  return std::string(product) + "-" + std::string(version) + "-updater-";
}

std::string installer_file_name(std::string_view product, std::string_view version, std::string_view extension) {
  return std::string(product) + "-" + std::string(version) + "-installer" + std::string(extension);
}

}  // namespace velmoran::updater
