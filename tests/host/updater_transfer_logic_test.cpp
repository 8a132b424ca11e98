// The transfer's logic that both systems' clients share: ranges and validators
// for a resumed download, the proxy answer a transfer takes, the clocks' sums,
// and the URLs a redirect and a connection are read from.
#include <gtest/gtest.h>

#include "updater/transfer/http_client.h"
#include "updater/transfer/redirect.h"
#include "updater/transfer/resume.h"
#include "updater/transfer/response_head.h"
#include "updater/transfer/transfer_limits.h"
#include "updater/transfer/url.h"

using namespace velmoran;
using namespace velmoran::updater;

TEST(UpdaterResume, ReadsContentRangesAndValidators) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> held_fits;  // the held count it continues, if any, for a file of 1000
  } cases[] = {
      {"bytes 400-999/1000", 400},
      {"bytes 0-999/1000", 0},
      {"bytes 400-998/1000", std::nullopt},  // stops short of the end
      {"bytes 400-999/*", std::nullopt},     // the length is not said
      {"bytes 400-1000/1000", std::nullopt},
      {"bytes 500-400/1000", std::nullopt},
      {"items 400-999/1000", std::nullopt},
      {"bytes 400-999/1001", std::nullopt},  // another length than the file's
      {"bytes -999/1000", std::nullopt},
      {"bytes 400-999/99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto range = parse_content_range(c.text);
    bool fits = range && c.held_fits && continues_held(*range, *c.held_fits, 1000);
    EXPECT_EQ(fits, c.held_fits.has_value());
    if (range && !c.held_fits) EXPECT_FALSE(continues_held(*range, range->first, 1000));
  }
  HttpHead both{200, "OK", {{"Last-Modified", "D"}, {"etag", "\"t\""}}, 1};
  HttpHead weak{200, "OK", {{"ETag", "W/\"t\""}, {"Last-Modified", "D"}}, 1};
  HttpHead none{200, "OK", {}, 1};
  EXPECT_EQ(resume_validator(both), "\"t\"");
  EXPECT_EQ(resume_validator(weak), "D");
  EXPECT_EQ(resume_validator(none), std::nullopt);
}

TEST(UpdaterProxyChoice, TakesTheFirstAnswerATransferCanUse) {
  using Kind = ProxyChoice::Kind;
  struct Case {
    std::optional<std::vector<std::string>> answers;
    Kind kind;
    std::string url;
  } cases[] = {
      {std::nullopt, Kind::Unknown, ""},
      {std::vector<std::string>{}, Kind::Unknown, ""},
      {std::vector<std::string>{"direct://"}, Kind::Direct, ""},
      {std::vector<std::string>{"http://p:3128", "direct://"}, Kind::Proxy, "http://p:3128"},
      {std::vector<std::string>{"http://u:p%40w@p:3128"}, Kind::Proxy, "http://u:p%40w@p:3128"},
      {std::vector<std::string>{"socks://s:1080"}, Kind::Proxy, "socks5h://s:1080"},
      {std::vector<std::string>{"socks4a://s:1080"}, Kind::Proxy, "socks4a://s:1080"},
      {std::vector<std::string>{"gopher://g:70", "https://p:443"}, Kind::Proxy, "https://p:443"},
      {std::vector<std::string>{"nonsense", "direct://"}, Kind::Direct, ""},
  };
  for (const auto& c : cases) {
    ProxyChoice choice = choose_proxy(c.answers);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.url, c.url);
  }
  EXPECT_EQ(without_credentials("http://user:pass@127.0.0.1:3128"), "http://127.0.0.1:3128");
  EXPECT_EQ(without_credentials("http://127.0.0.1:3128/a@b"), "http://127.0.0.1:3128/a@b");
  EXPECT_EQ(without_credentials("http://u:p@ss@h:1"), "http://h:1");
}

