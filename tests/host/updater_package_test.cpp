// Updates that fit how the program was installed: the package tool's argument
// vectors and what its ending means for the user, the package hand-off with the
// process start faked at the platform layer's edge, the check that a copy of its
// own can replace itself before anything is downloaded, and the real process start
// that runs the package tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../fixtures/updater/bridge_harness.h"
#include "../fixtures/updater/https_test_server.h"
#include "../fixtures/updater/minisign_keys.h"
#include "../fixtures/updater/offers.h"
#include "../fixtures/updater/test_files.h"
#include "platform/run_process.h"
#include "updater/handoff/install_route.h"
#include "updater/handoff/package_handoff.h"
#include "updater/update_component.h"

using namespace velmoran;
using namespace velmoran::updater;
using velmoran::fixtures::offer;
using velmoran::fixtures::read_file;
using velmoran::fixtures::ScopedTmpdir;
using velmoran::fixtures::TempDir;
using velmoran::fixtures::write_file;
using platform::ProcessOutcome;
using Args = std::vector<std::string>;

namespace {

const std::string kDeb = std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
                         std::string(200, 'd');
const std::string kRpm = std::string("\xED\xAB\xEE\xDB\x03\x00", 6) + std::string(200, 'r');

// Which executables a fake system has.
std::function<bool(const std::string&)> system_with(std::set<std::string> paths) {
  return [paths = std::move(paths)](const std::string& path) { return paths.count(path) > 0; };
}

}  // namespace

TEST(UpdaterPackageTool, ArgumentVectors) {
  const std::string pkg = "/tmp/Velmoran-0.2.0-updater-a1B2c3/Velmoran-0.2.0-installer.deb";
  const std::string rpm = "/tmp/Velmoran-0.2.0-updater-a1B2c3/Velmoran-0.2.0-installer.rpm";
  const Args apt = {"install", "--yes", "--no-remove", "-o", "DPkg::Lock::Timeout=120"};
  struct Case {
    const char* what;
    PackageFormat format;
    std::string package;
    bool as_root;
    std::set<std::string> installed;
    std::string program;
    Args args;
    bool through_pkexec;
    std::string tool;
  } cases[] = {
      {"deb as root: apt-get directly", PackageFormat::Deb, pkg, true, {"/usr/bin/apt-get", kPkexec},
       "/usr/bin/apt-get", [&] { Args a = apt; a.push_back(pkg); return a; }(), false, "apt-get"},
      {"deb as a user: apt-get through pkexec", PackageFormat::Deb, pkg, false, {"/usr/bin/apt-get", kPkexec},
       kPkexec, [&] { Args a = {"/usr/bin/apt-get"}; a.insert(a.end(), apt.begin(), apt.end()); a.push_back(pkg); return a; }(),
       true, "apt-get"},
      {"a path with spaces and quotes stays one argument", PackageFormat::Deb, "/tmp/my \"tmp\" $HOME/x.deb", true,
       {"/usr/bin/apt-get"}, "/usr/bin/apt-get",
       [&] { Args a = apt; a.push_back("/tmp/my \"tmp\" $HOME/x.deb"); return a; }(), false, "apt-get"},
      {"rpm with dnf, as root", PackageFormat::Rpm, rpm, true, {"/usr/bin/dnf", "/usr/bin/yum"}, "/usr/bin/dnf",
       {"install", "--assumeyes", rpm}, false, "dnf"},
      {"rpm with zypper, as a user", PackageFormat::Rpm, rpm, false, {"/usr/bin/zypper", kPkexec}, kPkexec,
       {"/usr/bin/zypper", "--non-interactive", "install", "--allow-unsigned-rpm", rpm}, true, "zypper"},
      {"rpm with yum alone", PackageFormat::Rpm, rpm, true, {"/usr/bin/yum"}, "/usr/bin/yum",
       {"install", "--assumeyes", rpm}, false, "yum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto command = package_install_command(c.format, c.package, c.as_root, system_with(c.installed));
    ASSERT_TRUE(command.ok()) << command.error();
    EXPECT_EQ(command->program, c.program);
    EXPECT_EQ(command->args, c.args);
    EXPECT_EQ(command->through_pkexec, c.through_pkexec);
    EXPECT_EQ(command->tool, c.tool);
  }

  struct Missing {
    const char* what;
    PackageFormat format;
    bool as_root;
    std::set<std::string> installed;
    const char* error;
  } missing[] = {
      {"no apt-get", PackageFormat::Deb, true, {"/usr/bin/dpkg", kPkexec},
       "no package tool was found (apt-get): install the update with your package manager"},
      {"no rpm tool", PackageFormat::Rpm, true, {"/usr/bin/rpm"},
       "no package tool was found (dnf, zypper or yum): install the update with your package manager"},
      {"a user without pkexec", PackageFormat::Deb, false, {"/usr/bin/apt-get"},
       "pkexec is not installed, so the update cannot ask for the administrator's password: "
       "install pkexec, or install the update with your package manager"},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.what);
    auto command = package_install_command(c.format, pkg, c.as_root, system_with(c.installed));
    ASSERT_FALSE(command.ok());
    EXPECT_EQ(command.error(), c.error);
  }
}

