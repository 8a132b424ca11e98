#pragma once
// The document an update endpoint answers with, read strictly: a missing, doubled
// or mistyped field fails with the reader's text and its line and column.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "updater/manifest/rfc3339.h"
#include "release/semver.h"

namespace velmoran::updater {

struct PlatformEntry {
  std::string url;        // absolute URL of the installer
  std::string signature;  // base64 of its minisign signature file
};

// Release notes past this are cut there (with an ellipsis): the page only shows
// them, and an offer stays small whatever the server sends.
inline constexpr std::size_t kNotesLimitBytes = 16 * 1024;

struct UpdateManifest {
  Version version;                     // leading "v"s dropped
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // When the manifest has `platforms`, the entries by platform key; otherwise the
  // top-level `url` and `signature`, good for every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> everywhere;
  // The manifest's own fields as the server sent them, in document order; fields
  // it does not define are not kept, so padding costs nothing past the reading.
  std::shared_ptr<const nlohmann::ordered_json> fields;
};

// With `platform_keys`, only the entries under those keys are kept (and read), in
// `platforms` and in `fields` alike; the others are only read as JSON. So a
// manifest of any number of platforms costs no more than its text, and the offer
// carries one entry.
Result<UpdateManifest> read_update_manifest(std::string_view body,
                                            const std::vector<std::string>* platform_keys = nullptr);

}  // namespace velmoran::updater
