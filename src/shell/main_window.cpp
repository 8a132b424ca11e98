#include "shell/main_window.h"

#include <array>

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "platform/paths.h"
#include "shell/app_menu.h"
#include "shell/resize_bands.h"
#include "shell/scheme_handler.h"
#include "window/window_placement.h"
#include "shell/window_style.h"
#include "shell/window_system.h"

namespace velmoran::shell {

// The window's portable rules.
using namespace velmoran::window;

namespace {

WebKitWebContext* make_web_context(const BuiltInContext& context) {
  // The web view keeps its profile and cache in per-user folders named after the
  // application identifier; the program itself writes there only the lock that
  // keeps a second instance off them and the update notes.
  const std::string data = profile_folder(context).string();
  const std::string cache = (platform::user_cache_dir() / context.config->identity.identifier).string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  return web_context;
}

// Zoom shortcuts are off: whatever changes the zoom level, it goes back to 1.
void keep_zoom_at_one(WebKitWebView* view) {
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                     if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
                   }),
                   nullptr);
}

// Some window managers take a new window into a frame at the screen's corner, then
// move the frame into place without telling the window. GTK would go on counting
// the corner as the window's place: drags over it would be hit-tested and reported
// off by the window's offset, and dropped near its far edges not at all. Once the
// window shows, asking for the place it already has makes the manager confirm it.
gboolean confirm_place(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* shown = gtk_widget_get_window(widget);
  int known_x = 0, known_y = 0;
  int x = 0, y = 0;
  gdk_window_get_position(shown, &known_x, &known_y);
  gdk_window_get_origin(shown, &x, &y);
  if (x == known_x && y == known_y) return FALSE;
  // A move places the window's frame, where the manager draws one.
  int frame_x = 0, frame_y = 0;
  gdk_window_get_root_origin(shown, &frame_x, &frame_y);
  gtk_window_move(GTK_WINDOW(widget), frame_x, frame_y);
  return FALSE;
}

// The work area (the monitor less the desktop's panels) of the monitor a new window
// opens on: the one under the pointer where the window system says where that is,
// else the primary one, else the first. Logical pixels.
Area opening_work_area(bool ask_pointer) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  GdkSeat* seat = ask_pointer ? gdk_display_get_default_seat(display) : nullptr;
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

std::filesystem::path profile_folder(const BuiltInContext& context) {
  return platform::user_data_dir() / context.config->identity.identifier;
}

MainWindow::MainWindow(const BuiltInContext& context, const ShellOptions& options)
    : label_(context.config->window.label),
      maximizable_(context.config->window.maximizable),
      window_system_(window_system_traits(gdk_display_get_default())),
      minimized_(window_system_.reports_minimized) {
  const config::WindowConfig& settings = context.config->window;
  apply_dark_style(settings.background);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  place(settings);
  if (!settings.decorations && window_system_.client_side_frame) {
    use_client_side_frame(window_);
  } else {
    gtk_window_set_decorated(window_, settings.decorations);
  }
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_deletable(window_, settings.closable);
  set_window_icon(window_, context.window_icon_png);
  follow_window_state();
  g_signal_connect(window_, "map-event", G_CALLBACK(confirm_place), nullptr);

  create_web_view(context, options);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(web_view_));
  if (settings.resizable && !settings.decorations) add_resize_bands(GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(window_), overlay);
}

// The designed size, or what the screen has room for, centred on that screen. Where
// the compositor places new windows, the size is all the window can choose.
void MainWindow::place(const config::WindowConfig& settings) {
  const bool positions_itself = !window_system_.places_windows;
  const Area work_area = opening_work_area(positions_itself);
  const WindowPlacement placed =
      place_window(settings.width, settings.height, settings.min_width, settings.min_height, work_area);
  gtk_window_set_default_size(window_, placed.frame.width, placed.frame.height);
  GdkGeometry hints{};
  hints.min_width = placed.min_width;
  hints.min_height = placed.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (!positions_itself) return;
  if (work_area.width > 0 && work_area.height > 0) {
    gtk_window_move(window_, placed.frame.x, placed.frame.y);
  } else {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
}

void MainWindow::follow_window_state() {
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     const GdkWindowState state = event->new_window_state;
                     static_cast<MainWindow*>(data)->minimized_.changed(state & GDK_WINDOW_STATE_ICONIFIED,
                                                                         state & GDK_WINDOW_STATE_FOCUSED);
                     return FALSE;
                   }),
                   this);
}

