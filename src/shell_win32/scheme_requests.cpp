#include "shell_win32/scheme_requests.h"

#include <objbase.h>

#include "platform/wide_text.win32.h"
#include "shell_win32/com_callback.h"
#include "shell_win32/com_text.h"

namespace velmoran::shell_win32 {
namespace {

// A status without a case of its own goes out worded as a server error, so a new one needs adding
// here.
const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    default: return L"Internal Server Error";
  }
}

// The body as a stream of its own that the web view reads at its pace.
ComRef<IStream> body_stream(const std::string& body) {
  ComRef<IStream> stream;
  // TRUE lets the stream free its memory on its last release.
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
  ULONG written = 0;
  // An empty body skips the write and still gives a valid, empty stream; a null result means
  // failure.
  if (!body.empty() && FAILED(stream->Write(body.data(), static_cast<ULONG>(body.size()), &written))) return {};
  const LARGE_INTEGER start{};
  // Writing 5 bytes leaves the position at 5, and a reader starting there would find nothing,
  // hence the rewind.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return stream;
}

}  // namespace

std::wstring response_headers(const assets::AssetResponse& response) {
  return L"Access-Control-Allow-Origin: " + platform::widen(response.allow_origin) + L"\r\nContent-Type: " +
         platform::widen(response.content_type);
}

HRESULT answer_app_request(ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2Environment* environment,
                           const assets::AssetStore& store, StandInPage* stand_in) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (HRESULT got = args->get_Request(request.put()); FAILED(got)) return got;
  LPWSTR uri = nullptr;
  if (HRESULT got = request->get_Uri(&uri); FAILED(got)) return got;
  const std::string address = take_text(uri);
  assets::AssetResponse answer = assets::respond(store, address);
  if (stand_in && stand_in->html && address == stand_in->uri) {
    answer.body = std::move(*stand_in->html);
    answer.content_type = "text/html";
    stand_in->html.reset();
  }
  ComRef<IStream> body = body_stream(answer.body);
  if (!body) return E_OUTOFMEMORY;
  ComRef<ICoreWebView2WebResourceResponse> response;
  const std::wstring headers = response_headers(answer);
  if (HRESULT made = environment->CreateWebResourceResponse(body.get(), answer.status, reason_phrase(answer.status),
                                                            headers.c_str(), response.put());
      FAILED(made))
    return made;
  return args->put_Response(response.get());
}

HRESULT serve_app_scheme(ICoreWebView2* view, ICoreWebView2Environment* environment,
                         const assets::AssetStore& store, std::shared_ptr<StandInPage> stand_in) {
  // The event is raised only for addresses that match a filter, so the handler alone would receive
  // nothing.
  if (HRESULT added = view->AddWebResourceRequestedFilter(kAppSchemeFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      FAILED(added))
    return added;
  ComRef<ICoreWebView2Environment> maker(environment);
  // Balances the release `maker` makes when it goes, as the caller keeps its own reference.
  environment->AddRef();
  auto* handler = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [maker, &store, stand_in](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return answer_app_request(args, maker.get(), store, stand_in.get());
      });
  EventRegistrationToken token{};
  const HRESULT registered = view->add_WebResourceRequested(handler, &token);
  handler->Release();
  return registered;
}

}  // namespace velmoran::shell_win32
