// The platform layer's files, folders, random source and buffers on this system,
// on the real file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "../fixtures/system/test_system.h"
#include "../fixtures/updater/test_files.h"
#include "platform/large_buffer.h"
#include "platform/private_files.h"
#include "platform/random_source.h"

namespace velmoran::platform {
namespace {

using fixtures::read_file;
using fixtures::TempDir;
using fixtures::write_file;

TEST(PrivateFiles, ANewFileIsCreatedOnceAndNeverOverAnExistingOne) {
  TempDir dir("velmoran-files-");
  const auto path = dir / "installer.exe";
  ASSERT_TRUE(write_new_file(path, "first", 0700).ok());
  EXPECT_EQ(read_file(path), "first");
  auto again = write_new_file(path, "second", 0700);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(read_file(path), "first") << "an existing file is left as it was";
  // The parent folder does not exist and must not be made on the way. The error has to carry the
  // system's own error number.
  auto nowhere = write_new_file(dir / "missing" / "file", "x", 0600);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_TRUE(nowhere.error().find("(os error ") != std::string::npos) << nowhere.error();
}

TEST(PrivateFiles, FoldersAreNewPrivateAndNamedWithARandomSuffix) {
  TempDir base("velmoran-folders-");
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    auto made = make_private_dir_under(base.path(), "Velmoran-0.2.0-updater-");
    ASSERT_TRUE(made.ok()) << made.error();
    const std::string name = made->filename().string();
    ASSERT_EQ(name.rfind("Velmoran-0.2.0-updater-", 0), 0u) << name;
    // The prefix "Velmoran-0.2.0-updater-" is 23 characters long, so this leaves only the random
    // part.
    const std::string suffix = name.substr(23);
    EXPECT_EQ(suffix.size(), 6u);
    // isalnum is undefined for negative values, which a plain char may hold, hence the unsigned
    // char.
    EXPECT_TRUE(std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isalnum(c); })) << name;
    auto only_owner = only_owner_may_enter(*made);
    ASSERT_TRUE(only_owner.ok()) << only_owner.error();
    EXPECT_TRUE(*only_owner) << name;
    names.insert(name);
  }
  // A set keeps equal names once, so a single repeated name would leave fewer than 20.
  EXPECT_EQ(names.size(), 20u);
}

TEST(PrivateFiles, APrivateFolderIsKeptWhenThereButNotMadeOverAFile) {
  TempDir base("velmoran-keep-");
  const auto dir = base / "profile";
  ASSERT_TRUE(make_private_dir(dir).ok());
  write_file(dir / "kept", "kept");
  // The second call must succeed without emptying the folder, so callers need not ask first
  // whether it exists.
  ASSERT_TRUE(make_private_dir(dir).ok()) << "an existing folder is kept";
  EXPECT_EQ(read_file(dir / "kept"), "kept");
  write_file(base / "a file", "x");
  EXPECT_FALSE(make_private_dir(base / "a file").ok());
}

TEST(PrivateFiles, AReplacementTakesTheTargetsPlaceInOneStep) {
  TempDir dir("velmoran-replace-");
  write_file(dir / "velmoran", "old");
  // The new file is staged in the target's own folder because a rename replaces a file in one step
  // only within one file system.
  auto staged = write_unique_file(dir.path(), ".velmoran.update-", "new", 0755);
  ASSERT_TRUE(staged.ok()) << staged.error();
  auto other = write_unique_file(dir.path(), ".velmoran.update-", "other", 0755);
  ASSERT_TRUE(other.ok()) << other.error();
  // Two files staged with the same prefix must not share a name, or one update could overwrite the
  // other's bytes.
  EXPECT_NE(*staged, *other);
  ASSERT_TRUE(replace_file_atomically(*staged, dir / "velmoran").ok());
  EXPECT_EQ(read_file(dir / "velmoran"), "new");
  // The staged file was moved and not copied, so nothing is left to clean up.
  EXPECT_FALSE(std::filesystem::exists(*staged));
  auto missing = replace_file_atomically(dir / "not there", dir / "velmoran");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(read_file(dir / "velmoran"), "new") << "the target is untouched when the move fails";
}

TEST(RandomSource, FillsEveryByteAnewEachTime) {
  std::array<std::uint8_t, 64> first{}, second{};
  fill_random(first);
  fill_random(second);
  // Both arrays start as zeros, so a fill that did nothing would leave them equal and fail here.
  EXPECT_NE(first, second);
  // 64 random bytes all zero: once in 2^512 runs.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0; }));
}

TEST(LargeBuffer, KeepsEveryByteAcrossGrowth) {
  LargeBuffer buffer;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // The sizes run from 17408 to 17707 bytes, so the chunks rarely end on a round boundary, and
    // the total passes 5 million bytes. The changing letter makes a lost or misplaced chunk show.
    const std::string chunk(17 * 1024 + i, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(buffer.append(chunk));
    expected += chunk;
  }
  EXPECT_EQ(buffer.size(), expected.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes long, on a
  // failure.
  EXPECT_TRUE(buffer.view() == expected);
  LargeBuffer moved = std::move(buffer);
  EXPECT_TRUE(moved.view() == expected);
}

}  // namespace
}  // namespace velmoran::platform
