#pragma once
// The system web view's runtime, started for the program's profile folder through
// the runtime's loader, which sits beside the executable.
#include <filesystem>
#include <memory>
#include <string>

#include "lib/result.h"

struct ICoreWebView2Environment;

namespace velmoran::shell_win32 {

class WebViewEnvironment {
 public:
  // Loads the loader, asks it for the runtime's environment and waits for the
  // answer, serving window messages meanwhile. The error says which step failed
  // and the system's reason ("the web view runtime could not start: ...").
  static Result<std::shared_ptr<WebViewEnvironment>> create(const std::filesystem::path& profile);

  explicit WebViewEnvironment(ICoreWebView2Environment* environment) : environment_(environment) {}
  ~WebViewEnvironment();
  WebViewEnvironment(const WebViewEnvironment&) = delete;
  WebViewEnvironment& operator=(const WebViewEnvironment&) = delete;

  ICoreWebView2Environment* get() const { return environment_; }

 private:
  ICoreWebView2Environment* environment_;
};

// "The system cannot find the file specified. (0x80070002)": the system's text for
// a COM result, and its number.
std::string hresult_text(long result);

}  // namespace velmoran::shell_win32
