#include "shell_win32/web_view_environment.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>

#include "WebView2.h"
#include "platform/process_identity.h"
#include "shell_win32/environment_options.h"

namespace velmoran::shell_win32 {
namespace {

// The answer to the environment request; the loader calls it on this thread.
class EnvironmentCreated final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kHandlerIid)) {
      AddRef();
      *out = static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) override {
    result_ = result;
    if (SUCCEEDED(result) && environment) {
      environment->AddRef();
      environment_ = environment;
    }
    done_ = true;
    // Wakes the wait below, which may be asleep in GetMessage.
    ::PostThreadMessageW(thread_, WM_NULL, 0, 0);
    return S_OK;
  }

  bool done() const { return done_; }
  HRESULT result() const { return result_; }
  ICoreWebView2Environment* take_environment() {
    auto* out = environment_;
    environment_ = nullptr;
    return out;
  }

 private:
  // The handler's interface identifier, read from the SDK's header by the build.
  static constexpr GUID kHandlerIid = VELMORAN_ENVIRONMENT_HANDLER_IID;
  std::atomic<ULONG> references_{1};
  DWORD thread_ = ::GetCurrentThreadId();
  bool done_ = false;
  HRESULT result_ = E_FAIL;
  ICoreWebView2Environment* environment_ = nullptr;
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

  auto* handler = new EnvironmentCreated();
  ICoreWebView2EnvironmentOptions* options = make_environment_options();
  const HRESULT started = create_environment(nullptr, profile.c_str(), options, handler);
  options->Release();
  if (FAILED(started)) {
    handler->Release();
    return fail("the web view runtime could not start: " + hresult_text(started));
  }
  MSG message;
  while (!handler->done() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  const HRESULT result = handler->done() ? handler->result() : E_ABORT;
  auto* environment = handler->take_environment();
  handler->Release();
  if (FAILED(result) || !environment) return fail("the web view runtime could not start: " + hresult_text(result));
  return std::make_shared<WebViewEnvironment>(environment);
}

}  // namespace velmoran::shell_win32
