// How the window answers the deaths of the web view's page process, on every
// system: the first reloads, later ones within a minute show the built-in page
// that says what happened, and a process that keeps dying is given up on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "assets/built_in_assets.h"
#include "window/stopped_page.h"
#include "window/web_process_deaths.h"

using namespace velmoran::window;

TEST(WebProcessDeaths, ReloadsOnceThenShowsTheBuiltInPageThenStopsTrying) {
  using namespace std::chrono_literals;
  WebProcessDeaths deaths;
  const auto t0 = WebProcessDeaths::Clock::time_point{} + 1h;
  EXPECT_EQ(deaths.record(t0), Recovery::reload_page);
  EXPECT_EQ(deaths.record(t0 + 59s), Recovery::show_stopped_page);
  // A minute after the last death, the page is tried again.
  EXPECT_EQ(deaths.record(t0 + 59s + 60s), Recovery::reload_page);
  EXPECT_EQ(deaths.record(t0 + 300s), Recovery::reload_page);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(deaths.record(t0 + 300s + i * 1s), Recovery::show_stopped_page) << i;
  EXPECT_EQ(deaths.record(t0 + 306s), Recovery::give_up);
  EXPECT_EQ(deaths.record(t0 + 307s), Recovery::give_up);
  EXPECT_EQ(deaths.record(t0 + 307s + 60s), Recovery::reload_page);
}

TEST(StoppedPage, SaysWhatHappenedWithTheProductsTitleBarAndStyleSheet) {
  std::vector<std::string_view> keys;
  for (const auto& entry : velmoran::assets::built_in_asset_store().entries()) keys.push_back(entry.key);
  const std::string sheet = find_style_sheet(keys);
  ASSERT_TRUE(sheet.starts_with("/assets/index-") && sheet.ends_with(".css")) << sheet;

  const std::string html = stopped_page_html("crashed", 2, sheet, "velmoran://localhost/index.html");
  EXPECT_NE(html.find("href=\"" + sheet + "\""), std::string::npos);
  EXPECT_NE(html.find("The page stopped working"), std::string::npos);
  EXPECT_NE(html.find("page crashed twice within a minute"), std::string::npos);
  EXPECT_NE(html.find("data-drag-region=\"true\""), std::string::npos);
  for (const char* command : {"window_minimize", "window_toggle_maximize", "window_close"})
    EXPECT_NE(html.find(std::string("data-window=\"") + command + "\""), std::string::npos) << command;
  EXPECT_NE(html.find("#1c1c1c"), std::string::npos);
  EXPECT_EQ(stopped_page_html("<b>", 2, "", "x").find("<b>"), std::string::npos);
}

TEST(StoppedPage, CountsTheDeathsInWords) {
  const std::pair<std::size_t, const char*> cases[] = {
      {2, "crashed twice within"}, {3, "crashed three times within"}, {4, "crashed four times within"},
      {5, "crashed five times within"}, {12, "crashed 12 times within"}};
  for (const auto& [deaths, words] : cases)
    EXPECT_NE(stopped_page_html("crashed", deaths, "", "x").find(words), std::string::npos) << deaths;
}

TEST(WebProcessDeaths, CountsTheDeathsOfTheLastMinute) {
  using namespace std::chrono_literals;
  WebProcessDeaths deaths;
  const auto t0 = WebProcessDeaths::Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) {
    deaths.record(t0 + i * 10s);
    EXPECT_EQ(deaths.count(), static_cast<std::size_t>(i + 1));
  }
  deaths.record(t0 + 75s);  // the deaths at 0 s and 10 s are more than a minute old
  EXPECT_EQ(deaths.count(), 4u);
}
