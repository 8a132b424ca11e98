#pragma once
// WinHTTP's error numbers as texts a person can act on, and which of them may pass.
#include <windows.h>

#include <string>

namespace velmoran::updater {

// What the connection knew when the error came.
struct WinHttpFailure {
  DWORD error = 0;
  DWORD certificate_flags = 0;  // from the secure-failure notice, when one came
  std::string host;             // host:port of the update server
};

// WinHTTP's number for an error it passed on from the socket as it was.
DWORD winhttp_error_number(DWORD error);

std::string winhttp_error_text(const WinHttpFailure& failure);
// A failure of the network rather than of the request: asking again later may succeed.
bool winhttp_error_is_passing(DWORD error);
// A failure of the connection itself, after which another request may go on.
bool winhttp_error_is_interruption(DWORD error);

}  // namespace velmoran::updater
