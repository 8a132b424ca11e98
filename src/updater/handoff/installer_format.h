#pragma once
// What a verified download is, told by its first bytes.
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

enum class DownloadFormat {
  ZipArchive,      // holds the installer
  NsisInstaller,   // a Windows executable ("MZ")
  MsiPackage,      // a compound file
  LinuxExecutable  // an ELF executable for this machine (an AppImage is one too)
};

inline constexpr const char* kInvalidFormatText = "invalid updater binary format";

// The Windows hand-off: a ZIP archive, an executable or an MSI package.
Result<DownloadFormat> recognise_windows_download(std::string_view bytes);
// The Linux hand-off: an ELF executable for this machine's processor only.
Result<DownloadFormat> recognise_linux_download(std::string_view bytes);

}  // namespace velmoran::updater
