// The platform layer's processes on this system, against a real child program:
// its arguments arrive unchanged, its input is fed and its output read, its
// environment is the one given, and a detached start outlives the call.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures/system/test_system.h"
#include "../fixtures/updater/test_files.h"
#include "platform/process_identity.h"
#include "platform/run_process.h"
#include "platform/spawn.h"

namespace velmoran::platform {
namespace {

// Starts a probe program, whose path is set at build time, and judges the process functions by
// what it reports. Run to completion, it prints a line for each argument and then its input, or
// with --env the named variable, and the tests compare that text and the exit code. A detached
// start returns no output, so there the probe writes a mark file that the test polls.
const std::filesystem::path kProbe = VELMORAN_PROCESS_PROBE;

// The probe's output without the line ends' carriage returns some systems add.
std::string without_returns(std::string text) {
  // Drops them anywhere in the text; no argument or input used here contains one, so nothing under
  // test is lost.
  std::erase(text, '\r');
  return text;
}

TEST(PlatformProcess, EveryArgumentArrivesAsItWasGiven) {
  // Mostly what command-line quoting gets wrong: empty text, quotes, and backslashes at the end or
  // before a quote. The last one begins like the probe's own switch and must still come back as an
  // argument.
  const std::vector<std::string> args = {
      "plain", "two words", "", "say \"hi\"", "C:\\dir\\", "a\\\\\"b", "tab\there", "/flag", "trailing space ",
      "\\\\server\\share\\", "\"", "\\", "ünïcødé ✓", "--exit=0 not really"};
  auto outcome = run_to_completion(kProbe, args);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  std::string expected;
  // The size counts bytes and makes losses visible: "two words" gives "arg:9:two words", and the
  // empty argument still has its line, "arg:0:".
  for (const auto& arg : args) expected += "arg:" + std::to_string(arg.size()) + ":" + arg + "\n";
  EXPECT_EQ(without_returns(outcome->output), expected);
  EXPECT_EQ(outcome->exit_code, 0);
}

TEST(PlatformProcess, FeedsTheInputKeepsTheOutputsTailAndReportsTheExitCode) {
  // The 300 KiB case is more than a pipe usually holds, so input and output may have to move at
  // the same time.
  struct Case {
    std::size_t input_bytes;
    int exit_code;
  } cases[] = {{0, 0}, {5, 3}, {300 * 1024, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_bytes);
    std::string input;
    for (std::size_t i = 0; i < c.input_bytes; ++i) input += static_cast<char>('a' + i % 26);
    RunOptions options;
    options.input = input;
    auto outcome = run_to_completion(kProbe, {"--exit=" + std::to_string(c.exit_code)}, options);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // 7 is the length of "--exit=", so code 3 gives "arg:8:--exit=3", a line end, then "abcde".
    const std::string all = "arg:" + std::to_string(7 + std::to_string(c.exit_code).size()) + ":--exit=" +
                            std::to_string(c.exit_code) + "\n" + input;
    const std::string output = without_returns(outcome->output);
    // Short output is expected whole; the size check keeps the unsigned subtraction from wrapping
    // round.
    EXPECT_EQ(output, all.substr(all.size() > kOutputTailBytes ? all.size() - kOutputTailBytes : 0));
    EXPECT_EQ(outcome->exit_code, c.exit_code);
  }
}

TEST(PlatformProcess, GivesTheProgramTheEnvironmentItIsGivenAndNoneOfOurs) {
  // Set in this process, so it would show up in the child if the given list were added to our
  // environment instead of replacing it.
  fixtures::set_variable("VELMORAN_PARENT_ONLY", "ours");
  std::vector<std::string> environment = {"VELMORAN_PROBE=given"};
  // Windows programs need to know where the system is.
  if (auto root = fixtures::get_variable("SystemRoot")) environment.push_back("SystemRoot=" + *root);
  RunOptions options;
  options.environment = environment;
  auto given = run_to_completion(kProbe, {"--env", "VELMORAN_PROBE"}, options);
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(without_returns(given->output), "env:VELMORAN_PROBE=given\n");
  auto ours = run_to_completion(kProbe, {"--env", "VELMORAN_PARENT_ONLY"}, options);
  ASSERT_TRUE(ours.ok()) << ours.error();
  EXPECT_EQ(without_returns(ours->output), "env:VELMORAN_PARENT_ONLY unset\n");
  // Without options the child inherits ours, which proves the variable was there to be kept out
  // above.
  auto inherited = run_to_completion(kProbe, {"--env", "VELMORAN_PARENT_ONLY"});
  ASSERT_TRUE(inherited.ok()) << inherited.error();
  EXPECT_EQ(without_returns(inherited->output), "env:VELMORAN_PARENT_ONLY=ours\n");
  fixtures::unset_variable("VELMORAN_PARENT_ONLY");
}

TEST(PlatformProcess, AProgramThatIsNotThereFailsWithTheSystemsError) {
  fixtures::TempDir dir("velmoran-missing-");
  auto outcome = run_to_completion(dir / "no-such-program", {});
  ASSERT_FALSE(outcome.ok());
  // Code 2 means "no such file" on both POSIX and Windows. The folder does exist: on Windows a
  // missing folder would give 3 instead.
  EXPECT_TRUE(outcome.error().ends_with("(os error 2)")) << outcome.error();
  auto spawned = spawn_detached(dir / "no-such-program", {});
  ASSERT_FALSE(spawned.ok());
  EXPECT_TRUE(spawned.error().ends_with("(os error 2)")) << spawned.error();
}

TEST(PlatformProcess, ADetachedStartRunsOnWithoutBeingWaitedFor) {
  fixtures::TempDir dir("velmoran-detached-");
  const auto mark = dir / "started mark";
  ASSERT_TRUE(spawn_detached(kProbe, {"--touch", mark.string()}).ok());
  // Waits for the program's own sign of life; the limit only ends a broken run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Compares the content, since the file can exist before its text is written.
  while (fixtures::read_file(mark) != "started" && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fixtures::read_file(mark), "started");
}

TEST(PlatformProcess, KnowsItsOwnExecutable) {
  auto own = own_executable_path();
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_TRUE(own->is_absolute());
  // The stem leaves off .exe, so one name fits each system.
  EXPECT_EQ(own->stem(), "velmoran_host_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*own));
}

}  // namespace
}  // namespace velmoran::platform
