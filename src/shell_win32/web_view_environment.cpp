#include "shell_win32/web_view_environment.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "WebView2.h"
#include "platform/process_identity.h"
#include "shell_win32/com_callback.h"
#include "shell_win32/environment_options.h"

namespace velmoran::shell_win32 {
namespace {

// The handler's interface identifier, read from the SDK's header by the build.
constexpr GUID kEnvironmentHandlerIid = VELMORAN_ENVIRONMENT_HANDLER_IID;

// The answer to the environment request; the loader gives it on this thread.
struct EnvironmentAnswer {
  bool done = false;
  HRESULT result = E_FAIL;
  ICoreWebView2Environment* environment = nullptr;  // one reference, taken by the caller
};

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

}  // namespace

std::string hresult_text(long result) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::wstring message = length ? std::wstring(buffer, length) : L"Unknown error";
  if (buffer) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  std::string text;
  for (wchar_t c : message) text += c < 0x80 ? static_cast<char>(c) : '?';
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  return text + " (" + number + ")";
}

WebViewEnvironment::~WebViewEnvironment() {
  if (environment_) environment_->Release();
}

Result<std::shared_ptr<WebViewEnvironment>> WebViewEnvironment::create(const std::filesystem::path& profile) {
  // The web view wants a single-threaded apartment on the window's thread.
  if (const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com))
    return fail("the window's thread could not start COM: " + hresult_text(com));

  // The loader beside the executable and nowhere else: never one found on the
  // search path or in the current folder.
  auto executable = platform::own_executable_path();
  if (!executable) return fail("the program's own path is unknown: " + executable.error());
  const auto loader_path = executable->parent_path() / L"WebView2Loader.dll";
  HMODULE loader = ::LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loader)
    return fail("the web view's loader " + loader_path.string() + " could not be loaded: " +
                hresult_text(HRESULT_FROM_WIN32(::GetLastError())));
  auto create_environment = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create_environment) return fail("the web view's loader has no environment entry");

  auto answer = std::make_shared<EnvironmentAnswer>();
  auto* handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      kEnvironmentHandlerIid,
      [answer, thread = ::GetCurrentThreadId()](HRESULT result, ICoreWebView2Environment* environment) {
        answer->result = result;
        if (SUCCEEDED(result) && environment) {
          environment->AddRef();
          answer->environment = environment;
        }
        answer->done = true;
        // Wakes the wait below, which may be asleep in GetMessage.
        ::PostThreadMessageW(thread, WM_NULL, 0, 0);
        return S_OK;
      });
  ICoreWebView2EnvironmentOptions* options = make_environment_options();
  const HRESULT started = create_environment(nullptr, profile.c_str(), options, handler);
  options->Release();
  if (FAILED(started)) {
    handler->Release();
    return fail("the web view runtime could not start: " + hresult_text(started));
  }
  MSG message;
  while (!answer->done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  const HRESULT result = answer->done ? answer->result : E_ABORT;
  auto* environment = std::exchange(answer->environment, nullptr);
  handler->Release();
  if (FAILED(result) || !environment) return fail("the web view runtime could not start: " + hresult_text(result));
  return std::make_shared<WebViewEnvironment>(environment);
}

}  // namespace velmoran::shell_win32
