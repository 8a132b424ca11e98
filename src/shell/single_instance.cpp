#include "shell/single_instance.h"

#include <iostream>
#include <system_error>

#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "platform/process_identity.h"
#include "shell/launch_token.h"

namespace velmoran::shell {
namespace {

std::optional<std::string_view> value_of(const char* text) {
  return text ? std::optional<std::string_view>(text) : std::nullopt;
}

Launch launch_of(GApplicationCommandLine* line) {
  Launch launch;
  launch.token = launch_token(value_of(g_application_command_line_getenv(line, "XDG_ACTIVATION_TOKEN")),
                              value_of(g_application_command_line_getenv(line, "DESKTOP_STARTUP_ID")));
  int count = 0;
  gchar** arguments = g_application_command_line_get_arguments(line, &count);
  for (int i = 1; i < count; ++i) launch.arguments.emplace_back(arguments[i]);
  g_strfreev(arguments);
  return launch;
}

// The launch goes to the running instance, which answers once it has taken it;
// its answer is this process's exit status.
int hand_on(GApplication* app) {
  std::vector<std::string> arguments = platform::program_arguments();
  arguments.insert(arguments.begin(), g_get_prgname() ? g_get_prgname() : "velmoran");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return g_application_run(app, static_cast<int>(arguments.size()), argv.data());
}

// A successor must be able to take the name at once: the bus is asked to drop it
// now rather than when this process has gone.
void release_name(GDBusConnection* bus, const std::string& name) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    std::cerr << "velmoran: cannot give up the name " << name << " on the session bus: " << error->message << '\n';
    g_error_free(error);
  }
}

void take_launches(GApplication* app, const std::string& identifier, std::function<void(const Launch&)> on_launch) {
  auto* handler = new std::function<void(const Launch&)>(std::move(on_launch));  // lives as long as the process
  g_signal_connect(app, "command-line",
                   G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer data) -> int {
                     (*static_cast<std::function<void(const Launch&)>*>(data))(launch_of(line));
                     return 0;
                   }),
                   handler);
  // A launch through the bus's activation rather than the program's command line.
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     (*static_cast<std::function<void(const Launch&)>*>(data))(Launch{});
                   }),
                   handler);
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  g_object_ref(bus);
  platform::add_to_instance_claim([bus, identifier] { release_name(bus, identifier); });
}

}  // namespace

std::optional<int> SingleInstance::claim(const std::string& identifier, const std::filesystem::path& profile_folder,
                                         std::function<void(const Launch&)> on_launch) {
  GApplication* app = g_application_new(
      identifier.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT));
  GError* error = nullptr;
  // Without a session bus this registers the program as not unique; the lock
  // below still keeps the profile to one process.
  if (!g_application_register(app, nullptr, &error)) {
    std::cerr << "velmoran: cannot register on the session bus: " << (error ? error->message : "") << '\n';
    g_clear_error(&error);
  } else if (g_application_get_is_remote(app)) {
    return hand_on(app);
  } else if (g_application_get_dbus_connection(app)) {
    take_launches(app, identifier, std::move(on_launch));
  }

  // The profile folder is this user's alone, as the web view would make it.
  std::error_code made;
  std::filesystem::create_directories(profile_folder.parent_path(), made);
  (void)platform::make_private_dir(profile_folder);
  auto lock = platform::InstanceLock::try_take(profile_folder / "instance.lock");
  if (!lock) {
    std::cerr << "velmoran: cannot lock the profile folder, so nothing keeps a second instance off it: "
              << lock.error() << '\n';
    return std::nullopt;
  }
  if (!*lock) {
    std::cerr << "velmoran: another instance runs on " << profile_folder.string() << " and cannot be reached; this one ends\n";
    return 0;
  }
  static std::optional<platform::InstanceLock> held;
  held = std::move(*lock);
  platform::add_to_instance_claim([] { held->release(); });
  return std::nullopt;
}

}  // namespace velmoran::shell
