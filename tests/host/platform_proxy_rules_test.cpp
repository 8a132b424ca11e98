// How the system's proxy settings read: Windows' proxy and bypass lists and the
// proxy variables, apart from where they are kept.
#include <gtest/gtest.h>

#include <map>

#include "platform/proxy_rules.h"

using namespace velmoran::platform;

TEST(ProxyRules, ReadsTheHostAndSchemeOfAnAddress) {
  EXPECT_EQ(url_host("https://Updates.Example.COM:8443/latest.json?x=1"), "updates.example.com");
  // The last @ before the path ends the user part, so the one in the password and the one in /a@b
  // must not mislead it.
  EXPECT_EQ(url_host("https://user:p@ss@h.example/a@b"), "h.example");
  EXPECT_EQ(url_host("https://[::1]:8443/a"), "::1");
  EXPECT_EQ(url_host("https://10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(url_scheme("HTTPS://h/"), "https");
  EXPECT_EQ(url_scheme("no scheme"), "");
}

TEST(ProxyRules, AProxyListAnswersWithTheEntriesForTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    std::vector<std::string> answers;
  } cases[] = {
      {"p:3128", "https", {"http://p:3128"}},
      {"http=a:1;https=b:2", "https", {"http://b:2"}},
      {"http=a:1;https=b:2", "http", {"http://a:1"}},
      {"http=a:1", "https", {}},
      {"HTTPS=b:2 c:3", "https", {"http://b:2"}},
      {"http=a:1;socks=s:1080", "https", {"socks4://s:1080"}},
      {"http://p:3128; q:1", "https", {"http://p:3128", "http://q:1"}},
      {"https=", "https", {}},
      {"", "https", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(proxy_list_answers(c.list, c.scheme), c.answers);
  }
}

TEST(ProxyRules, ABypassListNamesHostsByPatternAndLocalNames) {
  // A star also spans dots, so *.example.com takes a.b.example.com, yet its own dot is required
  // and example.com stays out. <local> means a host without dots, and an entry's scheme and port
  // are ignored.
  struct Case {
    const char* list;
    const char* host;
    bool named;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "intranet.example.com", false},
      {"*.example.com", "updates.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.EXAMPLE.com", "a.b.example.com", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"https://h.example:443", "h.example", true},
      {"a.example; b.example", "b.example", true},
      {"", "anything", false},
      {"*", "anything", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    EXPECT_EQ(bypass_list_names(c.list, c.host), c.named);
  }
  // A long pattern against a long host costs their lengths' product at most.
  std::string pattern(20000, '*');
  // No 'a' can match the final x, so every attempt fails. The product is about 400 million steps;
  // trying every split between the stars would never finish.
  pattern += "x";
  EXPECT_FALSE(bypass_list_names(pattern, std::string(20000, 'a')));
}

TEST(ProxyRules, TheVariablesNameTheProxyUnlessNoProxyNamesTheHost) {
  using Variables = std::map<std::string, std::string>;
  // The rows fix the order: a no_proxy match beats any proxy, then https_proxy comes before
  // all_proxy. Domains match at a dot only, so u.example covers a.u.example when written
  // .u.example, but never au.example.
  struct Case {
    const char* what;
    const char* url;
    Variables variables;
    std::vector<std::string> answers;
  } cases[] = {
      {"none", "https://u.example/", {}, {"direct://"}},
      {"https_proxy", "https://u.example/", {{"https_proxy", "http://p:3128"}}, {"http://p:3128"}},
      {"HTTPS_PROXY without a scheme", "https://u.example/", {{"HTTPS_PROXY", "p:3128"}}, {"http://p:3128"}},
      {"http_proxy does not serve https", "https://u.example/", {{"http_proxy", "http://p:1"}}, {"direct://"}},
      {"all_proxy", "https://u.example/", {{"all_proxy", "socks5h://s:1080"}}, {"socks5h://s:1080"}},
      {"https_proxy before all_proxy", "https://u.example/",
       {{"https_proxy", "http://p:1"}, {"ALL_PROXY", "http://q:2"}}, {"http://p:1"}},
      {"no_proxy naming the host", "https://u.example/", {{"https_proxy", "http://p:1"}, {"no_proxy", "u.example"}},
       {"direct://"}},
      {"no_proxy naming its domain", "https://a.u.example/",
       {{"https_proxy", "http://p:1"}, {"NO_PROXY", "x.example, .u.example"}}, {"direct://"}},
      {"no_proxy naming another domain", "https://au.example/",
       {{"https_proxy", "http://p:1"}, {"no_proxy", "u.example"}}, {"http://p:1"}},
      {"no_proxy of every host", "https://u.example/", {{"https_proxy", "http://p:1"}, {"no_proxy", "*"}},
       {"direct://"}},
      {"an empty variable is none", "https://u.example/", {{"https_proxy", ""}}, {"direct://"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This lookup is exact about case, so the code under test has to ask for both spellings
    // itself. Unset gives nullopt, while a variable set to nothing gives an empty string.
    auto variable = [&](const char* name) -> std::optional<std::string> {
      auto it = c.variables.find(name);
      return it == c.variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(environment_proxy_answers(c.url, variable), c.answers);
  }
}
