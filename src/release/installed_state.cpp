#include "release/installed_state.h"

#include <algorithm>
#include <array>

#include "release/package_tools.h"

namespace velmoran::install_helper {
namespace {

// Every state the package tool documents for a package it knows of.
constexpr std::array<std::string_view, 8> kStates = {
    "not-installed",    "config-files",     "half-installed",   "unpacked",
    "half-configured",  "triggers-awaited", "triggers-pending", "installed",
};

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

bool is_debian_version_text(std::string_view text) {
  const auto colon = text.find(':');
  if (colon != std::string_view::npos) {
    const auto epoch = text.substr(0, colon);
    if (epoch.empty() || epoch.size() > 9 || epoch.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    text.remove_prefix(colon + 1);
  }
  return is_plain_version_text(text) && text[0] >= '0' && text[0] <= '9';
}

Result<std::vector<std::string>> versions_to_compare(std::string_view answer) {
  const Error unreadable = fail("the installed version could not be read");
  if (answer.empty() || answer.back() != '\n') return unreadable;
  answer.remove_suffix(1);
  std::vector<std::string> versions;
  while (true) {
    const auto end = answer.find('\n');
    const auto fields = fields_of(answer.substr(0, end));
    if (fields.size() != 3) return unreadable;
    if (std::find(kStates.begin(), kStates.end(), fields[0]) == kStates.end())
      return fail("the installed package's state `" + std::string(fields[0].substr(0, 64)) + "` is not known");
    // The version last configured is told apart only when it differs.
    const std::string_view configured = fields[2] == fields[1] ? std::string_view{} : fields[2];
    if (fields[0] != "not-installed") {
      for (const auto version : {fields[1], configured}) {
        if (version.empty()) continue;
        if (!is_debian_version_text(version)) return unreadable;
        versions.emplace_back(version);
      }
    }
    if (end == std::string_view::npos) return versions;
    answer.remove_prefix(end + 1);
  }
}

}  // namespace velmoran::install_helper
