#pragma once
// The web view's own context menu, cut down to the edit items that act on what
// was pressed (the portable menu choice); where nothing is left, no menu shows.
#include "WebView2.h"

namespace velmoran::shell_win32 {

// Installs the filter where the runtime offers the menu event; S_FALSE from a
// runtime without it, whose default menus must then be turned off whole.
HRESULT keep_menus_to_editing(ICoreWebView2* view);

// Filters the menu of one request.
HRESULT on_context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args);

}  // namespace velmoran::shell_win32
