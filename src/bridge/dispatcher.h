#pragma once
// The host's side of every page-to-host call: the bridge key, the window's
// permissions, the command's name, then the command itself, answered once.
#include <memory>
#include <string>
#include <string_view>

#include "acl/permission_tables.h"
#include "bridge/command.h"

namespace velmoran::bridge {

class Dispatcher {
 public:
  Dispatcher(const CommandRegistry& commands, const acl::PermissionTables& permissions, std::string bridge_key,
             AppControl* app, ResourceTables* resources, std::shared_ptr<CallbackSink> callbacks);

  // One call as it arrived: the key it carries and its body, the JSON text
  // {"cmd": NAME, "args": ARGS, "options": OPTIONS}. A call whose key is not the
  // bridge key is dropped: nothing runs and `reply` is never settled. Otherwise
  // `reply` is settled exactly once, now or later.
  void dispatch(std::string_view key, std::string_view body, const Caller& caller, Reply reply) const;

  // True when `key` is the bridge key (compared in constant time).
  bool key_matches(std::string_view key) const;

 private:
  void run(const std::string& name, Json args, const Caller& caller, Reply reply) const;

  const CommandRegistry& commands_;
  const acl::PermissionTables& permissions_;
  std::string bridge_key_;
  AppControl* app_;
  ResourceTables* resources_;
  std::shared_ptr<CallbackSink> callbacks_;
};

}  // namespace velmoran::bridge
