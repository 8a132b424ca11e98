#pragma once
// The bridge's scripts for the two worlds of the page, their placeholders filled in.
#include <string>
#include <string_view>

namespace velmoran::bridge {

struct WorldScripts {
  std::string host;  // the host's side: the key and the channel to the host
  std::string page;  // what the page's own scripts see
};

// `handler` is the script expression the host's side posts its messages through;
// `test_hooks` opens the test executables' hooks.
WorldScripts world_scripts(const std::string& key, const std::string& window_label, std::string_view handler,
                           bool test_hooks);

}  // namespace velmoran::bridge
