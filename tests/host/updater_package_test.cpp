// Updates that fit how the program was installed: the installer's and the package
// tool's argument vectors, what is looked for before the download, and what their
// ending means for the user, the package hand-off with the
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
#include "release/package_tools.h"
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

// The head is a well-formed ar archive start: the 8-byte magic, then a 60-byte member header whose
// size field says 4, matching the body "2.0\n". The 200 filler bytes after it are not a member, so
// this passes a look at the format but is no installable package. It suffices because the
// installer is faked.
const std::string kDeb = std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
                         std::string(200, 'd');
// The explicit length of 6 is needed because the last byte is a NUL. Built from the bare literal,
// the string would stop there and hold 5 bytes.
const std::string kRpm = std::string("\xED\xAB\xEE\xDB\x03\x00", 6) + std::string(200, 'r');

// Which executables a fake system has.
std::function<bool(const std::string&)> system_with(std::set<std::string> paths) {
  // The set is moved into the closure, so the returned function owns its paths and can outlive the
  // caller's argument. Matching is by exact path: a tool listed under another folder counts as
  // missing.
  return [paths = std::move(paths)](const std::string& path) { return paths.count(path) > 0; };
}

// The expected error texts below spell this path, or its last component, out by hand, so a change
// here has to be repeated in them.
const char* const kInstaller = "/usr/libexec/velmoran/velmoran-install-update";

// Fills in what the checks and the command builder read. It does not set run_installer, so a test
// that goes as far as the hand-off takes its host from FakeSystem::host instead.
PackageHost host_with(bool as_root, std::set<std::string> paths) {
  PackageHost host;
  host.running_as_root = as_root;
  host.installer = kInstaller;
  host.available = system_with(std::move(paths));
  return host;
}

}  // namespace

TEST(UpdaterPackageTool, ArgumentVectors) {
  // The program starts its installer with the version and the signature, nothing else.
  const std::string sig = "dW50cnVzdGVk";
  // The empty set shows that building the command does not depend on what is installed; that
  // question belongs to check_package_tools.
  auto direct = installer_command(host_with(true, {}), "0.2.0-rc.1", sig);
  EXPECT_EQ(direct.program, kInstaller);
  EXPECT_EQ(direct.args, (Args{"0.2.0-rc.1", sig}));
  EXPECT_FALSE(direct.through_pkexec);
  // For a user who is not root, pkexec becomes the program and the installer's path moves to the
  // front of the arguments, so two arguments become three. The through_pkexec flag is what later
  // lets installer_verdict read 126 and 127 as pkexec's own endings.
  auto elevated = installer_command(host_with(false, {}), "0.2.0", sig);
  EXPECT_EQ(elevated.program, kPkexec);
  EXPECT_EQ(elevated.args, (Args{kInstaller, "0.2.0", sig}));
  EXPECT_TRUE(elevated.through_pkexec);

  // The installer's package tool, on its own copy.
  const std::string pkg = "/tmp/velmoran-update-a1B2c3/update.deb";
  const std::string rpm = "/tmp/velmoran-update-a1B2c3/update.rpm";
  // Nobody can answer a prompt here, hence --yes, while --no-remove makes apt-get fail rather than
  // remove installed packages to satisfy the update. The lock option waits up to 120 seconds for
  // another package run to finish. It takes two vector entries, -o and its value, because no shell
  // splits them.
  const Args apt = {"install", "--yes", "--no-remove", "-o", "DPkg::Lock::Timeout=120"};
  // The installed set is the whole fake system for a row. The dnf row lists yum as well, so it
  // proves the preference: picking yum there would fail the row.
  struct Case {
    const char* what;
    PackageFormat format;
    std::string package;
    std::set<std::string> installed;
    std::string program;
    Args args;
  } cases[] = {
      {"deb: apt-get", PackageFormat::Deb, pkg, {"/usr/bin/apt-get"}, "/usr/bin/apt-get",
       [&] { Args a = apt; a.push_back(pkg); return a; }()},
      {"a path with spaces and quotes stays one argument", PackageFormat::Deb, "/tmp/my \"tmp\" $HOME/x.deb",
       {"/usr/bin/apt-get"}, "/usr/bin/apt-get",
       [&] { Args a = apt; a.push_back("/tmp/my \"tmp\" $HOME/x.deb"); return a; }()},
      {"rpm with dnf first", PackageFormat::Rpm, rpm, {"/usr/bin/dnf", "/usr/bin/yum"}, "/usr/bin/dnf",
       {"install", "--assumeyes", rpm}},
      {"rpm with zypper", PackageFormat::Rpm, rpm, {"/usr/bin/zypper"}, "/usr/bin/zypper",
       {"--non-interactive", "install", "--allow-unsigned-rpm", rpm}},
      {"rpm with yum alone", PackageFormat::Rpm, rpm, {"/usr/bin/yum"}, "/usr/bin/yum", {"install", "--assumeyes", rpm}},
  };
  for (const auto& c : cases) {
    // The trace puts the row's name into a failure message, which would otherwise point at the
    // same loop line whichever row failed.
    SCOPED_TRACE(c.what);
    auto call = install_helper::install_call(c.format, c.package, system_with(c.installed));
    // This has to be an ASSERT because the next lines dereference the result. A failure leaves the
    // whole test, so later rows are then not run.
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->program, c.program);
    EXPECT_EQ(call->args, c.args);
  }
}

