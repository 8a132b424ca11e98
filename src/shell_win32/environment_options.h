#pragma once
// What the program asks of the web view's runtime as it starts: a runtime at least
// as new as the SDK it was built with, and the application scheme registered as a
// plain (not secure) scheme with a host part, so that its pages have the origin
// "velmoran://localhost".
#include "WebView2.h"

namespace velmoran::shell_win32 {

// A new options object holding one reference.
ICoreWebView2EnvironmentOptions* make_environment_options();

}  // namespace velmoran::shell_win32
