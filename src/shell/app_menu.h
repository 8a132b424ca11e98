#pragma once
// The web view's context menu, cut down to what an application offers (see
// menu_choice.h): the GTK side.
#include <webkit2/webkit2.h>

namespace velmoran::shell {

// From now on every context menu of `view` keeps only the chosen edit items, and
// shows not at all where none is left.
void keep_menus_to_editing(WebKitWebView* view);

}  // namespace velmoran::shell
