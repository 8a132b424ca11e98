#include "shell_win32/main_window.h"

#include <dwmapi.h>
#include <windowsx.h>

#include "platform/wide_text.win32.h"
#include "window/frame_hit.h"
#include "window/window_placement.h"

namespace velmoran::shell_win32 {
namespace {

constexpr wchar_t kClassName[] = L"VelmoranMainWindow";
constexpr UINT kRunTask = WM_APP + 1;
// The dark frame's attribute, named in newer headers than this compiler's.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr int kIconResource = 32512;

DWORD window_style(const config::WindowConfig& settings) {
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (settings.resizable) style |= WS_THICKFRAME;
  if (settings.minimizable) style |= WS_MINIMIZEBOX;
  if (settings.maximizable) style |= WS_MAXIMIZEBOX;
  return style;
}

// The system's frame at a DPI: what it keeps on the left and right, and at the
// bottom (the top is the window's own).
struct FrameInsets {
  int side = 0, bottom = 0;
};

FrameInsets frame_insets(DWORD style, unsigned dpi) {
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  return {-frame.left, frame.bottom};
}

// Registered once for the process, with its brush, which lives as long.
bool register_class(const config::Rgba& colour) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = ::CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
  type.lpszClassName = kClassName;
  type.hIcon = static_cast<HICON>(::LoadImageW(type.hInstance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0,
                                               LR_DEFAULTSIZE));
  type.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    return ::DefWindowProcW(window, message, wparam, lparam);
  };
  registered = ::RegisterClassExW(&type) != 0;
  return registered;
}

}  // namespace

MainWindow::MainWindow(const config::WindowConfig& settings) : label_(settings.label), settings_(settings) {}

MainWindow::~MainWindow() {
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const config::WindowConfig& settings) {
  std::unique_ptr<MainWindow> made(new MainWindow(settings));
  if (!register_class(settings.background))
    return fail("the window's class could not be registered: " + platform::windows_error_text(::GetLastError()));
  // Opened where the pointer is, so it lands on that monitor at its DPI; placed
  // once it knows that DPI.
  POINT pointer{};
  ::GetCursorPos(&pointer);
  const std::wstring title = platform::widen(settings.title);
  HWND window = ::CreateWindowExW(0, kClassName, title.c_str(), window_style(settings), pointer.x, pointer.y, 0, 0,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!window) return fail("the window could not be created: " + platform::windows_error_text(::GetLastError()));
  made->window_ = window;
  made->task_target_ = window;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
  ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
  const BOOL dark = settings.dark_theme ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof dark);
  // A frame of one pixel reaching into the client area keeps the system's shadow
  // all around, the top included.
  const MARGINS shadow{0, 0, 1, 0};
  ::DwmExtendFrameIntoClientArea(window, &shadow);
  made->place();
  return made;
}

unsigned MainWindow::dpi() const { return window::effective_dpi(::GetDpiForWindow(window_)); }

int MainWindow::band_height() const { return ::GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi()); }

