#pragma once
// The application scheme's answer to one request, independent of the web view.
#include <string>
#include <string_view>

#include "assets/asset_store.h"

namespace velmoran::assets {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string allow_origin;
  std::string body;
};

AssetResponse respond(const AssetStore& store, std::string_view url);

}  // namespace velmoran::assets
