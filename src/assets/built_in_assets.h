#pragma once
#include "assets/asset_store.h"

namespace velmoran::assets {
// The page built into this executable (generated from page/dist at build time).
AssetStore built_in_asset_store();
}  // namespace velmoran::assets
