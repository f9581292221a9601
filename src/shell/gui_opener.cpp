// The opener: addresses go to the system's default handler; "reveal" asks the
// file manager over D-Bus (org.freedesktop.FileManager1) and falls back to
// opening the containing folder.
#include <filesystem>
#include <iostream>

#include "shell/gui_host.h"

namespace quarrow {
namespace {

// Carried as a raw pointer through the asynchronous D-Bus steps; the callback that ends the chain
// takes it into a unique_ptr and so frees it.
struct RevealRequest {
  std::string file_uri;
  std::string folder_uri;
};

// By now the caller has had its answer, so a failure here can only be logged.
void open_folder_instead(const RevealRequest& request) {
  if (auto opened = launch_default_handler(request.folder_uri); !opened)
    std::cerr << "could not reveal " << request.file_uri << ": " << opened.error() << "\n";
}

void on_show_items(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  // A null reply covers a missing file manager service as well as the 5000 ms limit; both fall
  // back to the folder.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  g_error_free(error);
  open_folder_instead(*request);
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);
    // Without a bus the chain ends here, so this callback frees the request; otherwise ownership
    // passes on to on_show_items().
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    open_folder_instead(*request);
    return;
  }
  auto* request = static_cast<RevealRequest*>(data);
  const char* uris[] = {request->file_uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         on_show_items, request);
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

Result<void> launch_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return ok();
  std::string text = error ? error->message : "no handler";
  if (error) g_error_free(error);
  return fail(text);
}

Result<void> reveal_in_file_manager(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(absolute, ec)) return fail("the path does not exist: " + path);
  auto* request = new RevealRequest{file_uri(absolute), file_uri(absolute.parent_path())};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, request);
  return ok();
}

}  // namespace quarrow
