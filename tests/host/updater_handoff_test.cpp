// The hand-off after a verified download, on the real file system: the Linux swap
// of the program's own executable, and the Windows preparation (written or
// unpacked installer, its command line), with archives that try to escape.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../fixtures/updater/offers.h"
#include "../fixtures/updater/test_files.h"
#include "updater/handoff/archive.h"
#include "updater/handoff/installer_handoff.h"

using namespace velmoran::updater;
using velmoran::fixtures::offer;
using velmoran::fixtures::read_file;
using velmoran::fixtures::ScopedTmpdir;
using velmoran::fixtures::TempDir;
using velmoran::fixtures::write_file;
using namespace std::string_literals;

namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A ZIP archive in memory with these entries (name, content), made with libzip.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  TempDir dir("velmoran-zip-");
  auto path = dir / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    if (name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip reads the buffer when the archive is closed, and frees the source
    // itself once it has been added.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      ADD_FAILURE() << name;
      zip_source_free(source);
    }
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_file(path);
}

// An executable for this machine: the running test program's own first bytes.
const std::string kElf = read_file("/proc/self/exe").substr(0, 64) + " new program";

}  // namespace

TEST(UpdaterLinuxHandoff, SwapsTheOwnExecutableAndLeavesNoCopyBehind) {
  TempDir program_dir("velmoran-program-");
  ScopedTmpdir tmp;
  auto exe = program_dir / "velmoran";
  write_file(exe, "old program");
  ::chmod(exe.c_str(), 0751);

  auto installed = install_linux_executable(offer(), kElf, exe);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(exe), kElf);
  EXPECT_EQ(mode_of(exe), 0751u) << "the new executable keeps the old one's permissions";
  EXPECT_TRUE(tmp.entries().empty()) << "the temporary folder is left empty";
  // Nothing but the executable is left in the program's folder.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(program_dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"velmoran"});
}

TEST(UpdaterLinuxHandoff, ReplacesNothingWhenItCannot) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<std::filesystem::path(const TempDir&)> target;
    const char* error;
  } cases[] = {
      {"not an executable", "MZ windows", [](const TempDir& d) { return d / "velmoran"; },
       "invalid updater binary format"},
      {"empty download", "", [](const TempDir& d) { return d / "velmoran"; }, "invalid updater binary format"},
      {"a folder where the executable should be", kElf,
       [](const TempDir& d) {
         std::filesystem::create_directory(d / "velmoran-dir");
         write_file(d / "velmoran-dir" / "inside", "x");
         return d / "velmoran-dir";
       },
       nullptr},
      {"the program's folder is gone", kElf, [](const TempDir& d) { return d / "missing" / "velmoran"; },
       "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program_dir("velmoran-program-");
    ScopedTmpdir tmp;
    write_file(program_dir / "velmoran", "old program");
    auto target = c.target(program_dir);
    auto before = std::filesystem::exists(target) && std::filesystem::is_regular_file(target) ? read_file(target) : "";
    auto result = install_linux_executable(offer(), c.bytes, target);
    ASSERT_FALSE(result.ok());
    if (c.error) EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_file(program_dir / "velmoran"), "old program");
    EXPECT_TRUE(tmp.entries().empty()) << "the temporary folder is removed again";
    for (const auto& e : std::filesystem::directory_iterator(program_dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos) << e.path();
  }
}

TEST(UpdaterLinuxHandoff, CleansUpRestartsWhenAskedAndEndsWithZero) {
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restart after install" : "no restart");
    TempDir program_dir("velmoran-program-");
    ScopedTmpdir tmp;
    auto exe = program_dir / "velmoran";
    write_file(exe, "old");
    std::vector<std::string> steps;
    std::vector<std::string> spawned_args;
    ProcessExit exit;
    exit.pre_exit_cleanup = [&] { steps.push_back("cleanup"); };
    exit.spawn = [&](const std::filesystem::path& program, const std::vector<std::string>& args) -> velmoran::Result<void> {
      steps.push_back("spawn " + program.string());
      spawned_args = args;
      return {};
    };
    exit.end_process = [&](int code) { steps.push_back("exit " + std::to_string(code)); };
    auto result = hand_off_linux(offer({"--one", "two words"}, restart), kElf, exe, exit);
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::string> expected = {"cleanup"};
    if (restart) expected.push_back("spawn " + exe.string());
    expected.push_back("exit 0");
    EXPECT_EQ(steps, expected);
    if (restart) EXPECT_EQ(spawned_args, (std::vector<std::string>{"--one", "two words"}));
  }
}

