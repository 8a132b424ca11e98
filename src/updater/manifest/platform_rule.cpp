#include "updater/manifest/platform_rule.h"

namespace velmoran::updater {
namespace {

std::optional<PlatformEntry> entry_for(const UpdateManifest& manifest, const std::string& key) {
  if (!manifest.platforms) return manifest.everywhere;
  auto it = manifest.platforms->find(key);
  if (it == manifest.platforms->end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::vector<std::string> fallback_platform_keys(const PlatformIdentity& identity) {
  std::vector<std::string> keys;
  std::string base = identity.target + "-" + identity.arch;
  // The key with the kind must come first: for linux, x86_64 and deb, linux-x86_64-deb is
  // preferred over the general linux-x86_64.
  if (identity.installer_kind) keys.push_back(base + "-" + *identity.installer_kind);
  keys.push_back(base);
  return keys;
}

std::vector<std::string> wanted_platform_keys(const PlatformIdentity& identity,
                                              const std::optional<std::string>& requested_target) {
  if (requested_target) return {*requested_target};
  return fallback_platform_keys(identity);
}

Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest, const PlatformIdentity& identity,
                                            const std::optional<std::string>& requested_target) {
  if (requested_target) {
    if (auto entry = entry_for(manifest, *requested_target)) return *entry;
    return fail("the platform `" + *requested_target + "` was not found in the response `platforms` object");
  }
  const auto keys = fallback_platform_keys(identity);
  for (const auto& key : keys)
    if (auto entry = entry_for(manifest, key)) return *entry;
  // The error shows each key that was tried, in order, as in ["linux-x86_64-deb", "linux-x86_64"].
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) list += ", ";
    list += "\"" + keys[i] + "\"";
  }
  list += "]";
  return fail("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace velmoran::updater
