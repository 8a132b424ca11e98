#pragma once
// The hand-off to the installer after the signature holds.
//
// Linux (this build's platform), for a copy of its own: the download must be an
// ELF executable; it is written beside the program's own executable and renamed
// over it in one step, and the program ends (starting the new executable first
// when restart after install is on). Nothing is left in the temporary folder.
// A new version that is started is watched through its first start (see
// rollback/start_watch.h); the previous executable is kept beside it until then.
//
// Windows: the download is written (or unpacked) to a private temporary folder and
// the NSIS installer or MSI package is started with its command line; the start
// itself is the platform layer's. From the moment it is written, the installer is
// held open against changes and checked again through that hold, so what starts
// is what the signature covered, whatever another program of the user does to the
// folder meanwhile.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "platform/held_file.h"
#include "updater/handoff/installer_format.h"
#include "updater/offer/offered_update.h"
#include "updater/handoff/windows_installer.h"
#include "updater/rollback/start_watch.h"

namespace velmoran::updater {

// What ending the program needs from the host; tests give stand-ins.
struct ProcessExit {
  std::function<void()> pre_exit_cleanup;
  std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args)> spawn;
  std::function<void(int code)> end_process;  // does not return in the program
  // Starts the watcher of the new version's first start in its place (the profile
  // folder is the host's to fill in). Unset: the new version is started unwatched.
  std::function<Result<void>(StartWatchRequest request)> start_watch;
};

// Starts the new version: through the watcher where there is one, else (or when the
// watcher cannot start) directly. A failing start goes unreported: the update is
// in place and the next start runs it.
void start_new_version(const OfferedUpdate& update, const std::filesystem::path& executable,
                       std::optional<std::filesystem::path> kept, const ProcessExit& exit);

struct LinuxInstall {
  std::filesystem::path executable;  // the program's own executable, now the new one
};

// Checks, writes and swaps in the new executable; nothing is replaced on failure.
Result<LinuxInstall> install_linux_executable(const OfferedUpdate& update, std::string_view bytes,
                                              const std::filesystem::path& own_executable);

// The whole Linux hand-off: install, clean up, start the new executable when asked,
// end with 0. Returns only with an error.
Result<void> hand_off_linux(const OfferedUpdate& update, std::string_view bytes,
                            const std::filesystem::path& own_executable, const ProcessExit& exit);

struct PreparedWindowsInstaller {
  std::filesystem::path folder;
  std::filesystem::path installer;
  DownloadFormat kind;  // NsisInstaller or MsiPackage
  InstallerLaunch launch;
  std::optional<platform::HeldFile> held;  // the installer, held since it was written
};

// Recognises, writes or unpacks, and builds the command line (Windows hand-off
// steps up to the start).
Result<PreparedWindowsInstaller> prepare_windows_installer(const OfferedUpdate& update, std::string_view bytes,
                                                           const std::optional<std::string>& system_root);

// Starts an installer through the shell's "open" action, shown normally, without
// waiting: nullopt when it started, else the shell's error code. `installer` is
// the held installer file, to be held until the installer runs. The platform
// layer of a Windows build provides it.
using ShellStart =
    std::function<std::optional<int>(const InstallerLaunch& launch, const platform::HeldFile& installer)>;

// The whole Windows hand-off: prepare, clean up, start, end with 0; a start that
// fails is reported with the shell's text for its code.
Result<void> hand_off_windows(const OfferedUpdate& update, std::string_view bytes,
                              const std::optional<std::string>& system_root, const ProcessExit& exit,
                              const ShellStart& start, const std::function<std::string(int)>& system_message);

}  // namespace velmoran::updater
