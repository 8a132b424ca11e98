/*
 * Brings up the components, the commands, the window and the page bridge, and runs the GTK main
 * loop until an exit is requested. build initialises the components and registers the commands;
 * run then claims the single instance, calls set_up and enters the loop. Order matters: the
 * commands are registered before the bridge gets them, and the bridge is attached before the page
 * loads. Other threads reach the loop through run_on_main, and loop_exit_ carries the exit code
 * from request_exit to the end of run.
 */
#include "shell/application.h"

#include <pthread.h>

#include "bridge/builtin_commands.h"
#include "bridge/page_origin.h"
#include "config/config.h"
#include "platform/fail_fast.h"
#include "shell/single_instance.h"
#include "window/stopped_page.h"

namespace velmoran::shell {
namespace {

// Set at the start of run and compared in run_on_main; it identifies no thread before that.
pthread_t g_main_thread;

}  // namespace

Application::Application(AppBuilder builder, BuiltInContext context, ShellOptions options)
    : builder_(std::move(builder)), context_(std::move(context)), options_(options) {}

Result<std::unique_ptr<Application>> Application::build(AppBuilder builder, BuiltInContext context,
                                                        ShellOptions options) {
  std::unique_ptr<Application> app(new Application(std::move(builder), std::move(context), options));
  // The components are initialised before the program's own commands, and nothing is registered
  // until all have succeeded. The first failure ends build, and the half-built application is
  // destroyed with `app`.
  for (auto& component : app->builder_.components()) {
    if (auto ready = component->initialize(app->context_); !ready)
      return fail(std::string(component->name()) + ": " + ready.error());
  }
  if (auto& own = app->builder_.own_commands()) {
    if (auto ready = own->initialize(app->context_); !ready) return std::move(ready).take_error();
  }
  app->register_commands();
  return app;
}

Result<void> Application::set_up() {
  // A desktop finds the window's desktop entry through the window's names, whatever
  // the executable file is called: on Wayland the app id, which is the program
  // name and equals the entry's id; on X11 the window's class, which the entry's
  // StartupWMClass names.
  const config::Identity& identity = context_.config->identity;
  g_set_prgname(identity.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // Left unset, the class would default to the program name with a capital first letter, here the
  // identifier and not the product name.
  gdk_set_program_class(identity.product_name.c_str());
  window_ = std::make_unique<MainWindow>(context_, options_);
  // Closing the window for good ends the program with status 0.
  g_signal_connect(window_->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<Application*>(self)->request_exit(0);
                   }),
                   this);
  if (options_.allow_automation) connect_automation();
  if (!options_.document_start_script.empty()) add_document_start_script();
  keep_page_in_place();
  // bridge: the page-to-host bridge attaches to the web view here, before the page loads.
  attach_bridge();
  window_->show_and_load(config::start_url(*context_.config));
  return {};
}

int Application::run() {
  g_main_thread = pthread_self();
  // Before anything opens the profile: a later launch hands on to the running one.
  if (auto handed_on = SingleInstance::claim(context_.config->identity.identifier, profile_folder(context_),
                                             [this](const Launch& launch) {
                                               // window_ is null until set_up has made the window,
                                               // so a launch handed over before then presents
                                               // nothing.
                                               if (window_) window_->present(launch.token);
                                             }))
    return *handed_on;
  if (auto ready = set_up(); !ready) platform::fail_fast("Failed to setup app: " + ready.error());
  loop_exit_.started();
  gtk_main();
  return loop_exit_.ended();
}

// bridge: the commands of the shell's own components, then the registered
// components' and the program's own.
void Application::register_commands() {
  bridge::register_window_commands(commands_);
  bridge::register_resource_commands(commands_);
  for (auto& component : builder_.components()) component->register_commands(commands_);
  if (auto& own = builder_.own_commands()) own->register_commands(commands_);
  if (options_.extra_commands) options_.extra_commands(commands_);
}

