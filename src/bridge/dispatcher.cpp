#include "bridge/dispatcher.h"

#include <exception>

#include "lib/json_reader.h"

namespace velmoran::bridge {
namespace {

// Arguments nest far less than this; deeper text is refused before it is parsed,
// so that no later walk over the value can exhaust the stack.
constexpr std::size_t kMaxNesting = 128;

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Dispatcher::Dispatcher(const CommandRegistry& commands, const acl::PermissionTables& permissions,
                       std::string bridge_key, AppControl* app, ResourceTables* resources,
                       std::shared_ptr<CallbackSink> callbacks)
    : commands_(commands),
      permissions_(permissions),
      bridge_key_(std::move(bridge_key)),
      app_(app),
      resources_(resources),
      callbacks_(std::move(callbacks)) {}

bool Dispatcher::key_matches(std::string_view key) const {
  if (bridge_key_.empty() || key.size() != bridge_key_.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    difference |= static_cast<unsigned char>(key[i] ^ bridge_key_[i]);
  return difference == 0;
}

void Dispatcher::dispatch(std::string_view key, std::string_view body, const Caller& caller, Reply reply) const {
  if (!key_matches(key)) return;

  if (nests_deeper_than(body, kMaxNesting))
    return reply.reject("invalid bridge message: nested more than " + std::to_string(kMaxNesting) + " levels deep");
  // Read without a per-member search, so that an object of many members costs no
  // more than its size.
  JsonReading reading;
  reading.depth_limit = kMaxNesting;
  auto read = read_json(body, reading);
  Json call = read ? std::move(read->document) : Json();
  if (!read || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string())
    return reply.reject("invalid bridge message: expected {\"cmd\": text, \"args\": object}");
  const std::string name = call["cmd"].get<std::string>();
  Json args = call.contains("args") ? std::move(call["args"]) : Json::object();
  run(name, std::move(args), caller, std::move(reply));
}

void Dispatcher::run(const std::string& name, Json args, const Caller& caller, Reply reply) const {
  const CommandRegistry::Entry* entry = commands_.find(name);
  const bool checked = entry ? entry->checked : acl::is_checked_operation(permissions_, name);
  if (checked) {
    const acl::CallerIdentity identity{caller.window_label, caller.webview_label, caller.page_url, caller.local};
    if (!acl::check(permissions_, name, identity)) return reply.reject(acl::refusal_text(name));
  }
  if (!entry) return reply.reject("Command " + name + " not found");

  try {
    entry->handler(Call(name, std::move(args), caller, reply, app_, resources_, callbacks_));
  } catch (const std::exception& error) {
    // A handler must answer with an error value; should one throw all the same,
    // the page still gets its one answer and the host keeps running.
    reply.reject("command " + name + " failed: " + error.what());
  }
}

}  // namespace velmoran::bridge
