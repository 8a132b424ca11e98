// The Windows web view's backend at the edge where it meets the runtime: the few
// interfaces it uses are faked here, and everything on this side of them is the
// shipped code. No runtime runs under wine, so the real view is not reached.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"
#include "assets/built_in_assets.h"
#include "assets/scheme_response.h"
#include "bridge/builtin_commands.h"
#include "bridge_fakes.h"
#include "context/built_in_context.h"
#include "platform/wide_text.win32.h"
#include "shell_win32/com_callback.h"
#include "shell_win32/context_menu.h"
#include "shell_win32/navigation_events.h"
#include "shell_win32/posted_outbox.h"
#include "shell_win32/process_failed.h"
#include "shell_win32/scheme_requests.h"
#include "shell_win32/web_view_settings.h"
#include "shell_win32/web_view_setup.h"
#include "window/drop_event.h"

using namespace velmoran;
using namespace velmoran::shell_win32;
using platform::narrow;
using platform::widen;

namespace {

// Reference counting and one interface (with those it extends) for each fake.
#define FAKE_COM(Interface, ...)                                                       \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {         \
    for (const IID* known : {&IID_IUnknown, &IID_##Interface, ##__VA_ARGS__}) {        \
      if (IsEqualIID(iid, *known)) {                                                   \
        AddRef();                                                                      \
        *out = static_cast<Interface*>(this);                                          \
        return S_OK;                                                                   \
      }                                                                                \
    }                                                                                  \
    *out = nullptr;                                                                    \
    return E_NOINTERFACE;                                                              \
  }                                                                                    \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }                  \
  ULONG STDMETHODCALLTYPE Release() override {                                        \
    const ULONG left = --references;                                                   \
    if (left == 0) delete this;                                                        \
    return left;                                                                       \
  }                                                                                    \
  ULONG references = 1;

#define STUB(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return E_NOTIMPL; }

// A text handed out the way the runtime hands them out.
LPWSTR task_text(const std::string& text) {
  const std::wstring wide = widen(text);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  return copy;
}

HRESULT give_text(const std::string& text, LPWSTR* out) {
  *out = task_text(text);
  return S_OK;
}

template <typename T>
ComRef<T> make() {
  return ComRef<T>(new T());
}

// ---- settings ----------------------------------------------------------------

struct FakeSettings final : ICoreWebView2Settings3 {
  FAKE_COM(ICoreWebView2Settings3, &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2)
  std::map<std::string, bool> set;
#define SETTING(name)                                                            \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                  \
    *value = set.count(#name) && set[#name];                                     \
    return S_OK;                                                                 \
  }                                                                              \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                   \
    set[#name] = value != FALSE;                                                 \
    return S_OK;                                                                 \
  }
  SETTING(IsScriptEnabled)
  SETTING(IsWebMessageEnabled)
  SETTING(AreDefaultScriptDialogsEnabled)
  SETTING(IsStatusBarEnabled)
  SETTING(AreDevToolsEnabled)
  SETTING(AreDefaultContextMenusEnabled)
  SETTING(AreHostObjectsAllowed)
  SETTING(IsZoomControlEnabled)
  SETTING(IsBuiltInErrorPageEnabled)
  SETTING(AreBrowserAcceleratorKeysEnabled)
  STUB(get_UserAgent, (LPWSTR*))
  STUB(put_UserAgent, (LPCWSTR))
};

// ---- the scheme's requests -------------------------------------------------------

struct FakeRequest final : ICoreWebView2WebResourceRequest {
  FAKE_COM(ICoreWebView2WebResourceRequest)
  std::string uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  STUB(put_Uri, (LPCWSTR))
  STUB(get_Method, (LPWSTR*))
  STUB(put_Method, (LPCWSTR))
  STUB(get_Content, (IStream**))
  STUB(put_Content, (IStream*))
  STUB(get_Headers, (ICoreWebView2HttpRequestHeaders**))
};

struct FakeResponse final : ICoreWebView2WebResourceResponse {
  FAKE_COM(ICoreWebView2WebResourceResponse)
  int status = 0;
  std::string reason, headers, body;
  STUB(get_Content, (IStream**))
  STUB(put_Content, (IStream*))
  STUB(get_Headers, (ICoreWebView2HttpResponseHeaders**))
  STUB(get_StatusCode, (int*))
  STUB(put_StatusCode, (int))
  STUB(get_ReasonPhrase, (LPWSTR*))
  STUB(put_ReasonPhrase, (LPCWSTR))
};

