#pragma once
// Which entry of a manifest is meant for this copy of the program.
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "updater/manifest/update_manifest.h"

namespace velmoran::updater {

struct PlatformIdentity {
  std::string target;                         // "linux", "windows"
  std::string arch;                           // "x86_64"
  std::optional<std::string> installer_kind;  // "deb", "appimage", "nsis", ... or none
};

// The keys tried, in order: TARGET-ARCH-KIND (when there is a kind), then TARGET-ARCH.
std::vector<std::string> fallback_platform_keys(const PlatformIdentity& identity);

// The keys a check looks for: `requested_target` alone, or the fallback keys.
std::vector<std::string> wanted_platform_keys(const PlatformIdentity& identity,
                                              const std::optional<std::string>& requested_target);

// With `requested_target` the key equal to it alone; otherwise the fallback keys.
// A manifest without `platforms` answers its top-level entry for any key.
Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest, const PlatformIdentity& identity,
                                            const std::optional<std::string>& requested_target);

}  // namespace velmoran::updater
