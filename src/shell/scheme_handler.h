#pragma once
#include <webkit2/webkit2.h>

#include "assets/asset_store.h"

namespace velmoran::shell {

// Serves the page's files from the asset store on the application scheme.
void register_app_scheme(WebKitWebContext* context, const assets::AssetStore& store);

}  // namespace velmoran::shell
