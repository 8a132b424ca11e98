// The bridge key's encoding and the origins whose pages get the bridge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "bridge/bridge_key.h"
#include "bridge/page_origin.h"

namespace velmoran::bridge {
namespace {

TEST(Z85, EncodesFourBytesAsFiveCharacters) {
  // Each group of four bytes is read as one big-endian number and written as five base-85 digits.
  // 0x864FD26F is 2253378159, whose first digit is 43, the alphabet's `H`.
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(z85_encode(zeros), "00000");
  // The largest group: 4294967295 divided by 85^4 gives 82, which is `%`. Five digits reach 85^5,
  // so no group overflows.
  const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(ones), "%nSc0");
  // Three bytes do not fill a group; the answer is nullopt, not a padded text.
  EXPECT_EQ(z85_encode(std::span<const std::uint8_t>(hello, 3)), std::nullopt);
}

TEST(BridgeKey, IsTwentyZ85CharactersDrawnAnewEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const std::string first = make_bridge_key();
  const std::string second = make_bridge_key();
  // At five characters for four bytes, twenty characters stand for 16 bytes.
  EXPECT_EQ(first.size(), 20u);
  EXPECT_EQ(first.find_first_not_of(alphabet), std::string::npos);
  EXPECT_NE(first, second);
}

TEST(PageOrigin, OnlyTheApplicationSchemesOwnHostIsLocal) {
  const auto shipped = local_origins(false, "http://localhost:1420/");
  const auto development = local_origins(true, "http://localhost:1420/");
  struct Case {
    const char* url;
    bool shipped;
    bool development;
  };
  const Case cases[] = {
      {"velmoran://localhost/index.html", true, true},
      {"velmoran://localhost/", true, true},
      {"VELMORAN://LOCALHOST/index.html", true, true},
      {"velmoran://localhost:8080/", false, false},
      {"velmoran://localhost.evil.com/", false, false},
      {"velmoran://localhost@evil.com/", false, false},
      {"velmoran://other/", false, false},
      {"http://localhost:1420/", false, true},
      {"http://localhost/", false, false},
      {"https://example.com/", false, false},
      {"about:blank", false, false},
      {"", false, false},
      {"data:text/html,<p>", false, false},
      // Hostile spellings: whatever an engine might read as another host is no origin.
      {"velmoran://local%68ost/", false, false},
      {"velmoran://local\thost/", false, false},
      {"velmoran://localhost\n/", false, false},
      {" velmoran://localhost/", false, false},
      {"velmoran://evil.com\\@localhost/", false, false},
      {"http://evil.com\\@localhost:1420/", false, false},
      {"velmoran://a@b@localhost/", false, false},
      {"velmoran://user:pass@localhost/index.html", true, true},
      {"velmoran://localhost:/index.html", true, true},
      {"velmoran://localhost:99999/", false, false},
      {"velmoran://localhost:1x/", false, false},
      {"velmoran://localhost./", false, false},
      {"velmoran://localhost?x=1", true, true},
      {"velmoran://localhost#top", true, true},
      {"velmoran:/localhost/", false, false},
      {"velmoran:localhost", false, false},
      {"velmoran:///index.html", false, false},
      {"vel moran://localhost/", false, false},
      {"velmoran://loc\xc3\xa1lhost/", false, false},
      {"http://LOCALHOST:01420/", false, true},
      {"http://localhost:1420@evil.com/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_local_page(c.url, shipped), c.shipped);
    EXPECT_EQ(is_local_page(c.url, development), c.development);
  }
}

TEST(PageOrigin, IsTheSchemeTheHostAndAnyPortLowerCased) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"HTTPS://Example.COM/path?q#f", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"http://[::1]:1420/", "http://[::1]:1420"},
      {"http://[::1/", std::nullopt},
      {"http://[g::1]/", std::nullopt},
      {"http://exa$mple.com/", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"://example.com/", std::nullopt},
      {"1http://example.com/", std::nullopt},
  };
  for (const auto& [url, origin] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(origin_of(url), origin);
  }
}

}  // namespace
}  // namespace velmoran::bridge
