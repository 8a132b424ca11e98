/*
 * Gathers the built-in configuration, the given assets, the window icon and the permission tables
 * into one record, which points to the configuration and the tables but holds its own copies of
 * the package texts.
 */
#include "context/built_in_context.h"

#include "assets/window_icon.h"

namespace velmoran {

BuiltInContext make_built_in_context(assets::AssetStore assets) {
  const config::Config& config = config::built_in_config();
  const config::Identity& id = config.identity;
  return BuiltInContext{
      .config = &config,
      .assets = assets,
      .package = {id.product_name, id.version, id.authors, id.description, id.short_name},
      .window_icon_png = assets::window_icon_png(),
      .permissions = &acl::built_in_permission_tables(),
  };
}

}  // namespace velmoran
