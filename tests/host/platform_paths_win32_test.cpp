// The per-user folder on Windows: the known folder LocalAppData, which the system
// also names in the LOCALAPPDATA variable of every process.
#include <gtest/gtest.h>

#include "../fixtures/system/test_system.h"
#include "platform/paths.h"

namespace velmoran::platform {
namespace {

TEST(UserFolders, AreTheKnownFolderLocalAppData) {
  const auto named = fixtures::get_variable("LOCALAPPDATA");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(user_data_dir(), std::filesystem::u8path(*named));
  EXPECT_EQ(user_cache_dir(), user_data_dir());
  EXPECT_TRUE(user_data_dir().is_absolute());
}

}  // namespace
}  // namespace velmoran::platform
