#pragma once
// The update client's settings, read once at start-up from the built-in "updater"
// document. Keys are accepted in camelCase and in kebab-case.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::updater {

enum class InstallerMode { BasicUi, Quiet, Passive };

struct UpdateSettings {
  std::vector<std::string> endpoints;  // each an https URL, possibly with template variables
  std::string pubkey;                  // base64 of a minisign public-key file
  InstallerMode install_mode = InstallerMode::Passive;
  std::vector<std::string> installer_args;
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

inline constexpr const char* kInsecureEndpointText =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads and checks the document: a wrong type or an unknown installer mode is an
// error naming the key; an endpoint whose scheme is not https is refused with
// `kInsecureEndpointText`.
Result<UpdateSettings> read_update_settings(const nlohmann::ordered_json& document);

}  // namespace velmoran::updater
