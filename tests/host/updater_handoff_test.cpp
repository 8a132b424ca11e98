// The Windows hand-off after a verified download, on the real file system: the
// installer written or unpacked into a private folder, its command line, with
// archives that try to escape. Runs on both systems.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../fixtures/updater/offers.h"
#include "../fixtures/updater/test_files.h"
#include "updater/handoff/archive.h"
#include "platform/private_files.h"
#include "updater/handoff/install_route.h"
#include "updater/handoff/installer_handoff.h"

using namespace velmoran::updater;
using velmoran::fixtures::offer;
using velmoran::fixtures::read_file;
using velmoran::fixtures::ScopedTmpdir;
using velmoran::fixtures::TempDir;
using velmoran::fixtures::write_file;
using namespace std::string_literals;

namespace {

// A ZIP archive in memory with these entries (name, content), made with libzip.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  TempDir dir("velmoran-zip-");
  auto path = dir / "archive.zip";
  int error = 0;
  // libzip writes nothing to this path until the archive is closed. ZIP_CREATE allows a file that
  // does not exist yet, and ZIP_TRUNCATE drops whatever an existing one holds.
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    // A name ending in a slash becomes a folder entry and its content is ignored. Names must not
    // be empty, because back() on an empty string is undefined.
    if (name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip reads the buffer when the archive is closed, and frees the source
    // itself once it has been added.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing. Only on
    // failure, a negative index, does the source still belong to this function, hence the free
    // below.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      ADD_FAILURE() << name;
      zip_source_free(source);
    }
  }
  // Closing reads the content buffers and writes the file, so the caller's entries must live until
  // here and the archive can be read back only afterwards.
  EXPECT_EQ(zip_close(archive), 0);
  return read_file(path);
}

}  // namespace

