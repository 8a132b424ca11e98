#include "bridge/builtin_commands.h"
#include "config/config.h"
#include "context/built_in_context.h"

namespace velmoran::bridge {

Json OwnCommands::app_info(std::string_view version, bool debug) {
  Json info = Json::object();
  info["version"] = std::string(version);
  info["debug"] = debug;
  return info;
}

Result<void> OwnCommands::initialize(const BuiltInContext& context) {
  // Both values are fixed when the host is built; nothing is read at run time.
  info_ = app_info(context.config->identity.version, context.config->debug);
  return {};
}

void OwnCommands::register_commands(CommandRegistry& registry) {
  registry.add_own("app_info", [info = info_](Call call) { call.reply.resolve(info); });
}

}  // namespace velmoran::bridge