// Everything the route needs is looked for before the download, and the text names
// what is missing.
TEST(UpdaterPackageTool, WhatIsMissingIsNamedBeforeTheDownload) {
  const std::string installer = kInstaller;
  // Each failing row lacks one thing its route needs, so its text names that one thing. Having
  // dpkg or rpm itself does not count as having a package tool: both rows expect the error
  // although the low-level program is there.
  struct Case {
    const char* what;
    PackageFormat format;
    bool as_root;
    std::set<std::string> installed;
    const char* error;  // nullptr: ready
  } cases[] = {
      {"a user with everything", PackageFormat::Deb, false, {installer, "/usr/bin/apt-get", kPkexec}, nullptr},
      {"root needs no pkexec", PackageFormat::Deb, true, {installer, "/usr/bin/apt-get"}, nullptr},
      {"rpm with zypper", PackageFormat::Rpm, true, {installer, "/usr/bin/zypper"}, nullptr},
      {"no installer", PackageFormat::Deb, false, {"/usr/bin/apt-get", kPkexec},
       "the update's installer /usr/libexec/velmoran/velmoran-install-update is missing: reinstall Velmoran, or "
       "install the update with your package manager"},
      {"no apt-get", PackageFormat::Deb, true, {installer, "/usr/bin/dpkg", kPkexec},
       "no package tool was found (apt-get): install the update with your package manager"},
      {"no rpm tool", PackageFormat::Rpm, true, {installer, "/usr/bin/rpm"},
       "no package tool was found (dnf, zypper or yum): install the update with your package manager"},
      {"a user without pkexec", PackageFormat::Deb, false, {installer, "/usr/bin/apt-get"},
       "pkexec is not installed, so the update cannot ask for the administrator's password: "
       "install pkexec, or install the update with your package manager"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ready = check_package_tools(c.format, host_with(c.as_root, c.installed));
    if (!c.error) {
      EXPECT_TRUE(ready.ok()) << ready.error();
    } else {
      // Stops before error() is read from a result that succeeded.
      ASSERT_FALSE(ready.ok());
      // The full text is compared, not a part of it, because it tells the user what to do next;
      // rewording a message means changing it here too.
      EXPECT_EQ(ready.error(), c.error);
    }
  }
}

TEST(UpdaterPackageTool, WhatItsEndingMeansForTheUser) {
  // Both commands are named variables because Case keeps a reference to one of them, so they must
  // live as long as the table. Their arguments stay empty: the expected texts draw on the
  // program's name and the pkexec flag.
  InstallerCommand direct{kInstaller, {}, false};
  InstallerCommand elevated{kPkexec, {}, true};
  const std::string apt_failure =
      "apt-get ended with exit status 100: E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)\n";
  struct Case {
    const char* what;
    const InstallerCommand& command;
    // The fields are exit code, signal and output. An empty second field means no signal; the last
    // row leaves the exit code empty instead, since a killed process has none.
    ProcessOutcome outcome;
    const char* error;  // nullptr: success
  } cases[] = {
      {"success", elevated, {0, {}, ""}, nullptr},
      {"the password prompt dismissed", elevated, {126, {}, "Error executing command as another user: Request dismissed\n"},
       "the installation was cancelled"},
      {"not authorised", elevated, {127, {}, "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n"},
       "pkexec ended with exit status 127 (not authorised): This incident has been reported."},
      {"the tool fails through pkexec", elevated, {4, {}, apt_failure},
       "apt-get ended with exit status 100: E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)"},
      {"a refusal", direct, {3, {}, "the update was refused: the package is velmoran-evil, not velmoran\n"},
       "the update was refused: the package is velmoran-evil, not velmoran"},
      {"126 from the installer itself is no cancel", direct, {126, {}, "boom"},
       "velmoran-install-update ended with exit status 126: boom"},
      {"an ending of its own without its line", direct, {3, {}, ""}, "velmoran-install-update ended with exit status 3"},
      {"progress lines end with carriage returns", direct, {99, {}, "50%\r75%\rE: broken\r\n  \n"},
       "velmoran-install-update ended with exit status 99: E: broken"},
      {"ended by a signal", direct, {{}, SIGKILL, "Unpacking velmoran (0.2.0) ...\n"},
       "velmoran-install-update was ended by signal 9 (SIGKILL): Unpacking velmoran (0.2.0) ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exit code of 0 is success. Through pkexec, 126 is a cancel and 127 a refusal to
    // authorise; from the installer itself 126 is an ordinary failure. Codes 3 and 4 pass on the
    // installer's own last line unchanged, but with empty output they fall back to "ended with
    // exit status 3". In the progress row the carriage returns split the text and the blank line
    // is skipped, which leaves "E: broken".
    auto verdict = installer_verdict(c.command, c.outcome);
    if (!c.error) {
      EXPECT_TRUE(verdict.ok()) << verdict.error();
    } else {
      ASSERT_FALSE(verdict.ok());
      EXPECT_EQ(verdict.error(), c.error);
    }
  }
  // The package tool's own ending, as the installer words it; a long last line is
  // cut to a readable length.
  install_helper::ToolCall apt{"/usr/bin/apt-get", {}};
  // Of the two output lines the last one is kept, where the tool puts its reason.
  EXPECT_EQ(install_helper::tool_verdict(apt, {100, {}, "Reading package lists...\nE: Unable to locate package\n"}).error(),
            "apt-get ended with exit status 100: E: Unable to locate package");
  // Without output the colon goes too, so the message does not end in an empty explanation.
  EXPECT_EQ(install_helper::tool_verdict(apt, {1, {}, ""}).error(), "apt-get ended with exit status 1");
  // Output alone does not make a failure: the same kind of text after exit code 0 is ignored.
  EXPECT_TRUE(install_helper::tool_verdict(apt, {0, {}, "Setting up velmoran (0.2.0) ...\n"}).ok());
  // Of 5000 characters 300 are kept and the ellipsis comes on top of them, so the limit does not
  // count the ellipsis.
  auto long_line = install_helper::tool_verdict(apt, {1, {}, std::string(5000, 'x')});
  EXPECT_EQ(long_line.error(), "apt-get ended with exit status 1: " + std::string(300, 'x') + "…");
}

// The package hand-off against a fake system: what ran, in which order, with the
// package on the installer's standard input, and no file written.
struct FakeSystem {
  bool as_root = false;
  // The default has the tools for both package formats and pkexec, so a deb or an rpm hand-off
  // succeeds unless a test takes something away.
  std::set<std::string> installed = {kInstaller, "/usr/bin/apt-get", "/usr/bin/dnf", kPkexec};
  Result<ProcessOutcome> outcome = ProcessOutcome{0, {}, ""};
  // One log shared by the closures of host() and exit(), which is what makes the order between
  // installing, cleaning up, spawning and ending checkable.
  std::vector<std::string> steps;
  Args installer_args;
  std::string input_seen;

  // The closure holds this object's address, as do those of exit(), so the FakeSystem must stay in
  // place until the hand-off has returned.
  PackageHost host() {
    PackageHost h = host_with(as_root, installed);
    h.run_installer = [this](const std::string& program, const Args& args, std::string_view input) -> Result<ProcessOutcome> {
      // Logged before the outcome is returned, so a start that fails still leaves a "run" step.
      // That is why the row where pkexec cannot be started has ran set to true.
      steps.push_back("run " + program);
      installer_args = args;
      // The view is borrowed from the caller, so the bytes are copied to be compared after the
      // hand-off has returned.
      input_seen = std::string(input);
      return outcome;
    };
    return h;
  }
  ProcessExit exit() {
    ProcessExit e;
    e.pre_exit_cleanup = [this] { steps.push_back("cleanup"); };
    e.spawn = [this](const std::filesystem::path& program, const Args& args) -> Result<void> {
      // Brackets around each argument keep the boundaries visible: "two words" as one argument
      // logs as [two words], while a split one would log as [two] [words].
      std::string line = "spawn " + program.string();
      for (const auto& a : args) line += " [" + a + "]";
      steps.push_back(line);
      return {};
    };
    // Ending the process is just logged and control comes back, so the test can go on to inspect
    // the result of hand_off_package.
    e.end_process = [this](int code) { steps.push_back("exit " + std::to_string(code)); };
    return e;
  }
};

TEST(UpdaterPackageHandoff, InstallsThroughTheInstallerThenStartsTheNewVersionAndEndsWithZero) {
  struct Case {
    const char* what;
    PackageFormat format;
    std::string bytes;
    bool as_root;
    // Decides whether a spawn step is expected. Cleanup and the exit with 0 are expected either
    // way, since the running program has been replaced on disk in both cases.
    bool restart;
    std::string program;
    Args args;
  } cases[] = {
      {"deb as a user", PackageFormat::Deb, kDeb, false, true, kPkexec, {kInstaller, "0.2.0", "c2lnbmF0dXJl"}},
      {"deb as root", PackageFormat::Deb, kDeb, true, true, kInstaller, {"0.2.0", "c2lnbmF0dXJl"}},
      {"rpm as a user, no restart asked", PackageFormat::Rpm, kRpm, false, false, kPkexec,
       {kInstaller, "0.2.0", "c2lnbmF0dXJl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTmpdir tmp;
    FakeSystem system;
    system.as_root = c.as_root;
    // The two arguments are the ones the new version must be started with; they reappear in the
    // expected spawn line.
    auto update = offer({"--flag", "two words"}, c.restart);
    update.signature = "c2lnbmF0dXJl";
    auto result = hand_off_package(c.format, update, c.bytes, "/usr/bin/velmoran", system.host(), system.exit());
    ASSERT_TRUE(result.ok()) << result.error();
    // The order is part of the contract: cleanup must not come before the installer has succeeded,
    // because a failed installation keeps the program running, and the new version starts after
    // the old one has cleaned up.
    std::vector<std::string> expected = {"run " + c.program, "cleanup"};
    if (c.restart) expected.push_back("spawn /usr/bin/velmoran [--flag] [two words]");
    expected.push_back("exit 0");
    EXPECT_EQ(system.steps, expected);
    // The installer got the whole verified package on its standard input ...
    EXPECT_EQ(system.installer_args, c.args);
    EXPECT_EQ(system.input_seen, c.bytes);
    // ... and this process wrote nothing.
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
    // Tells apart failures found before the installer is started, such as a wrong format or a
    // missing package tool, from those that follow the attempt. The outcome in the rows with false
    // is a success on purpose: reaching it would make the hand-off succeed and fail the test.
    bool ran;
  } cases[] = {
      {"the password prompt dismissed", kDeb, {kInstaller, "/usr/bin/apt-get", kPkexec},
       ProcessOutcome{126, {}, "Error executing command as another user: Request dismissed\n"},
       "the installation was cancelled", true},
      {"not authorised", kDeb, {kInstaller, "/usr/bin/apt-get", kPkexec},
       ProcessOutcome{127, {}, "Error executing command as another user: Not authorized\n"},
       "pkexec ended with exit status 127 (not authorised): Error executing command as another user: Not authorized", true},
      {"the tool fails", kDeb, {kInstaller, "/usr/bin/apt-get", kPkexec},
       ProcessOutcome{4, {}, "apt-get ended with exit status 100: E: velmoran:amd64: Depends: libfuture1 but it is not installable\n"},
       "apt-get ended with exit status 100: E: velmoran:amd64: Depends: libfuture1 but it is not installable", true},
      {"the installer refuses", kDeb, {kInstaller, "/usr/bin/apt-get", kPkexec},
       ProcessOutcome{3, {}, "the update was refused: The signature verification failed\n"},
       "the update was refused: The signature verification failed", true},
      {"pkexec cannot be started", kDeb, {kInstaller, "/usr/bin/apt-get", kPkexec},
       Result<ProcessOutcome>(fail("No such file or directory (os error 2)")),
       "pkexec could not be started: No such file or directory (os error 2)", true},
      {"not a Debian package", "\x7f" "ELF an executable", {kInstaller, "/usr/bin/apt-get", kPkexec},
       ProcessOutcome{0, {}, ""}, "invalid updater binary format", false},
      {"no package tool", kDeb, {kInstaller, kPkexec}, ProcessOutcome{0, {}, ""},
       "no package tool was found (apt-get): install the update with your package manager", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTmpdir tmp;
    FakeSystem system;
    system.installed = c.installed;
    system.outcome = c.outcome;
    // The format is fixed to Deb, so the row with executable bytes fails on its content although
    // the fake system has what a deb needs.
    auto result = hand_off_package(PackageFormat::Deb, offer(), c.bytes, "/usr/bin/velmoran", system.host(), system.exit());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Neither cleaned up (the window stays) nor ended: the program runs on.
    EXPECT_EQ(system.steps, c.ran ? std::vector<std::string>{"run " + std::string(kPkexec)} : std::vector<std::string>{});
    EXPECT_TRUE(tmp.empty());
  }
}

TEST(UpdaterInstallRoute, FollowsTheBuildsInstallerKind) {
  // No installer kind means a copy that was not installed by a package, so it has to replace its
  // own file.
  EXPECT_EQ(install_route(std::nullopt), InstallRoute::OwnExecutable);
  EXPECT_EQ(install_route("deb"), InstallRoute::DebPackage);
  EXPECT_EQ(install_route("rpm"), InstallRoute::RpmPackage);
  EXPECT_EQ(install_route("appimage"), InstallRoute::AppImage);
}

TEST(UpdaterInstallRoute, ACopyOfItsOwnMustBeAbleToReplaceItselfBeforeAnythingIsDownloaded) {
  const std::filesystem::path exe = "/usr/local/bin/velmoran";
  std::vector<std::filesystem::path> asked;
  // Makes a fake folder check with a fixed answer. The inner closure copies answer, which is gone
  // once this call returns, but refers to the shared list of folders.
  auto writable = [&](bool answer) {
    return [&asked, answer](const std::filesystem::path& folder) {
      asked.push_back(folder);
      return answer;
    };
  };
  const PackageHost none = host_with(false, {});
  auto refused = check_before_download(InstallRoute::OwnExecutable, exe, "Velmoran", writable(false), none);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "/usr/local/bin is not writable by this user: update with your package manager, or install Velmoran in a "
            "folder you own");
  // The folder is asked about, not the file: /usr/local/bin/velmoran leads to /usr/local/bin.
  // Replacing a file by another means changing entries in its folder. The comparison also shows
  // that the question is put once.
  EXPECT_EQ(asked, std::vector<std::filesystem::path>{"/usr/local/bin"});
  EXPECT_TRUE(check_before_download(InstallRoute::OwnExecutable, exe, "Velmoran", writable(true), none).ok());
  // The successful check above has asked about the folder too, so the list is emptied to make the
  // last expectation speak for the packaged routes and the AppImage.
  asked.clear();
  const PackageHost ready = host_with(false, {kInstaller, kPkexec, "/usr/bin/apt-get", "/usr/bin/dnf"});
  // The folder check answers no here, and these routes still pass. With no tools at all, the deb
  // route below reports the installer first, ahead of the package tool and pkexec.
  for (auto route : {InstallRoute::DebPackage, InstallRoute::RpmPackage, InstallRoute::AppImage})
    EXPECT_TRUE(check_before_download(route, exe, "Velmoran", writable(false), ready).ok());
  // A packaged copy is asked about its tools instead.
  EXPECT_EQ(check_before_download(InstallRoute::DebPackage, exe, "Velmoran", writable(true), none).error(),
            "the update's installer /usr/libexec/velmoran/velmoran-install-update is missing: reinstall Velmoran, or "
            "install the update with your package manager");
  EXPECT_TRUE(asked.empty()) << "a packaged copy is not asked about its folder";

  // The real question to the file system.
  TempDir dir("velmoran-writable-");
  EXPECT_TRUE(platform::folder_is_writable(dir.path()));
  // A folder that does not exist counts as not writable instead of raising an error; the install
  // command test below builds on this.
  EXPECT_FALSE(platform::folder_is_writable(dir / "missing"));
}

// The install command itself: a copy in a folder it cannot write fails at once,
// and the server never sees a download request.
TEST(UpdaterInstallRoute, TheInstallCommandFailsBeforeTheDownload) {
  // Keeps a proxy set in the developer's or the build machine's environment from taking the
  // requests to the local server. The last argument overwrites an existing value.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  TempDir dir("velmoran-route-");
  auto certs = fixtures::make_test_certificates(dir, "route");
  fixtures::MinisignKey key(dir);
  fixtures::HttpsTestServer server(certs);
  // The literal is split because a hex escape takes in as many hex digits as follow, and E is one.
  // The length 4 counts the escaped byte and the three letters.
  const std::string payload = std::string("\x7f" "ELF", 4) + std::string(60, 'p');
  // The offer is made acceptable in its other respects, a newer version for the same platform with
  // a signature over the payload, so that the folder is left as the reason for the failure.
  const nlohmann::json manifest = {
      {"version", "0.2.0"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", server.url("/installer")},
          {"signature", key.signature_setting(payload, "timestamp:1714560000\tversion:0.2.0")}}}}}};
  server.on("/latest.json", [body = manifest.dump()](fixtures::HttpsTestServer::Exchange& x) {
    x.respond(200, "OK", body, {{"Content-Type", "application/json"}});
  });
  // The download is really served, so a client that did ask for it would get the payload and show
  // up in the request list.
  server.on("/installer", [&](fixtures::HttpsTestServer::Exchange& x) { x.respond(200, "OK", payload); });

  UpdaterEnvironment env;
  // The test server's certificate comes from a CA made for this test, so the client has to be told
  // about it or the check for updates would already fail.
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
  // The check has to come first: its answer carries the rid by which the install command finds the
  // offer.
  auto offered = harness.call("update_check");
  ASSERT_TRUE(offered.ok && offered.value.is_object()) << offered.value.dump();
  auto answer = harness.call("update_download_and_install",
                             {{"rid", offered.value["rid"]}, {"onEvent", "__HOST_CHANNEL__:77"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), (dir / "read-only").string() +
                                " is not writable by this user: update with your package manager, or install "
                                "Velmoran in a folder you own");
  EXPECT_FALSE(handed_off);
  // The manifest request is expected in this list; the loop rules out the download alone.
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/installer");
}

// The real process start behind the package tool.
TEST(PlatformRunToCompletion, ReportsTheEndingAndTheTailOfTheOutput) {
  // The read meets the end of input at once, so line is empty and prints as []. A run that passed
  // on our own stdin could block here. The shell then ends with 3, which must come back unchanged.
  auto both = platform::run_to_completion("/bin/sh", {"-c", "echo out; echo err >&2; read line; echo \"[$line]\"; exit 3"});
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ(both->exit_code, 3);
  EXPECT_EQ(both->signal, std::nullopt);
  EXPECT_EQ(both->output, "out\nerr\n[]\n") << "stdin is empty, stdout and stderr interleave";

  // The shell kills itself, so there is a signal and no exit code; the two fields exclude each
  // other here.
  auto killed = platform::run_to_completion("/bin/sh", {"-c", "echo going; kill -9 $$"});
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->exit_code, std::nullopt);
  EXPECT_EQ(killed->signal, SIGKILL);

  // A million letters exceed the kept tail, so the start is dropped and the end stays. The last 7
  // bytes are one a, a newline, and "last" with its newline.
  auto chatty = platform::run_to_completion("/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' a; echo; echo last"});
  ASSERT_TRUE(chatty.ok());
  EXPECT_LE(chatty->output.size(), platform::kOutputTailBytes);
  EXPECT_EQ(chatty->output.substr(chatty->output.size() - 7), "a\nlast\n");

  // A program that cannot be started is an error of the call, not an outcome with an exit code.
  // The hand-off puts such a text after "could not be started".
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
  // The background sleep inherits the output pipe and keeps it open for 60 seconds after the shell
  // has ended. The echoed process id is there so that the test can stop the sleep itself.
  auto result = platform::run_to_completion("/bin/sh", {"-c", "sleep 60 & echo $!"});
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->exit_code, 0);
  const int helper = std::atoi(result->output.c_str());
  // atoi gives 0 when the output holds no number, and kill with 0 would signal the test's own
  // process group.
  if (helper > 0) ::kill(helper, SIGKILL);
  // 30 seconds is half of the helper's life: ample for a slow machine, yet too short for a run
  // that waits until the pipe closes.
  EXPECT_LT(waited, std::chrono::seconds(30)) << "the tool's end, not the pipe's, ends the wait";
}