TEST(UpdaterPackageTool, WhatItsEndingMeansForTheUser) {
  PackageToolCommand direct{"/usr/bin/apt-get", {}, "apt-get", false};
  PackageToolCommand elevated{kPkexec, {}, "apt-get", true};
  const std::string apt_failure =
      "Reading package lists...\nE: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)\n\n";
  struct Case {
    const char* what;
    const PackageToolCommand& command;
    ProcessOutcome outcome;
    const char* error;  // nullptr: success
  } cases[] = {
      {"success", elevated, {0, {}, "Setting up velmoran (0.2.0) ...\n"}, nullptr},
      {"the password prompt dismissed", elevated, {126, {}, "Error executing command as another user: Request dismissed\n"},
       "the installation was cancelled"},
      {"not authorised", elevated, {127, {}, "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n"},
       "pkexec ended with exit status 127 (not authorised): This incident has been reported."},
      {"the tool fails through pkexec", elevated, {100, {}, apt_failure},
       "apt-get ended with exit status 100: E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)"},
      {"126 from the tool itself is no cancel", direct, {126, {}, "boom"}, "apt-get ended with exit status 126: boom"},
      {"a failure without output", direct, {1, {}, ""}, "apt-get ended with exit status 1"},
      {"progress lines end with carriage returns", direct, {100, {}, "50%\r75%\rE: broken\r\n  \n"},
       "apt-get ended with exit status 100: E: broken"},
      {"ended by a signal", direct, {{}, SIGKILL, "Unpacking velmoran (0.2.0) ...\n"},
       "apt-get was ended by signal 9 (SIGKILL): Unpacking velmoran (0.2.0) ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto verdict = package_tool_verdict(c.command, c.outcome);
    if (!c.error) {
      EXPECT_TRUE(verdict.ok()) << verdict.error();
    } else {
      ASSERT_FALSE(verdict.ok());
      EXPECT_EQ(verdict.error(), c.error);
    }
  }
  // A long last line is cut to a readable length.
  auto long_line = package_tool_verdict(direct, {1, {}, std::string(5000, 'x')});
  EXPECT_EQ(long_line.error(), "apt-get ended with exit status 1: " + std::string(300, 'x') + "…");
}

// The package hand-off against a fake system: what ran, in which order, with the
// package on disk while the tool ran and gone afterwards.
struct FakeSystem {
  bool as_root = false;
  std::set<std::string> installed = {"/usr/bin/apt-get", "/usr/bin/dnf", kPkexec};
  Result<ProcessOutcome> outcome = ProcessOutcome{0, {}, "Setting up velmoran (0.2.0) ...\n"};
  std::vector<std::string> steps;
  Args tool_args;
  std::string package_seen;

  PackageHost host() {
    PackageHost h;
    h.running_as_root = as_root;
    h.available = system_with(installed);
    h.run_tool = [this](const std::string& program, const Args& args) -> Result<ProcessOutcome> {
      steps.push_back("run " + program);
      tool_args = args;
      const std::filesystem::path package = args.back();
      package_seen = std::filesystem::exists(package) ? read_file(package) : "(missing)";
      struct stat st;
      if (::stat(package.c_str(), &st) == 0) package_seen += " mode " + std::to_string(st.st_mode & 0777);
      return outcome;
    };
    return h;
  }
  ProcessExit exit() {
    ProcessExit e;
    e.pre_exit_cleanup = [this] { steps.push_back("cleanup"); };
    e.spawn = [this](const std::filesystem::path& program, const Args& args) -> Result<void> {
      std::string line = "spawn " + program.string();
      for (const auto& a : args) line += " [" + a + "]";
      steps.push_back(line);
      return {};
    };
    e.end_process = [this](int code) { steps.push_back("exit " + std::to_string(code)); };
    return e;
  }
};

TEST(UpdaterPackageHandoff, InstallsThroughTheToolThenStartsTheNewVersionAndEndsWithZero) {
  struct Case {
    const char* what;
    PackageFormat format;
    std::string bytes;
    bool as_root;
    bool restart;
    std::string program;
    std::string extension;
  } cases[] = {
      {"deb as a user", PackageFormat::Deb, kDeb, false, true, kPkexec, ".deb"},
      {"deb as root", PackageFormat::Deb, kDeb, true, true, "/usr/bin/apt-get", ".deb"},
      {"rpm as a user, no restart asked", PackageFormat::Rpm, kRpm, false, false, kPkexec, ".rpm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTmpdir tmp;
    FakeSystem system;
    system.as_root = c.as_root;
    auto result = hand_off_package(c.format, offer({"--flag", "two words"}, c.restart), c.bytes, "/usr/bin/velmoran",
                                   system.host(), system.exit());
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<std::string> expected = {"run " + c.program, "cleanup"};
    if (c.restart) expected.push_back("spawn /usr/bin/velmoran [--flag] [two words]");
    expected.push_back("exit 0");
    EXPECT_EQ(system.steps, expected);
    // The tool read the whole verified package from the private temporary folder ...
    const std::filesystem::path package = system.tool_args.back();
    EXPECT_EQ(package.filename(), "Velmoran-0.2.0-installer" + c.extension);
    EXPECT_EQ(package.parent_path().parent_path(), tmp.path());
    EXPECT_EQ(package.parent_path().filename().string().rfind("Velmoran-0.2.0-updater-", 0), 0u);
    EXPECT_EQ(system.package_seen, c.bytes + " mode 384");
    // ... and nothing of it is left.
    EXPECT_TRUE(tmp.empty());
  }
}

TEST(UpdaterPackageHandoff, ACancelOrAFailureKeepsTheProgramRunningAndLeavesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::set<std::string> installed;
    Result<ProcessOutcome> outcome;
    const char* error;
    bool tool_ran;
  } cases[] = {
      {"the password prompt dismissed", kDeb, {"/usr/bin/apt-get", kPkexec},
       ProcessOutcome{126, {}, "Error executing command as another user: Request dismissed\n"},
       "the installation was cancelled", true},
      {"not authorised", kDeb, {"/usr/bin/apt-get", kPkexec},
       ProcessOutcome{127, {}, "Error executing command as another user: Not authorized\n"},
       "pkexec ended with exit status 127 (not authorised): Error executing command as another user: Not authorized", true},
      {"the tool fails", kDeb, {"/usr/bin/apt-get", kPkexec},
       ProcessOutcome{100, {}, "E: velmoran:amd64: Depends: libfuture1 but it is not installable\n"},
       "apt-get ended with exit status 100: E: velmoran:amd64: Depends: libfuture1 but it is not installable", true},
      {"pkexec cannot be started", kDeb, {"/usr/bin/apt-get", kPkexec},
       Result<ProcessOutcome>(fail("No such file or directory (os error 2)")),
       "pkexec could not be started: No such file or directory (os error 2)", true},
      {"not a Debian package", "\x7f" "ELF an executable", {"/usr/bin/apt-get", kPkexec}, ProcessOutcome{0, {}, ""},
       "invalid updater binary format", false},
      {"no package tool", kDeb, {kPkexec}, ProcessOutcome{0, {}, ""},
       "no package tool was found (apt-get): install the update with your package manager", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTmpdir tmp;
    FakeSystem system;
    system.installed = c.installed;
    system.outcome = c.outcome;
    auto result = hand_off_package(PackageFormat::Deb, offer(), c.bytes, "/usr/bin/velmoran", system.host(), system.exit());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Neither cleaned up (the window stays) nor ended: the program runs on.
    EXPECT_EQ(system.steps, c.tool_ran ? std::vector<std::string>{"run " + std::string(kPkexec)} : std::vector<std::string>{});
    EXPECT_TRUE(tmp.empty());
  }
}

TEST(UpdaterInstallRoute, FollowsTheBuildsInstallerKind) {
  EXPECT_EQ(install_route(std::nullopt), InstallRoute::OwnExecutable);
  EXPECT_EQ(install_route("deb"), InstallRoute::DebPackage);
  EXPECT_EQ(install_route("rpm"), InstallRoute::RpmPackage);
  EXPECT_EQ(install_route("appimage"), InstallRoute::AppImage);
}

TEST(UpdaterInstallRoute, ACopyOfItsOwnMustBeAbleToReplaceItselfBeforeAnythingIsDownloaded) {
  const std::filesystem::path exe = "/usr/local/bin/velmoran";
  std::vector<std::filesystem::path> asked;
  auto writable = [&](bool answer) {
    return [&asked, answer](const std::filesystem::path& folder) {
      asked.push_back(folder);
      return answer;
    };
  };
  auto refused = check_before_download(InstallRoute::OwnExecutable, exe, "Velmoran", writable(false));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "/usr/local/bin is not writable by this user: update with your package manager, or install Velmoran in a "
            "folder you own");
  EXPECT_EQ(asked, std::vector<std::filesystem::path>{"/usr/local/bin"});
  EXPECT_TRUE(check_before_download(InstallRoute::OwnExecutable, exe, "Velmoran", writable(true)).ok());
  asked.clear();
  for (auto route : {InstallRoute::DebPackage, InstallRoute::RpmPackage, InstallRoute::AppImage})
    EXPECT_TRUE(check_before_download(route, exe, "Velmoran", writable(false)).ok());
  EXPECT_TRUE(asked.empty()) << "a packaged copy is not asked about its folder";

  // The real question to the file system.
  TempDir dir("velmoran-writable-");
  EXPECT_TRUE(platform::folder_is_writable(dir.path()));
  EXPECT_FALSE(platform::folder_is_writable(dir / "missing"));
}

// The install command itself: a copy in a folder it cannot write fails at once,
// and the server never sees a download request.
TEST(UpdaterInstallRoute, TheInstallCommandFailsBeforeTheDownload) {
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  TempDir dir("velmoran-route-");
  auto certs = fixtures::make_test_certificates(dir, "route");
  fixtures::MinisignKey key(dir);
  fixtures::HttpsTestServer server(certs);
  const std::string payload = std::string("\x7f" "ELF", 4) + std::string(60, 'p');
  const nlohmann::json manifest = {
      {"version", "0.2.0"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", server.url("/installer")},
          {"signature", key.signature_setting(payload, "timestamp:1714560000\tversion:0.2.0")}}}}}};
  server.on("/latest.json", [body = manifest.dump()](fixtures::HttpsTestServer::Exchange& x) {
    x.respond(200, "OK", body, {{"Content-Type", "application/json"}});
  });
  server.on("/installer", [&](fixtures::HttpsTestServer::Exchange& x) { x.respond(200, "OK", payload); });

  UpdaterEnvironment env;
  env.tls.extra_ca_file = certs.ca_cert.string();
  env.own_executable = dir / "read-only" / "velmoran";  // a folder that does not exist is not writable either
  bool handed_off = false;
  env.handoff = [&](const OfferedUpdate&, std::string_view, AppControl&, bridge::ResourceTables&,
                    const std::vector<std::string>&) -> Result<void> {
    handed_off = true;
    return {};
  };
  UpdateComponent component(std::move(env));
  UpdaterIdentity identity{"0.1.0", PlatformIdentity{"linux", "x86_64", std::nullopt}, "Velmoran", {}};
  ASSERT_TRUE(component.configure({{"endpoints", {server.url("/latest.json")}}, {"pubkey", key.pubkey_setting()}},
                                  identity, {"main"})
                  .ok());
  fixtures::BridgeHarness harness;
  component.register_commands(harness.registry);
  auto offered = harness.call("update_check");
  ASSERT_TRUE(offered.ok && offered.value.is_object()) << offered.value.dump();
  auto answer = harness.call("update_download_and_install",
                             {{"rid", offered.value["rid"]}, {"onEvent", "__HOST_CHANNEL__:77"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), (dir / "read-only").string() +
                                " is not writable by this user: update with your package manager, or install "
                                "Velmoran in a folder you own");
  EXPECT_FALSE(handed_off);
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/installer");
}

