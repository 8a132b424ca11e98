// The update's installer as a process, run for real as root: it stands apart from
// the terminal and session it was started from, its package tools from it; the
// terminal's Ctrl+\, Ctrl+C and Ctrl+Z reach none of them; a signal root sends ends
// it without leaving root's copy of the package behind; a run killed outright
// leaves its folder to the next, which removes it and nothing else; a standard
// input held open meets the deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures/updater/debian_packages.h"
#include "../fixtures/updater/minisign_keys.h"
#include "../fixtures/updater/test_files.h"
#include "release/helper_request.h"
#include "install_helper/install_helper.h"
#include "install_helper/staging_folder.h"
#include "platform/run_process.h"

using namespace velmoran;
using namespace velmoran::install_helper;
using fixtures::MinisignKey;
using fixtures::TempDir;

namespace {

constexpr const char* kProbePackage = "velmoran-helper-probe";

std::string trusted(const std::string& version) { return "timestamp:1714560000\tversion:" + version; }

// Waits for `condition`, checking it often; false when a minute passes without it.
template <class Condition>
bool eventually(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The files in the staging base's folders, with their sizes.
std::uintmax_t staged_bytes(const std::filesystem::path& staging) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& folder : std::filesystem::directory_iterator(staging, ec))
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec))
      total += std::filesystem::file_size(file.path(), ec);
  return total;
}

struct Ending {
  std::optional<int> exit_code;
  std::optional<int> signal;
  bool stopped = false;  // the probe itself was stopped: job control reached it
};

// The installer's probe, started by the test: its standard input a pipe the test
// writes and closes; its standard error a pipe, or a terminal whose session it
// leads (as a terminal's first program does, leading its process group).
class RunningHelper {
 public:
  RunningHelper(const std::vector<std::string>& args, std::vector<std::string> environment, bool on_terminal) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::string terminal;
    if (on_terminal) {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("pty");
      terminal = ::ptsname(master_);
    }
    std::vector<std::string> argv_text{VELMORAN_INSTALL_HELPER_PROBE};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input[0], 0);
      if (on_terminal) {
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
        ::dup2(slave, 1);
        ::dup2(slave, 2);
      } else {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }
  ~RunningHelper() {
    close_input();
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
    if (master_ >= 0) ::close(master_);
  }

  pid_t pid() const { return pid_; }
  int terminal() const { return master_; }
  void write_input(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("the helper stopped reading");
      done += static_cast<std::size_t>(n);
    }
  }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // What it wrote to its standard error when it is not on a terminal.
  std::string output() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  Ending wait() {
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0)
      if (errno != EINTR) throw std::runtime_error("waitpid");
    ended_ = true;
    if (WIFSTOPPED(status)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      return {std::nullopt, std::nullopt, true};
    }
    if (WIFEXITED(status)) return {WEXITSTATUS(status), std::nullopt, false};
    return {std::nullopt, WTERMSIG(status), false};
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int master_ = -1;
  bool ended_ = false;
};

class InstallHelperProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the installer runs as root";
    for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/apt-get", "/usr/bin/minisign"})
      if (!platform::is_executable_file(tool)) GTEST_SKIP() << tool << " is not installed";
    key_.emplace(dir_);
  }
  void TearDown() override {
    if (fixtures::run_command("dpkg-query -W -f='${db:Status-Status}' " + std::string(kProbePackage) +
                              " 2>/dev/null || true") != "")
      fixtures::run_command(std::string("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y ") +
                            kProbePackage);
  }
  std::vector<std::string> environment(const std::string& deadline = "") const {
    std::vector<std::string> env{"VELMORAN_PROBE_PUBKEY=" + key_->pubkey_setting(),
                                 "VELMORAN_PROBE_STAGING=" + staging_.path().string()};
    if (!deadline.empty()) env.push_back("VELMORAN_PROBE_DEADLINE=" + deadline);
    return env;
  }
  // The package staged in full: root's copy holds all of it.
  void wait_until_staged(const std::string& package) {
    ASSERT_TRUE(eventually([&] { return staged_bytes(staging_.path()) == package.size(); }));
  }

  TempDir dir_{"velmoran-helper-process-"};
  TempDir staging_{"velmoran-helper-staging-"};
  std::optional<MinisignKey> key_;
};

}  // namespace

// The probe's own pid leads no group when the test starts it this way: it leaves
// for a session of its own at once. On a terminal whose session it leads, it
// cannot: then it works on in a child, and stands in front of it.
TEST_F(InstallHelperProcess, TheTerminalsControlKeysStopNothingAndTheInstallCompletes) {
  const std::string package = fixtures::make_deb(dir_, kProbePackage, "0.2.0");
  const std::string signature = key_->signature_setting(package, trusted("0.2.0"));
  RunningHelper helper({"0.2.0", signature}, environment(), true);
  helper.write_input(package);
  wait_until_staged(package);

  // Ctrl+\, Ctrl+C and Ctrl+Z, again and again until the run is over: while it
  // reads, checks, and while the package tool installs.
  const auto press_keys = [&] {
    const char keys[] = {'\x1c', '\x03', '\x1a'};
    if (::write(helper.terminal(), keys, sizeof keys) != sizeof keys) return false;
    char echo[1024];
    pollfd ready{helper.terminal(), POLLIN, 0};
    while (::poll(&ready, 1, 2) > 0 && ::read(helper.terminal(), echo, sizeof echo) > 0) {
    }
    return true;
  };
  ASSERT_TRUE(press_keys());
  std::atomic<bool> over{false};
  std::thread keys([&] {
    while (!over && press_keys()) {
    }
  });
  helper.close_input();
  const Ending ending = helper.wait();
  over = true;
  keys.join();

  EXPECT_FALSE(ending.stopped);
  EXPECT_EQ(ending.signal, std::nullopt);
  EXPECT_EQ(ending.exit_code, kInstalled);
  EXPECT_EQ(fixtures::run_command("dpkg-query -W -f='${db:Status-Status} ${Version}' " + std::string(kProbePackage)),
            "installed 0.2.0");
  EXPECT_TRUE(std::filesystem::is_empty(staging_.path()));
}

