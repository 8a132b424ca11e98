// The window tests' executable: the shipped program, plus WebDriver automation,
// the bridge's inspection hooks and a few test-only commands. Never shipped.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/command.h"
#include "shell/gtk_shell.h"
#include "startup/run.h"

namespace {

// test_channel_burst {onEvent, count, bigEvery, bigBytes}: sends `count` messages
// {"n": i, "pad": "..."} on the channel from a worker thread; every `bigEvery`th
// message carries `bigBytes` of padding (longer than a direct message may be).
WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next) found = find_web_view(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

// How often GTK has drawn the web view since the first test_draw_count call: each
// repaint of the page reaches the window as one draw.
unsigned long g_draws = 0;
bool g_counting = false;

// What each counted draw covered: its clip's rectangles and their area, in the
// widget's pixels. Kept for the latest draws only.
struct DrawArea {
  int rectangles;
  double area;
};
std::vector<DrawArea> g_areas;

void record_draw_area(cairo_t* cr) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  DrawArea drawn{0, 0};
  if (list->status == CAIRO_STATUS_SUCCESS) {
    drawn.rectangles = list->num_rectangles;
    for (int i = 0; i < list->num_rectangles; ++i) drawn.area += list->rectangles[i].width * list->rectangles[i].height;
  }
  cairo_rectangle_list_destroy(list);
  if (g_areas.size() < 10000) g_areas.push_back(drawn);
}

// What the web views were asked and did about loads, in order, as "<what> <address>":
// decide (a navigation or new-window question, before any handler answers it),
// respond (the same for a response, of any frame), started, committed, finished,
// failed (of the top frame). Read by test_navigation_log.
std::vector<std::string> g_navigation_log;

const char* load_event_name(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED: return "started";
    case WEBKIT_LOAD_REDIRECTED: return "redirected";
    case WEBKIT_LOAD_COMMITTED: return "committed";
    case WEBKIT_LOAD_FINISHED: return "finished";
  }
  return "load";
}

void note_navigation(std::string what, const char* uri) {
  if (g_navigation_log.size() < 10000) g_navigation_log.push_back(what + ' ' + (uri ? uri : ""));
}

// Emission hooks run before every handler, the host's own included, whatever
// those answer.
void watch_navigations() {
  static bool watching = false;
  if (std::exchange(watching, true)) return;
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  auto hook = [](const char* signal, GSignalEmissionHook function) {
    g_signal_add_emission_hook(g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, function, nullptr, nullptr);
  };
  hook("decide-policy", [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
    auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(g_value_get_object(&values[1]));
      note_navigation("respond", webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
      return TRUE;
    }
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    note_navigation("decide", webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return TRUE;
  });
  hook("load-changed", [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    note_navigation(load_event_name(static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]))), webkit_web_view_get_uri(view));
    return TRUE;
  });
  hook("load-failed", [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
    note_navigation("failed", g_value_get_string(&values[2]));
    return TRUE;
  });
}

void add_test_commands(velmoran::bridge::CommandRegistry& registry) {
  using velmoran::bridge::Call;
  using velmoran::bridge::Json;
  watch_navigations();
  // test_navigation_log: every entry of the navigation log so far.
  registry.add_own("test_navigation_log", [](Call call) {
    Json log = Json::array();
    for (const std::string& entry : g_navigation_log) log.push_back(entry);
    call.reply.resolve(log);
  });
  // test_draw_areas: what each draw since the last call covered, as
  // [rectangles, area]; counting starts with test_draw_count.
  registry.add_own("test_draw_areas", [](Call call) {
    Json areas = Json::array();
    for (const DrawArea& a : g_areas) areas.push_back(Json::array({a.rectangles, a.area}));
    g_areas.clear();
    call.reply.resolve(areas);
  });
  // test_draw_count: the web view's draws so far (0 at the first call, which starts counting).
  registry.add_own("test_draw_count", [](Call call) {
    if (!g_counting) {
      GList* windows = gtk_window_list_toplevels();
      for (GList* w = windows; w && !g_counting; w = w->next) {
        if (WebKitWebView* view = find_web_view(GTK_WIDGET(w->data))) {
          g_signal_connect(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                             ++g_draws;
                             record_draw_area(cr);
                             return FALSE;
                           }),
                           nullptr);
          g_counting = true;
        }
      }
      g_list_free(windows);
      if (!g_counting) return call.reply.reject("no web view");
    }
    call.reply.resolve(Json(g_draws));
  });
  // test_unanswered {onWorker}: lets go of the call without answering it, at once
  // or from a worker thread.
  registry.add_own("test_unanswered", [](Call call) {
    auto on_worker = call.optional<bool>("onWorker");
    if (!on_worker) return call.reply.reject(on_worker.error());
    if (on_worker->value_or(false)) std::thread([call = std::move(call)]() {}).detach();
  });
  // test_offer: holds a stand-in object in the calling web view's resource table, as
  // an offering update_check does, and answers its resource id.
  registry.add_own("test_offer", [](Call call) {
    call.reply.resolve(Json(call.webview_resources().add(std::make_shared<velmoran::bridge::Resource>())));
  });
  // test_resource_held {rid}: whether the calling web view's table still holds `rid`.
  registry.add_own("test_resource_held", [](Call call) {
    auto rid = call.required<velmoran::bridge::ResourceId>("rid");
    if (!rid) return call.reply.reject(rid.error());
    call.reply.resolve(Json(call.webview_resources().get(*rid) != nullptr));
  });
  // test_display_sync: answers once the display server has handled every request
  // the window sent before (a round trip to it): a move or resize the host asked
  // for has begun.
  registry.add_own("test_display_sync", [](Call call) {
    gdk_display_sync(gdk_display_get_default());
    call.reply.resolve(nullptr);
  });
  registry.add_own("test_channel_burst", [](Call call) {
    auto channel = call.channel("onEvent");
    auto count = call.required<std::uint32_t>("count");
    auto big_every = call.optional<std::uint32_t>("bigEvery");
    auto big_bytes = call.optional<std::uint32_t>("bigBytes");
    if (!channel) return call.reply.reject(channel.error());
    if (!count) return call.reply.reject(count.error());
    if (!big_every) return call.reply.reject(big_every.error());
    if (!big_bytes) return call.reply.reject(big_bytes.error());
    std::thread([call = std::move(call), channel = std::move(*channel), count = *count,
                 every = big_every->value_or(0), bytes = big_bytes->value_or(10000)]() mutable {
      for (std::uint32_t i = 0; i < count; ++i) {
        Json message = Json::object();
        message["n"] = i;
        message["pad"] = std::string(every && i % every == every - 1 ? bytes : 8, 'x');
        channel->send(message);
      }
      channel.reset();  // the end envelope
      call.reply.resolve(count);
    }).detach();
  });
}

}  // namespace

int main() {
  velmoran::ShellOptions options;
  options.allow_automation = true;
  options.automation_name = "velmoran";
  options.bridge_test_hooks = true;
  options.extra_commands = add_test_commands;
  // The bridge round-trip benchmark compares against a bare script message.
  options.bridge_bare_echo = std::getenv("VELMORAN_BRIDGE_BARE_ECHO") != nullptr;
  velmoran::shell::GtkShell shell(std::move(options));
  velmoran::run(shell);
}
