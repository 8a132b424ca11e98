// The Linux hand-off after a verified download, on the real file system: the swap
// of the program's own executable, which keeps its permissions and leaves nothing
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../fixtures/updater/offers.h"
#include "../fixtures/updater/test_files.h"
#include "updater/handoff/installer_handoff.h"

using namespace velmoran::updater;
using velmoran::fixtures::offer;
using velmoran::fixtures::read_file;
using velmoran::fixtures::ScopedTmpdir;
using velmoran::fixtures::TempDir;
using velmoran::fixtures::write_file;

namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
  // regular file's 0100751 becomes 0751.
  return st.st_mode & 07777;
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
  // 0751 is not a mode that new files usually get, so a match means it was taken over from the old
  // file.
  EXPECT_EQ(mode_of(exe), 0751u) << "the new executable keeps the old one's permissions";
  EXPECT_TRUE(tmp.entries().empty()) << "the temporary folder is left empty";
  // Nothing but the executable is left in the program's folder.
  std::vector<std::string> left;
  // The iterator also lists hidden files, so a leftover partial or previous copy would show up
  // here.
  for (const auto& e : std::filesystem::directory_iterator(program_dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"velmoran"});
}

// The first two cases fail on the format check, before the target matters; the last two have a
// valid executable and fail because the target cannot be replaced.
TEST(UpdaterLinuxHandoff, ReplacesNothingWhenItCannot) {
  struct Case {
    const char* what;
    std::string bytes;
    // The target is a function because each case gets its own program folder, which exists only
    // once the loop has made it.
    std::function<std::filesystem::path(const TempDir&)> target;
    // Null means that only the failure is checked and its text is left open.
    const char* error;
  } cases[] = {
      {"not an executable", "MZ windows", [](const TempDir& d) { return d / "velmoran"; },
       "invalid updater binary format"},
      {"empty download", "", [](const TempDir& d) { return d / "velmoran"; }, "invalid updater binary format"},
      {"a folder where the executable should be", kElf,
       [](const TempDir& d) {
         std::filesystem::create_directory(d / "velmoran-dir");
         // With a file inside, the folder cannot be removed or replaced as an empty one could.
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
    // This file exists in each case, even when the target is another path, so it must come through
    // all of them unchanged.
    write_file(program_dir / "velmoran", "old program");
    auto target = c.target(program_dir);
    auto before = std::filesystem::exists(target) && std::filesystem::is_regular_file(target) ? read_file(target) : "";
    auto result = install_linux_executable(offer(), c.bytes, target);
    ASSERT_FALSE(result.ok());
    if (c.error) EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_file(program_dir / "velmoran"), "old program");
    EXPECT_TRUE(tmp.entries().empty()) << "the temporary folder is removed again";
    // A replacement that was begun and then given up must not stay beside the program under a
    // ".update-" name.
    for (const auto& e : std::filesystem::directory_iterator(program_dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos) << e.path();
  }
}

// No watcher is set here, so a restart goes straight through spawn. The end of the process comes
// last, since nothing after it would run in the real program.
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
    // The program's arguments arrive as separate strings, so "two words" stays one argument and
    // needs no quoting.
    if (restart) EXPECT_EQ(spawned_args, (std::vector<std::string>{"--one", "two words"}));
  }
}

// With a watcher, the previous executable is kept beside the new one and the
// watcher starts the new version; a watcher that cannot start leaves no kept copy
// and the new version is started directly.
TEST(UpdaterLinuxHandoff, HandsTheNewVersionToTheWatcherWithThePreviousOneKept) {
  // Both runs ask for a restart and differ only in whether start_watch succeeds, which decides who
  // starts the new version.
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
      // The request is stored before the failure is returned, so the checks on it below hold in
      // both runs.
      watched = request;
      if (!watcher_starts) return velmoran::fail("no watcher");
      return {};
    };
    exit.end_process = [&](int code) { steps.push_back("exit " + std::to_string(code)); };
    auto result = hand_off_linux(offer({"--one", "two words"}, true), kElf, exe, exit);
    // A watcher that cannot start does not fail the hand-off: the executable is already swapped
    // and the direct start takes over.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(exe), kElf);
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->executable, exe);
    // The previous executable is kept under a hidden name in the program's own folder.
    EXPECT_EQ(watched->kept, program_dir / ".velmoran.previous");
    EXPECT_EQ(watched->program_args, (std::vector<std::string>{"--one", "two words"}));
    if (watcher_starts) {
      // No spawn may appear here, because the watcher starts the new version and a direct start
      // would run it twice.
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "watch", "exit 0"}));
      EXPECT_EQ(read_file(program_dir / ".velmoran.previous"), "old");
    } else {
      // The failed watch comes first and the direct start follows it, still before the process
      // ends.
      EXPECT_EQ(steps, (std::vector<std::string>{"cleanup", "watch", "spawn " + exe.string(), "exit 0"}));
      // With no watcher running, the kept copy is removed rather than left in the folder.
      EXPECT_FALSE(std::filesystem::exists(program_dir / ".velmoran.previous"));
    }
  }
}
