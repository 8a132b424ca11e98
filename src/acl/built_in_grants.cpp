#include "acl/permission_tables.h"

#include <array>

namespace velmoran::acl {
namespace {

// The grants of this release, resolved from the components' permission sets: the
// default set of each of the shell's nine built-in components, the four window
// actions the title bar needs, and the default sets of the update and process
// components. Each is granted to the window "main" for local pages only.
constexpr std::array kGrantedOperations = {
    // The page's own operations.
    "window_minimize", "window_toggle_maximize", "window_close", "window_start_dragging",
    "window_region_toggle_maximize", "update_check", "update_download_and_install", "resource_close",
    "process_restart", "update_watch_network",
    // Window queries.
    "window_activity_name", "window_available_monitors", "window_current_monitor", "window_cursor_position",
    "window_get_all_windows", "window_inner_position", "window_inner_size", "window_is_always_on_top",
    "window_is_closable", "window_is_decorated", "window_is_enabled", "window_is_focused", "window_is_fullscreen",
    "window_is_maximizable", "window_is_maximized", "window_is_minimizable", "window_is_minimized",
    "window_is_resizable", "window_is_visible", "window_monitor_from_point", "window_outer_position",
    "window_outer_size", "window_primary_monitor", "window_scale_factor", "window_scene_identifier",
    "window_theme", "window_title",
    // Update steps.
    "update_download", "update_install",
    // Process.
    "process_exit",
    // Application information.
    "app_name", "app_version", "app_identifier", "app_shell_version", "app_installer_type",
    "app_supports_multiple_windows", "app_register_listener", "app_remove_listener",
    // Events.
    "event_emit", "event_emit_to", "event_listen", "event_unlisten",
    // Web view queries.
    "webview_get_all_webviews", "webview_position", "webview_size", "webview_toggle_devtools",
    // Paths.
    "path_resolve_directory", "path_resolve", "path_join", "path_normalize", "path_basename", "path_dirname",
    "path_extname", "path_is_absolute",
    // Images.
    "image_from_bytes", "image_from_path", "image_new", "image_rgba", "image_size",
    // Menus.
    "menu_new", "menu_create_default", "menu_append", "menu_prepend", "menu_insert", "menu_remove",
    "menu_remove_at", "menu_items", "menu_get", "menu_popup", "menu_set_as_app_menu", "menu_set_as_window_menu",
    "menu_set_as_windows_menu_for_nsapp", "menu_set_as_help_menu_for_nsapp", "menu_text", "menu_set_text",
    "menu_is_enabled", "menu_set_enabled", "menu_is_checked", "menu_set_checked", "menu_set_accelerator",
    "menu_set_icon",
    // Tray icon.
    "tray_new", "tray_get_by_id", "tray_remove_by_id", "tray_set_icon", "tray_set_icon_as_template",
    "tray_set_icon_with_as_template", "tray_set_menu", "tray_set_show_menu_on_left_click", "tray_set_temp_dir_path",
    "tray_set_title", "tray_set_tooltip", "tray_set_visible",
};
static_assert(kGrantedOperations.size() == 103);

// Operations the components know but that no permission set of this release
// grants: a call of one is refused, never run.
constexpr std::array kUngrantedOperations = {
    "window_create", "window_center", "window_request_user_attention", "window_set_resizable",
    "window_set_maximizable", "window_set_minimizable", "window_set_closable", "window_set_title", "window_maximize",
    "window_unmaximize", "window_unminimize", "window_show", "window_hide", "window_set_decorations",
    "window_set_shadow", "window_set_effects", "window_set_always_on_top", "window_set_always_on_bottom",
    "window_set_content_protected", "window_set_size", "window_set_min_size", "window_set_max_size",
    "window_set_size_constraints", "window_set_position", "window_set_fullscreen", "window_set_focus",
    "window_set_skip_taskbar", "window_set_cursor_grab", "window_set_cursor_visible", "window_set_cursor_icon",
    "window_set_cursor_position", "window_set_ignore_cursor_events", "window_start_resize_dragging",
    "window_set_progress_bar", "window_set_badge_count", "window_set_overlay_icon", "window_set_icon",
    "window_set_visible_on_all_workspaces", "window_set_title_bar_style", "window_set_theme",
    "window_set_background_color", "window_set_enabled", "window_destroy",
    "webview_create_webview", "webview_create_webview_window", "webview_set_webview_size",
    "webview_set_webview_position", "webview_set_webview_focus", "webview_set_webview_zoom", "webview_close",
    "webview_reparent", "webview_print", "webview_clear_all_browsing_data", "webview_set_background_color",
    "webview_show", "webview_hide",
    "app_show", "app_hide", "app_set_theme", "app_set_app_theme", "app_default_window_icon",
    "app_fetch_data_store_identifiers", "app_remove_data_store", "app_set_dock_visibility",
};

Grant main_window_grant() { return Grant{GrantContext{true, {}}, {"main"}, {}, std::nullopt}; }

PermissionTables make_tables() {
  PermissionTables tables;
  for (const char* name : kGrantedOperations) {
    tables.granted[name].push_back(main_window_grant());
    tables.catalogue.insert(name);
  }
  for (const char* name : kUngrantedOperations) tables.catalogue.insert(name);
  return tables;
}

}  // namespace

const PermissionTables& built_in_permission_tables() {
  static const PermissionTables tables = make_tables();
  return tables;
}

}  // namespace velmoran::acl
