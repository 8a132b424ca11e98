#include "platform/network_watch.h"

namespace velmoran::platform {
namespace {

// Windows reports no return of the network to the program yet: the update checks'
// own retries are what bring a check after an outage there.
class SilentWatch final : public NetworkWatch {};

}  // namespace

std::unique_ptr<NetworkWatch> watch_network(std::function<void()>) { return std::make_unique<SilentWatch>(); }

}  // namespace velmoran::platform
