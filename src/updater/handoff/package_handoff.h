#pragma once
// The hand-off for a copy installed by the system's package tool: the verified
// package goes, on standard input, to the update's installer (a small program of
// its own that runs as the administrator: directly for the administrator, else
// through pkexec, which asks for the password). The installer checks the package
// again itself and hands it to the package tool; when it has installed it the new
// version is started in this one's place. A cancelled prompt, a refusal or a
// failing tool leaves the program running and the installed version untouched.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "release/package_tools.h"
#include "lib/result.h"
#include "platform/run_process.h"
#include "updater/handoff/installer_handoff.h"
#include "updater/offer/offered_update.h"

namespace velmoran::updater {

using install_helper::PackageFormat;

// A Debian package is an ar archive whose first member is debian-binary; an RPM
// package starts with its lead's magic. Anything else is refused.
Result<void> recognise_package(PackageFormat format, std::string_view bytes);

inline constexpr const char* kPkexec = "/usr/bin/pkexec";
inline constexpr const char* kCancelledText = "the installation was cancelled";

// The installer as it is started: an argument vector, never a shell line.
struct InstallerCommand {
  std::string program;            // an absolute path
  std::vector<std::string> args;  // without argv[0]
  bool through_pkexec = false;
};

// What the system offers the package hand-off; tests give stand-ins.
struct PackageHost {
  bool running_as_root = false;
  std::string installer;  // the update's installer, an absolute path
  std::function<bool(const std::string& path)> available;
  std::function<Result<platform::ProcessOutcome>(const std::string& program, const std::vector<std::string>& args,
                                                 std::string_view input)>
      run_installer;
};

// The system's own: the effective user, executables on disk, the real process start.
PackageHost system_package_host();

// Before anything is downloaded: the installer, pkexec (for a user) and the package
// tool must be there; the text names the one that is missing.
Result<void> check_package_tools(PackageFormat format, const PackageHost& host);

// The command that installs the release `version` signed by `signature` (the
// manifest's base64): the installer directly as root, else through pkexec.
InstallerCommand installer_command(const PackageHost& host, const std::string& version, const std::string& signature);

// What the installer's end means: nothing when it installed the package; "the
// installation was cancelled" when the password prompt was dismissed; else the
// installer's own line (its refusal, or the package tool's status and last line).
Result<void> installer_verdict(const InstallerCommand& command, const platform::ProcessOutcome& outcome);

// Recognises the package, runs the installer with it and waits, and on success
// cleans up, starts the newly installed `executable` with the program's arguments
// (when restart after install is on) and ends with 0. Returns only with an error;
// the program then runs on. Nothing is written to disk by this process.
Result<void> hand_off_package(PackageFormat format, const OfferedUpdate& update, std::string_view bytes,
                              const std::filesystem::path& executable, const PackageHost& host,
                              const ProcessExit& exit);

}  // namespace velmoran::updater