void MainWindow::place() {
  const unsigned at = dpi();
  HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  window::Area work;
  if (::GetMonitorInfoW(monitor, &info)) {
    const RECT& area = info.rcWork;
    work = {window::to_logical(area.left, at), window::to_logical(area.top, at),
            window::to_logical(area.right - area.left, at), window::to_logical(area.bottom - area.top, at)};
  }
  const window::WindowPlacement placed =
      window::place_window(settings_.width, settings_.height, settings_.min_width, settings_.min_height, work);
  const FrameInsets frame = frame_insets(window_style(settings_), at);
  ::SetWindowPos(window_, nullptr, window::to_physical(placed.frame.x, at) - frame.side,
                 window::to_physical(placed.frame.y, at), window::to_physical(placed.frame.width, at) + 2 * frame.side,
                 window::to_physical(placed.frame.height, at) + frame.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  settings_.min_width = placed.min_width;
  settings_.min_height = placed.min_height;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      if (wparam) return frame_size(wparam, lparam);
      break;
    case WM_NCHITTEST:
      return hit_test(wparam, lparam);
    case WM_GETMINMAXINFO: {
      const unsigned at = dpi();
      const FrameInsets frame = frame_insets(window_style(settings_), at);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = window::to_physical(settings_.min_width, at) + 2 * frame.side;
      limits->ptMinTrackSize.y = window::to_physical(settings_.min_height, at) + frame.bottom;
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // A minimized window's page is hidden, as a hidden tab's is, so that it
      // stops drawing what no one sees.
      if (controller_) controller_->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
      fit_web_view();
      break;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case kRunTask: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case WM_DESTROY: {
      HWND going = window_;
      window_ = nullptr;
      ::SetWindowLongPtrW(going, GWLP_USERDATA, 0);
      if (destroyed_) destroyed_();
      return 0;
    }
  }
  return ::DefWindowProcW(window_, message, wparam, lparam);
}

// The system's frame stays on the sides and the bottom, where it is invisible
// and resizes; the top is the window's own. A maximized window reaches past the
// monitor by the frame's thickness, which the top then leaves out too.
LRESULT MainWindow::frame_size(WPARAM wparam, LPARAM lparam) {
  auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
  const LONG top = sizes->rgrc[0].top;
  const LRESULT result = ::DefWindowProcW(window_, WM_NCCALCSIZE, wparam, lparam);
  sizes->rgrc[0].top = top;
  if (::IsZoomed(window_)) {
    const unsigned at = dpi();
    sizes->rgrc[0].top += ::GetSystemMetricsForDpi(SM_CYSIZEFRAME, at) + ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, at);
  }
  return result;
}

LRESULT MainWindow::hit_test(WPARAM wparam, LPARAM lparam) {
  const LRESULT system = ::DefWindowProcW(window_, WM_NCHITTEST, wparam, lparam);
  if (system != HTCLIENT) return system;
  RECT frame{};
  ::GetWindowRect(window_, &frame);
  const int y = GET_Y_LPARAM(lparam) - frame.top;
  return window::resizes_from_top(y, band_height(), ::IsZoomed(window_), is_resizable()) ? HTTOP : HTCLIENT;
}

RECT MainWindow::web_view_bounds() const {
  RECT bounds{};
  ::GetClientRect(window_, &bounds);
  // The band shows where it resizes; a press there never reaches the page.
  if (window::resizes_from_top(0, band_height(), ::IsZoomed(window_), is_resizable())) bounds.top += band_height();
  return bounds;
}

void MainWindow::fit_web_view() {
  if (controller_ && window_) controller_->put_Bounds(web_view_bounds());
}

void MainWindow::hold_web_view(ICoreWebView2Controller* controller) {
  controller->AddRef();
  controller_ = ComRef<ICoreWebView2Controller>(controller);
  fit_web_view();
}

void MainWindow::show() {
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::UpdateWindow(window_);
}

void MainWindow::post_task(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  if (!::PostMessageW(task_target_, kRunTask, 0, reinterpret_cast<LPARAM>(boxed))) delete boxed;
}

void MainWindow::minimize() { ::ShowWindow(window_, SW_MINIMIZE); }
bool MainWindow::is_minimized() const { return ::IsIconic(window_); }
bool MainWindow::is_maximized() const { return ::IsZoomed(window_); }
void MainWindow::maximize() { ::ShowWindow(window_, SW_MAXIMIZE); }
void MainWindow::unmaximize() { ::ShowWindow(window_, SW_RESTORE); }
bool MainWindow::is_resizable() const { return (::GetWindowLongPtrW(window_, GWL_STYLE) & WS_THICKFRAME) != 0; }
bool MainWindow::is_maximizable() const { return (::GetWindowLongPtrW(window_, GWL_STYLE) & WS_MAXIMIZEBOX) != 0; }
void MainWindow::close() { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
void MainWindow::hide() { ::ShowWindow(window_, SW_HIDE); }

// The same move as a press on a system title bar, from where the pointer is.
// Posted, so the move's own loop runs after the call that asked for it.
void MainWindow::start_dragging() {
  POINT pointer{};
  ::GetCursorPos(&pointer);
  ::ReleaseCapture();
  ::PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pointer.x, pointer.y));
}

}  // namespace velmoran::shell_win32