TEST(UpdaterTransferLimits, ReadsLengthsAndSumsTheSizedDeadline) {
  EXPECT_EQ(whole_number("10737418240"), 10737418240ull);
  EXPECT_EQ(whole_number("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "18446744073709551616", "12a", "-1", " 1", "+1"})
    EXPECT_EQ(whole_number(bad), std::nullopt) << bad;

  HttpPatience patience;
  patience.sized_deadline_bytes_per_second = 1000;
  patience.sized_deadline_grace = std::chrono::milliseconds(2000);
  const auto since = TransferClock::now();
  // 500 bytes held, a length of 1500: 2 s for the size, 2 s of grace.
  SizedDeadline deadline({since, 500}, patience);
  EXPECT_FALSE(deadline.passed(since + std::chrono::milliseconds(3999), 1500, 0));
  EXPECT_TRUE(deadline.passed(since + std::chrono::milliseconds(4000), 1500, 0));
  // More arrived than the length said: the size is what arrived.
  EXPECT_FALSE(deadline.passed(since + std::chrono::milliseconds(4000), 1500, 2500));
  EXPECT_TRUE(deadline.passed(since + std::chrono::milliseconds(5000), std::nullopt, 2500));

  // Windows of 10 s from the floor's making, read at instants well inside and past them.
  const auto start = TransferClock::now();
  RateFloor floor(std::chrono::seconds(10), 100);
  EXPECT_FALSE(floor.fell_below(start, 0)) << "the first window is still running";
  EXPECT_FALSE(floor.fell_below(start + std::chrono::seconds(15), 1000)) << "1000 bytes in a window of 10 s";
  EXPECT_TRUE(floor.fell_below(start + std::chrono::seconds(30), 1999)) << "999 in the next";
}

TEST(UpdaterUrl, ResolvesRedirectsAndReadsTheConnectionsParts) {
  struct Case {
    const char* base;
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"https://u.example/a/b/latest.json", "c.json", "https://u.example/a/b/c.json"},
      {"https://u.example/a/b/latest.json", "../c.json?x=1", "https://u.example/a/c.json?x=1"},
      {"https://u.example/a/latest.json", "/root.json", "https://u.example/root.json"},
      {"https://u.example/a", "//v.example/b", "https://v.example/b"},
      {"https://u.example/a", "http://v.example:8080/b", "http://v.example:8080/b"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_url(c.base, c.reference);
    ASSERT_TRUE(resolved.ok()) << c.reference << ": " << resolved.error();
    EXPECT_EQ(resolved->text, c.resolved);
  }
  auto parts = url_parts("https://us%40er:p%3Ass@Proxy.Example:3128/a/b?c=d");
  ASSERT_TRUE(parts.ok()) << parts.error();
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->user, "us@er");
  EXPECT_EQ(parts->password, "p:ss");
  EXPECT_EQ(parts->port, 3128u);
  EXPECT_EQ(parts->path, "/a/b?c=d");
  auto plain = url_parts("https://u.example");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->port, 443u);
  EXPECT_EQ(plain->path, "/");
  EXPECT_FALSE(url_parts("not a url").ok());
}

TEST(UpdaterTransferLimits, TheWatchEndsARequestByItsFirstClockToPass) {
  HttpPatience patience;
  patience.stall = std::chrono::seconds(30);
  const auto now = TransferClock::now();
  HttpRequest plain;
  TransferWatch unlimited(plain, patience);
  EXPECT_FALSE(unlimited.ended(now + std::chrono::hours(24))) << "no clock but the body's stall";
  EXPECT_LE(unlimited.next_look(now), now + std::chrono::seconds(1));

  HttpRequest bounded;
  bounded.deadline = now + std::chrono::seconds(60);
  bounded.timeout_ms = 120000;
  TransferWatch watch(bounded, patience);
  EXPECT_FALSE(watch.ended(now + std::chrono::seconds(59)));
  auto late = watch.ended(now + std::chrono::seconds(60));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->text, kDeadlinePassedText);
  EXPECT_TRUE(late->passing);

  HttpRequest timed;
  timed.timeout_ms = 300;
  TransferWatch timing(timed, patience);
  auto timed_out = timing.ended(TransferClock::now() + std::chrono::seconds(1));
  ASSERT_TRUE(timed_out);
  EXPECT_EQ(timed_out->text, "the request timed out after 300 milliseconds");

  TransferWatch reading(plain, patience);
  reading.reading_body(1000);
  const auto started = TransferClock::now();
  EXPECT_FALSE(reading.ended(started));
  auto silent = reading.ended(started + std::chrono::seconds(31));
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->text, kStalledServerText);
  EXPECT_TRUE(reading.stalled());
}

TEST(UpdaterResponseHead, ReadsTheStatusLineAndTheFieldsOfARawBlock) {
  HttpHead head = parse_head_block(
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1-2/3\r\nX-Empty:\r\n"
      "Content-Length:  18446744073709551616 \r\nno colon here\r\nETag: \"a:b\"\r\n\r\n");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.reason, "Partial Content");
  EXPECT_EQ(head.header("content-range"), "bytes 1-2/3");
  EXPECT_EQ(head.header("X-Empty"), "");
  EXPECT_EQ(head.header("ETag"), "\"a:b\"");
  EXPECT_EQ(head.content_length, std::nullopt) << "a length past 64 bits is no length";
  EXPECT_EQ(head.headers.size(), 4u);

  EXPECT_EQ(parse_head_block("HTTP/1.1 10737418240 Big\n").status, 0);
  EXPECT_EQ(parse_head_block("HTTP/2 200\r\n").reason, "");
  EXPECT_EQ(parse_head_block("HTTP/1.1 200 OK\nContent-Length: 10737418240\n").content_length, 10737418240ull);
  EXPECT_TRUE(is_followed_redirect(308));
  EXPECT_FALSE(is_followed_redirect(304));
}
