// What keeps the GTK window on the application's own pages: which dropped
// addresses are files, how web process deaths are answered, and the built-in page
// shown when they repeat.
#include <gtest/gtest.h>

#include "assets/built_in_assets.h"
#include "shell/file_drop.h"
#include "shell/stopped_page.h"
#include "shell/web_process_watch.h"

using namespace velmoran::shell;

TEST(FileDrop, KeepsTheLocalFilesOfAnAddressList) {
  const std::string list =
      "# a comment\r\n"
      "file:///tmp/report.pdf\r\n"
      "https://example.com/link\r\n"
      "file:///tmp/with%20space%C3%A9.txt\r\n"
      "\r\n"
      "file://otherhost/tmp/remote.txt\r\n"
      "file:///tmp/bad%zzescape\n"
      "file:///last-line-without-end";
  EXPECT_EQ(dropped_file_paths(list),
            (std::vector<std::string>{"/tmp/report.pdf", "/tmp/with space\xc3\xa9.txt", "/last-line-without-end"}));
  EXPECT_TRUE(dropped_file_paths("").empty());
  EXPECT_TRUE(dropped_file_paths(std::string(1 << 20, '\n')).empty());
}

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

