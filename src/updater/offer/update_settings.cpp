#include "updater/offer/update_settings.h"

#include "updater/transfer/url.h"

namespace velmoran::updater {
namespace {

using Json = nlohmann::ordered_json;

// The member under its camelCase name, else its kebab-case one, else nullptr.
const Json* member(const Json& object, const char* camel, const char* kebab) {
  if (auto it = object.find(camel); it != object.end()) return &*it;
  if (auto it = object.find(kebab); it != object.end()) return &*it;
  return nullptr;
}

Error wrong_type(const char* key, const char* expected) {
  return fail(std::string("invalid type for updater setting `") + key + "`, expected " + expected);
}

Result<std::vector<std::string>> text_list(const Json* value, const char* key) {
  std::vector<std::string> out;
  if (!value || value->is_null()) return out;
  if (!value->is_array()) return wrong_type(key, "a list of texts");
  for (const auto& item : *value) {
    if (!item.is_string()) return wrong_type(key, "a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool> flag(const Json* value, const char* key) {
  if (!value || value->is_null()) return false;
  if (!value->is_boolean()) return wrong_type(key, "a boolean");
  return value->get<bool>();
}

Result<InstallerMode> installer_mode(const Json* value) {
  if (!value || value->is_null()) return InstallerMode::Passive;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (text == "basicUi") return InstallerMode::BasicUi;
    if (text == "quiet") return InstallerMode::Quiet;
    if (text == "passive") return InstallerMode::Passive;
    return fail("unknown variant `" + text + "` for updater setting `installMode`, expected one of "
                "`basicUi`, `quiet`, `passive`");
  }
  return wrong_type("installMode", "a text");
}

}  // namespace

Result<UpdateSettings> read_update_settings(const Json& document) {
  if (!document.is_object()) return fail("the updater settings must be an object");
  UpdateSettings settings;

  auto endpoints = text_list(member(document, "endpoints", "endpoints"), "endpoints");
  if (!endpoints) return std::move(endpoints).take_error();
  for (const auto& endpoint : *endpoints) {
    auto url = parse_url(endpoint);
    if (!url) return fail("invalid updater endpoint `" + endpoint + "`: " + url.error());
    if (url->scheme != "https") return fail(kInsecureEndpointText);
  }
  settings.endpoints = std::move(*endpoints);

  const Json* pubkey = member(document, "pubkey", "pubkey");
  if (!pubkey || !pubkey->is_string()) return wrong_type("pubkey", "a text");
  settings.pubkey = pubkey->get<std::string>();

  if (const Json* windows = member(document, "windows", "windows"); windows && !windows->is_null()) {
    if (!windows->is_object()) return wrong_type("windows", "an object");
    auto mode = installer_mode(member(*windows, "installMode", "install-mode"));
    if (!mode) return std::move(mode).take_error();
    settings.install_mode = *mode;
    auto args = text_list(member(*windows, "installerArgs", "installer-args"), "installerArgs");
    if (!args) return std::move(args).take_error();
    settings.installer_args = std::move(*args);
  }

  auto require = flag(member(document, "requireSignedVersion", "require-signed-version"),
                      "requireSignedVersion");
  if (!require) return std::move(require).take_error();
  settings.require_signed_version = *require;
  auto downgrades = flag(member(document, "allowDowngrades", "allow-downgrades"), "allowDowngrades");
  if (!downgrades) return std::move(downgrades).take_error();
  settings.allow_downgrades = *downgrades;
  return settings;
}

}  // namespace velmoran::updater
