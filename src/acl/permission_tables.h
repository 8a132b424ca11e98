#pragma once
// The window permissions built into this release: which page-to-host operations
// each window may call, and the check made before every component operation.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::acl {

// Where a calling page must come from for a grant to apply.
struct GrantContext {
  bool local = true;               // a page served by the host on the application scheme
  std::string remote_url_pattern;  // for a remote context: glob over the page's address
};

struct Grant {
  GrantContext context;
  std::vector<std::string> windows;   // glob patterns over the calling window's label
  std::vector<std::string> webviews;  // glob patterns over the calling web view's label
  std::optional<std::vector<std::string>> scope;  // allowed arguments or paths; none here
};

using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct PermissionTables {
  GrantTable granted;
  GrantTable denied;
  // Every operation that some component offers or could offer, granted or not: a
  // call of one of these goes through the check, any other name is not an operation.
  std::set<std::string, std::less<>> catalogue;
};

// The calling page as the host knows it.
struct CallerIdentity {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;
  bool local;  // served by the host on the application scheme
};

// The tables of this release: 102 operations granted to the window "main" for
// local pages, nothing denied.
const PermissionTables& built_in_permission_tables();

// True when `name` is an operation subject to the check.
bool is_checked_operation(const PermissionTables& tables, std::string_view name);

// The grants that allow the call, or nullopt when it is refused.
std::optional<std::vector<const Grant*>> check(const PermissionTables& tables, std::string_view operation,
                                               const CallerIdentity& caller);

// The refusal text of a call that the check refused.
std::string refusal_text(std::string_view operation);

// Glob match: '*' any run of characters, '?' one character, everything else literal.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velmoran::acl
