// A new version's first start, watched for real: stand-in versions that end at
// once, never report, or report healthy, started with a real socket handed down; the kept
// previous executable put back and started with the same arguments, or removed;
// the notes left for the restored program. And the rules behind it, as tables.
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

TEST(UpdaterStartVerdict, EachOutcomeLeadsToItsSteps) {
  struct Case {
    StartOutcome outcome;
    bool kept;
    bool stop_new, restore, remove_kept, refuse;
  } cases[] = {
      {StartOutcome::Healthy, true, false, false, true, false},
      {StartOutcome::Healthy, false, false, false, false, false},
      {StartOutcome::Ended, true, false, true, false, true},
      {StartOutcome::Ended, false, false, false, false, true},
      {StartOutcome::Hung, true, true, true, false, true},
      {StartOutcome::Hung, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    const AfterStart after = after_start(c.outcome, c.kept);
    SCOPED_TRACE(static_cast<int>(c.outcome) * 10 + c.kept);
    EXPECT_EQ(after.stop_new, c.stop_new);
    EXPECT_EQ(after.restore_previous, c.restore);
    EXPECT_EQ(after.remove_kept_copy, c.remove_kept);
    EXPECT_EQ(after.refuse_version, c.refuse);
  }
}

TEST(UpdaterStartVerdict, TheFailureTextAndWhichVersionsAreOffered) {
  EXPECT_EQ(start_failure_text("Velmoran", "0.2.0", "0.1.0"), "Velmoran 0.2.0 did not start; 0.1.0 was restored");
  EXPECT_EQ(start_failure_text("Velmoran", "0.2.0", std::nullopt), "Velmoran 0.2.0 did not start");

  struct Case {
    const char* version;
    std::vector<std::string> refused;
    bool offered;
  } cases[] = {
      {"0.2.0", {}, true},
      {"0.2.0", {"0.2.0"}, false},
      {"0.3.0", {"0.2.0"}, true},
      {"0.2.1", {"0.2.0", "0.2.1"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(offer_allowed(c.version, c.refused), c.offered) << c.version;
  EXPECT_EQ(with_refused({"0.2.0"}, "0.2.0"), std::vector<std::string>{"0.2.0"});
  EXPECT_EQ(with_refused({"0.2.0"}, "0.3.0"), (std::vector<std::string>{"0.2.0", "0.3.0"}));
}

TEST(UpdaterStartVerdict, NotesReadBackAsWrittenAndAnythingElseAsNone) {
  StartFailure failure{"0.2.0", "0.1.0", "Velmoran 0.2.0 did not start; 0.1.0 was restored"};
  auto back = parse_start_failure(start_failure_json(failure));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, "0.2.0");
  EXPECT_EQ(back->restored, "0.1.0");
  EXPECT_EQ(back->message, failure.message);
  EXPECT_FALSE(parse_start_failure(start_failure_json({"0.2.0", std::nullopt, "m"}))->restored);
  for (const char* bad : {"", "[]", "{\"version\":\"0.2.0\"}", "{\"version\":1,\"message\":\"m\"}",
                          "{\"version\":\"0.2.0\",\"message\":\"m\",\"restored\":7}", "{\"version\""})
    EXPECT_FALSE(parse_start_failure(bad)) << bad;

  EXPECT_EQ(parse_refused_versions(refused_versions_json({"0.2.0", "0.3.0"})),
            (std::vector<std::string>{"0.2.0", "0.3.0"}));
  for (const char* bad : {"", "{}", "\"0.2.0\"", "[1, 2", "nonsense"}) EXPECT_TRUE(parse_refused_versions(bad).empty());
  EXPECT_EQ(parse_refused_versions("[\"0.2.0\", 7, null]"), std::vector<std::string>{"0.2.0"});
}

TEST(UpdaterStartVerdict, TheWatchersCommandLineReadsBackAndNoOtherDoes) {
  StartWatchRequest request;
  request.executable = "/home/u/bin/velmoran";
  request.kept = "/home/u/bin/.velmoran.previous";
  request.profile = "/home/u/.local/share/com.tavrel.velmoran";
  request.product = "Velmoran";
  request.new_version = "0.2.0";
  request.previous_version = "0.1.0";
  request.program_args = {"--", "", "two words", kStartWatchFlag};
  auto args = watch_arguments(request);
  auto back = parse_watch_arguments(args);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->executable, request.executable);
  EXPECT_EQ(back->kept, request.kept);
  EXPECT_EQ(back->profile, request.profile);
  EXPECT_EQ(back->product, "Velmoran");
  EXPECT_EQ(back->new_version, "0.2.0");
  EXPECT_EQ(back->previous_version, "0.1.0");
  EXPECT_EQ(back->program_args, request.program_args);

  request.kept.reset();
  EXPECT_FALSE(parse_watch_arguments(watch_arguments(request))->kept);
  std::vector<std::vector<std::string>> others = {
      {},
      {"--fullscreen"},
      {kStartWatchFlag, "/a", "", "/p", "V", "2", "1"},                  // no separator
      {kStartWatchFlag, "relative", "", "/p", "V", "2", "1", "--"},      // not absolute
      {kStartWatchFlag, "/a", "kept", "/p", "V", "2", "1", "--"},        // not absolute
      {kStartWatchFlag, "/a", "", "/p", "V", "2", "1", "x", "--"},       // a field too many
  };
  for (const auto& other : others) EXPECT_FALSE(parse_watch_arguments(other)) << other.size();
}

// --- the watch itself, with real processes ---------------------------------

void write_script(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/bash\n" << body;
  ::chmod(path.c_str(), 0755);
}

bool alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto end = stat.rfind(") ");
  return end != std::string::npos && stat[end + 2] != 'Z';
}

// Whether any process runs the script at `path`.
bool running(const std::filesystem::path& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = read_file(entry.path() / "cmdline");
    if (cmdline.find(path.string()) == std::string::npos) continue;
    std::string stat = read_file(entry.path() / "stat");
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
