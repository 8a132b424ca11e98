// A held file on Windows: while it is held, no process may write, rename or
// delete it, yet it can be read and started; the program the shell starts with it
// keeps it held until that program ends. (That its folders cannot be moved away
// meanwhile is the system's rule for folders open without delete sharing, which
// wine does not enforce: it goes unchecked here.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../fixtures/updater/test_files.h"
#include "platform/held_file.h"
#include "platform/shell_open.h"
#include "platform/windows_command_line.h"

namespace velmoran::platform {
namespace {

using fixtures::eventually;
using fixtures::read_file;
using fixtures::TempDir;

bool opens_for(const std::filesystem::path& path, DWORD access) {
  HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

bool can_be_changed(const std::filesystem::path& path) { return opens_for(path, GENERIC_WRITE); }

TEST(HeldFile, CannotBeWrittenRenamedOrDeletedWhileHeldButCanBeRead) {
  TempDir dir("velmoran-held-");
  const auto path = dir / "Velmoran-0.2.0-installer.exe";
  fixtures::write_file(path, "MZ the signed installer");
  {
    auto held = HeldFile::hold(path, "MZ the signed installer");
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_FALSE(can_be_changed(path));
    EXPECT_FALSE(opens_for(path, DELETE));
    EXPECT_FALSE(::DeleteFileW(path.c_str()));
    EXPECT_FALSE(::MoveFileExW(path.c_str(), (dir / "moved.exe").c_str(), 0));
    EXPECT_EQ(read_file(path), "MZ the signed installer");
  }
  EXPECT_TRUE(can_be_changed(path)) << "the hold ends with the held file";
}

TEST(HeldFile, TheStartedProgramKeepsItHeldUntilItEnds) {
  TempDir dir("velmoran-held-start-");
  const auto installer = dir / "Velmoran-0.2.0-installer.msi";
  fixtures::write_file(installer, "package");
  const auto mark = dir / "started";
  const auto release = dir / "release";
  {
    auto held = HeldFile::hold(installer, "package");
    ASSERT_TRUE(held.ok()) << held.error();
    const std::string parameters =
        "--touch-and-wait " + quote_windows_argument(mark.string()) + " " + quote_windows_argument(release.string());
    ASSERT_EQ(open_with_shell(std::filesystem::path(VELMORAN_PROCESS_PROBE).string(), parameters, &*held),
              std::nullopt);
    ASSERT_TRUE(eventually([&] { return read_file(mark) == "started"; }));
  }
  EXPECT_FALSE(can_be_changed(installer)) << "the started program holds it now";
  fixtures::write_file(release, "go");
  EXPECT_TRUE(eventually([&] { return can_be_changed(installer); })) << "its hold ends when it ends";
}

}  // namespace
}  // namespace velmoran::platform