// With a watcher, the previous executable is kept beside the new one and the
// watcher starts the new version; a watcher that cannot start leaves no kept copy
// and the new version is started directly.
TEST(UpdaterLinuxHandoff, HandsTheNewVersionToTheWatcherWithThePreviousOneKept) {
  for (bool watcher_starts : {true, false}) {
    SCOPED_TRACE(watcher_starts ? "the watcher starts" : "the watcher cannot start");
    TempDir program_dir("velmoran-program-");
    ScopedTmpdir tmp;
    auto exe = program_dir / "velmoran";
    write_file(exe, "old");
    std::vector<std::string> steps;
    std::optional<StartWatchRequest> watched;
    ProcessExit exit;
    exit.pre_exit_cleanup = [&] { steps.push_back("cleanup"); };
    exit.spawn = [&](const std::filesystem::path& program, const std::vector<std::string>&) -> velmoran::Result<void> {
      steps.push_back("spawn " + program.string());
      return {};
    };
    exit.start_watch = [&](StartWatchRequest request) -> velmoran::Result<void> {
      steps.push_back("watch");
      watched = request;
      if (!watcher_starts) return velmoran::fail("no watcher");
      return {};
    };
    exit.end_process = [&](int code) { steps.push_back("exit " + std::to_string(code)); };
    auto result = hand_off_linux(offer({"--one", "two words"}, true), kElf, exe, exit);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(exe), kElf);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->executable, exe);
    EXPECT_EQ(watched->kept, program_dir / ".velmoran.previous");
    EXPECT_EQ(watched->program_args, (std::vector<std::string>{"--one", "two words"}));
    if (watcher_starts) {
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "watch", "exit 0"}));
      EXPECT_EQ(read_file(program_dir / ".velmoran.previous"), "old");
    } else {
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "watch", "spawn " + exe.string(), "exit 0"}));
      EXPECT_FALSE(std::filesystem::exists(program_dir / ".velmoran.previous"));
    }
  }
}

TEST(UpdaterWindowsHandoff, WritesTheInstallerUnderItsOwnNameAndBuildsItsCommandLine) {
  ScopedTmpdir tmp;
  struct Case {
    std::string bytes;
    const char* file;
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
    EXPECT_EQ(prepared->folder.filename().string().rfind("Velmoran-0.2.0-updater-", 0), 0u);
    EXPECT_EQ(mode_of(prepared->folder), 0700u);
    EXPECT_EQ(read_file(prepared->installer), c.bytes);
    if (c.parameters) {
      EXPECT_EQ(prepared->launch.program, prepared->installer.string());
      EXPECT_EQ(prepared->launch.parameters(), c.parameters);
    } else {
      EXPECT_EQ(prepared->launch.program, "C:\\Windows\\System32\\msiexec.exe");
      EXPECT_EQ(prepared->launch.args,
                (std::vector<std::string>{"/i", "\"" + prepared->installer.string() + "\"", "/passive",
                                          "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
    }
  }
  auto refused = prepare_windows_installer(offer(), "\x7f" "ELF", std::nullopt);
  EXPECT_EQ(refused.error(), "invalid updater binary format");
}

TEST(UpdaterWindowsHandoff, TakesTheFirstInstallerOutOfAZip) {
  ScopedTmpdir tmp;
  auto zip = make_zip({{"docs/", ""},
                       {"docs/readme.txt", "read me"},
                       {"bin/Velmoran_0.2.0_x64-setup.EXE", "MZ nsis"},
                       {"Velmoran_0.2.0_x64.msi", "msi"}});
  auto prepared = prepare_windows_installer(offer(), zip, std::nullopt);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(prepared->installer, prepared->folder / "bin" / "Velmoran_0.2.0_x64-setup.EXE");
  EXPECT_EQ(read_file(prepared->installer), "MZ nsis");
  EXPECT_EQ(read_file(prepared->folder / "docs" / "readme.txt"), "read me");
  EXPECT_EQ(prepared->kind, DownloadFormat::NsisInstaller);

  auto msi_only = prepare_windows_installer(offer(), make_zip({{"a.txt", "a"}, {"pkg.msi", "m"}}), std::nullopt);
  ASSERT_TRUE(msi_only.ok()) << msi_only.error();
  EXPECT_EQ(msi_only->kind, DownloadFormat::MsiPackage);
  EXPECT_EQ(msi_only->launch.program, "msiexec.exe");

  auto none = prepare_windows_installer(offer(), make_zip({{"readme.txt", "only text"}}), std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "binary for the current target not found in the archive");

  auto broken = prepare_windows_installer(offer(), "PK\x03\x04 not really a zip"s, std::nullopt);
  EXPECT_FALSE(broken.ok());
}

TEST(UpdaterWindowsHandoff, RefusesArchiveEntriesThatLeaveTheirFolder) {
  for (const char* name : {"../evil.exe", "sub/../../evil.exe", "/tmp/evil.exe", "..\\evil.exe",
                           "sub\\..\\..\\evil.exe", "C:\\evil.exe", "C:evil.exe"}) {
    SCOPED_TRACE(name);
    ScopedTmpdir tmp;
    auto zip = make_zip({{"first.exe", "MZ"}, {name, "MZ evil"}});
    auto result = prepare_windows_installer(offer(), zip, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the archive entry \"" + std::string(name) + "\" would be extracted outside its folder");
    EXPECT_TRUE(tmp.entries().empty()) << "nothing is extracted, inside or outside";
  }
  EXPECT_EQ(*confined_entry_path("a/./b//c.exe"), std::filesystem::path("a/b/c.exe"));
  EXPECT_EQ(*confined_entry_path("a\\b.exe"), std::filesystem::path("a/b.exe"));
  EXPECT_TRUE(confined_entry_path("a/..b/c..exe").ok());
}

TEST(UpdaterWindowsHandoff, StartsTheInstallerAfterTheCleanUpOrReportsTheShellsError) {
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
        [&](const InstallerLaunch& launch) {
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
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "start"}));
    }
  }
}
