/*
 * Cuts down the web view's context menu in place. Each offered item is reduced to an action and an
 * enabled flag, window::kept_menu_items() picks the positions to keep, and the rest are removed
 * from the view's own collection. keep_menus_to_editing() registers the handler that passes each
 * request to on_context_menu_requested(). When the items cannot be read, the request is marked as
 * handled, so no menu shows.
 */
#include "shell_win32/context_menu.h"

#include <string>
#include <vector>

#include "shell_win32/com_callback.h"
#include "shell_win32/com_text.h"
#include "window/menu_choice.h"

namespace velmoran::shell_win32 {
namespace {

using window::MenuAction;

// The view names its edit items; everything else is another kind of item.
MenuAction action_of(ICoreWebView2ContextMenuItem* item) {
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name))) return MenuAction::other;
  const std::string text = take_text(name);
  if (text == "cut") return MenuAction::cut;
  if (text == "copy") return MenuAction::copy;
  if (text == "paste") return MenuAction::paste;
  if (text == "selectAll") return MenuAction::select_all;
  return MenuAction::other;
}

window::MenuTarget target_of(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  window::MenuTarget target;
  ComRef<ICoreWebView2ContextMenuTarget> pressed;
  if (FAILED(args->get_ContextMenuTarget(pressed.put())) || !pressed) return target;
  // Preset, so that a getter that fails without writing counts as no.
  BOOL editable = FALSE, selection = FALSE;
  pressed->get_IsEditable(&editable);
  pressed->get_HasSelection(&selection);
  target.editable = editable != FALSE;
  target.selection = selection != FALSE;
  return target;
}

}  // namespace

HRESULT on_context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComRef<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count)))
    return args->put_Handled(TRUE);
  std::vector<window::OfferedItem> offered;
  for (UINT32 i = 0; i < count; ++i) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    window::OfferedItem entry;
    if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item) {
      BOOL enabled = TRUE;
      item->get_IsEnabled(&enabled);
      entry = {action_of(item.get()), enabled != FALSE};
    }
    // An unreadable item is still added, with default values, so that positions in `offered` match
    // those in the view's collection.
    offered.push_back(entry);
  }
  const std::vector<std::size_t> kept = window::kept_menu_items(target_of(args), offered);
  // Handled with no menu of the program's own: none shows at all.
  if (kept.empty()) return args->put_Handled(TRUE);
  // From the end, so that the positions still to go stay where they were.
  std::size_t next_kept = kept.size();
  // Walks `kept` from its back in step with i, which relies on ascending positions. With 5 items
  // and {1, 3} kept, 4 goes, 3 stays, 2 goes, 1 stays and 0 goes.
  for (UINT32 i = count; i-- > 0;) {
    if (next_kept > 0 && kept[next_kept - 1] == i) {
      --next_kept;
      continue;
    }
    if (HRESULT removed = items->RemoveValueAtIndex(i); FAILED(removed)) return removed;
  }
  return S_OK;
}

HRESULT keep_menus_to_editing(ICoreWebView2* view) {
  auto menus = query<ICoreWebView2_11>(view, IID_ICoreWebView2_11);
  // S_FALSE passes a FAILED() check, so callers must compare for it by name.
  if (!menus) return S_FALSE;
  auto* handler = make_callback<ICoreWebView2ContextMenuRequestedEventHandler>(
      IID_ICoreWebView2ContextMenuRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
        return on_context_menu_requested(args);
      });
  EventRegistrationToken token{};
  const HRESULT registered = menus->add_ContextMenuRequested(handler, &token);
  // Drops the reference from make_callback(), whether or not the registration succeeded.
  handler->Release();
  return registered;
}

}  // namespace velmoran::shell_win32
