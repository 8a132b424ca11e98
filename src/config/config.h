#pragma once
// Every setting of the host, fixed when the program is built: there is no settings
// file, environment variable or option of the program's own.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace velmoran::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web view's per-user profile folder
  std::string short_name;  // also the executable's file name
  std::string description;
  std::string authors;
};

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_document;
  int width, height;
  int min_width, min_height;
  bool resizable, maximizable, minimizable, closable;
  bool decorations;
  bool dark_theme;
  Rgba background;
  bool zoom_hotkeys;
};

struct Config {
  Identity identity;
  WindowConfig window;
  bool debug;                 // a development build: the page comes from the dev server
  std::string dev_server_url;
  nlohmann::ordered_json component_settings;  // {"updater": {...}}
};

const Config& built_in_config();

// The page's start address: the entry document on the application scheme, or the
// development server in a development build.
std::string start_url(const Config& config);

}  // namespace velmoran::config
