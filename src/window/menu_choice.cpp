/*
 * Walks the offered menu once and keeps the index of each enabled item that acts on the target,
 * skipping an action already kept.
 */
#include "window/menu_choice.h"

namespace velmoran::window {
namespace {

bool acts_on(MenuTarget target, MenuAction action) {
  switch (action) {
    case MenuAction::cut:
    case MenuAction::paste:
    case MenuAction::select_all: return target.editable;
    case MenuAction::copy: return target.editable || target.selection;
    case MenuAction::other: return false;
  }
  return false;
}

}  // namespace

std::vector<std::size_t> kept_menu_items(MenuTarget target, std::span<const OfferedItem> offered) {
  std::vector<std::size_t> kept;
  // `other` comes last in the enum, so its value is the number of edit actions; `acts_on` refuses
  // `other`, which keeps it from indexing past the end.
  bool seen[static_cast<int>(MenuAction::other)] = {};
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const OfferedItem& item = offered[i];
    if (!item.enabled || !acts_on(target, item.action)) continue;
    bool& already = seen[static_cast<int>(item.action)];
    if (already) continue;
    already = true;
    kept.push_back(i);
  }
  return kept;
}

}  // namespace velmoran::window
