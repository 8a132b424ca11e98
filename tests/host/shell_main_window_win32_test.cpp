// The real Win32 window under wine, on the X server the Windows test run starts:
// its size, its minimum, its colour and where presses on it land. The web view
// itself does not run under wine.
#include <gtest/gtest.h>

#include <windows.h>

#include "config/config.h"
#include "shell_win32/main_window.h"
#include "web_view_fakes.win32.h"

using namespace velmoran;
using namespace velmoran::shell_win32;

namespace {

struct OpenWindow {
  std::unique_ptr<MainWindow> window;
  HWND handle = nullptr;
  RECT frame{}, client{};

  OpenWindow() {
    auto made = MainWindow::create(config::built_in_config().window);
    if (!made) {
      ADD_FAILURE() << made.error();
      return;
    }
    window = std::move(made).value();
    handle = window->handle();
    window->show();
    measure();
  }
  void measure() {
    ::GetWindowRect(handle, &frame);
    ::GetClientRect(handle, &client);
  }
  LRESULT hit(int x, int y) const { return ::SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(x, y)); }
};

}  // namespace

TEST(MainWindow, OpensAtItsDesignedSizeCentredOnTheWorkArea) {
  OpenWindow opened;
  ASSERT_TRUE(opened.handle);
  EXPECT_EQ(::GetDpiForWindow(opened.handle), 96u);  // the test's screen
  EXPECT_EQ(opened.client.right, 1440);
  EXPECT_EQ(opened.client.bottom, 1024);
  // The client area reaches the window's top edge: no title bar, no top frame.
  POINT origin{0, 0};
  ::ClientToScreen(opened.handle, &origin);
  EXPECT_EQ(origin.y, opened.frame.top);
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((origin.x + 720) - (work.left + work.right) / 2), 1);
  EXPECT_LE(std::abs((origin.y + 512) - (work.top + work.bottom) / 2), 1);
}

TEST(MainWindow, ShrinksNoFurtherThanItsMinimum) {
  OpenWindow opened;
  ASSERT_TRUE(opened.handle);
  MINMAXINFO limits{};
  ::SendMessageW(opened.handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // The minimum is the window's, frame included: less the frame, 1024 x 720.
  const int frame_width = (opened.frame.right - opened.frame.left) - opened.client.right;
  const int frame_height = (opened.frame.bottom - opened.frame.top) - opened.client.bottom;
  EXPECT_EQ(limits.ptMinTrackSize.x - frame_width, 1024);
  EXPECT_EQ(limits.ptMinTrackSize.y - frame_height, 720);
}

TEST(MainWindow, TheTopBandResizesWhileRestoredAndThePageHasTheRest) {
  OpenWindow opened;
  ASSERT_TRUE(opened.handle);
  const int band = opened.window->band_height();
  EXPECT_EQ(band, ::GetSystemMetricsForDpi(SM_CYSIZEFRAME, 96));
  ASSERT_GT(band, 0);
  const int middle = (opened.frame.left + opened.frame.right) / 2;
  EXPECT_EQ(opened.hit(middle, opened.frame.top), HTTOP);
  EXPECT_EQ(opened.hit(middle, opened.frame.top + band - 1), HTTOP);
  EXPECT_EQ(opened.hit(middle, opened.frame.top + band), HTCLIENT);
  EXPECT_EQ(opened.hit(middle, opened.frame.top + 300), HTCLIENT);
  // The sides and the bottom are the system's own frame.
  EXPECT_EQ(opened.hit(opened.frame.left, opened.frame.top + 300), HTLEFT);
  EXPECT_EQ(opened.hit(middle, opened.frame.bottom - 1), HTBOTTOM);
  // The web view starts below the band.
  EXPECT_EQ(opened.window->web_view_bounds().top, band);
  EXPECT_EQ(opened.window->web_view_bounds().bottom, 1024);

  // Maximized, there is no edge to pull: the band goes and the page has it all.
  opened.window->maximize();
  ASSERT_TRUE(opened.window->is_maximized());
  opened.measure();
  POINT top{0, 0};
  ::ClientToScreen(opened.handle, &top);
  EXPECT_EQ(opened.hit(middle, top.y), HTCLIENT);
  EXPECT_EQ(opened.window->web_view_bounds().top, 0);
  opened.window->unmaximize();
  EXPECT_FALSE(opened.window->is_maximized());
  EXPECT_EQ(opened.window->web_view_bounds().top, band);
}

TEST(MainWindow, PaintsTheThemeColourBeforeThePage) {
  OpenWindow opened;
  ASSERT_TRUE(opened.handle);
  auto brush = reinterpret_cast<HBRUSH>(::GetClassLongPtrW(opened.handle, GCLP_HBRBACKGROUND));
  LOGBRUSH colour{};
  ASSERT_EQ(::GetObjectW(brush, sizeof colour, &colour), static_cast<int>(sizeof colour));
  EXPECT_EQ(colour.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(colour.lbColor, RGB(0x1c, 0x1c, 0x1c));
}

TEST(MainWindow, TheWebViewFillsItBelowTheBandAndHidesWhileMinimized) {
  OpenWindow opened;
  ASSERT_TRUE(opened.handle);
  auto controller = velmoran::testing::web_view::make<velmoran::testing::web_view::FakeController>();
  opened.window->hold_web_view(controller.get());
  ASSERT_FALSE(controller->bounds.empty());
  const RECT placed = controller->bounds.back();
  EXPECT_EQ(placed.top, opened.window->band_height());
  EXPECT_EQ(placed.right, 1440);
  EXPECT_EQ(placed.bottom, 1024);
  opened.window->minimize();
  ASSERT_TRUE(opened.window->is_minimized());
  ASSERT_FALSE(controller->visible.empty());
  EXPECT_FALSE(controller->visible.back());
  opened.window->unmaximize();  // restores it
  EXPECT_TRUE(controller->visible.back());
  EXPECT_EQ(controller->bounds.back().bottom, 1024);
}