TEST(UpdaterWindowsHandoff, WritesTheInstallerUnderItsOwnNameAndBuildsItsCommandLine) {
  ScopedTmpdir tmp;
  // The bytes are std::string values because the first case holds a zero byte: as a C string it
  // would end after 3 bytes instead of 14.
  struct Case {
    std::string bytes;
    const char* file;
    // Null marks the MSI case, whose arguments contain the random folder's path and are therefore
    // compared in the loop.
    const char* parameters;
  } cases[] = {
      {"MZ\x90\x00 installer"s, "Velmoran-0.2.0-installer.exe", "/P /UPDATE /R /ARGS"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"s, "Velmoran-0.2.0-installer.msi", nullptr},
  };
  for (const auto& c : cases) {
    auto prepared = prepare_windows_installer(offer(), c.bytes, "C:\\Windows");
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    EXPECT_EQ(prepared->installer.filename(), c.file);
    EXPECT_EQ(prepared->folder.parent_path(), tmp.path());
    // rfind with position 0 is a starts-with check; the rest of the folder's name is left open.
    EXPECT_EQ(prepared->folder.filename().string().rfind("Velmoran-0.2.0-updater-", 0), 0u);
    auto private_folder = velmoran::platform::only_owner_may_enter(prepared->folder);
    ASSERT_TRUE(private_folder.ok()) << private_folder.error();
    EXPECT_TRUE(*private_folder) << "only this user may enter the installer's folder";
    EXPECT_EQ(read_file(prepared->installer), c.bytes);
    if (c.parameters) {
      EXPECT_EQ(prepared->launch.program, prepared->installer.string());
      EXPECT_EQ(prepared->launch.parameters(), c.parameters);
    } else {
      // For an MSI the program to start is msiexec, in the System32 folder below the given Windows
      // folder, and the downloaded package moves into the arguments in quotes.
      EXPECT_EQ(prepared->launch.program, "C:\\Windows\\System32\\msiexec.exe");
      EXPECT_EQ(prepared->launch.args,
                (std::vector<std::string>{"/i", "\"" + prepared->installer.string() + "\"", "/passive",
                                          "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
    }
  }
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  auto refused = prepare_windows_installer(offer(), "\x7f" "ELF", std::nullopt);
  EXPECT_EQ(refused.error(), "invalid updater binary format");
}

// Archive order decides: the .EXE in bin comes before the .msi and wins, which also shows that the
// extension is matched without regard to case.
TEST(UpdaterWindowsHandoff, TakesTheFirstInstallerOutOfAZip) {
  ScopedTmpdir tmp;
  auto zip = make_zip({{"docs/", ""},
                       {"docs/readme.txt", "read me"},
                       {"bin/Velmoran_0.2.0_x64-setup.EXE", "MZ nsis"},
                       {"Velmoran_0.2.0_x64.msi", "msi"}});
  auto prepared = prepare_windows_installer(offer(), zip, std::nullopt);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  // An unpacked installer keeps the name and subfolder it has in the archive, unlike a bare
  // download, which gets a name built from the offer.
  EXPECT_EQ(prepared->installer, prepared->folder / "bin" / "Velmoran_0.2.0_x64-setup.EXE");
  EXPECT_EQ(read_file(prepared->installer), "MZ nsis");
  EXPECT_EQ(read_file(prepared->folder / "docs" / "readme.txt"), "read me");
  EXPECT_EQ(prepared->kind, DownloadFormat::NsisInstaller);

  auto msi_only = prepare_windows_installer(offer(), make_zip({{"a.txt", "a"}, {"pkg.msi", "m"}}), std::nullopt);
  ASSERT_TRUE(msi_only.ok()) << msi_only.error();
  // The entry's content is just "m", without the MSI signature, so the kind can only come from the
  // .msi extension.
  EXPECT_EQ(msi_only->kind, DownloadFormat::MsiPackage);
  EXPECT_EQ(msi_only->launch.program, "msiexec.exe");

  auto none = prepare_windows_installer(offer(), make_zip({{"readme.txt", "only text"}}), std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "binary for the current target not found in the archive");

  // The first four bytes are enough to be recognised as a ZIP, so the failure comes from opening
  // or unpacking it.
  auto broken = prepare_windows_installer(offer(), "PK\x03\x04 not really a zip"s, std::nullopt);
  EXPECT_FALSE(broken.ok());
}

TEST(UpdaterWindowsHandoff, RefusesArchiveEntriesThatLeaveTheirFolder) {
  // The names climb with "..", start at the root or name a drive. Backslashes count as separators
  // on both systems, and "sub/../../evil.exe" goes one folder down and two up, ending one above.
  for (const char* name : {"../evil.exe", "sub/../../evil.exe", "/tmp/evil.exe", "..\\evil.exe",
                           "sub\\..\\..\\evil.exe", "C:\\evil.exe", "C:evil.exe"}) {
    SCOPED_TRACE(name);
    ScopedTmpdir tmp;
    // The harmless entry comes first on purpose: if names were checked one at a time while
    // unpacking, first.exe would already be on disk when the second is refused.
    auto zip = make_zip({{"first.exe", "MZ"}, {name, "MZ evil"}});
    auto result = prepare_windows_installer(offer(), zip, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the archive entry \"" + std::string(name) + "\" would be extracted outside its folder");
    EXPECT_TRUE(tmp.entries().empty()) << "nothing is extracted, inside or outside";
  }
  // Empty and "." parts are dropped and backslashes become slashes. Only a part that is exactly
  // ".." is refused, so "..b" and "c..exe" pass.
  EXPECT_EQ(*confined_entry_path("a/./b//c.exe"), std::filesystem::path("a/b/c.exe"));
  EXPECT_EQ(*confined_entry_path("a\\b.exe"), std::filesystem::path("a/b.exe"));
  EXPECT_TRUE(confined_entry_path("a/..b/c..exe").ok());
}

TEST(UpdaterWindowsHandoff, StartsTheInstallerAfterTheCleanUpOrReportsTheShellsError) {
  // An empty code means the shell started the installer; 5 and 31 are failures, one with a system
  // message and one with a text of its own.
  for (std::optional<int> code : {std::optional<int>{}, std::optional<int>{5}, std::optional<int>{31}}) {
    SCOPED_TRACE(code ? "start fails with " + std::to_string(*code) : "starts");
    ScopedTmpdir tmp;
    std::vector<std::string> steps;
    ProcessExit exit;
    exit.pre_exit_cleanup = [&] { steps.push_back("cleanup"); };
    exit.end_process = [&](int c) { steps.push_back("exit " + std::to_string(c)); };
    InstallerLaunch started;
    auto result = hand_off_windows(
        offer(), "MZ installer", "C:\\Windows", exit,
        [&](const InstallerLaunch& launch, const velmoran::platform::HeldFile&) {
          steps.push_back("start");
          started = launch;
          return code;
        },
        windows_error_message);
    if (!code) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "start", "exit 0"}));
      EXPECT_EQ(started.parameters(), "/P /UPDATE /R /ARGS");
      EXPECT_EQ(std::filesystem::path(started.program).filename(), "Velmoran-0.2.0-installer.exe");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *code == 5 ? "Access is denied. (os error 5)"
                                           : "no application is associated with the installer");
      // After a failed start the process is not ended, so the caller can report the error,
      // although the clean-up has already run.
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "start"}));
    }
  }
}

TEST(UpdaterWindowsHandoff, AnNsisOrMsiCopyStartsTheDownloadedInstaller) {
  EXPECT_EQ(install_route("nsis"), InstallRoute::WindowsInstaller);
  EXPECT_EQ(install_route("msi"), InstallRoute::WindowsInstaller);
  ScopedTmpdir tmp;
  std::vector<std::string> steps;
  ProcessExit exit;
  exit.pre_exit_cleanup = [&] { steps.push_back("cleanup"); };
  exit.end_process = [&](int c) { steps.push_back("exit " + std::to_string(c)); };
  InstallerLaunch started;
  const ShellStart shell_start = [&](const InstallerLaunch& launch, const velmoran::platform::HeldFile&) {
    steps.push_back("start");
    started = launch;
    return std::optional<int>{};
  };
  auto result = hand_off_installed(InstallRoute::WindowsInstaller, offer({"--one", "two words"}), "MZ installer",
                                   "velmoran.exe", exit, {}, shell_start);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "start", "exit 0"}));
  EXPECT_EQ(started.parameters(), "/P /UPDATE /R /ARGS --one \"two words\"");
  // The installer must still be on disk after the hand-off, since it runs once this process has
  // ended.
  EXPECT_EQ(read_file(started.program), "MZ installer");
  // Without a shell start function the route is refused with an error.
  auto no_shell = hand_off_installed(InstallRoute::WindowsInstaller, offer(), "MZ installer", "velmoran.exe", exit, {});
  EXPECT_EQ(no_shell.error(), "this system cannot start a Windows installer");
}
