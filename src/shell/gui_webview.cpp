// The web views: one web context for every window (so local storage is shared),
// the app:// origin that serves the built page and carries raw command bodies,
// the script message handler for JSON commands, and the view's policies.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>

#include "platform/folders.h"
#include "platform/font_families.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "shell/gui_host.h"
#include "shell/page_files.h"

namespace quarrow {
namespace {

constexpr const char* k_label_key = "quarrow-label";

bool shows_app_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && is_app_url(uri);
}

// ---- app:// responses -------------------------------------------------------

void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
                    const char* reply_kind = nullptr) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(k_content_security_policy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (reply_kind) soup_message_headers_append(headers, "x-quarrow-reply", reply_kind);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void finish_with_reply(WebKitURISchemeRequest* request, CommandReply reply) {
  if (reply.kind == CommandReply::Kind::Raw) {
    // Large audio replies are handed to WebKit without another copy.
    auto* raw = new Bytes(std::move(reply.raw));
    GBytes* body = g_bytes_new_with_free_func(raw->data(), raw->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, raw);
    finish_request(request, 200, "application/octet-stream", body, "bytes");
    return;
  }
  SchemeReply encoded = encode_scheme_reply(reply);
  GBytes* body = g_bytes_new(encoded.body.data(), encoded.body.size());
  finish_request(request, 200, encoded.content_type, body, encoded.kind.c_str());
}

// Page files of this size or more (sample audio, fonts) are read once; their
// pages of the executable are let go once WebKit has copied them, so the idle
// window does not keep them mapped. JSON data (the dictionary) stays mapped:
// the page loads it again after a failed load or in a new page, and faulting
// every page back in from the executable made such a load take twice as long.
constexpr std::size_t k_large_page_file = 64 * 1024;

GBytes* page_file_bytes(const PageResponse& file) {
  std::string_view body = file.body;
  if (body.size() < k_large_page_file || file.content_type == "application/json")
    return g_bytes_new_static(body.data(), body.size());
  auto* span = new std::string_view(body);
  return g_bytes_new_with_free_func(body.data(), body.size(), [](gpointer p) {
    auto* served = static_cast<std::string_view*>(p);
    memory::release_read_only_pages(served->data(), served->size());
    delete served;
  }, span);
}

void serve_file(WebKitURISchemeRequest* request, std::string_view path) {
  PageResponse file = serve_page_file(path);
  finish_request(request, file.status, std::string(file.content_type), page_file_bytes(file));
}

// Reads a request body. WebKit hands it over as an in-memory form-data stream
// (the page never posts Blobs) of unknown length, so reading it here does not
// wait on anything. It is read through a small buffer and only the bytes that
// came are kept: sizing the body ahead in large steps would make the system
// supply and clear pages the body never fills, which costs a call of a few
// bytes tenths of a second on a busy machine. The page names the length of a
// raw body ("x-quarrow-length"); up to a bound, that much is set aside at
// once, so a large body is not moved as it grows. A wrong length only changes
// how memory is set aside: the body is what the stream holds.
constexpr std::size_t k_max_announced_body = std::size_t{256} << 20;

std::size_t announced_length(const std::string& header) {
  std::size_t length = 0;
  const auto* end = header.data() + header.size();
  auto [stop, error] = std::from_chars(header.data(), end, length);
  if (error != std::errc() || stop != end) return 0;
  return std::min(length, k_max_announced_body);
}

Result<Bytes> read_body(GInputStream* stream, std::size_t announced) {
  Bytes body;
  if (!stream) return body;
  body.reserve(announced);
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (got < 0) {
      std::string text = error->message;
      g_error_free(error);
      return fail("could not read the request: " + text);
    }
    if (got == 0) return body;
    body.insert(body.end(), buffer.data(), buffer.data() + got);
  }
}

std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

