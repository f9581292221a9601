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

// A monitor's work area (the part panels leave free), in screen coordinates.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

std::filesystem::path window_state_path(const std::filesystem::path& data_dir);

// No file yet (first start) gives nullopt; an unreadable or malformed file is an error.
Result<std::optional<WindowState>> load_window_state(const std::filesystem::path& file);
// Written to a temporary sibling and renamed into place; creates the folder.
Result<void> save_window_state(const std::filesystem::path& file, const WindowState& state);

// Makes a restored state usable on the current monitors, given as work areas
// with the primary one first. A size that is not positive takes the default and
// a size below the minimum is raised to it. A window that lies wholly on the
// monitors keeps its size and position exactly. Any other window is brought onto
// the monitor that holds most of it (the primary when none holds any, or when it
// has no position): the size is cut to that work area, never below the minimum,
// and the window is moved just far enough to lie inside it; one that was on no
// monitor, or had no position, is centred there. On a work area smaller than the
// minimum the window keeps the minimum size at the area's top-left corner, so its
// title bar stays in reach. The maximised and full-screen flags are kept: the
// size and position fitted here are the ones the window returns to. With no
// usable monitor the position is dropped and the window system centres it.
WindowState fit_to_monitors(WindowState state, const std::vector<ScreenRect>& monitors);

}  // namespace quarrow
