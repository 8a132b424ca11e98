#pragma once
#include <string_view>

namespace velmoran::assets {

// The type served for a file: from its bytes' signature first, then from the
// extension of the requested path. A path ending in ".svg" skips the signature.
std::string_view content_type(std::string_view bytes, std::string_view path);

// The type that a file signature alone gives, or "" when none matches.
std::string_view type_from_signature(std::string_view bytes);

// The type that the text after the path's last "." gives ("text/html" by default).
std::string_view type_from_extension(std::string_view path);

}  // namespace velmoran::assets
