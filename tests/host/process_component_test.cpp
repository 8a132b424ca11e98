// process_restart and process_exit with a stand-in for the running application:
// what is asked of the event loop, the restart mark, the relaunch with the same
// arguments, and the pre-exit clean-up when the loop is already gone.
#include <gtest/gtest.h>

#include "../fixtures/updater/bridge_harness.h"
#include "process/pre_exit_cleanup.h"
#include "process/process_component.h"

using namespace velmoran;
using velmoran::fixtures::Answer;
using velmoran::fixtures::BridgeHarness;
using Json = bridge::Json;

namespace {

// Each object adds one to the caller's counter as it is destroyed. The tables hold the last shared
// pointer to it, so the count tells how many resources they have let go.
class Dropped : public bridge::Resource {
 public:
  explicit Dropped(int* count) : count_(count) {}
  ~Dropped() override { ++*count_; }

 private:
  int* count_;
};

class ProcessCommands : public ::testing::Test {
 protected:
  // Builds the component on callbacks that only record, then puts one resource in each of the
  // webview, window and app tables, so a count of 3 means that all three were emptied.
  void SetUp() override {
    process::ProcessEnvironment env;
    env.own_executable = [] { return Result<std::filesystem::path>(std::filesystem::path("/opt/velmoran/velmoran")); };
    env.program_arguments = [] { return std::vector<std::string>{"--profile", "two words"}; };
    env.spawn = [this](const std::filesystem::path& program, const std::vector<std::string>& args) -> Result<void> {
      steps_.push_back("spawn " + program.string());
      spawned_args_ = args;
      return {};
    };
    // This callback returns, where the end of a real process would not, so the code after it in
    // the component still runs in these tests.
    env.end_process = [this](int code) { steps_.push_back("end " + std::to_string(code)); };
    component_ = std::make_unique<process::ProcessComponent>(std::move(env));
    component_->register_commands(harness_.registry);
    harness_.registry.start_running(harness_.app);
    harness_.resources().webview("main").add(std::make_shared<Dropped>(&dropped_));
    harness_.resources().window("main").add(std::make_shared<Dropped>(&dropped_));
    harness_.resources().app().add(std::make_shared<Dropped>(&dropped_));
  }

  BridgeHarness harness_;
  std::unique_ptr<process::ProcessComponent> component_;
  // Spawn and end go into the same list, so a test can check their order and not only that both
  // happened.
  std::vector<std::string> steps_;
  std::vector<std::string> spawned_args_;
  int dropped_ = 0;
};

}  // namespace

TEST_F(ProcessCommands, RestartAsksTheLoopToEndThenRelaunchesWithTheSameArguments) {
  auto future = harness_.send("process_restart");
  // A wait of zero seconds shows that the answer is there before the loop ends, since end_loop is
  // called only further down.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  Answer answer = future.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  // The loop is asked once, with the largest 32-bit int. That number does not become the exit code
  // of the process, which ends with 0 below.
  EXPECT_EQ(harness_.app.requested_exits, std::vector<int>{2147483647});
  EXPECT_TRUE(component_->restart_requested());
  EXPECT_TRUE(steps_.empty()) << "nothing happens before the loop has ended";

  // Ending the loop is what sets off the clean-up, then the spawn, then the end of the process.
  harness_.app.end_loop();
  EXPECT_EQ(dropped_, 3) << "the resource tables are emptied first";
  EXPECT_EQ(steps_, (std::vector<std::string>{"spawn /opt/velmoran/velmoran", "end 0"}));
  EXPECT_EQ(spawned_args_, (std::vector<std::string>{"--profile", "two words"}));
}

TEST_F(ProcessCommands, RestartWithTheLoopGoneCleansUpAndRelaunchesUnanswered) {
  // With no loop to ask, the command itself cleans up, spawns and ends the process, so the same
  // steps appear without end_loop being called.
  harness_.app.loop_running = false;
  auto future = harness_.send("process_restart");
  // The call was dropped unanswered (the stand-in's end of the process returns).
  EXPECT_THROW(future.get(), std::future_error) << "never answered";
  EXPECT_EQ(dropped_, 3);
  EXPECT_EQ(harness_.app.main.hidden, 1);
  EXPECT_EQ(steps_, (std::vector<std::string>{"spawn /opt/velmoran/velmoran", "end 0"}));
}

TEST_F(ProcessCommands, ExitEndsTheLoopWithItsCode) {
  // The codes pass through unchanged, zero and negative ones included. The calls share one
  // application, so back() picks the request made by the latest call.
  for (int code : {3, 0, -1}) {
    Answer answer = harness_.call("process_exit", {{"code", code}});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(harness_.app.requested_exits.back(), code);
  }
  harness_.app.end_loop();
  EXPECT_TRUE(steps_.empty()) << "an exit without the restart mark relaunches nothing";
  EXPECT_FALSE(component_->restart_requested());
}

// The four cases are a missing key, a string, a fraction and 4294967296. The last is 2 to the
// power of 32: cut down to 32 bits it would turn into 0 and pass for a normal exit.
TEST_F(ProcessCommands, ExitNeedsAnIntegerCode) {
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(), "command process_exit missing required key code"},
      {{{"code", "3"}}, "invalid args `code` for command `process_exit`: "},
      {{{"code", 1.5}}, "invalid args `code` for command `process_exit`: "},
      {{{"code", 4294967296LL}}, "invalid args `code` for command `process_exit`: "},
  };
  for (const auto& c : cases) {
    Answer answer = harness_.call("process_exit", c.args);
    ASSERT_FALSE(answer.ok) << c.args.dump();
    // rfind with position 0 matches only at the start, so this is a prefix check; the detail after
    // the colon is left open.
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
  }
  EXPECT_TRUE(harness_.app.requested_exits.empty()) << "the program keeps running";
  EXPECT_EQ(dropped_, 0);
}

// The code 7 goes straight to the end of the process after the clean-up, and nothing is spawned.
TEST_F(ProcessCommands, ExitWithTheLoopGoneCleansUpAndEndsWithTheCode) {
  harness_.app.loop_running = false;
  auto future = harness_.send("process_exit", {{"code", 7}});
  EXPECT_THROW(future.get(), std::future_error) << "never answered";
  EXPECT_EQ(dropped_, 3);
  EXPECT_EQ(harness_.app.main.hidden, 1);
  EXPECT_EQ(steps_, (std::vector<std::string>{"end 7"}));
}

TEST(PreExitCleanup, EmptiesEveryTableAndHidesEveryWindow) {
  BridgeHarness harness;
  int dropped = 0;
  harness.resources().webview("main").add(std::make_shared<Dropped>(&dropped));
  harness.resources().webview("main").add(std::make_shared<Dropped>(&dropped));
  // The list of labels decides which windows are hidden. Only the webview table was filled here,
  // yet the window named in the list is hidden too.
  process::run_pre_exit_cleanup(harness.app, harness.resources(), {"main"});
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(harness.app.main.hidden, 1) << "hidden once, even without a table of its own";
  EXPECT_EQ(harness.resources().webview("main").size(), 0u);
}
