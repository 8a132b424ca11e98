#pragma once
// Files dropped onto the window from another program, told to the page the same
// way on every system: a `velmoran-drag-drop` DOM event on the page's window whose
// `detail` is {type: "enter"|"over"|"drop"|"leave", paths?: [text], position?: {x, y}}
// (paths only on "drop": the local files among what was dropped).
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::window {

// The page's script that reports one event (JSON of the detail built here).
std::string drag_drop_event_script(std::string_view type, const std::vector<std::string>* paths, int x, int y,
                                   bool with_position);

}  // namespace velmoran::window
