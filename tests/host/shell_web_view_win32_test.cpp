// The Windows web view's backend at the edge where it meets the runtime: the few
// interfaces it uses are faked here, and everything on this side of them is the
// shipped code. No runtime runs under wine, so the real view is not reached.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"
#include "assets/built_in_assets.h"
#include "assets/scheme_response.h"
#include "bridge/builtin_commands.h"
#include "bridge_fakes.h"
#include "web_view_fakes.win32.h"
#include "context/built_in_context.h"
#include "platform/wide_text.win32.h"
#include "shell_win32/com_callback.h"
#include "shell_win32/context_menu.h"
#include "shell_win32/navigation_events.h"
#include "shell_win32/posted_outbox.h"
#include "shell_win32/process_failed.h"
#include "shell_win32/scheme_requests.h"
#include "shell_win32/web_view_settings.h"
#include "shell_win32/web_view_setup.h"
#include "window/drop_event.h"
#include "window/stopped_page.h"

using namespace velmoran;
using namespace velmoran::shell_win32;
using namespace velmoran::testing::web_view;

namespace {

// Drives the view's event handlers by hand and checks what they leave on the fakes. One group of
// tests builds SetUpView, whose constructor runs the whole set-up, and then invokes the handlers
// that set-up registered on the fake view. The other group calls a single handler or class
// directly, with fake arguments and local state. Events run synchronously, but bridge answers are
// queued for the main thread, so a test must call run_later, or run the queued task itself, before
// it looks at the posted messages.
std::size_t position(const std::vector<std::string>& calls, const std::string& call) {
  // A call that was not recorded gives calls.size(), which is greater than the index of any
  // recorded call. An "A comes before B" check therefore fails when A is missing, instead of
  // passing by accident.
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// The program's context, its commands, and a view set up as the shell sets it up;
// the tasks the bridge leaves for the main thread wait in `later`.
struct SetUpView {
  // The order of the members matters. The constructor needs the context, the commands and the
  // fakes ready before it sets the view up, and the bridge, declared last, is destroyed first,
  // while everything it was set up with still exists.
  BuiltInContext context = make_built_in_context(assets::built_in_asset_store());
  bridge::OwnCommands own;
  bridge::CommandRegistry commands;
  velmoran::testing::FakeApp app;
  ComRef<FakeView> view = make<FakeView>();
  ComRef<FakeEnvironment> environment = make<FakeEnvironment>();
  std::vector<std::function<void()>> later;
  std::vector<std::string> opened;
  std::unique_ptr<WebMessageBridge> bridge;

  SetUpView() {
    EXPECT_TRUE(own.initialize(context));
    own.register_commands(commands);
    // Two of these callbacks capture `this`, so a SetUpView has to stay where it was built: a copy
    // or a moved object would leave them writing to the old one's lists.
    const WebViewParts parts{
        .context = context,
        .commands = commands,
        .app = app,
        .resources = commands.resources(),
        .later = [this](std::function<void()> task) { later.push_back(std::move(task)); },
        .give_up = [] {},
        .open_in_browser = [this](const std::string& address) { opened.push_back(address); },
    };
    auto made = set_up_web_view(view.get(), environment.get(), parts);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    // A failed set-up is reported but does not stop the constructor. The bridge then stays null
    // and the test runs on with whatever the fakes recorded.
    if (made) bridge = std::move(made).value();
  }
  void run_later() {
    while (!later.empty()) {
      // The queue is moved out before its tasks run because a task may queue another one, and
      // growing the vector during the loop would invalidate the iteration. The outer loop goes
      // round again until a pass leaves nothing new.
      auto now = std::move(later);
      later.clear();
      for (auto& task : now) task();
    }
  }
  // The bridge key written into the page's script.
  std::string key() const {
    const std::string& script = view->scripts.at(0);
    // The marker `const key = "` is 13 characters long, so adding 13 to where it starts lands on
    // the first character of the key. The key is taken to be exactly 20 characters.
    const std::size_t at = script.find("const key = \"") + 13;
    return script.substr(at, 20);
  }
  // Stands for the page posting `text` from the address `source`, with `files` attached. The
  // handler runs before this returns; answers to bridge calls still wait in `later`.
  void message(const std::string& source, const std::string& text, const std::vector<std::string>& files = {}) {
    auto args = make<FakeMessageArgs>();
    args->source = source;
    args->text = text;
    for (const std::string& path : files) {
      auto file = make<FakeFile>();
      file->path = path;
      // The ComRef built from the raw pointer takes over one reference, and `file` releases its
      // own at the end of the loop body. Without this AddRef the same reference would be released
      // twice.
      file->AddRef();
      args->attached->objects.push_back(ComRef<IUnknown>(file.get()));
    }
    // Something that is not a file among them is passed over.
    args->attached->objects.push_back(ComRef<IUnknown>(new FakeObjects()));
    view->messages.handler->Invoke(view.get(), args.get());
  }
};

}  // namespace

TEST(WebViewBackend, ServesTheSchemeWithTheStoresBytesAndHeaders) {
  SetUpView set_up;
  EXPECT_EQ(set_up.view->filters, std::vector<std::string>{"velmoran://*"});
  const assets::AssetStore& store = set_up.context.assets;
  struct Case {
    const char* uri;
    const char* type;
  };
  const Case cases[] = {
      {"velmoran://localhost/index.html", "text/html"},
      {"velmoran://localhost/", "text/html"},
      // A page route that names no file gets the entry document, as the store says.
      {"velmoran://localhost/no/such/page", "text/html"},
  };
  for (const Case& c : cases) {
    auto args = make<FakeResourceArgs>();
    args->request->uri = c.uri;
    ASSERT_EQ(set_up.view->resources.handler->Invoke(set_up.view.get(), args.get()), S_OK) << c.uri;
    ASSERT_TRUE(args->response) << c.uri;
    // The expected body comes from the portable responder given the same store, so this shows that
    // the handler passes the bytes on unchanged. The type is compared with a literal from the
    // table instead.
    const assets::AssetResponse expected = assets::respond(store, c.uri);
    EXPECT_EQ(args->response->status, 200) << c.uri;
    EXPECT_EQ(args->response->reason, "OK");
    EXPECT_EQ(args->response->body, expected.body) << c.uri;
    // Without this, two empty bodies would compare equal and the check above would prove nothing.
    EXPECT_FALSE(expected.body.empty());
    // The whole header text is compared, so an extra header, another order or a trailing line
    // break fails as well.
    EXPECT_EQ(args->response->headers,
              "Access-Control-Allow-Origin: velmoran://localhost\r\nContent-Type: " + std::string(c.type))
        << c.uri;
  }
  // Every stored file, under its own key, with its type.
  for (const auto& entry : store.entries()) {
    // The key is joined straight onto the host, so it has to bring its own leading slash.
    const std::string uri = "velmoran://localhost" + std::string(entry.key);
    auto args = make<FakeResourceArgs>();
    args->request->uri = uri;
    set_up.view->resources.handler->Invoke(set_up.view.get(), args.get());
    const assets::AssetResponse expected = assets::respond(store, uri);
    EXPECT_EQ(args->response->body, expected.body) << uri;
    EXPECT_NE(args->response->headers.find("Content-Type: " + expected.content_type), std::string::npos) << uri;
  }
}

TEST(WebViewBackend, AStoreWithoutTheEntryDocumentAnswersEveryPathWithAnError) {
  const assets::AssetStore empty({}, {});
  auto environment = make<FakeEnvironment>();
  auto args = make<FakeResourceArgs>();
  // With a full store, a path that names no file falls back to the entry document. Here that is
  // missing too, so the answer is a 500 whose text names the path without its leading slash:
  // /assets/missing.js becomes assets/missing.js.
  args->request->uri = "velmoran://localhost/assets/missing.js";
  ASSERT_EQ(answer_app_request(args.get(), environment.get(), empty), S_OK);
  EXPECT_EQ(args->response->status, 500);
  EXPECT_EQ(args->response->reason, "Internal Server Error");
  EXPECT_EQ(args->response->body, "asset not found: assets/missing.js");
  EXPECT_EQ(args->response->headers, "Access-Control-Allow-Origin: velmoran://localhost\r\nContent-Type: text/plain");
}

TEST(WebViewBackend, EverythingIsInPlaceBeforeTheFirstNavigation) {
  SetUpView set_up;
  const auto& calls = set_up.view->calls;
  ASSERT_EQ(set_up.view->navigated, std::vector<std::string>{"velmoran://localhost/index.html"});
  // The fake view logs its calls in order. A handler or script added after the navigation starts
  // could miss the first page's requests, so the order is checked here and not just the presence
  // of each call.
  const std::size_t navigate = position(calls, "Navigate");
  for (const char* before : {"get_Settings", "AddWebResourceRequestedFilter", "add_WebResourceRequested",
                             "add_NavigationStarting", "add_FrameNavigationStarting", "add_NewWindowRequested",
                             "add_ProcessFailed", "AddScriptToExecuteOnDocumentCreated", "add_WebMessageReceived"})
    EXPECT_LT(position(calls, before), navigate) << before;
  // position finds the first match, so this also shows that there was exactly one Navigate and
  // that nothing was set up after it.
  EXPECT_EQ(navigate, calls.size() - 1);
  // One script, for the top frame only, with the key written in and the page's end.
  ASSERT_EQ(set_up.view->scripts.size(), 1u);
  const std::string& script = set_up.view->scripts[0];
  // The match must be at offset 0: the frame check comes before everything else, so in an embedded
  // frame the script returns before it reaches the key.
  EXPECT_EQ(script.find("(() => {\nif (window !== window.top) return;\n"), 0u);
  EXPECT_NE(script.find("window.chrome.webview"), std::string::npos);
  EXPECT_NE(script.find("'hostBridge'"), std::string::npos);
  // A placeholder still in the text would mean that one of the values was not filled in.
  EXPECT_EQ(script.find("__VELMORAN_"), std::string::npos);
  // key() cuts a fixed 20 characters, so a shorter key would bring its closing quote along and
  // fail here.
  EXPECT_EQ(set_up.key().find('"'), std::string::npos);
  // The view this runtime offers has no menu event: its default menus are off.
  EXPECT_FALSE(set_up.view->settings->set.at("AreDefaultContextMenusEnabled"));
}

TEST(WebViewBackend, TakesMessagesOnlyFromTheApplicationsOwnTopFrame) {
  SetUpView set_up;
  // A call is its number, a colon, the 20-character key, the letter c and the JSON. The number is
  // left off here so that each message below can put its own in front, or none.
  const std::string call = set_up.key() + R"(c{"cmd":"app_info","args":{}})";
  // From a page of another origin, a frame's blank or inline document, or an
  // address that only looks like the application's: dropped unanswered.
  for (const char* foreign : {"https://example.com/", "about:srcdoc", "about:blank", "data:text/html,x",
                              "velmoran://localhost.example.com/index.html", "velmoran://elsewhere/index.html"})
    set_up.message(foreign, "7:" + call);
  // Messages that are not the bridge's are dropped too.
  set_up.message("velmoran://localhost/index.html", call);
  // The first of these two has no number before the key, and the second has a letter where the
  // number belongs.
  set_up.message("velmoran://localhost/index.html", "x:" + call);
  // The application's own page is answered, and only it.
  set_up.message("velmoran://localhost/index.html", "8:" + call);
  set_up.run_later();
  // The whole list is compared, so an answer to any of the calls numbered 7 would show up as an
  // extra entry. The address localhost.example.com among them would pass a plain prefix
  // comparison.
  EXPECT_EQ(set_up.view->posted, std::vector<std::string>{R"(a8:{"ok":true,"value":{"version":"0.1.0","debug":false}})"});
}

TEST(WebViewBackend, ACallWithAnotherKeyRunsNothingAndEndsUnanswered) {
  SetUpView set_up;
  // The sender and the form are right and only the key is wrong. Unlike a message from a foreign
  // page, which gets nothing back, this call is closed by a bare "a3:" with no result after the
  // colon.
  set_up.message("velmoran://localhost/index.html", "3:" + std::string(20, 'k') + R"(c{"cmd":"app_info"})");
  set_up.run_later();
  EXPECT_EQ(set_up.view->posted, std::vector<std::string>{"a3:"});
}

TEST(WebViewBackend, ForeignNavigationsAreCancelledAndClickedWebLinksGoToTheBrowser) {
  struct Case {
    const char* uri;
    bool user;
    bool cancelled;
    bool opened;
  };
  const Case cases[] = {
      {"velmoran://localhost/index.html", false, false, false},
      {"velmoran://localhost/other", true, false, false},
      {"https://example.com/docs", true, true, true},
      {"https://example.com/docs", false, true, false},
      {"file:///C:/Users/me/dropped.txt", true, true, false},
      {"about:blank", false, true, false},
      {"javascript:alert(1)", true, true, false},
      {"velmoran://elsewhere/", true, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    const NavigationRules rules{{"velmoran://localhost"}, [&](const std::string& uri) { opened.push_back(uri); }};
    auto args = make<FakeNavigationArgs>();
    args->uri = c.uri;
    args->user = c.user;
    // A refusal is told through the cancel flag in the arguments. The handler itself returns S_OK
    // in both outcomes.
    EXPECT_EQ(on_navigation_starting(args.get(), rules), S_OK);
    EXPECT_EQ(args->cancel, c.cancelled) << c.uri << " user " << c.user;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST(WebViewBackend, FramesFollowThePortableRules) {
  std::vector<std::string> opened;
  // One list serves all three navigations, so the comparison at the end also shows that the
  // embedded page and the file address were not sent to the browser.
  const NavigationRules rules{{"velmoran://localhost"}, [&](const std::string& uri) { opened.push_back(uri); }};
  auto framed = make<FakeNavigationArgs>();
  framed->uri = "https://example.com/embedded";
  on_frame_navigation_starting(framed.get(), rules);
  // The top frame would cancel this same unclicked web address; a frame may load it, so embedded
  // content works.
  EXPECT_FALSE(framed->cancel);
  auto clicked = make<FakeNavigationArgs>();
  clicked->uri = "https://example.com/elsewhere";
  clicked->user = true;
  on_frame_navigation_starting(clicked.get(), rules);
  EXPECT_TRUE(clicked->cancel);
  auto file = make<FakeNavigationArgs>();
  file->uri = "file:///C:/secret.txt";
  on_frame_navigation_starting(file.get(), rules);
  EXPECT_TRUE(file->cancel);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/elsewhere"});
}

TEST(WebViewBackend, NewWindowsAreRefusedAndAClickedWebLinkOpensInTheBrowser) {
  SetUpView set_up;
  struct Case {
    const char* uri;
    bool user;
    bool opened;
  };
  // Even the application's own address gets no second window, and it is not passed to the browser
  // either.
  const Case cases[] = {
      {"https://example.com/", true, true},
      {"https://example.com/", false, false},
      {"velmoran://localhost/index.html", true, false},
      {"file:///C:/Windows/win.ini", true, false},
  };
  for (const Case& c : cases) {
    set_up.opened.clear();
    auto args = make<FakeNewWindowArgs>();
    args->uri = c.uri;
    args->user = c.user;
    EXPECT_EQ(set_up.view->new_windows.handler->Invoke(set_up.view.get(), args.get()), S_OK);
    // Handled without a window given is how a WebView2 host refuses a popup. Left unhandled, the
    // runtime would open a window of its own.
    EXPECT_TRUE(args->handled) << c.uri;
    EXPECT_FALSE(args->window_given) << c.uri;
    EXPECT_EQ(set_up.opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
  // The top frame's guard is the one the set-up installed.
  auto away = make<FakeNavigationArgs>();
  away->uri = "https://example.com/";
  set_up.view->top_navigation.handler->Invoke(set_up.view.get(), away.get());
  EXPECT_TRUE(away->cancel);
}

TEST(WebViewBackend, SettingsAreAnApplicationsNotABrowsers) {
  // The complete map is compared, so a setting that is added, dropped or changed in apply_settings
  // has to be changed here too. The default menus are on at this stage; the set-up turns them off
  // later for a view without the menu event.
  const std::map<std::string, bool> release = {
      {"IsScriptEnabled", true},           {"IsWebMessageEnabled", true},
      {"AreDefaultScriptDialogsEnabled", true}, {"IsStatusBarEnabled", false},
      {"AreDevToolsEnabled", false},       {"AreDefaultContextMenusEnabled", true},
      {"AreHostObjectsAllowed", false},    {"IsZoomControlEnabled", false},
      {"AreBrowserAcceleratorKeysEnabled", false},
  };
  auto shipped = make<FakeSettings>();
  ASSERT_EQ(apply_settings(shipped.get(), {.development = false, .zoom = false}), S_OK);
  EXPECT_EQ(shipped->set, release);
  // A development build keeps the developer tools and their keys.
  auto development = make<FakeSettings>();
  ASSERT_EQ(apply_settings(development.get(), {.development = true, .zoom = false}), S_OK);
  EXPECT_TRUE(development->set.at("AreDevToolsEnabled"));
  EXPECT_TRUE(development->set.at("AreBrowserAcceleratorKeysEnabled"));
  // Zoom is an option of its own, so a development build alone does not turn it on.
  EXPECT_FALSE(development->set.at("IsZoomControlEnabled"));
}

TEST(WebViewBackend, TheContextMenuKeepsOnlyTheEditItemsThatApply) {
  struct Case {
    const char* what;
    bool editable, selection;
    std::vector<std::pair<const char*, bool>> offered;  // name, enabled
    std::vector<std::string> kept;                      // empty: no menu at all
  };
  // In the first case undo, emoji and inspectElement are dropped although enabled, and the other
  // four stay in the order offered. In the second, cut and copy are offered but disabled, so paste
  // and selectAll remain.
  const Case cases[] = {
      {"the message box with text selected", true, true,
       {{"undo", true}, {"cut", true}, {"copy", true}, {"paste", true}, {"selectAll", true}, {"emoji", true},
        {"inspectElement", true}},
       {"cut", "copy", "paste", "selectAll"}},
      {"the message box, nothing selected", true, false,
       {{"cut", false}, {"copy", false}, {"paste", true}, {"selectAll", true}},
       {"paste", "selectAll"}},
      {"selected page text", false, true, {{"copy", true}, {"webSelect", true}, {"share", true}}, {"copy"}},
      {"the page itself", false, false, {{"back", true}, {"reload", true}, {"saveAs", true}, {"print", true}}, {}},
  };
  for (const Case& c : cases) {
    auto args = make<FakeMenuArgs>();
    args->target->editable = c.editable;
    args->target->selection = c.selection;
    for (const auto& [name, enabled] : c.offered) {
      auto item = make<FakeMenuItem>();
      item->name = name;
      item->enabled = enabled;
      args->items->items.push_back(item);
    }
    EXPECT_EQ(on_context_menu_requested(args.get()), S_OK) << c.what;
    // When no item is left the event is marked handled, which makes the runtime show no menu
    // instead of an empty one.
    EXPECT_EQ(args->handled, c.kept.empty()) << c.what;
    if (!c.kept.empty()) EXPECT_EQ(args->items->names(), c.kept) << c.what;
  }
}

TEST(WebViewBackend, TheViewShowsTheThemeColourBeforeThePagePaints) {
  auto controller = make<FakeController>();
  ASSERT_EQ(apply_background(controller.get(), config::built_in_config().window.background), S_OK);
  // Alpha must be 255, since WebView2 takes only fully opaque or fully transparent here. The three
  // 0x1c values are the configured window background, a dark grey.
  EXPECT_EQ(controller->background.A, 255);
  EXPECT_EQ(controller->background.R, 0x1c);
  EXPECT_EQ(controller->background.G, 0x1c);
  EXPECT_EQ(controller->background.B, 0x1c);
}

TEST(WebViewBackend, AFailedPageProcessReloadsThePageUntilItKeepsFailing) {
  auto view = make<FakeView>();
  int given_up = 0;
  auto stand_in = std::make_shared<StandInPage>(StandInPage{"velmoran://localhost/index.html", std::nullopt});
  // The watch counts the deaths between calls, so every failure in this test has to go through the
  // same object. It shares `stand_in` with the code that answers requests, which is how the
  // built-in page reaches the view.
  ProcessWatch watch{"velmoran://localhost/index.html", [&] { ++given_up; }, stand_in, "/assets/index.css", {}};
  auto failure = make<FakeProcessFailure>();
  // The graphics process comes back by itself: nothing to do.
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_TRUE(view->navigated.empty());
  // The page's process: the page loads again; then, within the minute, the
  // built-in page in its place, served once for the start document.
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  EXPECT_EQ(on_process_failed(view.get(), failure.get(), watch), S_OK);
  EXPECT_EQ(view->navigated, std::vector<std::string>{"velmoran://localhost/index.html"});
  EXPECT_FALSE(stand_in->html);
  // The first death made one navigation, so death i brings the total to i. If the limit were 3,
  // deaths 2 and 3 would each prepare the built-in page with their own count, and death 4 would
  // give up without navigating.
  for (std::size_t i = 2; i <= window::WebProcessDeaths::kMostInWindow; ++i) {
    EXPECT_EQ(on_process_failed(view.get(), failure.get(), watch), S_OK);
    EXPECT_EQ(view->navigated.size(), i);
    EXPECT_EQ(view->navigated.back(), "velmoran://localhost/index.html");
    ASSERT_TRUE(stand_in->html);
    EXPECT_EQ(*stand_in->html, window::stopped_page_html("ended", i, "/assets/index.css",
                                                          "velmoran://localhost/index.html"));
  }
  // This has to be a copy: serving the start document below empties `stand_in`.
  const std::string stopped = *stand_in->html;
  auto environment = make<FakeEnvironment>();
  const assets::AssetStore store = assets::built_in_asset_store();
  const auto served = [&](const char* uri) {
    auto request = make<FakeResourceArgs>();
    request->request->uri = uri;
    answer_app_request(request.get(), environment.get(), store, stand_in.get());
    return request->response->body;
  };
  // Other files are the store's; the start document is the built-in page once,
  // and the store's again when the page's reload button asks for it.
  EXPECT_EQ(served("velmoran://localhost/assets/other.js"), assets::respond(store, "velmoran://localhost/").body);
  EXPECT_EQ(served("velmoran://localhost/index.html"), stopped);
  EXPECT_EQ(served("velmoran://localhost/index.html"), assets::respond(store, "velmoran://localhost/").body);
  EXPECT_FALSE(stand_in->html);
  EXPECT_EQ(given_up, 0);
  // Once more, and the user is told; so too when the browser process is gone.
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_EQ(given_up, 1);
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_EQ(given_up, 2);
  // Neither of the two failures that gave up started another navigation.
  EXPECT_EQ(view->navigated.size(), window::WebProcessDeaths::kMostInWindow);
}

TEST(WebViewBackend, AChannelsMessagesReachThePageBeforeItsCallsAnswer) {
  auto view = make<FakeView>();
  std::vector<std::function<void()>> later;
  auto outbox = std::make_shared<PostedOutbox>(view.get(), [&](std::function<void()> task) {
    later.push_back(std::move(task));
  });
  // Two small messages and one held payload come before the answer and one message after it. They
  // leave as three posts: everything queued before the answer in one batch, then the answer, then
  // the last message alone. A page therefore has a call's channel messages before the call's
  // result.
  outbox->deliver(11, R"({"index":0,"message":"Started"})");
  outbox->deliver(11, R"({"index":1,"message":"Finished"})");
  outbox->deliver_held(12, std::string(9000, 'x'));
  outbox->answer(4, R"({"ok":true,"value":null})");
  outbox->deliver(11, R"({"index":2,"end":true})");
  ASSERT_EQ(later.size(), 1u);  // one turn of the main thread for all of it
  EXPECT_TRUE(view->posted.empty());
  later[0]();
  ASSERT_EQ(view->posted.size(), 3u);
  const std::string batch = R"([[11,{"index":0,"message":"Started"}],[11,{"index":1,"message":"Finished"}]])";
  // Only the beginning is compared, because the number that follows the channel, 12, is chosen by
  // the outbox. The batch travels as a JSON string inside the message, hence the second encoding.
  EXPECT_EQ(view->posted[0].rfind("d[" + bridge::to_text(bridge::Json(batch)) + ",[[12,", 0), 0u) << view->posted[0];
  EXPECT_EQ(view->posted[1], R"(a4:{"ok":true,"value":null})");
  EXPECT_EQ(view->posted[2], "d[" + bridge::to_text(bridge::Json(R"([[11,{"index":2,"end":true}]])")) + ",[]]");
  // The held payload waits for the page's fetch, once.
  const std::size_t at = view->posted[0].find(",[[12,") + 6;
  const auto fetch = static_cast<std::uint32_t>(std::stoul(view->posted[0].substr(at)));
  EXPECT_EQ(outbox->take_held(fetch), std::string(9000, 'x'));
  EXPECT_EQ(outbox->take_held(fetch), std::nullopt);
}

TEST(WebViewBackend, DroppedFilesReachTheApplicationsPageAsTheDropEventWithTheirPaths) {
  SetUpView set_up;
  // The relay that sends drops comes with the host's script.
  EXPECT_NE(set_up.view->scripts.at(0).find("postFiles('drop:'"), std::string::npos);
  // The quotes and backslashes must be escaped to survive inside a script, and the bytes c3 a9 are
  // an é in UTF-8.
  const std::vector<std::string> files{"C:\\Users\\me\\report \"final\".pdf", "D:\\caf\xc3\xa9.txt"};
  set_up.message("https://example.com/", R"(drop:{"x":5,"y":6})", files);
  set_up.message("velmoran://localhost/index.html", R"(drop:{"x":"5"})", files);
  // Of the three drops only this one counts: the first comes from a foreign page, and the second
  // has text for x and no y. A drop carries no bridge key, so the sender's address is what admits
  // it, and it runs without waiting for run_later.
  set_up.message("velmoran://localhost/index.html", R"(drop:{"x":10,"y":20})", files);
  ASSERT_EQ(set_up.view->executed.size(), 1u);
  // The list must match exactly, which also shows that the attached object that is not a file left
  // no entry.
  EXPECT_EQ(set_up.view->executed[0], window::drag_drop_event_script("drop", &files, 10, 20, true));
  EXPECT_NE(set_up.view->executed[0].find(R"(\"final\".pdf)"), std::string::npos);
}

TEST(WebViewBackend, NothingThePageDoesSavesAFile) {
  auto args = make<FakeDownloadArgs>();
  EXPECT_EQ(on_download_starting(args.get()), S_OK);
  EXPECT_TRUE(args->cancel);
  // Cancelling stops the download, and handled keeps the runtime's own download display from
  // appearing.
  EXPECT_TRUE(args->handled);
}
