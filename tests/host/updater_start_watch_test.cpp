// A new version's first start, watched for real: stand-in versions that end at
// once, never report, or report healthy, started with a real socket handed down;
// the kept previous executable put back and started with the same arguments, or
// removed; the notes left for the restored program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "../fixtures/updater/test_files.h"
#include "platform/health_signal.h"
#include "updater/rollback/start_records.h"
#include "updater/rollback/start_verdict.h"
#include "updater/rollback/start_watch.h"

extern char** environ;

using namespace velmoran::updater;
using velmoran::fixtures::eventually;
using velmoran::fixtures::read_file;
using velmoran::fixtures::TempDir;

namespace {

void write_script(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/bash\n" << body;
  ::chmod(path.c_str(), 0755);
}

// A file of /proc, or nothing when its process ended while it was read (the read
// then fails with "No such process").
std::string read_proc(const std::filesystem::path& path) {
  try {
    return read_file(path);
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

bool alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::string stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  auto end = stat.rfind(") ");
  return end != std::string::npos && stat[end + 2] != 'Z';
}

// Whether any process runs the script at `path`.
bool running(const std::filesystem::path& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = read_proc(entry.path() / "cmdline");
    if (cmdline.find(path.string()) == std::string::npos) continue;
    std::string stat = read_proc(entry.path() / "stat");
    auto end = stat.rfind(") ");
    if (end != std::string::npos && stat[end + 2] != 'Z') return true;
  }
  return false;
}

class UpdaterStartWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app_);
    if (!std::filesystem::exists(fifo_)) ::mkfifo(fifo_.c_str(), 0600);
    // The previous version says how it was started.
    write_script(kept_, "echo \"started $*\" >> '" + (dir_.path() / "previous-log").string() + "'\n");
    request_.executable = app_ / "velmoran";
    request_.kept = kept_;
    request_.profile = dir_.path() / "profile";
    request_.product = "Velmoran";
    request_.new_version = "0.2.0";
    request_.previous_version = "0.1.0";
    request_.program_args = {"--one", "two words"};
  }
  void TearDown() override {
    if (pid_t pid = pid_in_now(); pid > 0 && alive(pid)) kill(pid, SIGKILL);
  }

  // The new version: records its process id, then does `then`.
  void new_version(const std::string& then) {
    write_script(request_.executable, "echo $$ > '" + new_pid_.string() + "'\n" + then);
  }
  pid_t pid_in_now() const {
    auto text = read_file(new_pid_);
    return text.empty() ? 0 : static_cast<pid_t>(std::stoi(text));
  }
  std::vector<std::string> app_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(app_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_{"velmoran-start-watch-"};
  std::filesystem::path app_ = dir_.path() / "app";
  std::filesystem::path kept_ = app_ / ".velmoran.previous";
  std::filesystem::path new_pid_ = dir_.path() / "new-pid";
  std::filesystem::path fifo_ = dir_.path() / "never";
  std::filesystem::path previous_log_ = dir_.path() / "previous-log";
  StartWatchRequest request_;
};

