#pragma once
// The application scheme on the web view: every request for an address on it is
// answered from the asset store in memory, with the store's status, type and
// origin header.
#include <string>

#include "WebView2.h"
#include "assets/asset_store.h"
#include "assets/scheme_response.h"

namespace velmoran::shell_win32 {

// The addresses the web view hands to the handler: the whole scheme.
inline constexpr wchar_t kAppSchemeFilter[] = L"velmoran://*";

// Installs the filter and the handler; `environment` makes the responses. The
// store outlives the view.
HRESULT serve_app_scheme(ICoreWebView2* view, ICoreWebView2Environment* environment,
                         const assets::AssetStore& store);

// Answers one request with the store's bytes and headers.
HRESULT answer_app_request(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2Environment* environment,
                           const assets::AssetStore& store);

// The response's header lines as the web view takes them: "Name: value" lines
// joined by CR LF.
std::wstring response_headers(const assets::AssetResponse& response);

}  // namespace velmoran::shell_win32
