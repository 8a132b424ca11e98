/*
 * Turns the build's installer kind into a route and acts on it at two moments of an update. Before
 * the download, check_before_download refuses early when the route could not finish; afterwards
 * hand_off_installed passes the bytes to the package, Windows or Linux hand-off. Callers should
 * give both the same route, since the check covers only what that route needs.
 */
#include "updater/handoff/install_route.h"

#include <cstdlib>

namespace velmoran::updater {

// An empty optional equals none of these strings, so a missing kind falls through to
// OwnExecutable, and so does an unknown or differently cased one such as "DEB".
InstallRoute install_route(const std::optional<std::string>& installer_kind) {
  if (installer_kind == "deb") return InstallRoute::DebPackage;
  if (installer_kind == "rpm") return InstallRoute::RpmPackage;
  if (installer_kind == "appimage") return InstallRoute::AppImage;
  if (installer_kind == "nsis" || installer_kind == "msi") return InstallRoute::WindowsInstaller;
  return InstallRoute::OwnExecutable;
}

std::string folder_not_writable_text(const std::filesystem::path& folder, std::string_view product) {
  return folder.string() + " is not writable by this user: update with your package manager, or install " +
         std::string(product) + " in a folder you own";
}

Result<void> check_before_download(InstallRoute route, const std::optional<std::filesystem::path>& own_executable,
                                   std::string_view product,
                                   const std::function<bool(const std::filesystem::path&)>& writable,
                                   const PackageHost& host) {
  if (route == InstallRoute::DebPackage) return check_package_tools(PackageFormat::Deb, host);
  if (route == InstallRoute::RpmPackage) return check_package_tools(PackageFormat::Rpm, host);
  // The null test must come before the dereference below. The AppImage and Windows routes, and a
  // copy without a known path, pass without asking writable.
  if (route != InstallRoute::OwnExecutable || !own_executable) return {};
  // The folder is what counts, because the new file is created beside the old one and renamed over
  // it.
  const auto folder = own_executable->parent_path();
  if (!writable(folder)) return fail(folder_not_writable_text(folder, product));
  return {};
}

Result<void> hand_off_installed(InstallRoute route, const OfferedUpdate& update, std::string_view bytes,
                                const std::filesystem::path& own_executable, const ProcessExit& exit,
                                const PackageHost& host, const ShellStart& shell_start) {
  switch (route) {
    case InstallRoute::DebPackage:
      return hand_off_package(PackageFormat::Deb, update, bytes, own_executable, host, exit);
    case InstallRoute::RpmPackage:
      return hand_off_package(PackageFormat::Rpm, update, bytes, own_executable, host, exit);
    case InstallRoute::WindowsInstaller: {
      // Calling an empty std::function throws, and shell_start is empty by default.
      if (!shell_start) return fail("this system cannot start a Windows installer");
      std::optional<std::string> system_root;
      // An empty SYSTEMROOT counts as unset.
      if (const char* root = std::getenv("SYSTEMROOT"); root && *root) system_root = root;
      return hand_off_windows(update, bytes, system_root, exit, shell_start, windows_error_message);
    }
    case InstallRoute::OwnExecutable:
    case InstallRoute::AppImage:
      break;
  }
  return hand_off_linux(update, bytes, own_executable, exit);
}

}  // namespace velmoran::updater
