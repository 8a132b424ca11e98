/*
 * Refills the web view's context menu with only the items that kept_menu_items picks.
 * keep_menus_to_editing connects the handler, which on each opening describes the items and the
 * click target in plain values, gets back the indexes to keep and rebuilds the menu from them.
 */
#include "shell/app_menu.h"

#include <vector>

#include "window/menu_choice.h"

namespace velmoran::shell {

// The window's portable rules.
using namespace velmoran::window;

namespace {

MenuAction action_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::other;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return MenuAction::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return MenuAction::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return MenuAction::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return MenuAction::select_all;
    default: return MenuAction::other;
  }
}

// An item without a GAction has nothing that could disable it and counts as enabled.
bool enabled(WebKitContextMenuItem* item) {
  GAction* action = webkit_context_menu_item_get_gaction(item);
  return !action || g_action_get_enabled(action);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  // Both lists are filled in step, so an index into `offered` names the same item in `items`.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<OfferedItem> offered;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    items.push_back(item);
    offered.push_back({action_of(item), enabled(item)});
  }
  const MenuTarget target{
      .editable = webkit_hit_test_result_context_is_editable(hit) != FALSE,
      .selection = webkit_hit_test_result_context_is_selection(hit) != FALSE,
  };
  const std::vector<std::size_t> kept = kept_menu_items(target, offered);
  if (kept.empty()) return TRUE;  // no menu at all
  std::vector<WebKitContextMenuItem*> keep;
  // The extra reference keeps the item alive while remove_all drops the menu's own; it is given
  // back once the item is appended again.
  for (std::size_t i : kept) keep.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(items[i])));
  webkit_context_menu_remove_all(menu);
  for (WebKitContextMenuItem* item : keep) {
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
  return FALSE;
}

}  // namespace

void keep_menus_to_editing(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace velmoran::shell