void dispatch_invoke(GuiHost& host, WebKitURISchemeRequest* request, const std::string& label, const std::string& command,
                     const std::string& content_type) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  auto raw = read_body(stream, announced_length(request_header(request, "x-quarrow-length")));
  if (stream) g_object_unref(stream);
  auto body = raw ? decode_invoke_body(content_type, std::move(*raw)) : Result<CommandBody>(fail(raw.error()));
  if (!body) return finish_with_reply(request, CommandReply::failure(body.error()));
  g_object_ref(request);
  host.dispatch(label, PageCall{command, std::move(*body), std::nullopt}, on_main_thread(host, [request](CommandReply reply) {
                  finish_with_reply(request, std::move(reply));
                  g_object_unref(request);
                }));
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<GuiHost*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view path = is_app_url(uri) ? std::string_view(uri).substr(k_app_origin.size()) : std::string_view();
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = method_text ? method_text : "GET";
  auto command = invoke_path_command(path);
  if (!command) {
    if (method == "GET" || method == "HEAD") return serve_file(request, path);
    return finish_request(request, 405, "text/plain; charset=utf-8", g_bytes_new_static("method not allowed", 18));
  }
  // Commands come only from a page of the app origin, never from another origin's request.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const std::string origin = request_header(request, "Origin");
  if (method != "POST" || !shows_app_page(view) || (!origin.empty() && origin != k_app_origin)) {
    return finish_request(request, 403, "text/plain; charset=utf-8", g_bytes_new_static("forbidden", 9));
  }
  dispatch_invoke(*host, request, label_of(view), *command, request_header(request, "Content-Type"));
}

// ---- script messages ----------------------------------------------------------

struct ScriptReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void answer_script(ScriptReply target, const CommandReply& reply) {
  // The reply goes over as one JSON text that the page parses: script values
  // built here cost ten times more than JSON.parse does. A string made from
  // bytes skips the UTF-16 round trip that jsc_value_new_string makes of an
  // all-ASCII text.
  auto* text = new std::string(encode_script_reply(reply));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  JSCValue* value = jsc_value_new_string_from_bytes(target.context, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(target.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(target.reply);
  g_object_unref(target.context);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto* host = static_cast<GuiHost*>(g_object_get_data(G_OBJECT(view), "quarrow-host"));
  ScriptReply target{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  if (!shows_app_page(view)) {
    answer_script(target, CommandReply::failure("commands are accepted only from the app's own pages"));
    return TRUE;
  }
  // The page sends its calls as JSON text, which saves building them as
  // script objects here; an object is taken as well.
  char* json = jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0);
  auto call = decode_script_message(json ? json : "");
  g_free(json);
  if (!call) {
    answer_script(target, CommandReply::failure(call.error()));
    return TRUE;
  }
  if (call->rows_call) {
    call->body.row_pieces = [host, label = label_of(view), number = *call->rows_call](std::string table) {
      host->run_script(label, row_piece_script(number, table));
    };
  }
  host->dispatch(label_of(view), std::move(*call), on_main_thread(*host, [target](CommandReply r) { answer_script(target, r); }));
  return TRUE;
}

// ---- navigation and permissions ---------------------------------------------

bool wants_new_window(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

// A link the page would hand to the system: a left click (or keyboard activation)
// without Meta or Alt, opening a new window, to an http, https, mailto or tel address.
bool is_external_link(WebKitNavigationAction* action, WebKitPolicyDecisionType type, const char* uri) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const guint button = webkit_navigation_action_get_mouse_button(action);
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && button <= 1 &&
         !(modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) && wants_new_window(action, type) &&
         is_external_link_url(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_external_link(action, type, uri)) {
    if (auto opened = launch_default_handler(uri); !opened) std::cerr << "could not open " << uri << ": " << opened.error() << "\n";
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The view never leaves the app's origin (a dropped file or a stray link must not replace the page).
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !is_app_url(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  bool allow = false;
  if (shows_app_page(view)) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      allow = webkit_user_media_permission_is_for_audio_device(media) && !webkit_user_media_permission_is_for_video_device(media) &&
              !webkit_user_media_permission_is_for_display_device(media);
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      allow = true;
    }
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::cerr << "the page of window " << label_of(view) << " ended unexpectedly (reason " << static_cast<int>(reason) << ")\n";
}

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // The page is text and simple layout: CPU rendering paints it as fast, starts
  // sooner and saves the GL stack's memory (about 80 MiB per window).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "SpeechSynthesisAPI") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  // Benchmarks and diagnostics read the page's console on standard output.
  if (std::getenv("QUARROW_START_URL") || std::getenv("QUARROW_BENCH_PAINT"))
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  return settings;
}

// Start-up measurement: logs when the rendered root has been painted (two
// frames after it got content), then the page's own stages on the same clock
// (ms since the epoch): navigation start, DOM parsed, module scripts run
// (DOMContentLoaded), root filled.
void add_paint_probe(WebKitUserContentManager* content) {
  static const char* probe =
      "(() => { const at = (ms) => (performance.timeOrigin + ms).toFixed(1); let filled = 0;"
      "const report = () => { filled = performance.now(); requestAnimationFrame(() => requestAnimationFrame(() => {"
      "console.log('PAINTED ' + at(performance.now()) + ' ' + performance.now().toFixed(1));"
      "const n = performance.getEntriesByType('navigation')[0] || {};"
      "console.log('PAGE start ' + at(0) + ' parsed ' + at(n.domInteractive || 0) + ' scripts ' + at(n.domContentLoadedEventEnd || 0)"
      "+ ' filled ' + at(filled)); })); };"
      "const watch = () => { const root = document.getElementById('root'); if (!root) return;"
      "if (root.childElementCount) return report();"
      "new MutationObserver((_, o) => { if (root.childElementCount) { o.disconnect(); report(); } })"
      ".observe(root, { childList: true }); };"
      "if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch); else watch(); })();";
  WebKitUserScript* script = webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Tells the page, before any of its scripts runs, which font families this
// system has (`quarrowInstalledFonts`, read by ui/shell/fontLists.ts). WebKit
// looks a family it lacks up again, through fontconfig's whole alias list, for
// every size and weight the page shows; the page leaves those families out of
// its interface font lists, which made the first frame's layout tens of
// milliseconds faster. Listing the families takes a few milliseconds, so it
// runs beside GTK's start-up (start_listing_font_families).
std::shared_future<std::string>& font_families_script() {
  static std::shared_future<std::string> script = std::async(std::launch::async, [] {
    return "globalThis.quarrowInstalledFonts = " +
           Json(installed_font_families()).dump(-1, ' ', false, Json::error_handler_t::replace) + ";";
  }).share();
  return script;
}

void add_font_families_script(WebKitUserContentManager* content) {
  WebKitUserScript* user_script = webkit_user_script_new(font_families_script().get().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
}

}  // namespace

std::string label_of(WebKitWebView* view) {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), k_label_key));
  return label ? label : "";
}

