/*
 * Lets tests drive the Windows backend with no browser running: the fakes implement the runtime's
 * COM interfaces, so the backend calls them through the same pointers it would get from the real
 * thing. A test fills the public fields, has the backend register its handlers on the view, then
 * invokes a kept handler with one of the argument fakes and reads back the fields the backend
 * changed. An object starts with one reference, owned by whoever created it, and getters that hand
 * out an object add one for the caller. The counts are plain integers, so a fake has to be used
 * from one thread at a time.
 */
#pragma once
// Stand-ins for the few interfaces of the web view's runtime that the Windows
// backend uses, for its tests: each records what the backend did to it and
// answers with what the test set. Interfaces the backend never calls answer
// E_NOTIMPL.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "WebView2.h"
#include "platform/wide_text.win32.h"
#include "shell_win32/com_callback.h"

namespace velmoran::testing::web_view {

using platform::narrow;
using platform::widen;
using shell_win32::ComRef;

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

// The parameter list is passed with its own parentheses, which keeps its commas inside one macro
// argument and lets it follow the name as it stands. Out parameters are left untouched, so a
// caller has to look at the result before it reads them. When the backend starts to call such a
// method, the stub must give way to a real body, or the backend sees a failure.
#define STUB(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return E_NOTIMPL; }

// A text handed out the way the runtime hands them out.
inline LPWSTR task_text(const std::string& text) {
  const std::wstring wide = widen(text);
  // One more character than the text makes room for the terminating null: "ab" takes 3 wide
  // characters, 6 bytes on Windows. The block comes from the COM task allocator because the
  // receiver frees it with CoTaskMemFree; memory from new or malloc would not match that.
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  // The range runs one past size(), where c_str() holds the null, so text and terminator are
  // copied in one go.
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  return copy;
}

// Common body of the text getters. Each call makes a fresh copy that the caller owns, so a getter
// can be asked again and again. An empty text still goes out as an allocated string holding just
// the null, not as a null pointer.
inline HRESULT give_text(const std::string& text, LPWSTR* out) {
  *out = task_text(text);
  return S_OK;
}

// A new fake already counts one reference and the ComRef takes that one over, so AddRef is not
// called here. With an extra reference the count would never get back to zero and the fake would
// not be deleted.
template <typename T>
ComRef<T> make() {
  return ComRef<T>(new T());
}

// ---- settings ----------------------------------------------------------------

struct FakeSettings final : ICoreWebView2Settings3 {
  // The interfaces this one extends are listed by hand because QueryInterface matches just the ids
  // it is given. One pointer serves for all of them, as the settings interfaces form a single
  // chain of inheritance.
  FAKE_COM(ICoreWebView2Settings3, &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2)
  std::map<std::string, bool> set;
// The getter and the setter share one map entry under the property's name:
// put_IsScriptEnabled(TRUE) stores true under "IsScriptEnabled". A setting that was never put
// reads as FALSE, whatever the runtime's default is. The count is checked first so that reading
// adds no entry, which lets a test tell a setting put to false from one left alone.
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
  // With no further ids, the ## before __VA_ARGS__ swallows the comma in front of it, and the
  // object answers just to IUnknown and its own interface.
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

// The result of CreateWebResourceResponse as plain fields. The interface's own getters are stubs,
// so a test reads the struct directly.
struct FakeResponse final : ICoreWebView2WebResourceResponse {
  FAKE_COM(ICoreWebView2WebResourceResponse)
  int status = 0;
  // The body keeps the stream's bytes as they came, zero bytes included, while reason and headers
  // are converted from wide text.
  std::string reason, headers, body;
  STUB(get_Content, (IStream**))
  STUB(put_Content, (IStream*))
  STUB(get_Headers, (ICoreWebView2HttpResponseHeaders**))
  STUB(get_StatusCode, (int*))
  STUB(put_StatusCode, (int))
  STUB(get_ReasonPhrase, (LPWSTR*))
  STUB(put_ReasonPhrase, (LPCWSTR))
};

// The backend needs this object to build its responses. Creating a controller is a stub, so a test
// that wants one makes a FakeController itself.
struct FakeEnvironment final : ICoreWebView2Environment {
  FAKE_COM(ICoreWebView2Environment)
  STUB(CreateCoreWebView2Controller, (HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*))
  // Reads the whole body, as the view would.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    // The first reference goes to the caller through out and none is kept here. The response
    // therefore lives on only if someone holds it, such as the FakeResourceArgs it is put on.
    auto* response = new FakeResponse();
    response->status = status;
    response->reason = narrow(reason);
    response->headers = narrow(headers);
    // The size of one step, not a limit: a body of 10000 bytes read in full steps comes in as
    // 4096, 4096 and 1808.
    char chunk[4096];
    // Read sets this to the bytes it delivered, and the loop below appends exactly that many. A
    // stream may answer S_FALSE for a short last read; SUCCEEDED accepts that, so the tail is not
    // lost, and the next read of zero bytes ends the loop. A read that fails ends it too, with the
    // body as far as it got.
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) response->body.append(chunk, read);
    *out = response;
    return S_OK;
  }
  STUB(get_BrowserVersionString, (LPWSTR*))
  STUB(add_NewBrowserVersionAvailable, (ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*))
  STUB(remove_NewBrowserVersionAvailable, (EventRegistrationToken))
};

