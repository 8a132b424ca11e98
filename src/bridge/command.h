#pragma once
// What a component needs to add commands to the page-to-host bridge.
//
// A command is a name and a handler. The bridge calls the handler on the main
// thread with a `Call`: the decoded-on-demand arguments, who called, and the
// `Reply` that the handler settles exactly once (at once, or later from any
// thread: a handler may move the whole `Call` into a worker task).
//
//   registry.add("process_exit", [](bridge::Call call) {
//     auto code = call.required<std::int32_t>("code");
//     if (!code) return call.reply.reject(code.error());
//     call.app().request_exit(*code);
//     call.reply.resolve(nullptr);
//   });
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/arg_decoder.h"
#include "bridge/channel.h"
#include "lib/json.h"
#include "bridge/resource_table.h"
#include "lib/result.h"
#include "bridge/app_control.h"

namespace velmoran::bridge {

// Who made a call, as the host itself knows it (never taken from the message).
struct Caller {
  std::string window_label;   // the window holding the calling web view ("main")
  std::string webview_label;  // the calling web view ("main")
  std::string page_url;       // the top frame's address when the call arrived
  bool local = false;         // the page is served by the host on the application scheme
};

// The one answer of a call. Copies share the same answer; the first resolve or
// reject wins and every later one is ignored. Safe to settle from any thread.
class Reply {
 public:
  struct Answer {
    bool ok;
    Json value;  // the result, or the error text as a JSON string
  };
  using Sink = std::function<void(Answer)>;

  Reply() = default;  // answers nowhere (a stand-in for tests)
  explicit Reply(Sink sink);

  void resolve(Json result) const;
  void reject(std::string error) const;
  // An error that carries more than its text (the text stays under "message").
  void reject_with(Json error) const;
  void settle(Result<Json> result) const;
  bool settled() const;

 private:
  struct State {
    std::atomic<bool> settled{false};
    Sink sink;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Everything a command handler gets. Movable into a task on another thread.
class Call {
 public:
  Call(std::string command, Json args, Caller caller, Reply reply, AppControl* app,
       ResourceTables* resources, std::shared_ptr<CallbackSink> callbacks)
      : reply(std::move(reply)),
        command_(std::move(command)),
        args_(std::move(args)),
        caller_(std::move(caller)),
        app_(app),
        resources_(resources),
        callbacks_(std::move(callbacks)) {}

  Reply reply;

  const std::string& command() const { return command_; }
  const Json& args() const { return args_; }
  const Caller& caller() const { return caller_; }

  // The running application: windows, the main thread, the event loop.
  AppControl& app() const { return *app_; }
  // The three resource tables; `webview_resources()` is the calling web view's.
  ResourceTables& resources() const { return *resources_; }
  ResourceTable& webview_resources() const { return resources_->webview(caller_.webview_label); }

  // A required argument: "command NAME missing required key KEY" when absent,
  // "invalid args `KEY` for command `NAME`: REASON" when of the wrong type (null included).
  template <class T>
  Result<T> required(std::string_view key) const {
    const Json* value = find(key);
    if (!value) return fail("command " + command_ + " missing required key " + std::string(key));
    return decode_as<T>(key, *value);
  }

  // An optional argument: nullopt when absent or null; the invalid-args text when
  // present with the wrong type.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<T>{};
    auto decoded = decode_as<T>(key, *value);
    if (!decoded) return std::move(decoded).take_error();
    return std::optional<T>(std::move(*decoded));
  }

  // A channel argument (required): the page's `HostChannel` reference text turned
  // into the host's end of that channel. The end envelope goes to the page when the
  // last copy of the returned pointer is dropped.
  Result<std::shared_ptr<Channel>> channel(std::string_view key) const;

  // The text of an invalid-args error for this command.
  Error invalid_args(std::string_view key, std::string_view reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " +
                std::string(reason));
  }

 private:
  const Json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  template <class T>
  Result<T> decode_as(std::string_view key, const Json& value) const {
    auto decoded = ArgDecoder<T>::decode(value);
    if (!decoded) return invalid_args(key, decoded.error());
    return decoded;
  }

  std::string command_;
  Json args_;
  Caller caller_;
  AppControl* app_;
  ResourceTables* resources_;
  std::shared_ptr<CallbackSink> callbacks_;
};

using Handler = std::function<void(Call)>;

// The commands the bridge knows. Components add theirs while the application is
// built; nothing is added once the event loop runs.
class CommandRegistry {
 public:
  struct Entry {
    Handler handler;
    bool checked;  // a component operation: the window's permissions decide
  };

  // A component operation: runs only when the calling window is granted it.
  void add(std::string name, Handler handler);
  // A command of the program's own (`app_info`): no permission check.
  void add_own(std::string name, Handler handler);

  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // The resource tables of the running application (the process component
  // empties them before the process ends).
  ResourceTables& resources() { return resources_; }

  // Runs `hook` once the application runs and its `AppControl` exists.
  void when_running(std::function<void(AppControl&)> hook);
  void start_running(AppControl& app);

 private:
  std::map<std::string, Entry, std::less<>> entries_;
  ResourceTables resources_;
  std::vector<std::function<void(AppControl&)>> running_hooks_;
};

}  // namespace velmoran::bridge
