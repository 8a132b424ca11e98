/*
 * Answers the web view's requests on the application scheme from the asset store. `handle_request`
 * turns the address into a response, wraps its body in a memory stream, and finishes the request
 * with status, type and headers. The store travels as a bare pointer from registration to each
 * request, so it must outlive the context.
 */
#include "shell/scheme_handler.h"

#include "assets/scheme_response.h"

namespace velmoran::shell {
namespace {

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* store = static_cast<const assets::AssetStore*>(user_data);
  assets::AssetResponse response = assets::respond(*store, webkit_uri_scheme_request_get_uri(request));

  // The stream reads the body in place and owns it until the web view is done.
  auto* body = new std::string(std::move(response.body));
  GInputStream* stream = g_memory_input_stream_new();
  // No free function is given here: the bytes belong to the string, which is deleted with the
  // stream through the object data set next.
  g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), body->data(), static_cast<gssize>(body->size()),
                                 nullptr);
  g_object_set_data_full(G_OBJECT(stream), "velmoran-body", body,
                         [](gpointer data) { delete static_cast<std::string*>(data); });

  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  // The web view shows only what the header map holds, so the type goes there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", response.allow_origin.c_str());
  soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  // This call takes over the headers, so they are not freed here, unlike the answer and the
  // stream, whose local references are dropped below.
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const assets::AssetStore& store) {
  webkit_web_context_register_uri_scheme(context, "velmoran", &handle_request,
                                         const_cast<assets::AssetStore*>(&store), nullptr);
}

}  // namespace velmoran::shell
