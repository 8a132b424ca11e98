/*
 * Keeps a current picture of a GTK window's focus, minimizing and covering, and pushes it into the
 * local page as JavaScript. The signal handlers update `now_` and then call report(), which
 * compares it with `told_`, the state last sent to the page, and sends only a difference. A
 * committed load empties `told_`, so that the end of the load reports even an unchanged state. The
 * handlers carry a raw `this`, which is why the destructor disconnects them.
 */
#include "shell/window_activity.h"

#include "lib/json.h"
#include "bridge/page_origin.h"

namespace velmoran::shell {

std::string window_activity_script(const WindowActivity& activity) {
  const bridge::Json detail = {
      {"active", activity.active}, {"minimized", activity.minimized}, {"covered", activity.covered}};
  // The global is assigned before the event goes out, so a listener reading either one finds the
  // same object.
  return "window.velmoranWindowActivity = " + detail.dump() +
         ";window.dispatchEvent(new CustomEvent('velmoran-window-activity', {detail: window.velmoranWindowActivity}));";
}

WindowActivityReporter::WindowActivityReporter(GtkWindow* window, WebKitWebView* view,
                                               std::vector<std::string> local_origins,
                                               std::function<bool()> minimized)
    : window_(window), view_(view), local_origins_(std::move(local_origins)), minimized_(std::move(minimized)) {
  // Only these references can tell the destructor whether the window and the view still exist; the
  // raw pointers cannot.
  g_weak_ref_init(&window_ref_, window_);
  g_weak_ref_init(&view_ref_, view_);
  now_.active = gtk_window_is_active(window_);
  // X11 says when a window is wholly covered only to those who ask.
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
                     auto* self = static_cast<WindowActivityReporter*>(data);
                     self->now_.active = gtk_window_is_active(w);
                     self->read_minimized();
                     self->report();
                   }),
                   this);
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* self = static_cast<WindowActivityReporter*>(data);
                     // The event carries the whole new state, so showing the window again clears
                     // the flag.
                     self->withdrawn_ = (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) != 0;
                     self->read_minimized();
                     self->report();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "visibility-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* event, gpointer data) -> gboolean {
                     auto* self = static_cast<WindowActivityReporter*>(data);
                     // A partly covered window still counts as seen.
                     self->now_.covered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
                     self->report();
                     return FALSE;
                   }),
                   this);
  // A page that has just loaded knows nothing yet.
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* self = static_cast<WindowActivityReporter*>(data);
                     // From here until the load ends, report() holds changes back, since the new
                     // page has no state yet.
                     if (event == WEBKIT_LOAD_COMMITTED) self->told_.reset();
                     if (event == WEBKIT_LOAD_FINISHED) self->report();
                   }),
                   this);
}

WindowActivityReporter::~WindowActivityReporter() {
  for (GWeakRef* ref : {&window_ref_, &view_ref_}) {
    // Gives a strong reference, or null for an object already gone; hence the unref after
    // disconnecting.
    if (gpointer object = g_weak_ref_get(ref)) {
      g_signal_handlers_disconnect_by_data(object, this);
      g_object_unref(object);
    }
    g_weak_ref_clear(ref);
  }
}

// The window's own handlers, connected before these, have taken in the change.
void WindowActivityReporter::read_minimized() { now_.minimized = withdrawn_ || minimized_(); }

void WindowActivityReporter::report() {
  // An empty `told_` equals no state, so the first report to a page passes.
  if (told_ == now_) return;
  // Only the application's own pages hear how the window stands.
  const char* uri = webkit_web_view_get_uri(view_);
  // There is no address before the first load. `told_` stays as it was, so a later call tries
  // again.
  if (!uri || !bridge::is_local_page(uri, local_origins_)) return;
  if (webkit_web_view_is_loading(view_) && !told_) return;  // told once it has loaded
  told_ = now_;
  const std::string script = window_activity_script(now_);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace velmoran::shell