// Needs window_, so set_up calls it only after making the window. The window holds a single web
// view, and both go by the same label.
void Application::attach_bridge() {
  const config::Config& config = *context_.config;
  bridge::WebViewBridgeSettings settings{
      .window_label = window_->label(),
      .webview_label = window_->label(),
      .local_origins = bridge::local_origins(config.debug, config.dev_server_url),
      .test_hooks = options_.bridge_test_hooks,
      .bare_echo = options_.bridge_bare_echo,
  };
  bridge_ = std::make_unique<bridge::WebViewBridge>(window_->web_view(), window_->content_manager(), commands_,
                                                    *context_.permissions, *this,
                                                    commands_.resources(), std::move(settings));
  commands_.start_running(*this);
}

// Null for an unknown label and before the window exists. The window stays owned by window_, so
// the caller must not delete it.
WindowControl* Application::window(std::string_view label) {
  return window_ && window_->label() == label ? window_.get() : nullptr;
}

// On the main thread the task runs at once and is finished on return. From another thread it goes
// to the default main context, and the caller must not count on it having run yet.
void Application::run_on_main(std::function<void()> task) {
  if (pthread_equal(pthread_self(), g_main_thread)) {
    task();
    return;
  }
  // The C callback takes a single pointer, so the task moves to the heap. The destroy notification
  // deletes it after its one run, and also if the source is dropped without running.
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool Application::request_exit(int code) {
  // The quit is queued at high priority, ahead of tasks that run_on_main has waiting at default
  // priority.
  return loop_exit_.request(code, [] {
    // gtk_main_quit must run on the loop's own thread.
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) {
          // gtk_main_quit is only valid inside a running loop, so the level is asked first.
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
  });
}

void Application::on_loop_exit(std::function<void(int)> hook) { loop_exit_.add_hook(std::move(hook)); }

// The view stays on the application's own pages: drops and foreign addresses
// never replace the page, and a dead web process brings it back.
void Application::keep_page_in_place() {
  const config::Config& config = *context_.config;
  // The same function supplies the bridge's origins, so the guard, the drop target and the
  // activity reporter agree with the bridge on which pages are the application's own.
  const std::vector<std::string> origins = bridge::local_origins(config.debug, config.dev_server_url);
  WebKitWebView* view = window_->web_view();
  navigation_guard_ = std::make_unique<NavigationGuard>(view, origins, config::start_url(config));
  file_drop_ = std::make_unique<FileDropTarget>(view, origins);
  // The callback holds a plain pointer to the window, so it must not be called once window_ is
  // gone.
  window_activity_ = std::make_unique<WindowActivityReporter>(window_->gtk_window(), view, origins,
                                                              [window = window_.get()] { return window->is_minimized(); });
  std::vector<std::string_view> keys;
  for (const auto& entry : context_.assets.entries()) keys.push_back(entry.key);
  web_process_watch_ =
      std::make_unique<WebProcessWatch>(view, config::start_url(config), window::find_style_sheet(keys));
}

void Application::add_document_start_script() {
  // The list must end in a null pointer. Only top-frame pages of this scheme get the script; a
  // page served over another scheme, such as http, does not.
  static const char* const kAppScheme[] = {"velmoran://*/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      options_.document_start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppScheme, nullptr);
  webkit_user_content_manager_add_script(window_->content_manager(), script);
  // The content manager holds its own reference, so this one is released.
  webkit_user_script_unref(script);
}

void Application::connect_automation() {
  WebKitWebContext* web_context = window_->web_context();
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     auto* app = static_cast<Application*>(self);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, app->options_.automation_name);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // Automation is given the view of the existing window instead of a new one,
                     // so it drives the page the application already shows.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                        return static_cast<Application*>(data)->window_->web_view();
                                      }),
                                      app);
                   }),
                   this);
  g_signal_connect(window_->web_view(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<Application*>(self)->window_->close();
                   }),
                   this);
}

}  // namespace velmoran::shell
