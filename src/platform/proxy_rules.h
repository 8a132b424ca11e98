#pragma once
// How the system's proxy settings read, apart from where they are kept: the
// Windows proxy lists and bypass lists, and the proxy variables. Answers are in
// the form desktop_proxies_for gives them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::platform {

// The host of an absolute URL, lower case, without brackets around an IPv6 address.
std::string url_host(std::string_view url);
// The scheme of an absolute URL, lower case.
std::string url_scheme(std::string_view url);

// A proxy list as Windows keeps it ("host:port", or "http=h:p;https=h:p;socks=h:p",
// entries separated by ';' or spaces) as answers for a URL of `scheme`: the
// entries for that scheme, else those for every scheme, else a SOCKS entry.
std::vector<std::string> proxy_list_answers(std::string_view list, std::string_view scheme);

// Whether a bypass list ("<local>;*.example.com;10.*") names `host`. "<local>"
// stands for every name without a dot; '*' for any run of characters.
bool bypass_list_names(std::string_view list, std::string_view host);

// The proxy variables for `url`: https_proxy for https (http_proxy for http),
// else all_proxy; none where no_proxy names its host ("*" names all, an entry
// names its domain's hosts too). "direct://" when no proxy applies.
std::vector<std::string> environment_proxy_answers(
    std::string_view url, const std::function<std::optional<std::string>(const char* name)>& variable);

}  // namespace velmoran::platform
