// The Windows network watch under wine: the system's own notices and its reading
// of the adapters, and the hand-over of a notice from another thread to the
// thread that made the watch. Wine's iphlpapi (8) answers the requests for
// notices with success but no registration, and sends no change: a real change
// of the network is not seen here.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/network_watch.h"
#include "platform/network_watch.win32.h"

using namespace velmoran::platform;

namespace {

constexpr UINT kMarker = WM_APP + 77;

// Runs this thread's messages until `done`, or fails after a minute.
void pump_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  MSG message;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the condition did not come";
    // Woken by any message, and at least once a second to look at the clock.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
}

// Runs the messages already queued for this thread, and those they post: until a
// marker posted now comes out behind them.
void pump_what_is_queued() {
  bool marked = false;
  ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kMarker, 0, 0));
  MSG message;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!marked) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!message.hwnd && message.message == kMarker) marked = true;
      else ::DispatchMessageW(&message);
    }
  }
}

}  // namespace

TEST(WindowsNetworkWatch, TheSystemsWatchStartsAndGoesWithoutAWord) {
  // Whatever the adapters are, reading them answers.
  const bool reachable = network_reachable();
  std::printf("wine's adapters read as %s\n", reachable ? "reachable" : "unreachable");
  int backs = 0;
  for (int i = 0; i < 3; ++i) {
    auto watch = watch_network([&] { ++backs; });
    ASSERT_NE(watch, nullptr);
    pump_what_is_queued();
  }
  EXPECT_EQ(backs, 0) << "no change of the network, so no return";
}

TEST(WindowsNetworkWatch, ANoticeFromAnyThreadIsReadAndToldOnTheMakingThread) {
  std::atomic<bool> reachable{false};
  std::atomic<int> reads{0};
  std::vector<DWORD> back_threads;
  MainThreadNetworkWatch watch([&] { back_threads.push_back(::GetCurrentThreadId()); },
                               [&] {
                                 ++reads;
                                 return reachable.load();
                               });
  EXPECT_EQ(reads, 1) << "the state at the start";
  const DWORD here = ::GetCurrentThreadId();
  // The network comes back, told from the system's thread (here, one of the test's).
  auto tell = [&](bool now) {
    reachable = now;
    const int before = reads;
    std::thread([&] { watch.changed(); }).join();
    pump_until([&] { return reads > before; });
  };
  tell(true);
  EXPECT_EQ(back_threads, std::vector<DWORD>{here});
  tell(true);  // a change that leaves it reachable is no return
  tell(false);
  EXPECT_EQ(back_threads.size(), 1u);
  tell(true);
  EXPECT_EQ(back_threads, (std::vector<DWORD>{here, here}));

  // A burst of notices told before this thread's loop runs again is read once.
  const int before = reads;
  std::thread([&] {
    for (int i = 0; i < 100; ++i) watch.changed();
  }).join();
  pump_what_is_queued();
  EXPECT_EQ(reads - before, 1);
  EXPECT_EQ(back_threads.size(), 2u);
}
