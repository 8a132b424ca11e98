// A held file on POSIX systems: a link at its path is refused, never followed.
#include <gtest/gtest.h>

#include <filesystem>

#include "../fixtures/updater/test_files.h"
#include "platform/held_file.h"

namespace velmoran::platform {
namespace {

TEST(HeldFile, RefusesALinkInTheInstallersPlace) {
  fixtures::TempDir dir("velmoran-held-link-");
  fixtures::write_file(dir / "elsewhere.exe", "MZ the signed installer");
  std::filesystem::create_symlink(dir / "elsewhere.exe", dir / "Velmoran-0.2.0-installer.exe");
  auto held = HeldFile::hold(dir / "Velmoran-0.2.0-installer.exe", "MZ the signed installer");
  ASSERT_FALSE(held.ok());
  EXPECT_NE(held.error().find("(os error "), std::string::npos) << held.error();
}

}  // namespace
}  // namespace velmoran::platform