void start_listing_font_families() {
  font_families_script();
}

WebKitWebContext* create_web_context(GuiHost& host) {
  auto local = app_local_dir();
  std::string data_dir = local ? (*local / "webview").string() : std::string();
  std::string cache_dir = local ? (*local / "webview-cache").string() : std::string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // The page is served from memory; an HTTP cache would only hold copies of it.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  return context;
}

WebKitWebView* create_web_view(GuiHost& host, const std::string& label) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_font_families_script(content);
  if (std::getenv("QUARROW_BENCH_PAINT") && label == "main") add_paint_probe(content);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitSettings* settings = make_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(), "user-content-manager", content,
                                            "website-policies", policies, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_set_data_full(G_OBJECT(view), k_label_key, g_strdup(label.c_str()), g_free);
  g_object_set_data(G_OBJECT(view), "quarrow-host", &host);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quarrow", nullptr);
  g_signal_connect_object(content, "script-message-with-reply-received::quarrow", G_CALLBACK(on_script_message), view,
                          GConnectFlags(0));
  g_object_unref(content);  // the view keeps it

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &host);
  g_signal_connect(view, "print", G_CALLBACK(on_print_requested), &host);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &host);
  return view;
}

Responder on_main_thread(GuiHost& host, Responder reply) {
  struct Once {
    Responder reply;
    std::atomic<bool> answered{false};
  };
  auto once = std::make_shared<Once>();
  once->reply = std::move(reply);
  GuiHost* target = &host;
  return [once, target](CommandReply answer) {
    if (once->answered.exchange(true)) return;
    if (target->is_main_thread()) {
      once->reply(std::move(answer));
      return;
    }
    target->run_on_main([once, answer = std::move(answer)]() mutable { once->reply(std::move(answer)); });
  };
}

}  // namespace quarrow
