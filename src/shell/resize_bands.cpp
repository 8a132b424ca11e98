/*
 * Builds eight event boxes, one for each edge and corner, and returns them for the caller to
 * place. A constant table drives everything: each entry sets a box's alignment, size and cursor,
 * and is handed to that box's handlers as their data. A press passes the resize on to the window
 * system, and one handler on the window hides or shows all boxes together.
 */
#include "shell/resize_bands.h"

namespace velmoran::shell {
namespace {

struct Band {
  GdkWindowEdge edge;
  GtkAlign halign, valign;
  int width, height;  // -1: the whole edge
  const char* cursor;
};

constexpr int kT = kResizeBandThickness;
// With a thickness of 6 the corners are 12 by 12 squares, so they reach past the edge bands and
// are easier to hit.
constexpr int kCorner = 2 * kResizeBandThickness;

// Handlers keep pointers into this table, so it must have static storage. Corners come last and
// are returned last, so a caller that stacks the boxes in order puts them above the ends of the
// edge bands.
constexpr Band kBands[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kT, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kT, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kT, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kT, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  const Band* band = static_cast<const Band*>(data);
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  // A double click also sends an event of type GDK_2BUTTON_PRESS, which must not start another
  // drag. The drag takes root coordinates because it is tracked on the screen, not inside the box.
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS && gtk_window_get_resizable(window))
    gtk_window_begin_resize_drag(window, band->edge, 1, static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
  // The press ends here even when no drag began, for example with the right button.
  return TRUE;
}

// Runs at realize because a widget has no GdkWindow to carry a cursor before that.
void on_realize(GtkWidget* widget, gpointer data) {
  const Band* band = static_cast<const Band*>(data);
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), band->cursor);
  gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  const bool maximized = event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  for (GList* item = static_cast<GList*>(data); item; item = item->next)
    gtk_widget_set_visible(GTK_WIDGET(item->data), !maximized);
  return FALSE;
}

}  // namespace

std::vector<GtkWidget*> make_resize_bands(GtkWindow* window) {
  std::vector<GtkWidget*> bands;
  GList* list = nullptr;
  for (const Band& band : kBands) {
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_halign(box, band.halign);
    gtk_widget_set_valign(box, band.valign);
    gtk_widget_set_size_request(box, band.width, band.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), const_cast<Band*>(&band));
    g_signal_connect(box, "realize", G_CALLBACK(on_realize), const_cast<Band*>(&band));
    bands.push_back(box);
    // Prepending reverses the order, which does not matter: the state handler treats every box
    // alike. The list holds plain pointers, not references.
    list = g_list_prepend(list, box);
  }
  // The list lives as long as the window.
  g_signal_connect_data(window, "window-state-event", G_CALLBACK(on_window_state), list,
                        [](gpointer data, GClosure*) { g_list_free(static_cast<GList*>(data)); },
                        GConnectFlags(0));
  return bands;
}

}  // namespace velmoran::shell
