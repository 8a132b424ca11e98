#include "shell/file_drop.h"

#include "bridge/page_origin.h"
#include "window/drop_event.h"

namespace velmoran::shell {

using window::drag_drop_event_script;
namespace {

constexpr const char* kUriList = "text/uri-list";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Whether the drag-leave being handled is the one GTK sends for a drop.
bool leaves_for_drop() {
  GdkEvent* event = gtk_get_current_event();
  const bool drop = event && gdk_event_get_event_type(event) == GDK_DROP_START;
  if (event) gdk_event_free(event);
  return drop;
}

}  // namespace

std::vector<std::string> dropped_file_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    const std::string_view line = trim(uri_list.substr(0, end));
    uri_list.remove_prefix(end == std::string_view::npos ? uri_list.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Only file addresses of this machine name files; GLib decodes the escapes and
    // refuses broken ones.
    const std::string address(line);
    gchar* host = nullptr;
    if (gchar* path = g_filename_from_uri(address.c_str(), &host, nullptr)) {
      const bool here = !host || g_ascii_strcasecmp(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0;
      if (here) paths.emplace_back(path);
      g_free(path);
    }
    g_free(host);
  }
  return paths;
}

FileDropTarget::FileDropTarget(WebKitWebView* view, std::vector<std::string> local_origins)
    : view_(view), local_origins_(std::move(local_origins)) {
  // Connected before the web view's own handlers, which run last: a drag we take
  // never reaches them, so the view never navigates to what is dropped.
  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) -> gboolean {
                     auto* self = static_cast<FileDropTarget*>(data);
                     if (!self->takes(context)) return FALSE;
                     gdk_drag_status(context, GDK_ACTION_COPY, time);
                     self->report(drag_drop_event_script(self->inside_ ? "over" : "enter", nullptr, x, y, true));
                     self->inside_ = true;
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
                     auto* self = static_cast<FileDropTarget*>(data);
                     if (!self->takes(context)) return;
                     g_signal_stop_emission_by_name(widget, "drag-leave");
                     // GTK also leaves, within the drop's own event and just before
                     // "drag-drop", so that a target can unhighlight: the drag has not
                     // left, and the page hears of the drop alone.
                     if (leaves_for_drop()) return;
                     if (self->inside_) self->report(drag_drop_event_script("leave", nullptr, 0, 0, false));
                     self->inside_ = false;
                   }),
                   this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer data) -> gboolean {
                     auto* self = static_cast<FileDropTarget*>(data);
                     if (!self->takes(context)) return FALSE;
                     self->awaiting_ = true;
                     self->drop_x_ = x;
                     self->drop_y_ = y;
                     gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                  guint, guint time, gpointer data) {
                     auto* self = static_cast<FileDropTarget*>(data);
                     if (!self->awaiting_) return;
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     self->awaiting_ = false;
                     self->inside_ = false;
                     const guchar* bytes = gtk_selection_data_get_data(selection);
                     const gint length = gtk_selection_data_get_length(selection);
                     const std::vector<std::string> paths =
                         bytes && length > 0
                             ? dropped_file_paths({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)})
                             : std::vector<std::string>{};
                     self->report(drag_drop_event_script("drop", &paths, self->drop_x_, self->drop_y_, true));
                     gtk_drag_finish(context, TRUE, FALSE, time);
                   }),
                   this);
}

bool FileDropTarget::takes(GdkDragContext* context) const {
  // Drags that start inside this program (text or an element of the page) are the
  // page's own; a drag from another program that offers addresses is ours.
  if (gtk_drag_get_source_widget(context)) return false;
  // Browsers offer a dragged link under these names as well as (or instead of) a list.
  static const char* const kAddressTargets[] = {kUriList, "_NETSCAPE_URL", "text/x-moz-url"};
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    for (const char* name : kAddressTargets)
      if (GDK_POINTER_TO_ATOM(target->data) == gdk_atom_intern_static_string(name)) return true;
  }
  return false;
}

void FileDropTarget::report(const std::string& script) {
  // Paths go only to the application's own pages.
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !bridge::is_local_page(uri, local_origins_)) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace velmoran::shell
