#include "platform/thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace velmoran::platform {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Linux keeps thread names to 15 characters.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  auto* start = new ThreadStart{name, std::move(body)};
  if (error == 0) error = pthread_create(&thread, &attributes, &thread_main, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete start;
    return fail(std::strerror(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velmoran::platform
