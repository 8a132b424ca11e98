// The ways start-up ends the process before the window exists.
#include <gtest/gtest.h>

#include <limits>

#include "../fixtures/system/test_system.h"
#include "assets/built_in_assets.h"
#include "config/config.h"
#include "startup/run.h"

using namespace velmoran;

// Checks how the program builds its context on a separate thread, and the values of its built-in
// configuration. The two failure cases end the process, so EXPECT_EXIT runs each in a child
// process and compares how it ended and what it wrote to stderr. The success case gets the context
// back as the return value.
TEST(StartUpDeathTest, ContextThreadWithoutAContextExitsWith101) {
  EXPECT_EXIT(build_context_on_thread([] { return std::optional<BuiltInContext>(); }, kContextStackBytes),
              testing::ExitedWithCode(101), "failed to create the generated context");
}

TEST(StartUpDeathTest, ContextThreadThatCannotBeCreatedFailsFast) {
  // A stack no system reserves: thread creation is refused.
  const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
  // Here the thread never starts, so the lambda does not matter. The expected text says 8MiB
  // although the request is far larger.
  EXPECT_EXIT(build_context_on_thread([] { return std::optional<BuiltInContext>(); }, impossible),
              fixtures::ended_by_fail_fast, "unable to create thread with 8MiB stack: .*\n  at .*run.cpp");
}

TEST(StartUp, BuildsTheContextOnItsOwnThreadWithTheRequestedStack) {
  const BuiltInContext context = build_context_on_thread(
      [] { return std::optional(make_built_in_context(assets::built_in_asset_store())); }, kContextStackBytes);
  EXPECT_EQ(context.package.name, "Velmoran");
  EXPECT_EQ(context.package.short_name, "velmoran");
  EXPECT_EQ(context.package.description, "Velmoran desktop client");
  EXPECT_FALSE(context.window_icon_png.empty());
  // The count is exact, so adding or removing a built-in asset means changing it.
  EXPECT_EQ(context.assets.entries().size(), 8u);
}

TEST(BuiltInConfig, HoldsTheWindowAndTheUpdaterSettings) {
  const config::Config& c = config::built_in_config();
  EXPECT_EQ(c.identity.identifier, "com.tavrel.velmoran");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Velmoran");
  EXPECT_EQ(c.window.width, 1440);
  EXPECT_EQ(c.window.height, 1024);
  EXPECT_EQ(c.window.min_width, 1024);
  EXPECT_EQ(c.window.min_height, 720);
  EXPECT_FALSE(c.window.decorations);
  const auto& updater = c.component_settings.at("updater");
  const std::string endpoint = updater.at("endpoints").at(0);
  EXPECT_TRUE(endpoint.starts_with("https://") && endpoint.ends_with("/latest.json")) << endpoint;
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
  EXPECT_EQ(updater.at("requireSignedVersion"), true) << "a signature must name the version it was made for";
  // The start address follows the debug flag, so the test holds in both kinds of build.
  EXPECT_EQ(config::start_url(c), c.debug ? "http://localhost:1420/" : "velmoran://localhost/index.html");
}