struct FakeEnvironment final : ICoreWebView2Environment {
  FAKE_COM(ICoreWebView2Environment)
  STUB(CreateCoreWebView2Controller, (HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*))
  // Reads the whole body, as the view would.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    auto* response = new FakeResponse();
    response->status = status;
    response->reason = narrow(reason);
    response->headers = narrow(headers);
    char chunk[4096];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) response->body.append(chunk, read);
    *out = response;
    return S_OK;
  }
  STUB(get_BrowserVersionString, (LPWSTR*))
  STUB(add_NewBrowserVersionAvailable, (ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*))
  STUB(remove_NewBrowserVersionAvailable, (EventRegistrationToken))
};

struct FakeResourceArgs final : ICoreWebView2WebResourceRequestedEventArgs {
  FAKE_COM(ICoreWebView2WebResourceRequestedEventArgs)
  ComRef<FakeRequest> request = make<FakeRequest>();
  ComRef<FakeResponse> response;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  STUB(get_Response, (ICoreWebView2WebResourceResponse**))
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* given) override {
    given->AddRef();
    response = ComRef<FakeResponse>(static_cast<FakeResponse*>(given));
    return S_OK;
  }
  STUB(GetDeferral, (ICoreWebView2Deferral**))
  STUB(get_ResourceContext, (COREWEBVIEW2_WEB_RESOURCE_CONTEXT*))
};

// ---- navigation, windows and messages ----------------------------------------------

struct FakeNavigationArgs final : ICoreWebView2NavigationStartingEventArgs {
  FAKE_COM(ICoreWebView2NavigationStartingEventArgs)
  std::string uri;
  bool user = false, cancel = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user;
    return S_OK;
  }
  STUB(get_IsRedirected, (BOOL*))
  STUB(get_RequestHeaders, (ICoreWebView2HttpRequestHeaders**))
  STUB(get_Cancel, (BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value != FALSE;
    return S_OK;
  }
  STUB(get_NavigationId, (UINT64*))
};

struct FakeNewWindowArgs final : ICoreWebView2NewWindowRequestedEventArgs {
  FAKE_COM(ICoreWebView2NewWindowRequestedEventArgs)
  std::string uri;
  bool user = false, handled = false, window_given = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    window_given = true;
    return S_OK;
  }
  STUB(get_NewWindow, (ICoreWebView2**))
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  STUB(get_Handled, (BOOL*))
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user;
    return S_OK;
  }
  STUB(GetDeferral, (ICoreWebView2Deferral**))
  STUB(get_WindowFeatures, (ICoreWebView2WindowFeatures**))
};

struct FakeFile final : ICoreWebView2File {
  FAKE_COM(ICoreWebView2File)
  std::string path;
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* out) override { return give_text(path, out); }
};

struct FakeObjects final : ICoreWebView2ObjectCollectionView {
  FAKE_COM(ICoreWebView2ObjectCollectionView)
  std::vector<ComRef<IUnknown>> objects;
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(objects.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** out) override {
    if (index >= objects.size()) return E_INVALIDARG;
    objects[index]->AddRef();
    *out = objects[index].get();
    return S_OK;
  }
};

struct FakeMessageArgs final : ICoreWebView2WebMessageReceivedEventArgs2 {
  FAKE_COM(ICoreWebView2WebMessageReceivedEventArgs2, &IID_ICoreWebView2WebMessageReceivedEventArgs)
  std::string source, text;
  ComRef<FakeObjects> attached = make<FakeObjects>();
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give_text(source, out); }
  STUB(get_WebMessageAsJson, (LPWSTR*))
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override { return give_text(text, out); }
  HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** out) override {
    attached->AddRef();
    *out = attached.get();
    return S_OK;
  }
};

struct FakeDownloadArgs final : ICoreWebView2DownloadStartingEventArgs {
  FAKE_COM(ICoreWebView2DownloadStartingEventArgs)
  bool cancel = false, handled = false;
  STUB(get_DownloadOperation, (ICoreWebView2DownloadOperation**))
  STUB(get_Cancel, (BOOL*))
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return give_text("C:\\Users\\me\\Downloads\\page.html", out);
  }
  STUB(put_ResultFilePath, (LPCWSTR))
  STUB(get_Handled, (BOOL*))
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  STUB(GetDeferral, (ICoreWebView2Deferral**))
};

// ---- the context menu --------------------------------------------------------------

struct FakeMenuItem final : ICoreWebView2ContextMenuItem {
  FAKE_COM(ICoreWebView2ContextMenuItem)
  std::string name;
  bool enabled = true;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return give_text(name, out); }
  STUB(get_Label, (LPWSTR*))
  STUB(get_CommandId, (INT32*))
  STUB(get_ShortcutKeyDescription, (LPWSTR*))
  STUB(get_Icon, (IStream**))
  STUB(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND*))
  STUB(put_IsEnabled, (BOOL))
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* out) override {
    *out = enabled;
    return S_OK;
  }
  STUB(put_IsChecked, (BOOL))
  STUB(get_IsChecked, (BOOL*))
  STUB(get_Children, (ICoreWebView2ContextMenuItemCollection**))
  STUB(add_CustomItemSelected, (ICoreWebView2CustomItemSelectedEventHandler*, EventRegistrationToken*))
  STUB(remove_CustomItemSelected, (EventRegistrationToken))
};

