#pragma once
// Whether a page address belongs to the host's own pages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::bridge {

// "scheme://host[:port]" of an absolute address, lower-cased, credentials left
// out; nullopt when the address has no host, or holds anything a web engine could
// read as another host: blanks, controls, bytes outside ASCII, backslashes, percent
// escapes or other unusual characters in the host, a second "@", a port that is not
// a number up to 65535.
std::optional<std::string> origin_of(std::string_view url);

// The origins whose pages the host serves itself: the application scheme's, and
// in a development build the development server's.
std::vector<std::string> local_origins(bool debug, std::string_view dev_server_url);

bool is_local_page(std::string_view url, const std::vector<std::string>& origins);

}  // namespace velmoran::bridge