// The installer's input and a clean environment: a large input reaches the program
// whole while its output is read, and a program that reads none of it still ends
// the run (no SIGPIPE here, no hang).
TEST(PlatformRunToCompletion, FeedsTheInputAndGivesOnlyTheEnvironmentAsked) {
  // At 3145745 bytes this is far more than a default Linux pipe holds, so the input cannot be
  // written in one go before the program reads.
  const std::string input(3 * 1024 * 1024 + 17, 'i');
  platform::RunOptions options;
  options.input = input;
  options.environment = std::vector<std::string>{"ONLY=this"};
  auto fed = platform::run_to_completion("/bin/sh", {"-c", "wc -c; echo \"[$ONLY][$HOME]\""}, options);
  ASSERT_TRUE(fed.ok()) << fed.error();
  EXPECT_EQ(fed->exit_code, 0);
  // The byte count proves that the input arrived whole and then ended, since wc prints after the
  // end of input. ONLY is set and HOME is empty, so the given list replaces our environment and
  // does not add to it.
  EXPECT_EQ(fed->output, std::to_string(input.size()) + "\n[this][]\n");

  platform::RunOptions unread;
  unread.input = input;
  // The shell exits with the input still unread, so writing to it fails midway. That must not hide
  // the real result: exit code 5 and the printed line.
  auto ignored = platform::run_to_completion("/bin/sh", {"-c", "echo not reading; exit 5"}, unread);
  ASSERT_TRUE(ignored.ok()) << ignored.error();
  EXPECT_EQ(ignored->exit_code, 5);
  EXPECT_EQ(ignored->output, "not reading\n");
}
