// The per-user folders on POSIX systems, from the base-directory variables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../fixtures/system/test_system.h"
#include "platform/paths.h"

namespace velmoran::platform {
namespace {

// Runs user_data_dir and user_cache_dir through four settings of the two XDG variables, with HOME
// fixed so that the fallback is known. An absolute value is taken as it stands; an unset, empty or
// relative one gives .local/share or .cache under HOME. The variables belong to the whole process,
// so the three old values are saved first and put back last.
TEST(UserFolders, FollowTheBaseDirectoryVariablesWhenAbsolute) {
  struct Case {
    std::optional<std::string> data_home, cache_home;
    std::string data, cache;
  } cases[] = {
      {"/data/home", "/cache/home", "/data/home", "/cache/home"},
      {std::nullopt, std::nullopt, "/home/someone/.local/share", "/home/someone/.cache"},
      {"", "", "/home/someone/.local/share", "/home/someone/.cache"},
      {"relative/data", "relative/cache", "/home/someone/.local/share", "/home/someone/.cache"},
  };
  const auto home = fixtures::get_variable("HOME");
  const auto data_home = fixtures::get_variable("XDG_DATA_HOME");
  const auto cache_home = fixtures::get_variable("XDG_CACHE_HOME");
  fixtures::set_variable("HOME", "/home/someone");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // Unset and set to nothing are different states, and both must lead to the fallback.
    c.data_home ? fixtures::set_variable("XDG_DATA_HOME", *c.data_home) : fixtures::unset_variable("XDG_DATA_HOME");
    c.cache_home ? fixtures::set_variable("XDG_CACHE_HOME", *c.cache_home) : fixtures::unset_variable("XDG_CACHE_HOME");
    EXPECT_EQ(user_data_dir(), c.data);
    EXPECT_EQ(user_cache_dir(), c.cache);
  }
  // A failed EXPECT does not leave the test, so this is still reached.
  home ? fixtures::set_variable("HOME", *home) : fixtures::unset_variable("HOME");
  data_home ? fixtures::set_variable("XDG_DATA_HOME", *data_home) : fixtures::unset_variable("XDG_DATA_HOME");
  cache_home ? fixtures::set_variable("XDG_CACHE_HOME", *cache_home) : fixtures::unset_variable("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace velmoran::platform
