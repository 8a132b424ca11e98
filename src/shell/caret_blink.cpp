/*
 * Switches the toolkit's cursor-blink setting off after a spell without input and on again at the
 * next. Key presses, button presses and focus-in on the view all restart a single timer, whose
 * firing stops the blinking. If blinking is off at construction, no handler is connected and the
 * setting is never touched.
 */
#include "shell/caret_blink.h"

#include <initializer_list>

namespace velmoran::shell {

CaretBlinkTimeout::CaretBlinkTimeout(GtkWidget* view) : settings_(gtk_widget_get_settings(view)) {
  g_object_ref(settings_);
  g_weak_ref_init(&view_ref_, view);
  gboolean blink = FALSE;
  g_object_get(settings_, "gtk-cursor-blink", &blink, nullptr);
  desktop_blinks_ = blink;
  blinking_ = blink;
  if (!desktop_blinks_) return;
  const auto on_view_input = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    static_cast<CaretBlinkTimeout*>(data)->on_input();
    // FALSE lets the event travel on to the view's other handlers.
    return FALSE;
  };
  for (const char* signal : {"key-press-event", "button-press-event", "focus-in-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(on_view_input), this);
  }
  on_input();
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
  // The timer and the signal handlers hold a bare pointer to this object, so both are removed
  // before it goes; the weak reference yields null if the view went first.
  if (timer_ != 0) g_source_remove(timer_);
  if (gpointer view = g_weak_ref_get(&view_ref_)) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_unref(view);
  }
  g_weak_ref_clear(&view_ref_);
  // The process's settings go back to the desktop's.
  if (desktop_blinks_) set_blinking(true);
  g_object_unref(settings_);
}

void CaretBlinkTimeout::on_input() {
  set_blinking(true);
  if (timer_ != 0) g_source_remove(timer_);
  gint seconds = 10;
  // Read anew at each input, so a changed timeout applies from the next one; zero or less becomes
  // one second.
  g_object_get(settings_, "gtk-cursor-blink-timeout", &seconds, nullptr);
  timer_ = g_timeout_add_seconds(static_cast<guint>(seconds > 0 ? seconds : 1),
                                 +[](gpointer data) -> gboolean {
                                   static_cast<CaretBlinkTimeout*>(data)->stop_blinking();
                                   return G_SOURCE_REMOVE;
                                 },
                                 this);
}

void CaretBlinkTimeout::stop_blinking() {
  // The source removes itself on returning, so its id is forgotten here, or on_input would later
  // remove a source that no longer exists.
  timer_ = 0;
  set_blinking(false);
}

// The web view follows this process's toolkit settings as they change.
void CaretBlinkTimeout::set_blinking(bool blinking) {
  if (blinking == blinking_) return;
  blinking_ = blinking;
  g_object_set(settings_, "gtk-cursor-blink", blinking ? TRUE : FALSE, nullptr);
}

}  // namespace velmoran::shell
