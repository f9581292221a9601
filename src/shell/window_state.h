#pragma once
// The main window's geometry and flags, kept in ".window-state.json" in the
// data folder: saved when the window closes, restored when it is created.
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/result.h"

namespace quarrow {

inline constexpr int k_window_default_width = 1440;
inline constexpr int k_window_default_height = 920;
inline constexpr int k_window_min_width = 1100;
inline constexpr int k_window_min_height = 700;

struct WindowState {
  // The size and position of the window when it is neither maximised nor full screen.
  int width = k_window_default_width;
  int height = k_window_default_height;
  std::optional<int> x;  // no position: centred
  std::optional<int> y;
  bool maximized = false;
  bool visible = true;
  bool decorated = false;
  bool fullscreen = false;
};

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

std::filesystem::path window_state_path(const std::filesystem::path& data_dir);

// No file yet (first start) gives nullopt; an unreadable or malformed file is an error.
Result<std::optional<WindowState>> load_window_state(const std::filesystem::path& file);
// Written to a temporary sibling and renamed into place; creates the folder.
Result<void> save_window_state(const std::filesystem::path& file, const WindowState& state);

// Makes a restored state usable on the current screens: the size is at least the
// minimum and at most the largest monitor, and a position that would leave the
// window's top edge out of reach on every monitor is dropped (the window is centred).
WindowState fit_to_monitors(WindowState state, const std::vector<ScreenRect>& monitors);

}  // namespace quarrow
