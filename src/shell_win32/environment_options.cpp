/*
 * Supplies the options the WebView2 runtime reads when it creates an environment, among them the
 * registration of the `velmoran` scheme. One object answers for both options interfaces and owns
 * the scheme's registration; each of the two counts its own references through Counted. The values
 * are fixed: text getters hand out copies that the caller frees, and the setters return E_NOTIMPL.
 */
#include "shell_win32/environment_options.h"

#include <objbase.h>

#include <atomic>
#include <cstring>
#include <cwchar>

namespace velmoran::shell_win32 {
namespace {

// A copy the caller frees with the task allocator, as the runtime does.
LPWSTR task_copy(const wchar_t* text) {
  // The terminator is counted too, so even an empty text gets an allocation and null can only mean
  // that memory ran out.
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

HRESULT copy_out(const wchar_t* text, LPWSTR* out) {
  *out = task_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Takes the derived type as a parameter so that the delete runs on the full object, without
// needing a virtual destructor.
template <typename Self>
class Counted {
 protected:
  ULONG add_reference() { return ++references_; }
  ULONG release_reference(Self* self) {
    // Kept in a local, because the counter is gone after the delete and another thread may change
    // it before the return.
    const ULONG left = --references_;
    if (left == 0) delete self;
    return left;
  }

 private:
  // Starts at one: the creator's own reference, which it must release.
  std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration, Counted<SchemeRegistration> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration)) {
      AddRef();
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return release_reference(this); }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(L"velmoran", name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    *secure = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // No other origin may fetch from the scheme.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* authority) override {
    *authority = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 Counted<EnvironmentOptions> {
 public:
  // Gives up the creation reference only; the registration lives on while a caller of
  // GetCustomSchemeRegistrations() still holds one.
  ~EnvironmentOptions() { scheme_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Both bases derive from IUnknown, so its identifier must get the same pointer every time: COM
    // compares objects by it. The casts matter, since the two interfaces lie at different
    // addresses within the object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return release_reference(this); }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(VELMORAN_WEBVIEW_TARGET_VERSION, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** schemes) override {
    // The array comes from the task allocator because the caller frees it, after releasing the
    // entry in it.
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    // This reference is the caller's. It is added only once the array exists, so a failed
    // allocation leaves the count unchanged.
    scheme_->AddRef();
    list[0] = scheme_;
    *count = 1;
    *schemes = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  ICoreWebView2CustomSchemeRegistration* scheme_ = new SchemeRegistration();
};

}  // namespace

// The caller receives the object's first reference and must release it.
ICoreWebView2EnvironmentOptions* make_environment_options() { return new EnvironmentOptions(); }

}  // namespace velmoran::shell_win32
