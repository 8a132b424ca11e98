#pragma once
// What the package tool reports of the installed package, and which of its
// versions an update must not be older than. Pure logic: the query's answer in,
// the versions out.
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace velmoran::install_helper {

// The query's answer: one line per installed instance (one per architecture), each
// the package's state, its version and the version last configured, separated by
// tabs. Every version the tool reports for a package that is on the system counts,
// whatever its state: an upgrade left unpacked or half-configured still holds the
// newer files (and its conffiles stay with a package removed but not purged).
// Only "not-installed" has none. A state the tool does not document is refused.
Result<std::vector<std::string>> versions_to_compare(std::string_view answer);

// A Debian version as the package tool writes it: an optional epoch ("1:"), then
// letters, digits and . ~ + - _ only, beginning with a digit.
bool is_debian_version_text(std::string_view text);

}  // namespace velmoran::install_helper
