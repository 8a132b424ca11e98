#include "shell_win32/application.h"

#include <iostream>

#include "bridge/builtin_commands.h"
#include "platform/browser_opener.h"
#include "platform/fail_fast.h"
#include "platform/paths.h"
#include "shell_win32/web_view_controller.h"
#include "shell_win32/web_view_settings.h"
#include "shell_win32/web_view_setup.h"

namespace velmoran::shell_win32 {
namespace {

}  // namespace

Application::Application(AppBuilder builder, BuiltInContext context)
    : builder_(std::move(builder)), context_(std::move(context)) {
  register_commands();
}

void Application::register_commands() {
  bridge::register_window_commands(commands_);
  bridge::register_resource_commands(commands_);
  for (auto& component : builder_.components()) component->register_commands(commands_);
  if (auto& own = builder_.own_commands()) own->register_commands(commands_);
}

Result<void> Application::set_up() {
  // The web view keeps its profile in the per-user folder named after the
  // application identifier.
  const auto profile = platform::user_data_dir() / context_.config->identity.identifier;
  auto environment = WebViewEnvironment::create(profile);
  if (!environment) return std::move(environment).take_error();
  environment_ = std::move(environment).value();
  auto window = MainWindow::create(context_.config->window);
  if (!window) return std::move(window).take_error();
  window_ = std::move(window).value();
  window_->on_destroyed([this] { request_exit(0); });
  auto controller = create_controller(environment_->get(), window_->handle());
  if (!controller) return std::move(controller).take_error();
  controller_ = std::move(controller).value();
  // The theme's colour under the page from the first frame; a runtime without the
  // setting shows its own until the page paints.
  if (FAILED(apply_background(controller_.get(), context_.config->window.background)))
    std::cerr << "velmoran: the web view keeps its own background colour\n";
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) return fail("the web view has no page view");
  const WebViewParts parts{
      .context = context_,
      .commands = commands_,
      .app = *this,
      .resources = commands_.resources(),
      .later = [this](std::function<void()> task) { later(std::move(task)); },
      .give_up = [this] { give_up(); },
      .open_in_browser =
          [](const std::string& address) {
            if (auto opened = platform::open_in_browser(address); !opened)
              std::cerr << "velmoran: cannot open " << address << " in the browser: " << opened.error() << '\n';
          },
  };
  auto bridge = set_up_web_view(view_.get(), environment_->get(), parts);
  if (!bridge) return std::move(bridge).take_error();
  bridge_ = std::move(bridge).value();
  commands_.start_running(*this);
  window_->hold_web_view(controller_.get());
  window_->show();
  return {};
}

int Application::run() {
  if (auto ready = set_up(); !ready) platform::fail_fast("Failed to setup app: " + ready.error());
  loop_exit_.started();
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return loop_exit_.ended();
}

WindowControl* Application::window(std::string_view label) {
  return window_ && window_->handle() && window_->label() == label ? window_.get() : nullptr;
}

void Application::run_on_main(std::function<void()> task) {
  if (::GetCurrentThreadId() == main_thread_) {
    task();
    return;
  }
  later(std::move(task));
}

void Application::later(std::function<void()> task) {
  if (window_) window_->post_task(std::move(task));
}

bool Application::request_exit(int code) {
  return loop_exit_.request(code, [this, code] {
    // The loop's end, asked for on its own thread: a modal loop running then (a
    // window move, a message box) ends on it and hands it on to this loop.
    if (::GetCurrentThreadId() == main_thread_)
      ::PostQuitMessage(code);
    else if (window_)
      window_->post_task([code] { ::PostQuitMessage(code); });
  });
}

void Application::on_loop_exit(std::function<void(int)> hook) { loop_exit_.add_hook(std::move(hook)); }

// The page's title bar is the frameless window's only control: without a page
// the user is told, and the program ends as a close would end it.
void Application::give_up() {
  ::MessageBoxW(window_ ? window_->handle() : nullptr,
                L"The process that shows Velmoran's page keeps stopping. Start Velmoran again.", L"Velmoran",
                MB_OK | MB_ICONERROR);
  if (window_) window_->close();
}

}  // namespace velmoran::shell_win32
