// The window tests' executable: the shipped program, plus WebDriver automation,
// the bridge's inspection hooks and one test-only command. Never shipped.
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/command.h"
#include "lib/run.h"

namespace {

// test_channel_burst {onEvent, count, bigEvery, bigBytes}: sends `count` messages
// {"n": i, "pad": "..."} on the channel from a worker thread; every `bigEvery`th
// message carries `bigBytes` of padding (longer than a direct message may be).
void add_test_commands(velmoran::bridge::CommandRegistry& registry) {
  using velmoran::bridge::Call;
  using velmoran::bridge::Json;
  registry.add_own("test_channel_burst", [](Call call) {
    auto channel = call.channel("onEvent");
    auto count = call.required<std::uint32_t>("count");
    auto big_every = call.optional<std::uint32_t>("bigEvery");
    auto big_bytes = call.optional<std::uint32_t>("bigBytes");
    if (!channel) return call.reply.reject(channel.error());
    if (!count) return call.reply.reject(count.error());
    if (!big_every) return call.reply.reject(big_every.error());
    if (!big_bytes) return call.reply.reject(big_bytes.error());
    std::thread([call = std::move(call), channel = std::move(*channel), count = *count,
                 every = big_every->value_or(0), bytes = big_bytes->value_or(10000)]() mutable {
      for (std::uint32_t i = 0; i < count; ++i) {
        Json message = Json::object();
        message["n"] = i;
        message["pad"] = std::string(every && i % every == every - 1 ? bytes : 8, 'x');
        channel->send(message);
      }
      channel.reset();  // the end envelope
      call.reply.resolve(count);
    }).detach();
  });
}

}  // namespace

int main() {
  velmoran::ShellOptions options;
  options.allow_automation = true;
  options.automation_name = "velmoran";
  options.bridge_test_hooks = true;
  options.extra_commands = add_test_commands;
  // The bridge round-trip benchmark compares against a bare script message.
  options.bridge_bare_echo = std::getenv("VELMORAN_BRIDGE_BARE_ECHO") != nullptr;
  velmoran::run(options);
}
