// The bridge's dispatcher as the page meets it: key check, permissions, command
// lookup, argument decoding and one answer per call.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "acl/permission_tables.h"
#include "assets/built_in_assets.h"
#include "bridge/builtin_commands.h"
#include "bridge/dispatcher.h"
#include "bridge_fakes.h"
#include "context/built_in_context.h"

namespace velmoran::bridge {
namespace {

// The dispatcher is built with this key and call() sends it by default, so a test has to pass
// another one on purpose to be ignored.
constexpr const char* kKey = "rT0j!nC?4Qz8pL2w*mX#";

struct Answer {
  int count = 0;
  bool ok = false;
  std::string json;  // the result or the error as JSON text
};

// Each test gets a fresh host wired to fakes. Some tests register further commands after the
// dispatcher has been built and then call them, so the dispatcher has to see the live registry,
// not a snapshot taken at construction.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    register_window_commands(registry);
    register_resource_commands(registry);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor. The own commands are initialized from the context before they are registered.
    EXPECT_TRUE(own.initialize(context).ok());
    own.register_commands(registry);
  }

  Caller main_caller() const { return Caller{"main", "main", "velmoran://localhost/index.html", true}; }

  // Dispatches one call and returns what was answered (count 0: never answered).
  std::shared_ptr<Answer> call(std::string_view body, std::optional<Caller> caller = std::nullopt,
                               std::string_view key = kKey) {
    // Shared with the reply, because an answer may come after call() has returned, as when window
    // work is queued. The test then watches the same object change.
    auto answer = std::make_shared<Answer>();
    Reply reply([answer](Reply::Answer a) {
      // Adds instead of setting a flag, so a second answer shows up as 2.
      answer->count += 1;
      answer->ok = a.ok;
      answer->json = a.value.dump();
    });
    dispatcher.dispatch(key, body, caller.value_or(main_caller()), reply);
    return answer;
  }

  // The arguments are pasted in as raw JSON, not as a quoted string, so a case can send null or
  // deep nesting: body("app_info", "null") gives {"cmd":"app_info","args":null}. Nothing is
  // escaped.
  static std::string body(std::string_view command, std::string_view args = "{}") {
    return R"({"cmd":")" + std::string(command) + R"(","args":)" + std::string(args) + "}";
  }

  BuiltInContext context = make_built_in_context(assets::built_in_asset_store());
  OwnCommands own;
  CommandRegistry registry;
  testing::FakeApp app;
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  // Declared last because members are built in declaration order and this initializer uses the
  // registry, the app and the sink.
  Dispatcher dispatcher{registry, acl::built_in_permission_tables(), kKey, &app, &registry.resources(), sink};
};

