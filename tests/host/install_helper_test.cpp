// The update's installer, which runs as the administrator: its command line, the
// package tools' commands and answers, the order of its checks against a fake
// system, and the real program, as root, against real packages made with dpkg-deb
// and signed by minisign: it installs only the signed release asked for, of its own
// package, not older than the installed one, and leaves nothing behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "../fixtures/updater/debian_packages.h"
#include "../fixtures/updater/minisign_keys.h"
#include "../fixtures/updater/shell_commands.h"
#include "../fixtures/updater/test_files.h"
#include "release/helper_request.h"
#include "install_helper/install_helper.h"
#include "release/installed_state.h"
#include "release/package_tools.h"
#include "platform/run_process.h"

using namespace velmoran;
using namespace velmoran::install_helper;
using fixtures::MinisignKey;
using fixtures::TempDir;
using platform::ProcessOutcome;
using Args = std::vector<std::string>;

namespace {

// Builds the trusted comment that the signature covers along with the file: two fields parted by a
// tab. The first field is fixed, so two signatures of the same bytes made through this function
// differ only by version, as in "timestamp:1714560000", a tab, "version:0.2.0".
std::string trusted(const std::string& version) { return "timestamp:1714560000\tversion:" + version; }

using fixtures::make_deb;

}  // namespace

