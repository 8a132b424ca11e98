#pragma once
// How an update is installed depends on how this copy was installed (the build's
// installer kind): a copy of its own replaces its executable, an AppImage replaces
// its image, a packaged copy hands the package to the system's package tool.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "updater/handoff/installer_handoff.h"
#include "updater/offer/offered_update.h"
#include "updater/handoff/package_handoff.h"

namespace velmoran::updater {

enum class InstallRoute {
  OwnExecutable,  // no installer kind: the executable replaces itself
  AppImage,       // the AppImage file replaces itself
  DebPackage,
  RpmPackage,
  WindowsInstaller,  // "nsis" or "msi": the downloaded installer is started
};

InstallRoute install_route(const std::optional<std::string>& installer_kind);

// The text for a copy that cannot replace its own executable.
std::string folder_not_writable_text(const std::filesystem::path& folder, std::string_view product);

// Before anything is downloaded: a copy that replaces its own executable must be
// able to write the executable's folder (`writable` asks the file system); a
// packaged copy needs its installer, pkexec (for a user) and the package tool.
Result<void> check_before_download(InstallRoute route, const std::optional<std::filesystem::path>& own_executable,
                                   std::string_view product,
                                   const std::function<bool(const std::filesystem::path&)>& writable,
                                   const PackageHost& host);

// The hand-off for the route, after the signature holds; a Windows installer is
// started with `shell_start`. Returns only with an error; on success the process
// has ended.
Result<void> hand_off_installed(InstallRoute route, const OfferedUpdate& update, std::string_view bytes,
                                const std::filesystem::path& own_executable, const ProcessExit& exit,
                                const PackageHost& host, const ShellStart& shell_start = {});

}  // namespace velmoran::updater
