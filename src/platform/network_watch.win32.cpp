/*
 * Watches the network through two system notifications, one for interfaces and one for unicast
 * addresses. Their callbacks arrive on a system thread and only call changed, which posts a
 * message to a hidden window. The thread that made the watch picks that message up in procedure,
 * and read then asks reachable_ and runs on_back_ if the network was away before. on_back_
 * therefore depends on that thread running a message loop.
 */
#include "platform/network_watch.win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <vector>

namespace velmoran::platform {
namespace {

constexpr wchar_t kClassName[] = L"VelmoranNetworkWatch";
constexpr UINT kChanged = WM_APP + 1;

// The system's notices of interfaces and addresses coming and going, for as long
// as it lives. Cancelling waits for a notice under way, so none reaches a watch
// that is gone.
class SystemNotices {
 public:
  explicit SystemNotices(MainThreadNetworkWatch* watch) {
    // Each registration stands alone: one that fails leaves a null handle, which the destructor
    // skips, and the other still reports.
    if (::NotifyIpInterfaceChange(AF_UNSPEC, &SystemNotices::interface_changed, watch, FALSE, &interfaces_) != NO_ERROR)
      interfaces_ = nullptr;
    if (::NotifyUnicastIpAddressChange(AF_UNSPEC, &SystemNotices::address_changed, watch, FALSE, &addresses_) !=
        NO_ERROR)
      addresses_ = nullptr;
  }
  ~SystemNotices() {
    if (interfaces_) ::CancelMibChangeNotify2(interfaces_);
    if (addresses_) ::CancelMibChangeNotify2(addresses_);
  }
  SystemNotices(const SystemNotices&) = delete;
  SystemNotices& operator=(const SystemNotices&) = delete;

 private:
  static void WINAPI interface_changed(void* watch, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<MainThreadNetworkWatch*>(watch)->changed();
  }
  static void WINAPI address_changed(void* watch, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<MainThreadNetworkWatch*>(watch)->changed();
  }

  HANDLE interfaces_ = nullptr;
  HANDLE addresses_ = nullptr;
};

class SystemNetworkWatch final : public NetworkWatch {
 public:
  explicit SystemNetworkWatch(std::function<void()> on_back)
      : watch_(std::move(on_back), &network_reachable), notices_(&watch_) {}

 private:
  // Declared before notices_, so it exists before the first callback can arrive and outlives the
  // cancelling of the last.
  MainThreadNetworkWatch watch_;
  SystemNotices notices_;  // goes first
};

// A class left by an earlier watch counts as success, so watches can share it. It starts with the
// default procedure because the window gets messages during its creation, before the constructor
// has stored the object's pointer in it.
bool register_class() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &::DefWindowProcW;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  return ::RegisterClassExW(&type) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool network_reachable() {
  constexpr ULONG kFlags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG got = ERROR_BUFFER_OVERFLOW;
  // The list can grow between asking its size and reading it: a few tries.
  for (int tries = 0; tries < 3 && got == ERROR_BUFFER_OVERFLOW; ++tries) {
    // After an overflow, size holds the length the system asked for, so the next try fits unless
    // the list has grown again.
    buffer.resize(size);
    got = ::GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                 &size);
  }
  // A list that cannot be read counts as unreachable, so the next good reading can count as a
  // return.
  if (got != NO_ERROR) return false;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    if (adapter->OperStatus == IfOperStatusUp && adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK &&
        adapter->FirstGatewayAddress)
      return true;
  }
  return false;
}

MainThreadNetworkWatch::MainThreadNetworkWatch(std::function<void()> on_back, std::function<bool()> reachable)
    : on_back_(std::move(on_back)), reachable_(std::move(reachable)), state_(reachable_()) {
  // Without its class or window, target_ stays null and changed does nothing: the watch exists but
  // never calls on_back_.
  if (!register_class()) return;
  target_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr),
                              nullptr);
  if (!target_) return;
  ::SetWindowLongPtrW(target_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(target_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainThreadNetworkWatch::procedure));
}

// A notice still queued goes with the window, unread.
MainThreadNetworkWatch::~MainThreadNetworkWatch() {
  if (target_) ::DestroyWindow(target_);
}

void MainThreadNetworkWatch::changed() {
  // posted_ folds a burst into one message: ten changes before read runs post once, whichever
  // threads they come from. If posting fails the flag is cleared again, since otherwise no later
  // change would be posted.
  if (target_ && !posted_.exchange(true) && !::PostMessageW(target_, kChanged, 0, 0)) posted_ = false;
}

void MainThreadNetworkWatch::read() {
  // Cleared before the state is read, so a change during reachable_ posts a new message. Clearing
  // it afterwards could swallow that change.
  posted_ = false;
  if (state_.came_back(reachable_())) on_back_();
}

LRESULT CALLBACK MainThreadNetworkWatch::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* watch = reinterpret_cast<MainThreadNetworkWatch*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kChanged && watch) {
    watch->read();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

std::unique_ptr<NetworkWatch> watch_network(std::function<void()> on_back) {
  return std::make_unique<SystemNetworkWatch>(std::move(on_back));
}

}  // namespace velmoran::platform
