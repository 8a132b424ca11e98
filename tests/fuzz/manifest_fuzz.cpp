// The update endpoint's answer, as the update check reads it and hands it to the
// page: every input gets a manifest or an error text, and an accepted manifest
// keeps the document for the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "updater/manifest/update_manifest.h"

using velmoran::updater::read_update_manifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto manifest = read_update_manifest(body);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().empty(), std::string(body));
    return 0;
  }
  FUZZ_CHECK(manifest->platforms.has_value() != manifest->everywhere.has_value(), std::string(body));
  FUZZ_CHECK(!manifest->version.text().empty(), std::string(body));
  // The page gets the whole document as received.
  FUZZ_CHECK(!manifest->raw.empty(), std::string(body));
  return 0;
}