// The whole error text is compared, which fixes the order of the checks. A wrong number of
// arguments gives the bare usage, even when one of them is an option; with two arguments, a bad
// version or signature is named first and the usage follows.
TEST(InstallHelperRequest, TakesTheVersionAndTheSignatureAndNothingElse) {
  const std::string usage = "usage: velmoran-install-update VERSION SIGNATURE, with the package on standard input";
  struct Case {
    const char* what;
    Args args;
    std::string error;  // empty: accepted
  } cases[] = {
      {"a release", {"0.2.0", "dW50cnVzdGVk"}, ""},
      {"a pre-release with build metadata", {"1.0.0-rc.1+7", "dW50cnVzdGVkIGNvbW1lbnQ="}, ""},
      {"nothing", {}, usage},
      {"the version alone", {"0.2.0"}, usage},
      {"a stray argument", {"0.2.0", "dW50cnVzdGVk", "--force"}, usage},
      {"an option in front", {"--", "0.2.0", "dW50cnVzdGVk"}, usage},
      {"a leading v", {"v0.2.0", "dW50cnVzdGVk"}, "the version \"v0.2.0\" is not a semantic version; " + usage},
      {"not a version", {"0.2", "dW50cnVzdGVk"}, "the version \"0.2\" is not a semantic version; " + usage},
      {"a version with a space", {"0.2.0 ", "dW50cnVzdGVk"}, "the version \"0.2.0 \" is not a semantic version; " + usage},
      {"a path for a signature", {"0.2.0", "/tmp/x.minisig"},
       "the signature is not the base64 of a signature file; " + usage},
      {"an empty signature", {"0.2.0", ""}, "the signature is not the base64 of a signature file; " + usage},
      {"an oversized signature", {"0.2.0", std::string(5000, 'A')},
       "the signature is not the base64 of a signature file; " + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = read_request(c.args);
    // The request is read only after ok() is asserted, because ASSERT leaves the test at once. An
    // accepted request must hand both arguments on unchanged, so the signature is still base64
    // text at this point.
    if (c.error.empty()) {
      ASSERT_TRUE(request.ok()) << request.error();
      EXPECT_EQ(request->version, c.args[0]);
      EXPECT_EQ(request->signature, c.args[1]);
    } else {
      ASSERT_FALSE(request.ok());
      EXPECT_EQ(request.error(), c.error);
    }
  }
}

// The installer expects exactly the version the package build wrote: for every
// version of the ordered table the package tests check against dpkg, the same text.
TEST(InstallHelperPackageTools, PackageVersionIsTheOneThePackageBuildWrites) {
  const std::filesystem::path source = VELMORAN_SOURCE_DIR;
  std::ifstream table(source / "tests/package/semver_order.txt");
  std::vector<std::string> versions;
  for (std::string line; std::getline(table, line);) versions.push_back(line);
  // A table that is missing or cut short would leave the loops below with little or nothing to
  // compare, and the test would pass without proving anything.
  ASSERT_GT(versions.size(), 40u);
  std::string list;
  // CMake parts the items of a list with semicolons, so the versions travel as one value, such as
  // "0.1.0;0.2.0", and a single run of the script converts them all.
  for (const auto& version : versions) list += (list.empty() ? "" : ";") + version;
  // CMake defines a variable for a script only when its -D stands before -P, so the order of these
  // arguments matters.
  auto built = platform::run_to_completion(
      "/usr/bin/cmake", {"-DVELMORAN_VERSION=" + list, "-P", (source / "cmake/DebianVersion.cmake").string()});
  ASSERT_TRUE(built.ok()) << built.error();
  ASSERT_EQ(built->exit_code, 0) << built->output;
  // The script's answers are matched by position: its first line belongs to the first version, and
  // so on. A line too few leaves the expected text empty and fails that version. Where
  // package_version_of has no answer, the script must have written "(none)".
  std::istringstream written(built->output);
  for (const auto& version : versions) {
    std::string expected;
    std::getline(written, expected);
    EXPECT_EQ(package_version_of(version).value_or("(none)"), expected) << version;
  }
  // A leading zero in a build identifier has no package version, in either.
  EXPECT_EQ(package_version_of("1.0.0+007"), std::nullopt);
  // The missing package version already counts when the command line is read, so such a release is
  // turned away there and no later step has to deal with it.
  EXPECT_FALSE(read_request({"1.0.0+007", "c2ln"}).ok());
}

// First the exact command lines are compared, then recorded answers are given to the readers. No
// tool is run here, so the rpm half is tested on a system without rpm too.
TEST(InstallHelperPackageTools, CommandsAndTheirAnswers) {
  // The doubled backslashes put a backslash and a letter into the argument, not a tab or a
  // newline. dpkg and rpm expand these escapes themselves when they print.
  struct Call {
    ToolCall call;
    std::string program;
    Args args;
  } calls[] = {
      {package_fields_call(PackageFormat::Deb, "/tmp/d/update.deb"), "/usr/bin/dpkg-deb",
       {"--show", "--showformat=${Package}\\t${Version}\\n", "/tmp/d/update.deb"}},
      {installed_version_call(PackageFormat::Deb, "velmoran"), "/usr/bin/dpkg-query",
       {"--show", "--showformat=${db:Status-Status}\\t${Version}\\t${Config-Version}\\n", "velmoran"}},
      {older_call(PackageFormat::Deb, "0.2.0", "0.3.0"), "/usr/bin/dpkg", {"--compare-versions", "0.2.0", "lt", "0.3.0"}},
      {package_fields_call(PackageFormat::Rpm, "/tmp/d/update.rpm"), "/usr/bin/rpm",
       {"--query", "--package", "--queryformat", "%{NAME}\\t%{VERSION}\\n", "/tmp/d/update.rpm"}},
      {installed_version_call(PackageFormat::Rpm, "velmoran"), "/usr/bin/rpm",
       {"--query", "--queryformat", "installed\\t%{VERSION}\\t\\n", "velmoran"}},
      {older_call(PackageFormat::Rpm, "0.2.0~rc.1", "0.1.0"), "/usr/bin/rpm",
       {"--eval", "%{lua:print(rpm.vercmp('0.2.0~rc.1', '0.1.0'))}"}},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.call.program, c.program);
    EXPECT_EQ(c.call.args, c.args);
  }

  // A package's fields: exactly one line of a name and a version.
  EXPECT_EQ(read_package_fields("velmoran\t0.2.0\n")->version, "0.2.0");
  EXPECT_EQ(read_package_fields("velmoran\t0.2.0\n")->name, "velmoran");
  // Each text breaks the form in one way: nothing at all, a space for the tab, no version, no
  // name, two lines, three fields. All of them must give the same error, not a half-filled result.
  for (const char* bad : {"", "velmoran 0.2.0\n", "velmoran\t\n", "\t0.2.0\n", "a\t1\nb\t2\n", "a\t1\t2\n"})
    EXPECT_EQ(read_package_fields(bad).error(), "the package's name and version could not be read") << bad;

  // The tools' own ending for a package they do not know, and their failure.
  EXPECT_EQ(*read_installed_versions(PackageFormat::Deb, {1, {}, "dpkg-query: no packages found matching velmoran\n"}),
            std::vector<std::string>{});
  // A package that is not installed gives an empty list and no error, which is what lets a first
  // install go on. The exit status 2 below is a real failure, told with the tool's name and its
  // message without the final newline.
  EXPECT_EQ(*read_installed_versions(PackageFormat::Rpm, {1, {}, "package velmoran is not installed\n"}),
            std::vector<std::string>{});
  EXPECT_EQ(read_installed_versions(PackageFormat::Deb, {2, {}, "dpkg-query: error: broken\n"}).error(),
            "dpkg-query ended with exit status 2: dpkg-query: error: broken");
  // The rpm query prints the word "installed" and an empty third field itself, so its answer has
  // the same three fields as dpkg-query's.
  EXPECT_EQ(*read_installed_versions(PackageFormat::Rpm, {0, {}, "installed\t0.1.0\t\n"}),
            std::vector<std::string>{"0.1.0"});

  // Which is older, as the tools answer.
  EXPECT_TRUE(*read_older(PackageFormat::Deb, {0, {}, ""}));
  // dpkg answers a comparison through its exit status: 0 means older, 1 means not older, and 2 is
  // an error that must not be taken for either answer.
  EXPECT_FALSE(*read_older(PackageFormat::Deb, {1, {}, ""}));
  EXPECT_EQ(read_older(PackageFormat::Deb, {2, {}, "dpkg: error: version 'x' has bad syntax\n"}).error(),
            "dpkg ended with exit status 2: dpkg: error: version 'x' has bad syntax");
  // rpm prints its answer: -1 when the first version is older, 0 when both are equal, 1 when it is
  // newer. Only -1 counts as older, so the same version may be installed again.
  EXPECT_TRUE(*read_older(PackageFormat::Rpm, {0, {}, "-1\n"}));
  EXPECT_FALSE(*read_older(PackageFormat::Rpm, {0, {}, "0\n"}));
  EXPECT_FALSE(*read_older(PackageFormat::Rpm, {0, {}, "1\n"}));
  // An rpm that does not expand the macro prints it back and still ends with status 0, so the text
  // has to be checked as well as the status.
  EXPECT_EQ(read_older(PackageFormat::Rpm, {0, {}, "%{lua:...}\n"}).error(), "the versions could not be compared");
}

