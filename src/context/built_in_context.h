#pragma once
// The read-only record built once at start and owned by the application for the
// life of the process.
#include <span>
#include <string>

#include "acl/permission_tables.h"
#include "assets/asset_store.h"
#include "config/config.h"

namespace velmoran {

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string short_name;
};

struct BuiltInContext {
  const config::Config* config;
  assets::AssetStore assets;
  PackageInfo package;
  std::span<const unsigned char> window_icon_png;
  // The window permissions: the resolved grants and the denied operations.
  const acl::PermissionTables* permissions = &acl::built_in_permission_tables();
};

// Builds the context of this executable from its built-in configuration and page.
BuiltInContext make_built_in_context(assets::AssetStore assets);

}  // namespace velmoran