TEST_F(UpdaterStartWatch, ANewVersionThatDoesNotStartIsStoppedAndThePreviousOneStartsInItsPlace) {
  struct Case {
    const char* name;
    std::string then;
    unsigned deadline_ms;
  } cases[] = {
      // Ends at once with status 1.
      {"ends", "exit 1\n", 60000},
      // Crashes.
      {"crashes", "kill -SEGV $$\n", 60000},
      // Runs on and never reports: the deadline is what ends the watch.
      {"hangs", "read -r _ <> '" + fifo_.string() + "'\n", 500},
      // Lets go of the socket without a report, then runs on.
      {"closes the socket", "eval \"exec ${VELMORAN_HEALTH_FD}>&-\"\nread -r _ <> '" + fifo_.string() + "'\n", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::filesystem::remove(previous_log_);
    std::filesystem::remove(new_pid_);
    std::filesystem::remove_all(request_.profile);
    const std::string previous = read_file(kept_);
    new_version(c.then);

    EXPECT_EQ(run_start_watch(request_, c.deadline_ms), 0);
    EXPECT_EQ(read_file(request_.executable), previous) << "the previous version is back";
    EXPECT_EQ(app_files(), std::vector<std::string>{"velmoran"});
    ASSERT_TRUE(eventually([&] { return !read_file(previous_log_).empty(); }));
    EXPECT_EQ(read_file(previous_log_), "started --one two words\n");
    // The previous version ends by itself once it has written; the new one, which
    // would run on, was stopped.
    EXPECT_TRUE(eventually([&] { return !running(request_.executable); }));

    EXPECT_EQ(read_refused_versions(request_.profile), std::vector<std::string>{"0.2.0"});
    auto failure = take_start_failure(request_.profile);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "Velmoran 0.2.0 did not start; 0.1.0 was restored");
    EXPECT_EQ(failure->restored, "0.1.0");
    EXPECT_FALSE(take_start_failure(request_.profile)) << "the note is read once";
    struct stat st{};
    ASSERT_EQ(::stat(request_.profile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(UpdaterStartWatch, AHealthyNewVersionStaysAndTheKeptCopyGoes) {
  new_version("eval \"printf H >&${VELMORAN_HEALTH_FD}\"\nread -r _ <> '" + fifo_.string() + "'\n");
  const std::string installed = read_file(request_.executable);
  EXPECT_EQ(run_start_watch(request_, 60000), 0);
  const pid_t started = pid_in_now();  // written before the report
  ASSERT_GT(started, 0);
  EXPECT_TRUE(alive(started));
  EXPECT_EQ(read_file(request_.executable), installed);
  EXPECT_EQ(app_files(), std::vector<std::string>{"velmoran"});
  EXPECT_TRUE(read_file(previous_log_).empty()) << "the watch ended without starting the previous version";
  EXPECT_TRUE(read_refused_versions(request_.profile).empty());
  EXPECT_FALSE(take_start_failure(request_.profile));
}

// Closed by the user, or ended with the session, before its chat screen showed:
// nothing went wrong, so nothing is put back or refused.
TEST_F(UpdaterStartWatch, ANewVersionEndedCleanlyOrOnRequestStays) {
  for (const char* then : {"exit 0\n", "kill -TERM $$\n", "kill -HUP $$\n"}) {
    SCOPED_TRACE(then);
    SetUp();
    std::filesystem::remove_all(request_.profile);
    new_version(then);
    const std::string installed = read_file(request_.executable);
    EXPECT_EQ(run_start_watch(request_, 60000), 0);
    EXPECT_EQ(read_file(request_.executable), installed);
    EXPECT_EQ(app_files(), std::vector<std::string>{"velmoran"});
    EXPECT_TRUE(read_file(previous_log_).empty());
    EXPECT_TRUE(read_refused_versions(request_.profile).empty());
    EXPECT_FALSE(take_start_failure(request_.profile));
  }
}

TEST_F(UpdaterStartWatch, WithoutAKeptCopyAFailedStartIsOnlyReported) {
  request_.kept.reset();
  std::filesystem::remove(kept_);
  new_version("exit 1\n");
  EXPECT_EQ(run_start_watch(request_, 60000), 0);
  EXPECT_EQ(read_refused_versions(request_.profile), std::vector<std::string>{"0.2.0"});
  auto failure = take_start_failure(request_.profile);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Velmoran 0.2.0 did not start");
  EXPECT_FALSE(failure->restored);
  EXPECT_TRUE(read_file(previous_log_).empty());
}

// The shipped program runs the watch before anything else, from its command line.
TEST_F(UpdaterStartWatch, TheProgramWatchesWhenStartedToDoSo) {
  new_version("exit 1\n");
  const std::string previous = read_file(kept_);
  auto args = watch_arguments(request_);
  std::vector<std::string> storage{VELMORAN_PROGRAM};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(request_.executable), previous);
  ASSERT_TRUE(eventually([&] { return !read_file(previous_log_).empty(); }));
  EXPECT_EQ(read_file(previous_log_), "started --one two words\n");
  EXPECT_TRUE(take_start_failure(request_.profile));
}

}  // namespace
