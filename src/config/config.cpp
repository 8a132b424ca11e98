/*
 * Assembles the host's settings from literals and build constants, and derives the page's start
 * address from them. built_in_config makes the one instance and returns it as a const reference,
 * so its readers share the same unchanging values.
 */
#include "config/config.h"

#include "config/build_settings.h"

namespace velmoran::config {
namespace {

Config make_config() {
  Config c;
  c.identity = {"Velmoran", build::kVersion, "com.tavrel.velmoran", "velmoran",
                "Velmoran desktop client", "Mara Ellison"};
  c.window = WindowConfig{
      .label = "main",
      .title = "Velmoran",
      .start_document = "index.html",
      .width = 1440,
      .height = 1024,
      .min_width = 1024,
      .min_height = 720,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .decorations = false,
      .dark_theme = true,
      .background = {28, 28, 28, 255},
      .zoom_hotkeys = false,
  };
  c.debug = build::kDebug;
  c.dev_server_url = "http://localhost:1420/";
  c.component_settings = {
      {"updater",
       {{"endpoints", {build::kUpdateEndpoint}},
        {"pubkey", build::kUpdatePubkey},
        // Every release names its version in its signature's trusted comment, so a
        // signed older release cannot be replayed as a newer one.
        {"requireSignedVersion", true},
        {"windows", {{"installMode", "passive"}}}}},
  };
  return c;
}

}  // namespace

const Config& built_in_config() {
  // Built on the first call; the language guarantees a single initialisation even when several
  // threads arrive together.
  static const Config config = make_config();
  return config;
}

std::string start_url(const Config& config) {
  if (config.debug) return config.dev_server_url;
  return "velmoran://localhost/" + config.window.start_document;
}

}  // namespace velmoran::config
