// A held file: opened once, its content checked through the open file against
// what was meant to be there. Runs on both systems.
#include <gtest/gtest.h>

#include <string>

#include "../fixtures/updater/test_files.h"
#include "platform/held_file.h"

namespace velmoran::platform {
namespace {

using fixtures::TempDir;
using fixtures::write_file;

TEST(HeldFile, HoldsOnlyAFileThatHoldsExactlyWhatWasWritten) {
  TempDir dir("velmoran-held-");
  const auto path = dir / "Velmoran-0.2.0-installer.exe";
  write_file(path, "MZ the signed installer");
  struct Case {
    const char* expected;
    bool holds;
  } cases[] = {
      {"MZ the signed installer", true},
      {"MZ the signed installes", false},  // same length, one byte apart
      {"MZ the signed installer and more", false},
      {"MZ the signed", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    auto held = HeldFile::hold(path, c.expected);
    if (c.holds) {
      ASSERT_TRUE(held.ok()) << held.error();
    } else {
      ASSERT_FALSE(held.ok());
      EXPECT_EQ(held.error(), path.string() + " was changed by another program after it was written");
    }
  }
  auto missing = HeldFile::hold(dir / "missing.exe", "MZ");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace velmoran::platform
