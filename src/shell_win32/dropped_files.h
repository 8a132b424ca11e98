#pragma once
// Files dropped onto the page: the host's script sends the drop with the files
// attached, and the host tells the page their paths with the same event as on
// every system (window/drop_event.h).
#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"

namespace velmoran::shell_win32 {

// The message that carries a drop: "drop:" and {"x": X, "y": Y}.
inline constexpr std::string_view kDropMessage = "drop:";

// The paths of the files attached to a message, in their order; none from a
// runtime that attaches none.
std::vector<std::string> attached_file_paths(ICoreWebView2WebMessageReceivedEventArgs* args);

// The page's script for the drop that `message` (after its "drop:") describes,
// or empty for a message that describes none.
std::string dropped_files_script(std::string_view position_json, const std::vector<std::string>& paths);

}  // namespace velmoran::shell_win32