// One intercepted request and its answer. The test sets request->uri, invokes the handler kept in
// FakeView::resources and then looks at response, which stays as constructed when the handler gave
// none. GetDeferral is a stub, so the answer has to be put before the handler returns.
struct FakeResourceArgs final : ICoreWebView2WebResourceRequestedEventArgs {
  FAKE_COM(ICoreWebView2WebResourceRequestedEventArgs)
  ComRef<FakeRequest> request = make<FakeRequest>();
  ComRef<FakeResponse> response;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    // An out pointer carries a reference of its own in COM. Without this one, the caller's Release
    // would use up the field's reference and delete an object the field still points to. The other
    // getters that hand out a member follow the same rule.
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  STUB(get_Response, (ICoreWebView2WebResourceResponse**))
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* given) override {
    // The pointer is only lent for the call, so a reference is added for the field to own. Adding
    // it before the assignment also matters when the same response is put twice: the old holder
    // lets go only after the new reference exists.
    given->AddRef();
    // The cast holds only for a response made by FakeEnvironment; an object of another class here
    // would be undefined behaviour.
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
  // The test sets user before it raises the event, and the backend answers through cancel. A
  // handler that does nothing leaves cancel false, which means the navigation goes on.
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
    // BOOL is an int in which every nonzero value means true, so it is compared with FALSE and not
    // with TRUE.
    cancel = value != FALSE;
    return S_OK;
  }
  STUB(get_NavigationId, (UINT64*))
};

// Two separate answers can come back: handled says the backend dealt with the request itself,
// window_given says it supplied a view for the new window. Handled without a window is how the
// runtime is told to open nothing.
struct FakeNewWindowArgs final : ICoreWebView2NewWindowRequestedEventArgs {
  FAKE_COM(ICoreWebView2NewWindowRequestedEventArgs)
  std::string uri;
  bool user = false, handled = false, window_given = false;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    // Records just that the call came. The view passed in is not kept, and a null one would set
    // the flag as well.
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

// Put into FakeObjects, this plays a file that the page sent along with a message.
struct FakeFile final : ICoreWebView2File {
  FAKE_COM(ICoreWebView2File)
  std::string path;
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* out) override { return give_text(path, out); }
};

// The elements are held and handed out as plain IUnknown, as in the runtime's collection, so the
// backend has to use QueryInterface to learn whether one is a file. A test can add an object of
// another kind to see what becomes of it.
struct FakeObjects final : ICoreWebView2ObjectCollectionView {
  FAKE_COM(ICoreWebView2ObjectCollectionView)
  std::vector<ComRef<IUnknown>> objects;
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(objects.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** out) override {
    // An index equal to the count is already past the end: with two objects, 0 and 1 are answered
    // and 2 is refused, with out left as it was.
    if (index >= objects.size()) return E_INVALIDARG;
    objects[index]->AddRef();
    *out = objects[index].get();
    return S_OK;
  }
};

// The message the page posts: source is the address it claims to come from and text its content.
// TryGetWebMessageAsString succeeds for whatever text is set, so a message that is not a string
// cannot be played with this fake.
struct FakeMessageArgs final : ICoreWebView2WebMessageReceivedEventArgs2 {
  // The older interface is listed too because the handler is declared to receive that type; the
  // backend has to query for the newer one before it can ask for the attached objects.
  FAKE_COM(ICoreWebView2WebMessageReceivedEventArgs2, &IID_ICoreWebView2WebMessageReceivedEventArgs)
  std::string source, text;
  // Starts as an empty collection, so a message without files answers a count of 0 and not a null
  // pointer.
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

// A download the runtime is about to start. The two flags are independent answers: cancel stops
// the download, handled keeps the runtime from showing its own download display.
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
    // Every download is given this one path, and the backend cannot change it because
    // put_ResultFilePath is a stub.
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
  // Set to false for an item that is offered but greyed out, such as Cut when nothing is selected.
  bool enabled = true;
  // The name identifies the command and, unlike the label, does not change with the user's
  // language. The label and the command id are stubs, so the backend can go by the name alone.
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

// A live collection: the backend removes entries from this very vector, and the test then looks at
// what is left.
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
    // Later items move down by one: removing index 1 of cut, copy, paste leaves paste at index 1.
    // A caller that removes several by their original indices has to go from the last to the
    // first. Erasing gives up the collection's reference, so an item lives on only if someone else
    // still holds it.
    items.erase(items.begin() + index);
    return S_OK;
  }
  STUB(InsertValueAtIndex, (UINT32, ICoreWebView2ContextMenuItem*))
  std::vector<std::string> names() const {
    // The names come in the order of the collection, so one comparison in a test covers both which
    // items stayed and how they are arranged.
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->name);
    return out;
  }
};

