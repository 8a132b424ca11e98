// The window permissions of this release and the check made before every
// component operation.
#include <gtest/gtest.h>

#include "acl/permission_tables.h"

namespace velmoran::acl {
namespace {

// The caller the built-in grants fit: window label and webview label both main, a page on the
// application's own scheme, and the local flag set. The refusal cases below depart from it.
const CallerIdentity kMainLocal{"main", "main", "velmoran://localhost/index.html", true};

// The count is exact, so adding or dropping a grant in the built-in tables fails here until the
// number is changed with it.
TEST(PermissionTables, Grant103OperationsToTheMainWindowAndDenyNothing) {
  const PermissionTables& tables = built_in_permission_tables();
  EXPECT_EQ(tables.granted.size(), 103u);
  EXPECT_TRUE(tables.denied.empty());
  for (const auto& [name, grants] : tables.granted) {
    SCOPED_TRACE(name);
    // An ASSERT, because grants[0] below would read past the end of an empty list.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(grants[0].context.local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    // With no webview named, the window label alone decides which caller a grant fits.
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope.has_value());
  }
}

TEST(PermissionCheck, ThePagesOwnOperationsAreAllowedOnlyForTheMainWindowsLocalPage) {
  const PermissionTables& tables = built_in_permission_tables();
  // The labels main2 and mai are one character longer and shorter than the granted one, so a
  // prefix comparison in either direction would let one through. The last two callers carry the
  // right labels and fail only because their page is not local.
  const CallerIdentity refused_callers[] = {
      {"settings", "settings", "velmoran://localhost/index.html", true},
      {"main2", "main", "velmoran://localhost/index.html", true},
      {"mai", "main", "velmoran://localhost/index.html", true},
      {"main", "main", "https://example.com/", false},
      {"main", "main", "http://localhost:1420/", false},
  };
  for (const char* operation :
       {"window_minimize", "window_toggle_maximize", "window_close", "window_start_dragging",
        "window_region_toggle_maximize", "update_check", "update_download_and_install", "resource_close",
        "process_restart", "update_watch_network", "process_exit", "update_download", "update_install",
        "window_is_maximized"}) {
    SCOPED_TRACE(operation);
    auto allowed = check(tables, operation, kMainLocal);
    // Stops this test before the result is dereferenced when the operation was refused.
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(allowed->size(), 1u);
    for (const CallerIdentity& caller : refused_callers) EXPECT_FALSE(check(tables, operation, caller));
  }
}

TEST(PermissionCheck, OperationsOutsideTheGrantsAreRefusedWithTheirName) {
  const PermissionTables& tables = built_in_permission_tables();
  // The built-in deny table is empty, so these refusals come from the lack of a grant, not from a
  // denial.
  for (const char* operation : {"window_set_title", "window_set_size", "window_maximize", "webview_print"}) {
    SCOPED_TRACE(operation);
    EXPECT_TRUE(is_checked_operation(tables, operation));
    EXPECT_FALSE(check(tables, operation, kMainLocal));
    EXPECT_EQ(refusal_text(operation), "Command " + std::string(operation) + " not allowed by ACL");
  }
  // Names outside the check are not refused by it: the dispatcher runs app_info for callers
  // without a grant and answers update_all with "not found".
  EXPECT_FALSE(is_checked_operation(tables, "app_info"));
  EXPECT_FALSE(is_checked_operation(tables, "update_all"));
}

TEST(PermissionCheck, ADeniedEntryWinsOverAGrantAndRemoteGrantsMatchTheirAddress) {
  PermissionTables tables;
  // One operation may have several grants, and fitting one is enough: the first admits only the
  // local page in main, the second a remote page in whatever window, provided its address fits the
  // pattern.
  tables.granted["window_close"] = {Grant{{true, {}}, {"main"}, {}, std::nullopt},
                                    Grant{{false, "https://*.tavrel.com/*"}, {"*"}, {}, std::nullopt}};
  const CallerIdentity remote{"main", "main", "https://app.tavrel.com/x", false};
  const CallerIdentity elsewhere{"main", "main", "https://example.com/x", false};
  EXPECT_TRUE(check(tables, "window_close", kMainLocal));
  EXPECT_TRUE(check(tables, "window_close", remote));
  EXPECT_FALSE(check(tables, "window_close", elsewhere));
  // The pattern ma* covers the label main, which both callers have, but this denial is for local
  // pages. It therefore overrides the first grant and leaves the remote caller's grant working.
  tables.denied["window_close"] = {Grant{{true, {}}, {"ma*"}, {}, std::nullopt}};
  EXPECT_FALSE(check(tables, "window_close", kMainLocal));
  EXPECT_TRUE(check(tables, "window_close", remote));
}

TEST(GlobMatch, MatchesStarsQuestionMarksAndLiterals) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A pattern must cover the whole text. A star takes any run, even an empty one, and a question
  // mark takes exactly one character: m?in fits main with a for the mark, but on mian the mark
  // takes i and the next i meets a. For a*b*c, the text aXbYbZ fails because nothing is left for
  // the final c. A star in the text is an ordinary character.
  const Case cases[] = {
      {"main", "main", true},     {"main", "main2", false}, {"main", "mai", false},  {"*", "", true},
      {"*", "anything", true},    {"ma*", "main", true},    {"*in", "main", true},   {"m*n", "main", true},
      {"m*x", "main", false},     {"m?in", "main", true},   {"m?in", "mian", false}, {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false}, {"", "", true},           {"", "a", false},        {"**", "ab", true},
      {"*", "*", true},           {"a*", "*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match);
  }
}

}  // namespace
}  // namespace velmoran::acl
