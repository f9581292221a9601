/*
 * Decodes the PNG pictures embedded in the program and hands them to GTK as the default icon list
 * for its windows. Each picture is decoded on its own, so a damaged one is skipped; if none
 * decodes, the default stays as it was.
 */
#include "shell/gui_icon.h"

#include <gtk/gtk.h>

#include <iostream>
#include <string_view>

#include "platform/embedded.h"

namespace quarrow {
namespace {

// A new reference to the decoded picture, or null when it cannot be decoded.
GdkPixbuf* decode_png(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GError* error = nullptr;
  // A failed write closes the loader itself.
  bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
                 gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* picture = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the picture, so an own reference is needed to keep it past the unref below.
  if (picture) g_object_ref(picture);
  if (error) {
    std::cerr << "window icon: " << error->message << "\n";
    g_error_free(error);
  }
  g_object_unref(loader);
  return picture;
}

}  // namespace

void use_built_in_window_icon() {
  GList* pictures = nullptr;
  for (const auto& file : embedded::icon_files()) {
    if (GdkPixbuf* picture = decode_png(file.data)) pictures = g_list_append(pictures, picture);
  }
  if (!pictures) {
    std::cerr << "window icon: no built-in picture could be decoded\n";
    return;
  }
  gtk_window_set_default_icon_list(pictures);
  // GTK holds its own references to the pictures, so these are released with the list.
  g_list_free_full(pictures, g_object_unref);
}

}  // namespace quarrow