void MainWindow::create_web_view(const BuiltInContext& context, const ShellOptions& options) {
  web_context_ = make_web_context(context);
  register_app_scheme(web_context_, context.assets);
  content_manager_ = webkit_user_content_manager_new();
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                           "user-content-manager", content_manager_,
                                           "is-controlled-by-automation", options.allow_automation, nullptr));
  WebKitSettings* web_settings = webkit_web_view_get_settings(web_view_);
  // No GPU here to speak of: software compositing starts faster and keeps the
  // web process much smaller.
  webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(web_settings, TRUE);
  webkit_settings_set_enable_developer_extras(web_settings, context.config->debug);
  const config::Rgba& bg = context.config->window.background;
  const GdkRGBA background{bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
  webkit_web_view_set_background_color(web_view_, &background);
  if (!context.config->window.zoom_hotkeys) keep_zoom_at_one(web_view_);
  follow_armed_drag();  // bridge: drag regions
  keep_menus_to_editing(web_view_);
}

void MainWindow::add_resize_bands(GtkOverlay* overlay) {
  for (GtkWidget* band : make_resize_bands(window_)) gtk_overlay_add_overlay(overlay, band);
}

void MainWindow::show_and_load(const std::string& url) {
  gtk_widget_show_all(GTK_WIDGET(window_));
  webkit_web_view_load_uri(web_view_, url.c_str());
}

void MainWindow::present(const std::string& token) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!token.empty()) {
    // X11 takes the launch's time from the startup id; a Wayland compositor
    // takes the token itself with the request to activate.
    if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_startup_notification_id(display, token.c_str());
    if (GDK_IS_WAYLAND_DISPLAY(display)) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  }
  gtk_window_present(window_);
  // The launcher stops showing the launch as under way.
  if (!token.empty() && GDK_IS_X11_DISPLAY(display)) gdk_display_notify_startup_complete(display, token.c_str());
}

void MainWindow::minimize() {
  minimized_.asked();
  gtk_window_iconify(window_);
}
bool MainWindow::is_maximized() const { return gtk_window_is_maximized(window_); }
void MainWindow::maximize() { gtk_window_maximize(window_); }
void MainWindow::unmaximize() { gtk_window_unmaximize(window_); }
bool MainWindow::is_resizable() const { return gtk_window_get_resizable(window_); }
bool MainWindow::is_maximizable() const { return maximizable_; }
void MainWindow::close() { gtk_window_close(window_); }
void MainWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void MainWindow::start_dragging() {
  // bridge: without a press still held there is nothing to move. An X11 window
  // manager anchors the move at the press, so the move is armed here and starts
  // once the pointer travels: starting it at once would hand the pointer to the
  // window manager, and the second press of a double click would never reach the
  // page. A Wayland compositor anchors it where the pointer is when the move
  // starts, so there it starts at once, while the pointer is still at the press,
  // and the compositor gives the pointer back on the release. A maximized window
  // leaves its place anyway when moved: it stays armed, so that a compositor
  // that holds on to it never takes the second press of a double click.
  drag_armed_ = drag_press_ != nullptr;
  if (drag_armed_ && window_system_.move_starts_at_pointer && !is_maximized()) begin_move_from_press();
}

void MainWindow::forget_press() {
  drag_armed_ = false;
  if (drag_press_) gdk_event_free(drag_press_);
  drag_press_ = nullptr;
}

// The move is started with the press's own event: its device, button, place and
// time. An X11 window manager anchors the move at that place, and a Wayland
// compositor takes the press's serial, so the point that was pressed stays under
// the pointer even when the pointer travelled before the move began.
void MainWindow::begin_move_from_press() {
  const GdkEventButton& press = drag_press_->button;
  gdk_window_begin_move_drag_for_device(gtk_widget_get_window(GTK_WIDGET(window_)), gdk_event_get_device(drag_press_),
                                        static_cast<int>(press.button), static_cast<int>(press.x_root),
                                        static_cast<int>(press.y_root), press.time);
  forget_press();
}

void MainWindow::follow_armed_drag() {
  g_signal_connect(web_view_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindow*>(data);
                     if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
                     self->forget_press();
                     self->drag_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
                     return FALSE;
                   }),
                   this);
  g_signal_connect(web_view_, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget* view, GdkEventMotion* event, gpointer data) -> gboolean {
                     auto* self = static_cast<MainWindow*>(data);
                     if (!self->drag_armed_) return FALSE;
                     if (!(event->state & GDK_BUTTON1_MASK)) {
                       self->forget_press();
                       return FALSE;
                     }
                     const GdkEventButton& press = self->drag_press_->button;
                     if (gtk_drag_check_threshold(view, static_cast<int>(press.x_root), static_cast<int>(press.y_root),
                                                  static_cast<int>(event->x_root), static_cast<int>(event->y_root)))
                       self->begin_move_from_press();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(web_view_, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     if (event->button == 1) static_cast<MainWindow*>(data)->forget_press();
                     return FALSE;
                   }),
                   this);
}

}  // namespace velmoran::shell