TEST_F(DispatcherTest, AnswersEachCallOnceWithTheResultOrTheExactErrorText) {
  // The json text is compared exactly, so member order, spacing and escaping are part of what the
  // page can rely on.
  struct Case {
    std::string body;
    bool ok;
    std::string json;
  };
  // The rows show the order of the steps: window_set_title is refused by permission, while
  // menu_new passes that check and fails at lookup. For rid, 4294967296 is 2^32, one more than a
  // u32 holds, so decoding fails; 12345 decodes and fails only as an unknown resource. A null
  // label counts as absent, but a null rid is a type error. The 200 brackets break the 128-level
  // limit as arrays, yet not inside a string. When cmd appears twice, the last one wins.
  const Case cases[] = {
      {body("app_info"), true, R"({"version":"0.1.0","debug":false})"},
      {body("app_info", R"({"verbose":true,"label":7})"), true, R"({"version":"0.1.0","debug":false})"},
      {R"({"cmd":"app_info"})", true, R"({"version":"0.1.0","debug":false})"},
      {body("app_info", "null"), true, R"({"version":"0.1.0","debug":false})"},
      {body("update_all"), false, R"("Command update_all not found")"},
      {body("window_set_title", R"({"title":"x"})"), false, R"("Command window_set_title not allowed by ACL")"},
      {body("window_set_size"), false, R"("Command window_set_size not allowed by ACL")"},
      // Granted to the window but not offered by this host.
      {body("menu_new"), false, R"("Command menu_new not found")"},
      {body("resource_close"), false, R"("command resource_close missing required key rid")"},
      {body("resource_close", R"({"rid":"7"})"), false,
       R"("invalid args `rid` for command `resource_close`: invalid type: string \"7\", expected u32")"},
      {body("resource_close", R"({"rid":-1})"), false,
       R"("invalid args `rid` for command `resource_close`: invalid value: integer `-1`, expected u32")"},
      {body("resource_close", R"({"rid":4294967296})"), false,
       R"("invalid args `rid` for command `resource_close`: invalid value: integer `4294967296`, expected u32")"},
      {body("resource_close", R"({"rid":null})"), false,
       R"("invalid args `rid` for command `resource_close`: invalid type: null, expected u32")"},
      {body("resource_close", R"({"rid":12345})"), false, R"("The resource id 12345 is invalid.")"},
      {body("window_minimize", R"({"label":"settings"})"), false, R"("window not found")"},
      {body("window_minimize", R"({"label":3})"), false,
       R"("invalid args `label` for command `window_minimize`: invalid type: integer `3`, expected a string")"},
      {body("window_minimize", R"({"label":null})"), true, "null"},
      {body("window_is_maximized", R"({"label":"main"})"), true, "false"},
      {"not json", false, R"("invalid bridge message: expected {\"cmd\": text, \"args\": object}")"},
      {R"({"cmd":7})", false, R"("invalid bridge message: expected {\"cmd\": text, \"args\": object}")"},
      {body("app_info", R"({"deep":)" + std::string(200, '[') + std::string(200, ']') + "}"), false,
       R"("invalid bridge message: nested more than 128 levels deep")"},
      {body("app_info", R"({"text":")" + std::string(200, '[') + R"("})"), true, R"({"version":"0.1.0","debug":false})"},
      // Many members are read in one pass: no search per member.
      {body("app_info", [] {
         // Builds {"k0":0,"k1":0,...} with 300000 different names; only the first member goes
         // without a leading comma.
         std::string wide = "{";
         for (int i = 0; i < 300000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
         return wide + "}";
       }()), true, R"({"version":"0.1.0","debug":false})"},
      {R"({"cmd":"window_minimize","cmd":"app_info"})", true, R"({"version":"0.1.0","debug":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = call(c.body);
    // Exactly one: 0 would leave the page waiting, and 2 would mean it was answered twice.
    EXPECT_EQ(answer->count, 1);
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->json, c.json);
  }
}

TEST_F(DispatcherTest, ACallWithoutTheBridgeKeyRunsNothingAndIsNeverAnswered) {
  const std::string close = body("window_close");
  // Near misses of the key: empty, the last character missing, the last character changed, and one
  // character too many. A comparison that stops at the shorter length would accept some of them.
  for (std::string_view key : {std::string_view(""), std::string_view("rT0j!nC?4Qz8pL2w*mX"),
                               std::string_view("rT0j!nC?4Qz8pL2w*mX$"), std::string_view("rT0j!nC?4Qz8pL2w*mX#x")}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(call(close, std::nullopt, key)->count, 0);
    // With the right key this text earns an "invalid bridge message" error; here even that is
    // withheld, so the key is checked before the body gets an answer.
    EXPECT_EQ(call("garbage", std::nullopt, key)->count, 0);
    EXPECT_EQ(call(body("app_info"), std::nullopt, key)->count, 0);
  }
  EXPECT_TRUE(app.main.log.empty());
  // The same body with the right key works, which shows that the silence above came from the key
  // and not from the message.
  EXPECT_EQ(call(close)->count, 1);
  EXPECT_EQ(app.main.log, std::vector<std::string>{"close"});
}

TEST_F(DispatcherTest, OnlyTheMainWindowsLocalPageMayCallComponentOperations) {
  const Caller remote{"main", "main", "https://example.com/", false};
  const Caller other_window{"settings", "settings", "velmoran://localhost/index.html", true};
  for (const Caller& caller : {remote, other_window}) {
    SCOPED_TRACE(caller.page_url + " in " + caller.window_label);
    // These operations are all granted to the main window's local page, so only the caller can
    // cause the refusal. The resource_close call has no rid, yet gets the permission text, so
    // permission comes before argument decoding.
    for (const char* command : {"window_minimize", "window_close", "resource_close", "window_start_dragging"}) {
      auto answer = call(body(command), caller);
      EXPECT_EQ(answer->json, "\"Command " + std::string(command) + " not allowed by ACL\"");
    }
    // The program's own command is outside the check; unknown names stay unknown.
    EXPECT_EQ(call(body("app_info"), caller)->json, R"({"version":"0.1.0","debug":false})");
    EXPECT_EQ(call(body("update_all"), caller)->json, R"("Command update_all not found")");
  }
  EXPECT_TRUE(app.main.log.empty());
}

TEST_F(DispatcherTest, WindowCommandsActOnTheNamedOrCallingWindow) {
  struct Case {
    const char* command;
    bool maximized_before;
    bool resizable;
    std::vector<std::string> log;
    bool maximized_after;
  };
  // Toggling depends on the state before the call. The row with resizable false shows that the
  // region toggle leaves a fixed-size window alone and still answers null, not an error.
  const Case cases[] = {
      {"window_minimize", false, true, {"minimize"}, false},
      {"window_toggle_maximize", false, true, {"maximize"}, true},
      {"window_toggle_maximize", true, true, {"unmaximize"}, false},
      {"window_region_toggle_maximize", false, true, {"maximize"}, true},
      {"window_region_toggle_maximize", true, true, {"unmaximize"}, false},
      {"window_region_toggle_maximize", false, false, {}, false},
      {"window_start_dragging", false, true, {"start_dragging"}, false},
      {"window_close", false, true, {"close"}, false},
  };
  for (const Case& c : cases) {
    // Without a label the command acts on the calling window, which is main here, so both forms
    // must give the same result.
    for (const char* args : {"{}", R"({"label":"main"})"}) {
      SCOPED_TRACE(std::string(c.command) + " " + args);
      // The fake window is shared by all rows, so its log and state are set anew; otherwise one
      // row's calls would be counted in the next.
      app.main.log.clear();
      app.main.maximized = c.maximized_before;
      app.main.resizable = c.resizable;
      auto answer = call(body(c.command, args));
      EXPECT_EQ(answer->json, "null");
      EXPECT_EQ(app.main.log, c.log);
      EXPECT_EQ(app.main.maximized, c.maximized_after);
    }
  }
}

TEST_F(DispatcherTest, WindowWorkWaitsForTheMainThread) {
  // Makes the fake app hold main-thread work until run_main_tasks(). The count of 0 before that
  // shows the answer is given by the queued work, not when it is queued.
  app.queue_main = true;
  auto answer = call(body("window_toggle_maximize"));
  EXPECT_EQ(answer->count, 0);
  EXPECT_TRUE(app.main.log.empty());
  app.run_main_tasks();
  EXPECT_EQ(answer->count, 1);
  EXPECT_EQ(app.main.log, std::vector<std::string>{"maximize"});
}

// Counts its own destruction through the pointer, which must stay valid for as long as the object
// lives.
struct Held final : Resource {
  explicit Held(int* released) : released(released) {}
  ~Held() override { *released += 1; }
  int* released;
};

TEST_F(DispatcherTest, ResourceCloseReleasesOnceThenFails) {
  int released = 0;
  // The table receives the only reference, so closing the resource destroys it at once. It is
  // filed under the webview label main, the one the default caller carries.
  const ResourceId rid = registry.resources().webview("main").add(std::make_shared<Held>(&released));
  const std::string args = R"({"rid":)" + std::to_string(rid) + "}";
  EXPECT_EQ(call(body("resource_close", args))->json, "null");
  EXPECT_EQ(released, 1);
  // The id is dead after the first close. A second close is an error and must not release again,
  // so the counter stays at 1.
  EXPECT_EQ(call(body("resource_close", args))->json, "\"The resource id " + std::to_string(rid) + " is invalid.\"");
  EXPECT_EQ(released, 1);
}

// The first settlement wins and later ones are dropped, so resolve(1) is what arrives. An
// exception from an unsettled handler becomes an error text with the command's name and the
// exception's message.
TEST_F(DispatcherTest, AHandlerThatSettlesTwiceOrThrowsStillAnswersExactlyOnce) {
  registry.add_own("twice", [](Call call) {
    call.reply.resolve(1);
    call.reply.reject("late");
    call.reply.resolve(2);
  });
  registry.add_own("throws", [](Call) { throw std::runtime_error("broken"); });
  registry.add_own("later", [](Call call) {
    // The call moves into the worker, so the reply has to work from another thread. Joining before
    // the handler returns means the answer is there when call() reads it.
    std::thread([call = std::move(call)] { call.reply.resolve("from a worker"); }).join();
  });
  auto twice = call(body("twice"));
  EXPECT_EQ(twice->count, 1);
  EXPECT_EQ(twice->json, "1");
  auto throws = call(body("throws"));
  EXPECT_EQ(throws->count, 1);
  EXPECT_EQ(throws->json, R"("command throws failed: broken")");
  EXPECT_EQ(call(body("later"))->json, R"("from a worker")");
}

// Commands registered with add() need a grant, while those from add_own() run without one.
// process_exit is in the built-in grants and runs; tool_secret is not, so it is refused although
// it has a handler.
TEST_F(DispatcherTest, ComponentCommandsAreCheckedEvenWhenTheGrantsDoNotNameThem) {
  registry.add("process_exit", [](Call call) { call.reply.resolve(nullptr); });
  registry.add("tool_secret", [](Call call) { call.reply.resolve("ran"); });
  EXPECT_EQ(call(body("process_exit"))->json, "null");
  EXPECT_EQ(call(body("tool_secret"))->json, R"("Command tool_secret not allowed by ACL")");
}

TEST_F(DispatcherTest, AChannelArgumentBecomesTheHostsEndOfTheChannel) {
  registry.add_own("stream", [](Call call) {
    auto channel = call.channel("onEvent");
    // Returns before the channel is dereferenced, passing the decoding error on as the answer.
    if (!channel) return call.reply.reject(channel.error());
    (*channel)->send(Json{{"event", "Started"}});
    call.reply.resolve(nullptr);
  });
  EXPECT_EQ(call(body("stream", R"({"onEvent":"__HOST_CHANNEL__:77"})"))->json, "null");
  // Two payloads for one send(): the handler's message has index 0, and an end marker it never
  // sent itself follows with index 1. Both go to callback 77, the number after the colon in the
  // argument. ASSERT guards the indexing below.
  ASSERT_EQ(sink->payloads.size(), 2u);
  EXPECT_EQ(sink->payloads[0].callback_id, 77u);
  EXPECT_EQ(sink->payloads[0].text, R"({"index":0,"message":{"event":"Started"}})");
  EXPECT_EQ(sink->payloads[1].text, R"({"index":1,"end":true})");

  // A missing channel and a value of the wrong type get different texts, in the same form as for
  // other arguments.
  EXPECT_EQ(call(body("stream"))->json, R"("command stream missing required key onEvent")");
  EXPECT_EQ(call(body("stream", R"({"onEvent":5})"))->json,
            R"("invalid args `onEvent` for command `stream`: invalid type: integer `5`, expected a channel reference")");
}

}  // namespace
}  // namespace velmoran::bridge
