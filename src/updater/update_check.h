#pragma once
// The check: ask the endpoints in order for a manifest, decide whether its version
// is newer than ours, and pick the entry for this platform.
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "updater/transfer/http_client.h"
#include "updater/offer/offered_update.h"
#include "updater/manifest/platform_rule.h"
#include "updater/offer/update_settings.h"

namespace velmoran::updater {

struct UpdaterIdentity {
  std::string current_version;  // canonical text
  PlatformIdentity platform;
  std::string product_name;
  std::vector<std::string> program_args;
};

struct CheckRequest {
  HeaderList headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> proxy;
  std::optional<std::string> target;  // replaces the platform's target, and asks for that key alone
};

inline constexpr const char* kNoEndpointsText = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidManifestText = "Could not fetch a valid release JSON from the remote";
// A manifest is small; a larger answer is refused rather than held in memory.
inline constexpr std::size_t kManifestLimitBytes = 16 * 1024 * 1024;

// The offer, or nullopt when there is no update (204, or a version that is not newer).
Result<std::optional<OfferedUpdate>> check_for_update(const UpdateSettings& settings, const UpdaterIdentity& identity,
                                                      const CheckRequest& request, const HttpClient& client);

}  // namespace velmoran::updater
