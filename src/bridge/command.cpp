/*
 * Settles replies, turns channel arguments into channels, and keeps the commands and start hooks.
 * Copies of a reply share one state, so whichever settles first, on whatever thread, reaches the
 * sink and later ones do nothing. Start hooks wait in a list until start_running passes them the
 * application.
 */
#include "bridge/command.h"

namespace velmoran::bridge {

Reply::Reply(Sink sink) { state_->sink = std::move(sink); }

void Reply::resolve(Json result) const {
  // The exchange tests and sets in one step, so two threads settling together cannot both reach
  // the sink.
  if (state_->settled.exchange(true)) return;
  if (state_->sink) state_->sink(Answer{true, std::move(result)});
}

void Reply::reject(std::string error) const {
  if (state_->settled.exchange(true)) return;
  if (state_->sink) state_->sink(Answer{false, Json(std::move(error))});
}

void Reply::reject_with(Json error) const {
  if (state_->settled.exchange(true)) return;
  if (state_->sink) state_->sink(Answer{false, std::move(error)});
}

void Reply::settle(Result<Json> result) const {
  if (result) resolve(std::move(*result));
  else reject(std::move(result).take_error().text);
}

bool Reply::settled() const { return state_->settled.load(); }

Result<std::shared_ptr<Channel>> Call::channel(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return fail("command " + command_ + " missing required key " + std::string(key));
  std::optional<std::uint32_t> id = parse_channel_reference(*value);
  if (!id) return invalid_args(key, type_mismatch(*value, "a channel reference").text);
  return std::make_shared<Channel>(*id, callbacks_);
}

void CommandRegistry::add(std::string name, Handler handler) {
  // A name added again replaces the earlier entry, its checked flag included.
  entries_.insert_or_assign(std::move(name), Entry{std::move(handler), true});
}

void CommandRegistry::add_own(std::string name, Handler handler) {
  entries_.insert_or_assign(std::move(name), Entry{std::move(handler), false});
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  // The map's transparent comparison finds a string_view without building a string.
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

void CommandRegistry::when_running(std::function<void(AppControl&)> hook) {
  running_hooks_.push_back(std::move(hook));
}

void CommandRegistry::start_running(AppControl& app) {
  for (auto& hook : running_hooks_) hook(app);
  // Dropped once run, so a second start runs only the hooks added since.
  running_hooks_.clear();
}

}  // namespace velmoran::bridge
