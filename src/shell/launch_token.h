#pragma once
// The token a desktop hands a launch so that the window the launch brings up
// may come to the front: the activation token on Wayland, the startup id on X11
// (GTK also takes the startup id as a Wayland activation token).
#include <optional>
#include <string>
#include <string_view>

namespace velmoran::shell {

// The launch's token from its XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID
// (nullopt where unset): the first that is a usable token, the activation token
// first; empty when neither is.
std::string launch_token(std::optional<std::string_view> activation_token, std::optional<std::string_view> startup_id);

}  // namespace velmoran::shell