// The backend can learn two things about the place that was clicked, whether it takes text and
// whether text is selected. Both false stands for the bare page, and also for a link or a picture,
// since the link and source getters are stubs.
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

// The test fills items and target, invokes the menu handler with this object and then reads
// items->names() and handled. The getters hand out the members themselves, not copies, so removals
// made by the backend show up here.
struct FakeMenuArgs final : ICoreWebView2ContextMenuRequestedEventArgs {
  FAKE_COM(ICoreWebView2ContextMenuRequestedEventArgs)
  ComRef<FakeMenuItems> items = make<FakeMenuItems>();
  ComRef<FakeMenuTarget> target = make<FakeMenuTarget>();
  // True tells the runtime not to show its menu; left false, the runtime shows whatever remains in
  // items.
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
  // The caller may release its handler as soon as registration returns, so a reference is added
  // here; without it the handler could be gone when the test raises the event. There is one slot
  // for each event: a second registration replaces the first.
  HRESULT keep(Handler* given, EventRegistrationToken* token) {
    given->AddRef();
    handler = ComRef<Handler>(given);
    // Every registration gets the same token. That is enough because the view's remove methods are
    // stubs and no token is ever looked up.
    token->value = 1;
    return S_OK;
  }
};

// Set-up calls are noted by name in calls, and their arguments in lists of their own, so a test
// can check that one step came before another, for instance that a handler was in place before
// Navigate. Posted messages and executed scripts go only to their own lists, not to calls.
struct FakeView final : ICoreWebView2 {
  FAKE_COM(ICoreWebView2)
  std::vector<std::string> calls;  // in the order they came
  // Each get_Settings hands out this one object, so what the backend puts there can be read here
  // afterwards.
  ComRef<FakeSettings> settings = make<FakeSettings>();
  std::vector<std::string> scripts, filters, navigated, posted;
  Registered<ICoreWebView2WebResourceRequestedEventHandler> resources;
  Registered<ICoreWebView2WebMessageReceivedEventHandler> messages;
  // Both events use the same handler type, and two slots keep them apart: the test chooses between
  // a load of the top page and one of a frame by the slot it invokes.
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
    // Nothing is loaded and no event follows. A test that wants the navigation judged has to
    // invoke top_navigation itself.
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
    // The handler is not kept and the token not written. Registration merely succeeds so that
    // set-up can go on, and the event cannot be raised through this view.
    calls.push_back("add_ContentLoading");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                              EventRegistrationToken*) override {
    // As with ContentLoading, the handler is dropped, so a FakeProcessFailure cannot be delivered
    // through the view.
    calls.push_back("add_ProcessFailed");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    calls.push_back("AddScriptToExecuteOnDocumentCreated");
    scripts.push_back(narrow(script));
    // Completes before the method returns, whereas the runtime completes later, so whatever the
    // handler relies on must be ready before the call. The id "1" is the same for every script,
    // and the handler must not be null.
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
    // A filter for a narrower context still appears in calls but is left out of filters. A test
    // that looks for an address in filters thereby also checks that it covers every kind of
    // resource.
    if (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) filters.push_back(narrow(uri));
    return S_OK;
  }
  // The class can be created only when every method of the interface is overridden, so these stubs
  // are needed even though they do nothing: with one missing, make<FakeView>() would not compile.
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
    // The runtime reports a script's result as JSON, and "null" is what a script without a value
    // gives. This too completes inside the call and needs a handler that is not null.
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

// Records what the backend tells the view's host about colour, visibility and size.
// get_CoreWebView2 is a stub, so a FakeView has to reach the backend by another way than through
// its controller.
struct FakeController final : ICoreWebView2Controller2 {
  FAKE_COM(ICoreWebView2Controller2, &IID_ICoreWebView2Controller)
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};  // the runtime's own white
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* out) override {
    *out = background;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    // Only the latest colour is kept and the getter answers with it, while visibility and bounds
    // keep their whole history.
    background = value;
    return S_OK;
  }
  // Showing, hiding and showing again gives true, false, true, so a call too many or too few can
  // be seen.
  std::vector<bool> visible;  // each time it was told
  // Each entry holds edges, not a size: a view of 800 by 600 placed at 10, 20 is {10, 20, 810,
  // 620}.
  std::vector<RECT> bounds;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible.push_back(value != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds.push_back(value);
    return S_OK;
  }
  STUB(get_IsVisible, (BOOL *isVisible))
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

// By default this reports that the page's own process ended, a death the view itself survives. A
// test sets kind to play another failure.
struct FakeProcessFailure final : ICoreWebView2ProcessFailedEventArgs {
  FAKE_COM(ICoreWebView2ProcessFailedEventArgs)
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
};

}  // namespace velmoran::testing::web_view