TEST_F(InstallHelperProcess, ASignalFromRootEndsItWithNothingStaged) {
  const std::string package = fixtures::make_deb(dir_, kProbePackage, "0.2.0");
  const std::string signature = key_->signature_setting(package, trusted("0.2.0"));
  struct Case {
    int signal;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningHelper helper({"0.2.0", signature}, environment(), false);
    helper.write_input(package);
    wait_until_staged(package);
    ASSERT_EQ(::kill(helper.pid(), c.signal), 0);
    const Ending ending = helper.wait();
    EXPECT_EQ(ending.signal, c.signal);
    EXPECT_EQ(helper.output(), "the installer was stopped by signal " + std::to_string(c.signal) + " (" + c.name +
                                   "); nothing was installed\n");
    EXPECT_TRUE(std::filesystem::is_empty(staging_.path()));
  }
  EXPECT_EQ(fixtures::run_command("dpkg-query -W " + std::string(kProbePackage) + " 2>/dev/null || echo none"),
            "none\n");
}

TEST_F(InstallHelperProcess, AStandardInputHeldOpenMeetsTheDeadline) {
  RunningHelper helper({"0.2.0", "c2ln"}, environment("2"), false);
  const Ending ending = helper.wait();  // the input stays open, and empty
  EXPECT_EQ(ending.exit_code, kNotStaged);
  EXPECT_EQ(helper.output(), "the update could not be read: the package did not arrive in full within 2 seconds\n");
  EXPECT_TRUE(std::filesystem::is_empty(staging_.path()));
}

// Killed outright, a run leaves its folder; the next run removes it, and nothing it
// did not make: not a link by the name, not another user's folder, not one with
// other rights, not another name, and not the folder of a run still going on.
TEST_F(InstallHelperProcess, TheNextRunRemovesWhatAKilledRunLeft) {
  const std::string package = fixtures::make_deb(dir_, kProbePackage, "0.2.0");
  {
    RunningHelper killed({"0.2.0", key_->signature_setting(package, trusted("0.2.0"))}, environment(), false);
    killed.write_input(package);
    wait_until_staged(package);
    ::kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.wait().signal, SIGKILL);
  }
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(staging_.path())) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(is_staging_name(left[0].filename().string()));

  const auto base = staging_.path();
  const auto elsewhere = dir_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  fixtures::write_file(elsewhere / "update.deb", "kept");
  std::filesystem::create_directory_symlink(elsewhere, base / "velmoran-install-update-link01");
  const auto foreign = base / "velmoran-install-update-other1";
  std::filesystem::create_directory(foreign);
  std::filesystem::permissions(foreign, std::filesystem::perms(0700));
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const auto open_folder = base / "velmoran-install-update-open01";
  std::filesystem::create_directory(open_folder);
  std::filesystem::permissions(open_folder, std::filesystem::perms(0755));
  const auto other_name = base / "velmoran-install-update-toolong";
  std::filesystem::create_directory(other_name);
  std::filesystem::permissions(other_name, std::filesystem::perms(0700));
  const auto live = base / "velmoran-install-update-live01";
  std::filesystem::create_directory(live);
  std::filesystem::permissions(live, std::filesystem::perms(0700));
  fixtures::write_file(live / "update.deb", "a run going on");
  const int live_lock = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(live_lock, LOCK_EX), 0);

  RunningHelper next({}, environment(), false);
  next.close_input();
  EXPECT_EQ(next.wait().exit_code, kBadCommandLine);
  ::close(live_lock);

  EXPECT_FALSE(std::filesystem::exists(left[0]));
  EXPECT_EQ(fixtures::read_file(elsewhere / "update.deb"), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(base / "velmoran-install-update-link01"));
  for (const auto& kept : {foreign, open_folder, other_name}) EXPECT_TRUE(std::filesystem::is_directory(kept)) << kept;
  EXPECT_EQ(fixtures::read_file(live / "update.deb"), "a run going on");
}

// The package tools run in a session of their own, which they lead.
TEST(InstallHelperTools, RunInASessionOfTheirOwn) {
  auto outcome = system_helper().run({"/bin/sh", {"-c", "cut -d' ' -f1,6 /proc/$$/stat"}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const auto space = outcome->output.find(' ');
  ASSERT_NE(space, std::string::npos) << outcome->output;
  EXPECT_EQ(outcome->output.substr(0, space) + "\n", outcome->output.substr(space + 1));
  EXPECT_NE(outcome->output.substr(space + 1), std::to_string(::getsid(0)) + "\n");
}

TEST(InstallHelperStaging, NamesItsFoldersAlike) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {"velmoran-install-update-a1B2c3", true}, {"velmoran-install-update-a1B2c", false},
      {"velmoran-install-update-a1B2c34", false}, {"velmoran-install-update-a1.2c3", false},
      {"velmoran-install-update-", false},      {"other-install-update-a1B2c3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_staging_name(c.name), c.ours) << c.name;
}
