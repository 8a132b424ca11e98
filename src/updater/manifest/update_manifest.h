#pragma once
// The document an update endpoint answers with, read strictly: a missing, doubled
// or mistyped field fails with the reader's text and its line and column.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "updater/manifest/rfc3339.h"
#include "release/semver.h"

namespace velmoran::updater {

struct PlatformEntry {
  std::string url;        // absolute URL of the installer
  std::string signature;  // base64 of its minisign signature file
};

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

Result<UpdateManifest> read_update_manifest(std::string_view body);

}  // namespace velmoran::updater
