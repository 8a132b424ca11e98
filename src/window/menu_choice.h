#pragma once
// Which of the web view's own menu items the window keeps. The window is an
// application, not a browser: no navigation, reload, link or picture items
// anywhere; in the message box and on selected text only the edit items that
// apply. Where nothing is left, no menu shows at all.
#include <cstddef>
#include <span>
#include <vector>

namespace velmoran::window {

enum class MenuAction { cut, copy, paste, select_all, other };

// One item of the menu the web view offers, in its order.
struct OfferedItem {
  MenuAction action = MenuAction::other;
  bool enabled = true;
};

// What was pressed: a field that takes text, and whether text is selected there.
struct MenuTarget {
  bool editable = false;
  bool selection = false;
};

// The positions of the offered items that stay, in their order: at most one of
// each edit action, only enabled ones, and only those that act on the target.
std::vector<std::size_t> kept_menu_items(MenuTarget target, std::span<const OfferedItem> offered);

}  // namespace velmoran::window