// The real process start behind the package tool.
TEST(PlatformRunToCompletion, ReportsTheEndingAndTheTailOfTheOutput) {
  auto both = platform::run_to_completion("/bin/sh", {"-c", "echo out; echo err >&2; read line; echo \"[$line]\"; exit 3"});
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ(both->exit_code, 3);
  EXPECT_EQ(both->signal, std::nullopt);
  EXPECT_EQ(both->output, "out\nerr\n[]\n") << "stdin is empty, stdout and stderr interleave";

  auto killed = platform::run_to_completion("/bin/sh", {"-c", "echo going; kill -9 $$"});
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->exit_code, std::nullopt);
  EXPECT_EQ(killed->signal, SIGKILL);

  auto chatty = platform::run_to_completion("/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' a; echo; echo last"});
  ASSERT_TRUE(chatty.ok());
  EXPECT_LE(chatty->output.size(), platform::kOutputTailBytes);
  EXPECT_EQ(chatty->output.substr(chatty->output.size() - 7), "a\nlast\n");

  auto missing = platform::run_to_completion("/nonexistent/tool", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // No other open file of ours reaches the tool.
  auto fds = platform::run_to_completion("/bin/sh", {"-c", "ls /proc/self/fd | sort -n | tr '\\n' ' '"});
  ASSERT_TRUE(fds.ok());
  EXPECT_EQ(fds->output, "0 1 2 3 ") << "3 is the listing's own";
}

TEST(PlatformRunToCompletion, AHelperThatKeepsTheOutputOpenDoesNotHoldItUp) {
  const auto start = std::chrono::steady_clock::now();
  auto result = platform::run_to_completion("/bin/sh", {"-c", "sleep 60 & echo $!"});
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->exit_code, 0);
  const int helper = std::atoi(result->output.c_str());
  if (helper > 0) ::kill(helper, SIGKILL);
  EXPECT_LT(waited, std::chrono::seconds(30)) << "the tool's end, not the pipe's, ends the wait";
}
