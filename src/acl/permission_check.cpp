/*
 * Decides whether a calling page may run an operation, by looking its name up in the permission
 * tables. A matching denial refuses at once; otherwise the matching grants are collected, and none
 * means refusal. A grant matches when its context fits the page's origin and either its window or
 * its web view patterns fit the caller's label.
 */
#include "acl/permission_tables.h"
#include "lib/wildcard_match.h"

namespace velmoran::acl {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  for (const std::string& pattern : patterns)
    if (glob_match(pattern, text)) return true;
  return false;
}

bool context_matches(const GrantContext& context, const CallerIdentity& caller) {
  // A local grant never covers a remote page, nor a remote grant a local one; the address pattern
  // counts only for remote pages.
  if (context.local) return caller.local;
  return !caller.local && glob_match(context.remote_url_pattern, caller.page_url);
}

bool grant_matches(const Grant& grant, const CallerIdentity& caller) {
  return context_matches(grant.context, caller) &&
         (any_matches(grant.windows, caller.window_label) || any_matches(grant.webviews, caller.webview_label));
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  return wildcard_match(pattern, text, [](char p, char t) { return p == '?' || p == t; });
}

bool is_checked_operation(const PermissionTables& tables, std::string_view name) {
  return tables.catalogue.contains(name) || tables.granted.contains(name) || tables.denied.contains(name);
}

std::optional<std::vector<const Grant*>> check(const PermissionTables& tables, std::string_view operation,
                                               const CallerIdentity& caller) {
  // Denials come first, so one matching denial outweighs any number of grants.
  if (auto denied = tables.denied.find(operation); denied != tables.denied.end()) {
    for (const Grant& grant : denied->second)
      if (grant_matches(grant, caller)) return std::nullopt;
  }
  auto granted = tables.granted.find(operation);
  if (granted == tables.granted.end()) return std::nullopt;
  // The pointers refer into `tables`, which must outlive the result unchanged.
  std::vector<const Grant*> selected;
  for (const Grant& grant : granted->second)
    if (grant_matches(grant, caller)) selected.push_back(&grant);
  if (selected.empty()) return std::nullopt;
  return selected;
}

std::string refusal_text(std::string_view operation) {
  return "Command " + std::string(operation) + " not allowed by ACL";
}

}  // namespace velmoran::acl
