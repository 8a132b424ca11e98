#pragma once
// The application scheme on the web view: every request for an address on it is
// answered from the asset store in memory, with the store's status, type and
// origin header.
#include <memory>
#include <optional>
#include <string>

#include "WebView2.h"
#include "assets/asset_store.h"
#include "assets/scheme_response.h"

namespace velmoran::shell_win32 {

// The addresses the web view hands to the handler: the whole scheme.
inline constexpr wchar_t kAppSchemeFilter[] = L"velmoran://*";

// A page the host serves once in place of the start document: the built-in page
// shown when the page's process keeps dying, on the application's own origin so
// that it gets the bridge and its title bar works.
struct StandInPage {
  std::string uri;                  // the start document's address
  std::optional<std::string> html;  // set until it has been served
};

// Installs the filter and the handler; `environment` makes the responses. The
// store outlives the view.
HRESULT serve_app_scheme(ICoreWebView2* view, ICoreWebView2Environment* environment,
                         const assets::AssetStore& store, std::shared_ptr<StandInPage> stand_in);

// Answers one request with the store's bytes and headers, or the stand-in page.
HRESULT answer_app_request(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2Environment* environment,
                           const assets::AssetStore& store, StandInPage* stand_in = nullptr);

// The response's header lines as the web view takes them: "Name: value" lines
// joined by CR LF.
std::wstring response_headers(const assets::AssetResponse& response);

}  // namespace velmoran::shell_win32
