#pragma once
// How a request on the application scheme names a stored file.
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::assets {

inline constexpr std::string_view kSchemeOrigin = "velmoran://localhost";
inline constexpr std::string_view kEntryDocument = "index.html";

// The request's path after query and fragment are cut, one trailing "/" dropped,
// percent escapes decoded (invalid UTF-8 becomes U+FFFD) and a leading "/" dropped;
// "index.html" for the root. A URL of another origin counts as the root.
std::string request_path(std::string_view url, std::string_view origin = kSchemeOrigin);

// Key form: "/" and "\" both separate, runs of separators count as one, and the
// result starts with "/".
std::string asset_key(std::string_view path);

// The keys tried in order: the path, then with ".html", then with "/index.html",
// then the entry document.
std::vector<std::string> candidate_keys(std::string_view path);

// Percent-decodes and replaces byte sequences that are not UTF-8 with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace velmoran::assets
