#pragma once
// The check: ask the endpoints in order for a manifest, decide whether its version
// is newer than ours, and pick the entry for this platform.
#include <map>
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

// What the last answer of an endpoint that offered nothing said about its manifest
// (ETag, Last-Modified), so that the next check asks only for a changed one.
struct ManifestValidators {
  std::string etag;
  std::string last_modified;
};
// By the endpoint's filled-in address.
using ValidatorMemory = std::map<std::string, ManifestValidators>;

inline constexpr const char* kNoEndpointsText = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidManifestText = "Could not fetch a valid release JSON from the remote";
// A manifest is small; a larger answer is refused rather than held in memory.
inline constexpr std::size_t kManifestLimitBytes = 16 * 1024 * 1024;

// The offer, or nullopt when there is no update (204, 304, or a version that is not
// newer). With `memory`, an endpoint is asked with the validators of its last
// answer that offered nothing, and 304 means that answer still holds. A failure
// that asking again may mend (the network, a 5xx or 429 answer) is marked as
// passing, with the longest Retry-After that came with it.
Result<std::optional<OfferedUpdate>> check_for_update(const UpdateSettings& settings, const UpdaterIdentity& identity,
                                                      const CheckRequest& request, const HttpClient& client,
                                                      ValidatorMemory* memory = nullptr);

}  // namespace velmoran::updater