struct FakeMenuItems final : ICoreWebView2ContextMenuItemCollection {
  FAKE_COM(ICoreWebView2ContextMenuItemCollection)
  std::vector<ComRef<FakeMenuItem>> items;
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** out) override {
    if (index >= items.size()) return E_INVALIDARG;
    items[index]->AddRef();
    *out = items[index].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size()) return E_INVALIDARG;
    items.erase(items.begin() + index);
    return S_OK;
  }
  STUB(InsertValueAtIndex, (UINT32, ICoreWebView2ContextMenuItem*))
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->name);
    return out;
  }
};

struct FakeMenuTarget final : ICoreWebView2ContextMenuTarget {
  FAKE_COM(ICoreWebView2ContextMenuTarget)
  bool editable = false, selection = false;
  STUB(get_Kind, (COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND*))
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override {
    *out = editable;
    return S_OK;
  }
  STUB(get_IsRequestedForMainFrame, (BOOL*))
  STUB(get_PageUri, (LPWSTR*))
  STUB(get_FrameUri, (LPWSTR*))
  STUB(get_HasLinkUri, (BOOL*))
  STUB(get_LinkUri, (LPWSTR*))
  STUB(get_HasLinkText, (BOOL*))
  STUB(get_LinkText, (LPWSTR*))
  STUB(get_HasSourceUri, (BOOL*))
  STUB(get_SourceUri, (LPWSTR*))
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* out) override {
    *out = selection;
    return S_OK;
  }
  STUB(get_SelectionText, (LPWSTR*))
};

struct FakeMenuArgs final : ICoreWebView2ContextMenuRequestedEventArgs {
  FAKE_COM(ICoreWebView2ContextMenuRequestedEventArgs)
  ComRef<FakeMenuItems> items = make<FakeMenuItems>();
  ComRef<FakeMenuTarget> target = make<FakeMenuTarget>();
  bool handled = false;
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    items->AddRef();
    *out = items.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    target->AddRef();
    *out = target.get();
    return S_OK;
  }
  STUB(get_Location, (POINT*))
  STUB(put_SelectedCommandId, (INT32))
  STUB(get_SelectedCommandId, (INT32*))
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  STUB(get_Handled, (BOOL*))
  STUB(GetDeferral, (ICoreWebView2Deferral**))
};

// ---- the view ---------------------------------------------------------------------

// Keeps a handler the code under test registers, to raise its event later.
template <typename Handler>
struct Registered {
  ComRef<Handler> handler;
  HRESULT keep(Handler* given, EventRegistrationToken* token) {
    given->AddRef();
    handler = ComRef<Handler>(given);
    token->value = 1;
    return S_OK;
  }
};

