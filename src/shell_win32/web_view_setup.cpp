#include "shell_win32/web_view_setup.h"

#include "bridge/page_origin.h"
#include "config/config.h"
#include "platform/wide_text.win32.h"
#include "shell_win32/context_menu.h"
#include "shell_win32/navigation_events.h"
#include "shell_win32/process_failed.h"
#include "shell_win32/scheme_requests.h"
#include "shell_win32/web_view_environment.h"
#include "shell_win32/web_view_settings.h"
#include "window/stopped_page.h"

namespace velmoran::shell_win32 {
namespace {

Result<void> step(const char* what, HRESULT result) {
  if (FAILED(result)) return fail(std::string("the web view's ") + what + " could not be set: " + hresult_text(result));
  return {};
}

}  // namespace

Result<std::unique_ptr<WebMessageBridge>> set_up_web_view(ICoreWebView2* view, ICoreWebView2Environment* environment,
                                                          const WebViewParts& parts) {
  const config::Config& config = *parts.context.config;
  const std::vector<std::string> origins = bridge::local_origins(config.debug, config.dev_server_url);
  const std::string start = config::start_url(config);

  ComRef<ICoreWebView2Settings> settings;
  if (auto ok = step("settings", view->get_Settings(settings.put())); !ok) return std::move(ok).take_error();
  const WebViewSettings wanted{.development = config.debug, .zoom = config.window.zoom_hotkeys};
  if (auto ok = step("settings", apply_settings(settings.get(), wanted)); !ok) return std::move(ok).take_error();
  auto stand_in = std::make_shared<StandInPage>(StandInPage{start, std::nullopt});
  if (auto ok = step("scheme", serve_app_scheme(view, environment, parts.context.assets, stand_in)); !ok)
    return std::move(ok).take_error();
  if (auto ok = step("navigation guard", guard_navigation(view, {origins, parts.open_in_browser})); !ok)
    return std::move(ok).take_error();
  const HRESULT menus = keep_menus_to_editing(view);
  // A runtime that cannot filter its menu shows none.
  if (menus == S_FALSE) settings->put_AreDefaultContextMenusEnabled(FALSE);
  if (auto ok = step("menu", menus); !ok) return std::move(ok).take_error();
  std::vector<std::string_view> keys;
  for (const auto& entry : parts.context.assets.entries()) keys.push_back(entry.key);
  auto watch =
      std::make_shared<ProcessWatch>(ProcessWatch{start, parts.give_up, stand_in, window::find_style_sheet(keys), {}});
  if (auto ok = step("process watch", watch_web_processes(view, watch)); !ok) return std::move(ok).take_error();

  auto bridge = std::make_unique<WebMessageBridge>(
      view, parts.commands, *parts.context.permissions, parts.app, parts.resources,
      WebMessageBridgeSettings{config.window.label, origins}, parts.later);
  if (auto ok = step("bridge", bridge->attach()); !ok) return std::move(ok).take_error();
  if (auto ok = step("start document", view->Navigate(platform::widen(start).c_str())); !ok)
    return std::move(ok).take_error();
  return bridge;
}

}  // namespace velmoran::shell_win32
