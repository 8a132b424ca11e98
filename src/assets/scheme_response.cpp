/*
 * Answers a request with the first candidate key that the store holds, or with a 500 whose body
 * names the path.
 */
#include "assets/scheme_response.h"

#include "assets/asset_path.h"
#include "assets/content_type.h"

namespace velmoran::assets {

AssetResponse respond(const AssetStore& store, std::string_view url) {
  const std::string path = request_path(url);
  for (const std::string& key : candidate_keys(path)) {
    if (auto bytes = store.get(key)) {
      // Typed by the requested path, not by the key that matched.
      const std::string_view type = content_type(*bytes, path);
      return {200, std::string(type), std::string(kSchemeOrigin), std::move(*bytes)};
    }
  }
  return {500, "text/plain", std::string(kSchemeOrigin), "asset not found: " + path};
}

}  // namespace velmoran::assets