struct FakeView final : ICoreWebView2 {
  FAKE_COM(ICoreWebView2)
  std::vector<std::string> calls;  // in the order they came
  ComRef<FakeSettings> settings = make<FakeSettings>();
  std::vector<std::string> scripts, filters, navigated, posted;
  Registered<ICoreWebView2WebResourceRequestedEventHandler> resources;
  Registered<ICoreWebView2WebMessageReceivedEventHandler> messages;
  Registered<ICoreWebView2NavigationStartingEventHandler> top_navigation, frame_navigation;
  Registered<ICoreWebView2NewWindowRequestedEventHandler> new_windows;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    calls.push_back("get_Settings");
    settings->AddRef();
    *out = settings.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    calls.push_back("Navigate");
    navigated.push_back(narrow(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    calls.push_back("add_NavigationStarting");
    return top_navigation.keep(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    calls.push_back("add_FrameNavigationStarting");
    return frame_navigation.keep(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    calls.push_back("add_ContentLoading");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                              EventRegistrationToken*) override {
    calls.push_back("add_ProcessFailed");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    calls.push_back("AddScriptToExecuteOnDocumentCreated");
    scripts.push_back(narrow(script));
    handler->Invoke(S_OK, L"1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    posted.push_back(narrow(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    calls.push_back("add_WebMessageReceived");
    return messages.keep(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    calls.push_back("add_NewWindowRequested");
    return new_windows.keep(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    calls.push_back("add_WebResourceRequested");
    return resources.keep(handler, token);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    calls.push_back("AddWebResourceRequestedFilter");
    if (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) filters.push_back(narrow(uri));
    return S_OK;
  }
  STUB(get_Source, (LPWSTR *uri))
  STUB(NavigateToString, (LPCWSTR htmlContent))
  STUB(remove_NavigationStarting, (EventRegistrationToken token))
  STUB(remove_ContentLoading, (EventRegistrationToken token))
  STUB(add_SourceChanged, (ICoreWebView2SourceChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_SourceChanged, (EventRegistrationToken token))
  STUB(add_HistoryChanged, (ICoreWebView2HistoryChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_HistoryChanged, (EventRegistrationToken token))
  STUB(add_NavigationCompleted, (ICoreWebView2NavigationCompletedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_NavigationCompleted, (EventRegistrationToken token))
  STUB(remove_FrameNavigationStarting, (EventRegistrationToken token))
  STUB(add_FrameNavigationCompleted, (ICoreWebView2NavigationCompletedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_FrameNavigationCompleted, (EventRegistrationToken token))
  STUB(add_ScriptDialogOpening, (ICoreWebView2ScriptDialogOpeningEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_ScriptDialogOpening, (EventRegistrationToken token))
  STUB(add_PermissionRequested, (ICoreWebView2PermissionRequestedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_PermissionRequested, (EventRegistrationToken token))
  STUB(remove_ProcessFailed, (EventRegistrationToken token))
  STUB(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR id))
  std::vector<std::string> executed;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    executed.push_back(narrow(script));
    done->Invoke(S_OK, L"null");
    return S_OK;
  }
  STUB(CapturePreview, (COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream *imageStream, ICoreWebView2CapturePreviewCompletedHandler *handler))
  STUB(Reload, (void))
  STUB(PostWebMessageAsJson, (LPCWSTR webMessageAsJson))
  STUB(remove_WebMessageReceived, (EventRegistrationToken token))
  STUB(CallDevToolsProtocolMethod, (LPCWSTR methodName, LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler *handler))
  STUB(get_BrowserProcessId, (UINT32 *value))
  STUB(get_CanGoBack, (BOOL *canGoBack))
  STUB(get_CanGoForward, (BOOL *canGoForward))
  STUB(GoBack, (void))
  STUB(GoForward, (void))
  STUB(GetDevToolsProtocolEventReceiver, (LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver **receiver))
  STUB(Stop, (void))
  STUB(remove_NewWindowRequested, (EventRegistrationToken token))
  STUB(add_DocumentTitleChanged, (ICoreWebView2DocumentTitleChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_DocumentTitleChanged, (EventRegistrationToken token))
  STUB(get_DocumentTitle, (LPWSTR *title))
  STUB(AddHostObjectToScript, (LPCWSTR name, VARIANT *object))
  STUB(RemoveHostObjectFromScript, (LPCWSTR name))
  STUB(OpenDevToolsWindow, (void))
  STUB(add_ContainsFullScreenElementChanged, (ICoreWebView2ContainsFullScreenElementChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_ContainsFullScreenElementChanged, (EventRegistrationToken token))
  STUB(get_ContainsFullScreenElement, (BOOL *containsFullScreenElement))
  STUB(remove_WebResourceRequested, (EventRegistrationToken token))
  STUB(RemoveWebResourceRequestedFilter, (const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext))
  STUB(add_WindowCloseRequested, (ICoreWebView2WindowCloseRequestedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_WindowCloseRequested, (EventRegistrationToken token))

};

struct FakeController final : ICoreWebView2Controller2 {
  FAKE_COM(ICoreWebView2Controller2, &IID_ICoreWebView2Controller)
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};  // the runtime's own white
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* out) override {
    *out = background;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    background = value;
    return S_OK;
  }
  STUB(put_Bounds, (RECT))
  STUB(get_IsVisible, (BOOL *isVisible))
  STUB(put_IsVisible, (BOOL isVisible))
  STUB(get_Bounds, (RECT *bounds))
  STUB(get_ZoomFactor, (double *zoomFactor))
  STUB(put_ZoomFactor, (double zoomFactor))
  STUB(add_ZoomFactorChanged, (ICoreWebView2ZoomFactorChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_ZoomFactorChanged, (EventRegistrationToken token))
  STUB(SetBoundsAndZoomFactor, (RECT bounds, double zoomFactor))
  STUB(MoveFocus, (COREWEBVIEW2_MOVE_FOCUS_REASON reason))
  STUB(add_MoveFocusRequested, (ICoreWebView2MoveFocusRequestedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_MoveFocusRequested, (EventRegistrationToken token))
  STUB(add_GotFocus, (ICoreWebView2FocusChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_GotFocus, (EventRegistrationToken token))
  STUB(add_LostFocus, (ICoreWebView2FocusChangedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_LostFocus, (EventRegistrationToken token))
  STUB(add_AcceleratorKeyPressed, (ICoreWebView2AcceleratorKeyPressedEventHandler *eventHandler, EventRegistrationToken *token))
  STUB(remove_AcceleratorKeyPressed, (EventRegistrationToken token))
  STUB(get_ParentWindow, (HWND *parentWindow))
  STUB(put_ParentWindow, (HWND parentWindow))
  STUB(NotifyParentWindowPositionChanged, (void))
  STUB(Close, (void))
  STUB(get_CoreWebView2, (ICoreWebView2 **coreWebView2))

};

struct FakeProcessFailure final : ICoreWebView2ProcessFailedEventArgs {
  FAKE_COM(ICoreWebView2ProcessFailedEventArgs)
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
};

std::size_t position(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// The program's context, its commands, and a view set up as the shell sets it up;
// the tasks the bridge leaves for the main thread wait in `later`.
struct SetUpView {
  BuiltInContext context = make_built_in_context(assets::built_in_asset_store());
  bridge::OwnCommands own;
  bridge::CommandRegistry commands;
  velmoran::testing::FakeApp app;
  ComRef<FakeView> view = make<FakeView>();
  ComRef<FakeEnvironment> environment = make<FakeEnvironment>();
  std::vector<std::function<void()>> later;
  std::vector<std::string> opened;
  std::unique_ptr<WebMessageBridge> bridge;

  SetUpView() {
    EXPECT_TRUE(own.initialize(context));
    own.register_commands(commands);
    const WebViewParts parts{
        .context = context,
        .commands = commands,
        .app = app,
        .resources = commands.resources(),
        .later = [this](std::function<void()> task) { later.push_back(std::move(task)); },
        .give_up = [] {},
        .open_in_browser = [this](const std::string& address) { opened.push_back(address); },
    };
    auto made = set_up_web_view(view.get(), environment.get(), parts);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (made) bridge = std::move(made).value();
  }
  void run_later() {
    while (!later.empty()) {
      auto now = std::move(later);
      later.clear();
      for (auto& task : now) task();
    }
  }
  // The bridge key written into the page's script.
  std::string key() const {
    const std::string& script = view->scripts.at(0);
    const std::size_t at = script.find("const key = \"") + 13;
    return script.substr(at, 20);
  }
  void message(const std::string& source, const std::string& text, const std::vector<std::string>& files = {}) {
    auto args = make<FakeMessageArgs>();
    args->source = source;
    args->text = text;
    for (const std::string& path : files) {
      auto file = make<FakeFile>();
      file->path = path;
      file->AddRef();
      args->attached->objects.push_back(ComRef<IUnknown>(file.get()));
    }
    // Something that is not a file among them is passed over.
    args->attached->objects.push_back(ComRef<IUnknown>(new FakeObjects()));
    view->messages.handler->Invoke(view.get(), args.get());
  }
};

}  // namespace

TEST(WebViewBackend, ServesTheSchemeWithTheStoresBytesAndHeaders) {
  SetUpView set_up;
  EXPECT_EQ(set_up.view->filters, std::vector<std::string>{"velmoran://*"});
  const assets::AssetStore& store = set_up.context.assets;
  struct Case {
    const char* uri;
    const char* type;
  };
  const Case cases[] = {
      {"velmoran://localhost/index.html", "text/html"},
      {"velmoran://localhost/", "text/html"},
      // A page route that names no file gets the entry document, as the store says.
      {"velmoran://localhost/no/such/page", "text/html"},
  };
  for (const Case& c : cases) {
    auto args = make<FakeResourceArgs>();
    args->request->uri = c.uri;
    ASSERT_EQ(set_up.view->resources.handler->Invoke(set_up.view.get(), args.get()), S_OK) << c.uri;
    ASSERT_TRUE(args->response) << c.uri;
    const assets::AssetResponse expected = assets::respond(store, c.uri);
    EXPECT_EQ(args->response->status, 200) << c.uri;
    EXPECT_EQ(args->response->reason, "OK");
    EXPECT_EQ(args->response->body, expected.body) << c.uri;
    EXPECT_FALSE(expected.body.empty());
    EXPECT_EQ(args->response->headers,
              "Access-Control-Allow-Origin: velmoran://localhost\r\nContent-Type: " + std::string(c.type))
        << c.uri;
  }
  // Every stored file, under its own key, with its type.
  for (const auto& entry : store.entries()) {
    const std::string uri = "velmoran://localhost" + std::string(entry.key);
    auto args = make<FakeResourceArgs>();
    args->request->uri = uri;
    set_up.view->resources.handler->Invoke(set_up.view.get(), args.get());
    const assets::AssetResponse expected = assets::respond(store, uri);
    EXPECT_EQ(args->response->body, expected.body) << uri;
    EXPECT_NE(args->response->headers.find("Content-Type: " + expected.content_type), std::string::npos) << uri;
  }
}

TEST(WebViewBackend, AStoreWithoutTheEntryDocumentAnswersEveryPathWithAnError) {
  const assets::AssetStore empty({}, {});
  auto environment = make<FakeEnvironment>();
  auto args = make<FakeResourceArgs>();
  args->request->uri = "velmoran://localhost/assets/missing.js";
  ASSERT_EQ(answer_app_request(args.get(), environment.get(), empty), S_OK);
  EXPECT_EQ(args->response->status, 500);
  EXPECT_EQ(args->response->reason, "Internal Server Error");
  EXPECT_EQ(args->response->body, "asset not found: assets/missing.js");
  EXPECT_EQ(args->response->headers, "Access-Control-Allow-Origin: velmoran://localhost\r\nContent-Type: text/plain");
}

TEST(WebViewBackend, EverythingIsInPlaceBeforeTheFirstNavigation) {
  SetUpView set_up;
  const auto& calls = set_up.view->calls;
  ASSERT_EQ(set_up.view->navigated, std::vector<std::string>{"velmoran://localhost/index.html"});
  const std::size_t navigate = position(calls, "Navigate");
  for (const char* before : {"get_Settings", "AddWebResourceRequestedFilter", "add_WebResourceRequested",
                             "add_NavigationStarting", "add_FrameNavigationStarting", "add_NewWindowRequested",
                             "add_ProcessFailed", "AddScriptToExecuteOnDocumentCreated", "add_WebMessageReceived"})
    EXPECT_LT(position(calls, before), navigate) << before;
  EXPECT_EQ(navigate, calls.size() - 1);
  // One script, for the top frame only, with the key written in and the page's end.
  ASSERT_EQ(set_up.view->scripts.size(), 1u);
  const std::string& script = set_up.view->scripts[0];
  EXPECT_EQ(script.find("(() => {\nif (window !== window.top) return;\n"), 0u);
  EXPECT_NE(script.find("window.chrome.webview"), std::string::npos);
  EXPECT_NE(script.find("'hostBridge'"), std::string::npos);
  EXPECT_EQ(script.find("__VELMORAN_"), std::string::npos);
  EXPECT_EQ(set_up.key().find('"'), std::string::npos);
  // The view this runtime offers has no menu event: its default menus are off.
  EXPECT_FALSE(set_up.view->settings->set.at("AreDefaultContextMenusEnabled"));
}

TEST(WebViewBackend, TakesMessagesOnlyFromTheApplicationsOwnTopFrame) {
  SetUpView set_up;
  const std::string call = set_up.key() + R"(c{"cmd":"app_info","args":{}})";
  // From a page of another origin, a frame's blank or inline document, or an
  // address that only looks like the application's: dropped unanswered.
  for (const char* foreign : {"https://example.com/", "about:srcdoc", "about:blank", "data:text/html,x",
                              "velmoran://localhost.example.com/index.html", "velmoran://elsewhere/index.html"})
    set_up.message(foreign, "7:" + call);
  // Messages that are not the bridge's are dropped too.
  set_up.message("velmoran://localhost/index.html", call);
  set_up.message("velmoran://localhost/index.html", "x:" + call);
  // The application's own page is answered, and only it.
  set_up.message("velmoran://localhost/index.html", "8:" + call);
  set_up.run_later();
  EXPECT_EQ(set_up.view->posted, std::vector<std::string>{R"(a8:{"ok":true,"value":{"version":"0.1.0","debug":false}})"});
}

TEST(WebViewBackend, ACallWithAnotherKeyRunsNothingAndEndsUnanswered) {
  SetUpView set_up;
  set_up.message("velmoran://localhost/index.html", "3:" + std::string(20, 'k') + R"(c{"cmd":"app_info"})");
  set_up.run_later();
  EXPECT_EQ(set_up.view->posted, std::vector<std::string>{"a3:"});
}

TEST(WebViewBackend, ForeignNavigationsAreCancelledAndClickedWebLinksGoToTheBrowser) {
  struct Case {
    const char* uri;
    bool user;
    bool cancelled;
    bool opened;
  };
  const Case cases[] = {
      {"velmoran://localhost/index.html", false, false, false},
      {"velmoran://localhost/other", true, false, false},
      {"https://example.com/docs", true, true, true},
      {"https://example.com/docs", false, true, false},
      {"file:///C:/Users/me/dropped.txt", true, true, false},
      {"about:blank", false, true, false},
      {"javascript:alert(1)", true, true, false},
      {"velmoran://elsewhere/", true, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    const NavigationRules rules{{"velmoran://localhost"}, [&](const std::string& uri) { opened.push_back(uri); }};
    auto args = make<FakeNavigationArgs>();
    args->uri = c.uri;
    args->user = c.user;
    EXPECT_EQ(on_navigation_starting(args.get(), rules), S_OK);
    EXPECT_EQ(args->cancel, c.cancelled) << c.uri << " user " << c.user;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST(WebViewBackend, FramesFollowThePortableRules) {
  std::vector<std::string> opened;
  const NavigationRules rules{{"velmoran://localhost"}, [&](const std::string& uri) { opened.push_back(uri); }};
  auto framed = make<FakeNavigationArgs>();
  framed->uri = "https://example.com/embedded";
  on_frame_navigation_starting(framed.get(), rules);
  EXPECT_FALSE(framed->cancel);
  auto clicked = make<FakeNavigationArgs>();
  clicked->uri = "https://example.com/elsewhere";
  clicked->user = true;
  on_frame_navigation_starting(clicked.get(), rules);
  EXPECT_TRUE(clicked->cancel);
  auto file = make<FakeNavigationArgs>();
  file->uri = "file:///C:/secret.txt";
  on_frame_navigation_starting(file.get(), rules);
  EXPECT_TRUE(file->cancel);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/elsewhere"});
}

TEST(WebViewBackend, NewWindowsAreRefusedAndAClickedWebLinkOpensInTheBrowser) {
  SetUpView set_up;
  struct Case {
    const char* uri;
    bool user;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/", true, true},
      {"https://example.com/", false, false},
      {"velmoran://localhost/index.html", true, false},
      {"file:///C:/Windows/win.ini", true, false},
  };
  for (const Case& c : cases) {
    set_up.opened.clear();
    auto args = make<FakeNewWindowArgs>();
    args->uri = c.uri;
    args->user = c.user;
    EXPECT_EQ(set_up.view->new_windows.handler->Invoke(set_up.view.get(), args.get()), S_OK);
    EXPECT_TRUE(args->handled) << c.uri;
    EXPECT_FALSE(args->window_given) << c.uri;
    EXPECT_EQ(set_up.opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
  // The top frame's guard is the one the set-up installed.
  auto away = make<FakeNavigationArgs>();
  away->uri = "https://example.com/";
  set_up.view->top_navigation.handler->Invoke(set_up.view.get(), away.get());
  EXPECT_TRUE(away->cancel);
}

TEST(WebViewBackend, SettingsAreAnApplicationsNotABrowsers) {
  const std::map<std::string, bool> release = {
      {"IsScriptEnabled", true},           {"IsWebMessageEnabled", true},
      {"AreDefaultScriptDialogsEnabled", true}, {"IsStatusBarEnabled", false},
      {"AreDevToolsEnabled", false},       {"AreDefaultContextMenusEnabled", true},
      {"AreHostObjectsAllowed", false},    {"IsZoomControlEnabled", false},
      {"AreBrowserAcceleratorKeysEnabled", false},
  };
  auto shipped = make<FakeSettings>();
  ASSERT_EQ(apply_settings(shipped.get(), {.development = false, .zoom = false}), S_OK);
  EXPECT_EQ(shipped->set, release);
  // A development build keeps the developer tools and their keys.
  auto development = make<FakeSettings>();
  ASSERT_EQ(apply_settings(development.get(), {.development = true, .zoom = false}), S_OK);
  EXPECT_TRUE(development->set.at("AreDevToolsEnabled"));
  EXPECT_TRUE(development->set.at("AreBrowserAcceleratorKeysEnabled"));
  EXPECT_FALSE(development->set.at("IsZoomControlEnabled"));
}

TEST(WebViewBackend, TheContextMenuKeepsOnlyTheEditItemsThatApply) {
  struct Case {
    const char* what;
    bool editable, selection;
    std::vector<std::pair<const char*, bool>> offered;  // name, enabled
    std::vector<std::string> kept;                      // empty: no menu at all
  };
  const Case cases[] = {
      {"the message box with text selected", true, true,
       {{"undo", true}, {"cut", true}, {"copy", true}, {"paste", true}, {"selectAll", true}, {"emoji", true},
        {"inspectElement", true}},
       {"cut", "copy", "paste", "selectAll"}},
      {"the message box, nothing selected", true, false,
       {{"cut", false}, {"copy", false}, {"paste", true}, {"selectAll", true}},
       {"paste", "selectAll"}},
      {"selected page text", false, true, {{"copy", true}, {"webSelect", true}, {"share", true}}, {"copy"}},
      {"the page itself", false, false, {{"back", true}, {"reload", true}, {"saveAs", true}, {"print", true}}, {}},
  };
  for (const Case& c : cases) {
    auto args = make<FakeMenuArgs>();
    args->target->editable = c.editable;
    args->target->selection = c.selection;
    for (const auto& [name, enabled] : c.offered) {
      auto item = make<FakeMenuItem>();
      item->name = name;
      item->enabled = enabled;
      args->items->items.push_back(item);
    }
    EXPECT_EQ(on_context_menu_requested(args.get()), S_OK) << c.what;
    EXPECT_EQ(args->handled, c.kept.empty()) << c.what;
    if (!c.kept.empty()) EXPECT_EQ(args->items->names(), c.kept) << c.what;
  }
}

TEST(WebViewBackend, TheViewShowsTheThemeColourBeforeThePagePaints) {
  auto controller = make<FakeController>();
  ASSERT_EQ(apply_background(controller.get(), config::built_in_config().window.background), S_OK);
  EXPECT_EQ(controller->background.A, 255);
  EXPECT_EQ(controller->background.R, 0x1c);
  EXPECT_EQ(controller->background.G, 0x1c);
  EXPECT_EQ(controller->background.B, 0x1c);
}

TEST(WebViewBackend, AFailedPageProcessReloadsThePageUntilItKeepsFailing) {
  auto view = make<FakeView>();
  int given_up = 0;
  ProcessWatch watch{"velmoran://localhost/index.html", [&] { ++given_up; }, {}};
  auto failure = make<FakeProcessFailure>();
  // The graphics process comes back by itself: nothing to do.
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_TRUE(view->navigated.empty());
  // The page's process: the page loads again, five times within the minute.
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  for (std::size_t i = 1; i <= window::WebProcessDeaths::kMostInWindow; ++i) {
    EXPECT_EQ(on_process_failed(view.get(), failure.get(), watch), S_OK);
    EXPECT_EQ(view->navigated.size(), i);
    EXPECT_EQ(view->navigated.back(), "velmoran://localhost/index.html");
  }
  EXPECT_EQ(given_up, 0);
  // Once more, and the user is told; so too when the browser process is gone.
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_EQ(given_up, 1);
  failure->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  on_process_failed(view.get(), failure.get(), watch);
  EXPECT_EQ(given_up, 2);
  EXPECT_EQ(view->navigated.size(), window::WebProcessDeaths::kMostInWindow);
}

TEST(WebViewBackend, AChannelsMessagesReachThePageBeforeItsCallsAnswer) {
  auto view = make<FakeView>();
  std::vector<std::function<void()>> later;
  auto outbox = std::make_shared<PostedOutbox>(view.get(), [&](std::function<void()> task) {
    later.push_back(std::move(task));
  });
  outbox->deliver(11, R"({"index":0,"message":"Started"})");
  outbox->deliver(11, R"({"index":1,"message":"Finished"})");
  outbox->deliver_held(12, std::string(9000, 'x'));
  outbox->answer(4, R"({"ok":true,"value":null})");
  outbox->deliver(11, R"({"index":2,"end":true})");
  ASSERT_EQ(later.size(), 1u);  // one turn of the main thread for all of it
  EXPECT_TRUE(view->posted.empty());
  later[0]();
  ASSERT_EQ(view->posted.size(), 3u);
  const std::string batch = R"([[11,{"index":0,"message":"Started"}],[11,{"index":1,"message":"Finished"}]])";
  EXPECT_EQ(view->posted[0].rfind("d[" + bridge::to_text(bridge::Json(batch)) + ",[[12,", 0), 0u) << view->posted[0];
  EXPECT_EQ(view->posted[1], R"(a4:{"ok":true,"value":null})");
  EXPECT_EQ(view->posted[2], "d[" + bridge::to_text(bridge::Json(R"([[11,{"index":2,"end":true}]])")) + ",[]]");
  // The held payload waits for the page's fetch, once.
  const std::size_t at = view->posted[0].find(",[[12,") + 6;
  const auto fetch = static_cast<std::uint32_t>(std::stoul(view->posted[0].substr(at)));
  EXPECT_EQ(outbox->take_held(fetch), std::string(9000, 'x'));
  EXPECT_EQ(outbox->take_held(fetch), std::nullopt);
}

TEST(WebViewBackend, DroppedFilesReachTheApplicationsPageAsTheDropEventWithTheirPaths) {
  SetUpView set_up;
  // The relay that sends drops comes with the host's script.
  EXPECT_NE(set_up.view->scripts.at(0).find("postFiles('drop:'"), std::string::npos);
  const std::vector<std::string> files{"C:\\Users\\me\\report \"final\".pdf", "D:\\caf\xc3\xa9.txt"};
  set_up.message("https://example.com/", R"(drop:{"x":5,"y":6})", files);
  set_up.message("velmoran://localhost/index.html", R"(drop:{"x":"5"})", files);
  set_up.message("velmoran://localhost/index.html", R"(drop:{"x":10,"y":20})", files);
  ASSERT_EQ(set_up.view->executed.size(), 1u);
  EXPECT_EQ(set_up.view->executed[0], window::drag_drop_event_script("drop", &files, 10, 20, true));
  EXPECT_NE(set_up.view->executed[0].find(R"(\"final\".pdf)"), std::string::npos);
}

TEST(WebViewBackend, NothingThePageDoesSavesAFile) {
  auto args = make<FakeDownloadArgs>();
  EXPECT_EQ(on_download_starting(args.get()), S_OK);
  EXPECT_TRUE(args->cancel);
  EXPECT_TRUE(args->handled);
}