// Each line of an answer holds a state, a version and the version last configured. An unpacked
// 0.3.0 over a configured 0.2.0 gives both to compare. Equal versions are joined within a line but
// not across lines, so the two-line answer below gives 0.1.0 twice.
TEST(InstallHelperInstalledState, EveryVersionOfAPackageOnTheSystemCounts) {
  using Versions = std::vector<std::string>;
  // Versions are read strictly because older_call writes them between quotes in a Lua expression
  // for rpm. Text that closes such a quote must end here as unreadable. A line without its final
  // newline is refused too, since it may have been cut short.
  const std::string unreadable = "the installed version could not be read";
  struct Case {
    const char* answer;
    Versions versions;
    std::string error;
  } cases[] = {
      {"installed\t0.3.0\t0.3.0\n", {"0.3.0"}, ""},
      {"unpacked\t0.3.0\t0.2.0\n", {"0.3.0", "0.2.0"}, ""},
      {"half-configured\t0.3.0\t\n", {"0.3.0"}, ""},
      {"half-installed\t0.3.0\t0.2.0\n", {"0.3.0", "0.2.0"}, ""},
      {"triggers-awaited\t0.3.0\t0.3.0\n", {"0.3.0"}, ""},
      {"triggers-pending\t0.3.0\t0.3.0\n", {"0.3.0"}, ""},
      {"config-files\t0.3.0\t0.3.0\n", {"0.3.0"}, ""},
      {"not-installed\t\t\n", {}, ""},
      {"installed\t1:0.1.0\t1:0.1.0\n", {"1:0.1.0"}, ""},
      {"installed\t0.1.0-2+deb12u1\t0.1.0-2+deb12u1\n", {"0.1.0-2+deb12u1"}, ""},
      {"installed\t0.1.0\t0.1.0\nunpacked\t0.3.0\t0.1.0\n", {"0.1.0", "0.3.0", "0.1.0"}, ""},
      {"reinst-required\t0.1.0\t\n", {}, "the installed package's state `reinst-required` is not known"},
      {"installed\t0.1.0\n", {}, unreadable},
      {"installed\t0.1.0\t0.1.0", {}, unreadable},
      {"", {}, unreadable},
      {"installed\t0.1.0'); os.exit(\t\n", {}, unreadable},
      {"installed\t:0.1.0\t\n", {}, unreadable},
      {"installed\tx:0.1.0\t\n", {}, unreadable},
      {"installed\tv0.1.0\t\n", {}, unreadable},
      {"installed\t0.1.0\t1:0.1.0:2\n", {}, unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto versions = versions_to_compare(c.answer);
    if (c.error.empty()) {
      ASSERT_TRUE(versions.ok()) << versions.error();
      EXPECT_EQ(*versions, c.versions);
    } else {
      EXPECT_EQ(versions.error(), c.error);
    }
  }
}

// Which version is older is the package tool's own answer: epochs and revisions of
// an installed version included.
TEST(InstallHelperPackageTools, OlderInThePackageToolsOwnOrder) {
  if (!platform::is_executable_file("/usr/bin/dpkg")) GTEST_SKIP() << "dpkg is not installed";
  // In dpkg's order a tilde sorts before the end of the text, so 0.2.0~rc~.1 is older than 0.2.0.
  // A missing revision counts as 0, which makes 0.2.0 older than 0.2.0-1. A missing epoch is 0 as
  // well, and a higher epoch outweighs the rest: 1:0.1.0 is newer than 0.2.0.
  struct Case {
    const char* candidate;
    const char* installed;
    bool older;
  } cases[] = {
      {"0.2.0", "0.1.0", false},        {"0.2.0", "0.2.0", false},         {"0.2.0", "0.3.0", true},
      {"0.10.0", "0.9.0", false},       {"0.2.0~rc~.1", "0.2.0", true},    {"0.2.0", "0.2.0~rc~.1", false},
      {"0.2.0", "0.1.0-5", false},      {"0.2.0", "0.2.0-1", true},        {"0.2.0", "0:0.1.0", false},
      {"0.2.0", "1:0.1.0", true},       {"0.2.0+Bdev~", "0.2.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " against " + c.installed);
    // The candidate goes first: the question is whether it is older than the installed version,
    // and swapping the two would turn the answer round.
    const auto call = older_call(PackageFormat::Deb, c.candidate, c.installed);
    auto outcome = platform::run_to_completion(call.program, call.args);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    auto older = read_older(PackageFormat::Deb, *outcome);
    ASSERT_TRUE(older.ok()) << older.error();
    EXPECT_EQ(*older, c.older);
  }
}

// The helper's steps against a fake system: the package tools answer as told, and
// every call is recorded with what the copy held at that moment.
struct FakeTools {
  std::string installed_version;  // empty: not installed
  std::string installed_state = "installed";
  // The last field, the version configured before, stays empty here, so the helper has a single
  // installed version to compare. Answers with two versions are covered by the installed state
  // test above.
  std::string installed_answer() const { return installed_state + "\t" + installed_version + "\t\n"; }
  std::string package_fields = "velmoran\t0.2.0\n";
  ProcessOutcome install_outcome{0, {}, "Setting up velmoran (0.2.0) ...\n"};
  std::vector<std::string> ran;
  // Holds the file's bytes, its mode and its folder's mode as the last dpkg-deb or apt-get call
  // found them. It has to be taken during the call, because the helper removes the copy before it
  // returns.
  std::string copy_seen;

  // The package comes from a file, as it would from standard input.
  TempDir input_dir{"velmoran-helper-input-"};
  // Stays -1 until system() opens the package, so the destructor closes only a descriptor that was
  // really opened.
  int input = -1;
  ~FakeTools() {
    if (input >= 0) ::close(input);
  }

  // Call this once for each object, which must outlive the returned system: the run function keeps
  // a pointer to it, and the descriptor is closed by its destructor.
  HelperSystem system(const std::string& package) {
    fixtures::write_file(input_dir / "package", package);
    // O_CLOEXEC keeps the descriptor out of the real dpkg process that the run function starts.
    input = ::open((input_dir / "package").c_str(), O_RDONLY | O_CLOEXEC);
    HelperSystem s;
    s.package_input = input;
    s.available = [](const std::string& path) { return path == "/usr/bin/apt-get" || path == "/usr/bin/dnf"; };
    s.run = [this](const ToolCall& call) -> Result<ProcessOutcome> {
      ran.push_back(tool_name(call.program));
      // The package's path is the last argument of the commands that read a package. Commands
      // without a path also pass here, but their last argument is used for nothing.
      const std::string path = call.args.back();
      if (call.program == "/usr/bin/dpkg-deb" || call.program == "/usr/bin/apt-get") {
        // If the file or its folder is missing, copy_seen keeps its earlier value. When no call
        // ever found the copy, it stays empty and the comparison in the test fails.
        struct stat file, folder;
        if (::stat(path.c_str(), &file) == 0 && ::stat(std::filesystem::path(path).parent_path().c_str(), &folder) == 0)
          copy_seen = fixtures::read_file(path) + " mode " + std::to_string(file.st_mode & 0777) + " in " +
                      std::to_string(folder.st_mode & 0777);
      }
      if (call.program == "/usr/bin/dpkg-deb") return ProcessOutcome{0, {}, package_fields};
      if (call.program == "/usr/bin/dpkg-query")
        return installed_version.empty() ? ProcessOutcome{1, {}, "dpkg-query: no packages found matching velmoran\n"}
                                         : ProcessOutcome{0, {}, installed_answer()};
      // The versions' order is the real tool's.
      if (call.program == "/usr/bin/dpkg") return platform::run_to_completion(call.program, call.args);
      // What is left is the install command itself, whose ending each test may choose through
      // install_outcome.
      return install_outcome;
    };
    return s;
  }
};

// The list of tools that ran shows the order of the checks. A bad signature ends the work before
// any tool sees the package. Then come the package's own name and version, the installed version,
// the comparison, and last apt-get. With nothing installed there is nothing to compare, so dpkg is
// left out.
TEST(InstallHelperChecks, InstallsOnlyTheSignedReleaseItWasAskedFor) {
  TempDir dir("velmoran-helper-checks-");
  MinisignKey key(dir);
  // The settings below carry only the first key, so a sound signature made with this one must
  // still be refused.
  MinisignKey other(dir, "other");
  // The text begins as a Debian archive does and goes on with filler. dpkg-deb is faked here, so
  // nothing tries to unpack it.
  const std::string package = std::string("!<arch>\ndebian-binary   ") + std::string(300, 'p');
  const std::string signature = key.signature_setting(package, trusted("0.2.0"));
  struct Case {
    const char* what;
    Args args;
    std::string package_fields;
    std::string installed;
    std::string bytes;
    int status;
    std::string line;
    // Compared as a whole and in order. An empty list means that the helper stopped before it
    // started any tool.
    std::vector<std::string> ran;
    // Comes last and has a default, so only the cases about another state need to give it.
    std::string state = "installed";
  } cases[] = {
      {"the genuine release", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.1.0", package, kInstalled, "",
       {"dpkg-deb", "dpkg-query", "dpkg", "apt-get"}},
      {"the first install", {"0.2.0", signature}, "velmoran\t0.2.0\n", "", package, kInstalled, "",
       {"dpkg-deb", "dpkg-query", "apt-get"}},
      {"other bytes than were signed", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.1.0", package + "x", kRefused,
       "the update was refused: The signature verification failed", {}},
      {"another key's signature", {"0.2.0", other.signature_setting(package, trusted("0.2.0"))}, "velmoran\t0.2.0\n",
       "0.1.0", package, kRefused,
       "the update was refused: The signature was created with a different key than the one provided", {}},
      {"signed for another version", {"0.2.0", key.signature_setting(package, trusted("0.3.0"))}, "velmoran\t0.2.0\n",
       "0.1.0", package, kRefused,
       "the update was refused: The update was signed for version 0.3.0 but the update endpoint announced version "
       "0.2.0. The endpoint response may have been tampered with to force installing a different release.",
       {}},
      {"signed without a version", {"0.2.0", key.signature_setting(package, "timestamp:1714560000")},
       "velmoran\t0.2.0\n", "0.1.0", package, kRefused,
       "the update was refused: The update signature does not specify the version it was signed for, which "
       "requireSignedVersion requires. Re-sign and re-publish this release, or disable requireSignedVersion.",
       {}},
      {"another package", {"0.2.0", signature}, "velmoran-evil\t0.2.0\n", "0.1.0", package, kRefused,
       "the update was refused: the package is velmoran-evil, not velmoran", {"dpkg-deb"}},
      {"another version inside", {"0.2.0", signature}, "velmoran\t0.2.1\n", "0.1.0", package, kRefused,
       "the update was refused: the package holds version 0.2.1, not 0.2.0", {"dpkg-deb"}},
      {"older than the installed", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.3.0", package, kRefused,
       "the update was refused: version 0.2.0 is older than the installed 0.3.0", {"dpkg-deb", "dpkg-query", "dpkg"}},
      {"older than a half-configured install", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.3.0", package, kRefused,
       "the update was refused: version 0.2.0 is older than the installed 0.3.0", {"dpkg-deb", "dpkg-query", "dpkg"},
       "half-configured"},
      {"older than an unpacked upgrade", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.3.0", package, kRefused,
       "the update was refused: version 0.2.0 is older than the installed 0.3.0", {"dpkg-deb", "dpkg-query", "dpkg"},
       "unpacked"},
      {"newer than an install awaiting triggers", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.1.0", package,
       kInstalled, "", {"dpkg-deb", "dpkg-query", "dpkg", "apt-get"}, "triggers-awaited"},
      {"newer than an installed version with an epoch of 0", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0:0.1.0",
       package, kInstalled, "", {"dpkg-deb", "dpkg-query", "dpkg", "apt-get"}},
      {"older than an installed version with an epoch", {"0.2.0", signature}, "velmoran\t0.2.0\n", "1:0.1.0", package,
       kRefused, "the update was refused: version 0.2.0 is older than the installed 1:0.1.0",
       {"dpkg-deb", "dpkg-query", "dpkg"}},
      {"an installed state the tool does not document", {"0.2.0", signature}, "velmoran\t0.2.0\n", "0.1.0", package,
       kRefused, "the update was refused: the installed package's state `reinst-required` is not known",
       {"dpkg-deb", "dpkg-query"}, "reinst-required"},
      {"a stray argument", {"0.2.0", signature, "/tmp/other.deb"}, "velmoran\t0.2.0\n", "0.1.0", package,
       kBadCommandLine, "usage: velmoran-install-update VERSION SIGNATURE, with the package on standard input", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that anything left in it can only come from that case.
    TempDir staging("velmoran-helper-staging-");
    FakeTools tools;
    tools.package_fields = c.package_fields;
    tools.installed_version = c.installed;
    tools.installed_state = c.state;
    HelperSettings settings{PackageFormat::Deb, "velmoran", key.pubkey_setting(), staging.path()};
    auto ending = run_install_helper(c.args, settings, tools.system(c.bytes));
    EXPECT_EQ(ending.status, c.status);
    EXPECT_EQ(ending.line, c.line);
    EXPECT_EQ(tools.ran, c.ran);
    // The tools read root's own copy: the whole package, private, in a private folder.
    if (!c.ran.empty()) EXPECT_EQ(tools.copy_seen, c.bytes + " mode 384 in 448");
    // Checked after installs, refusals and bad command lines alike: cleaning up must not depend on
    // how the helper ends. The modes in the text above are decimal: 384 is 0600 and 448 is 0700.
    EXPECT_TRUE(std::filesystem::is_empty(staging.path())) << "the copy and its folder are gone";
  }

  // The package tool's failure is told as the tool's own.
  TempDir staging("velmoran-helper-staging-");
  FakeTools tools;
  // The output has two lines and only the last one, with the reason, may reach the helper's own
  // line; the progress text before it is dropped.
  tools.install_outcome = {100, {}, "Reading package lists...\nE: velmoran:amd64: Depends: libfuture1\n"};
  HelperSettings settings{PackageFormat::Deb, "velmoran", key.pubkey_setting(), staging.path()};
  auto failed = run_install_helper({"0.2.0", signature}, settings, tools.system(package));
  EXPECT_EQ(failed.status, kToolFailed);
  EXPECT_EQ(failed.line, "apt-get ended with exit status 100: E: velmoran:amd64: Depends: libfuture1");
  EXPECT_TRUE(std::filesystem::is_empty(staging.path()));
}

// The real installer as root, with real packages: what it refuses, and that it
// installs the genuine one with the real apt-get. Its package is a probe of its own,
// installed and removed here.
class InstallHelperAsRoot : public ::testing::Test {
 protected:
  // A name other than the product's, so that installing and purging it does not touch a real
  // velmoran on the machine.
  static constexpr const char* kProbePackage = "velmoran-helper-probe";

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the installer runs as root";
    for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/apt-get", "/usr/bin/minisign"})
      if (!platform::is_executable_file(tool)) GTEST_SKIP() << tool << " is not installed";
    // The tests start from an absent package. A copy already there would look like something the
    // helper had installed after a refusal.
    ASSERT_FALSE(installed_version()) << kProbePackage << " is installed already";
  }
  // GoogleTest calls this after a skipped SetUp too, so the queries must bear a missing
  // dpkg-query. The second query catches states that installed_version() does not report, such as
  // unpacked or half-configured. Purging also clears the record that a plain removal can leave
  // behind, and the lock timeout lets apt-get wait for another package run.
  void TearDown() override {
    if (installed_version() || fixtures::run_command("dpkg-query -W -f='${db:Status-Status}' " + std::string(kProbePackage) +
                                                     " 2>/dev/null || true") != "")
      fixtures::run_command(std::string("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y ") +
                            kProbePackage);
  }

  // Reports completed installs only: "installed 0.3.0" gives 0.3.0, while "half-configured 0.3.0"
  // or an unknown package gives nothing.
  static std::optional<std::string> installed_version() {
    auto out = fixtures::run_command(std::string("dpkg-query -W -f='${db:Status-Status} ${Version}' ") + kProbePackage +
                                     " 2>/dev/null || true");
    if (out.rfind("installed ", 0) != 0) return std::nullopt;
    // Ten is the length of "installed " with its space, so what remains is the version alone.
    return out.substr(10);
  }

  // Runs the built program as its own process, with the package on standard input as in real use.
  // The test's key and staging folder reach it through the environment, since the command line
  // takes only a version and a signature.
  ProcessOutcome run_helper(const Args& args, const std::string& package, const MinisignKey& key,
                            const std::filesystem::path& staging) {
    platform::RunOptions options;
    options.input = package;
    options.environment = std::vector<std::string>{"VELMORAN_PROBE_PUBKEY=" + key.pubkey_setting(),
                                                   "VELMORAN_PROBE_STAGING=" + staging.string()};
    auto outcome = platform::run_to_completion(VELMORAN_INSTALL_HELPER_PROBE, args, options);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    // A program that could not be run has already been recorded as a failure above. The empty
    // outcome lets the caller finish its other checks without reading a missing result.
    return outcome.ok() ? *outcome : ProcessOutcome{};
  }
};

TEST_F(InstallHelperAsRoot, RefusesEveryImpostorAndInstallsTheGenuineRelease) {
  TempDir dir("velmoran-helper-root-");
  TempDir staging("velmoran-helper-staging-");
  MinisignKey key(dir);
  const std::string genuine = make_deb(dir, kProbePackage, "0.2.0");
  // Same name and version as the genuine package, but the marker changes the bytes. Only the
  // signature can tell the two apart.
  const std::string impostor = make_deb(dir, kProbePackage, "0.2.0", "impostor-marker");
  // Each package is made once: dpkg-deb writes the files' times, so a second build
  // of the same tree a second later is other bytes.
  const std::string other = make_deb(dir, "velmoran-other", "0.2.0");
  const std::string other_version = make_deb(dir, kProbePackage, "0.2.1");
  // Made once for the genuine bytes and used again below: with the impostor, with stray arguments,
  // and as the older release.
  const std::string sig = key.signature_setting(genuine, trusted("0.2.0"));
  const std::string refused = "the update was refused: ";
  struct Case {
    const char* what;
    Args args;
    std::string package;
    int status;
    // Left empty where dpkg-deb words the end of the message itself; then only the beginning, up
    // to its exit status, is compared.
    std::string line;
  } cases[] = {
      {"the same name and version, other bytes", {"0.2.0", sig}, impostor, kRefused,
       refused + "The signature verification failed"},
      {"another file's signature", {"0.2.0", key.signature_setting(impostor + "x", trusted("0.2.0"))}, impostor,
       kRefused, refused + "The signature verification failed"},
      {"another package, signed", {"0.2.0", key.signature_setting(other, trusted("0.2.0"))}, other, kRefused,
       refused + "the package is velmoran-other, not " + kProbePackage},
      {"another version inside, signed as asked", {"0.2.0", key.signature_setting(other_version, trusted("0.2.0"))},
       other_version, kRefused, refused + "the package holds version 0.2.1, not 0.2.0"},
      {"not a package at all, signed", {"0.2.0", key.signature_setting("just text", trusted("0.2.0"))}, "just text",
       kRefused, ""},
      {"stray arguments", {"0.2.0", sig, "--reinstall"}, genuine, kBadCommandLine,
       "usage: velmoran-install-update VERSION SIGNATURE, with the package on standard input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto outcome = run_helper(c.args, c.package, key, staging.path());
    EXPECT_EQ(outcome.exit_code, c.status) << outcome.output;
    if (!c.line.empty()) EXPECT_EQ(outcome.output, c.line + "\n");
    else EXPECT_EQ(outcome.output.rfind(refused + "dpkg-deb ended with exit status 2", 0), 0u) << outcome.output;
    EXPECT_EQ(installed_version(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(staging.path()));
  }

  // Installed at 0.3.0, an older signed release is refused; a newer one goes in.
  fixtures::write_file(dir / "probe-0.3.0.deb", make_deb(dir, kProbePackage, "0.3.0"));
  // 0.3.0 is put in by apt-get directly and not through the helper, so the starting point does not
  // rest on the code under test.
  fixtures::run_command("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y " +
                        fixtures::shell_quote((dir / "probe-0.3.0.deb").string()));
  ASSERT_EQ(installed_version(), "0.3.0");
  // Bytes, signature, name and version are all right this time, so age is the only ground left for
  // a refusal.
  auto older = run_helper({"0.2.0", sig}, genuine, key, staging.path());
  EXPECT_EQ(older.exit_code, kRefused);
  EXPECT_EQ(older.output, refused + "version 0.2.0 is older than the installed 0.3.0\n");
  EXPECT_EQ(installed_version(), "0.3.0");

  // The package carries the Debian form of the version, while the command line and the signature
  // carry 0.4.0-rc.1. The helper has to convert one to the other before it compares them. The
  // pre-release still counts as newer than 0.3.0.
  const std::string newer = make_deb(dir, kProbePackage, "0.4.0~rc~.1");
  auto installed = run_helper({"0.4.0-rc.1", key.signature_setting(newer, trusted("0.4.0-rc.1"))}, newer, key, staging.path());
  EXPECT_EQ(installed.exit_code, kInstalled) << installed.output;
  // A successful install prints nothing; apt-get's own output is not passed on.
  EXPECT_EQ(installed.output, "");
  EXPECT_EQ(installed_version(), "0.4.0~rc~.1");
  EXPECT_TRUE(std::filesystem::is_empty(staging.path()));
}

// An older signed release is refused over every state an install can be left in,
// not only a completed one; an installed version is read with its epoch, in the
// package tool's order.
TEST_F(InstallHelperAsRoot, RefusesAnOlderReleaseOverAnUnfinishedInstall) {
  TempDir dir("velmoran-helper-root-");
  TempDir staging("velmoran-helper-staging-");
  MinisignKey key(dir);
  const std::string older = make_deb(dir, kProbePackage, "0.2.0");
  const std::string sig = key.signature_setting(older, trusted("0.2.0"));
  // Builds a package and hands it to dpkg with the given command. Failure is tolerated because the
  // half-configured case needs dpkg to fail, so the caller must check the state that results.
  const auto put = [&](const std::string& version, const std::string& postinst, const std::string& how) {
    const auto file = dir / ("probe-" + version + ".deb");
    fixtures::write_file(file, make_deb(dir, kProbePackage, version, "", postinst));
    // A failing post-installation script is what leaves an install half-configured.
    fixtures::run_command(how + " " + fixtures::shell_quote(file.string()) + " || true");
  };
  // Unlike installed_version(), this gives the state whatever it is, as in "unpacked 0.3.0", so an
  // unfinished install can be told from a completed one.
  const auto state = [&] {
    return fixtures::run_command("dpkg-query -W -f='${db:Status-Status} ${Version}' " + std::string(kProbePackage));
  };
  struct Case {
    const char* what;
    std::string version;
    std::string postinst;
    std::string how;
    std::string state;
  } cases[] = {
      {"unpacked, never configured", "0.3.0", "", "dpkg --unpack", "unpacked 0.3.0"},
      {"half-configured: its script failed", "0.3.0", "#!/bin/sh\nexit 1\n", "dpkg --install", "half-configured 0.3.0"},
      {"installed with an epoch", "1:0.1.0", "", "dpkg --install", "installed 1:0.1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.version, c.postinst, c.how);
    // Without the intended state the refusal below would prove nothing about it, so the test stops
    // here. TearDown then clears what was left.
    ASSERT_EQ(state(), c.state);
    auto outcome = run_helper({"0.2.0", sig}, older, key, staging.path());
    EXPECT_EQ(outcome.exit_code, kRefused);
    // In the last case 0.2.0 looks newer than 0.1.0, but epoch 1 outranks the missing epoch, which
    // counts as 0. The message must show the installed version with its epoch.
    EXPECT_EQ(outcome.output, "the update was refused: version 0.2.0 is older than the installed " + c.version + "\n");
    // A refusal must leave the unfinished install exactly as it was, neither completed nor
    // removed.
    EXPECT_EQ(state(), c.state);
    EXPECT_TRUE(std::filesystem::is_empty(staging.path()));
    // Each case needs a clean start: an earlier version or its configuration record would change
    // the state that the next dpkg call leaves.
    fixtures::run_command(std::string("dpkg --purge ") + kProbePackage);
  }
}
