/*
 * Gives GTK windows their look. The dark style goes on the whole default screen, so GTK must
 * already have a display open, while the frame and the icon are set on one window at a time.
 * Nothing is reported back: an icon that fails to decode leaves the window's icon as it was.
 */
#include "shell/window_style.h"

#include <cstdio>

namespace velmoran::shell {

void apply_dark_style(const config::Rgba& background) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %.3f); }", background.red,
                background.green, background.blue, background.alpha / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the style outlives this one.
  g_object_unref(provider);
}

void use_client_side_frame(GtkWindow* window) {
  GtkWidget* empty_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Keeps gtk_widget_show_all on the window from revealing the bar.
  gtk_widget_set_no_show_all(empty_bar, TRUE);
  gtk_window_set_titlebar(window, empty_bar);
  gtk_window_set_decorated(window, TRUE);
}

void set_window_icon(GtkWindow* window, std::span<const unsigned char> png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns the pixbuf, so the window must take it before the loader is released.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

}  // namespace velmoran::shell
