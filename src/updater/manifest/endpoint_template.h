#pragma once
// Filling an endpoint's template variables ({{current_version}}, {{target}},
// {{arch}}, {{bundle_type}}), in their percent-encoded and their plain forms.
#include <optional>
#include <string>
#include <string_view>

namespace velmoran::updater {

struct TemplateValues {
  std::string current_version;            // canonical text
  std::string target;                     // "linux", "windows"
  std::string arch;                       // "x86_64"
  std::optional<std::string> installer_kind;  // "deb", "appimage", ...; "unknown" when none
};

// The version as it goes into a URL: control characters, bytes outside ASCII and
// "+" written as "%XX" ("0.1.0+7" becomes "0.1.0%2B7").
std::string encode_version_for_url(std::string_view version);

std::string fill_endpoint_template(std::string url, const TemplateValues& values);

}  // namespace velmoran::updater
