#include "shell/window_state.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "platform/json_parse.h"

namespace quarrow {
namespace {

using Json = nlohmann::json;

// Sizes beyond this are a damaged file, not a window.
constexpr int k_largest_plausible = 1 << 15;

std::optional<int> int_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < -k_largest_plausible || value > k_largest_plausible) return std::nullopt;
  return static_cast<int>(value);
}

bool bool_field(const Json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  return (it != object.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

// The window's reachable top strip: what the learner needs to see to drag it back.
bool top_edge_reachable(const WindowState& state, const ScreenRect& monitor) {
  const int left = std::max(*state.x, monitor.x);
  const int right = std::min(*state.x + state.width, monitor.x + monitor.width);
  const int top = *state.y;
  return right - left >= 100 && top >= monitor.y && top + 40 <= monitor.y + monitor.height;
}

}  // namespace

std::filesystem::path window_state_path(const std::filesystem::path& data_dir) { return data_dir / ".window-state.json"; }

Result<std::optional<WindowState>> load_window_state(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::optional<WindowState>{};
  auto text = read_file(file);
  if (!text) return fail(text.error());
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object() || !parsed->contains("main") || !(*parsed)["main"].is_object()) {
    return fail("malformed window state in " + path_text(file));
  }
  const Json& main = (*parsed)["main"];
  WindowState state;
  auto width = int_field(main, "width");
  auto height = int_field(main, "height");
  if (width && height && *width > 0 && *height > 0) {
    state.width = *width;
    state.height = *height;
  }
  state.x = int_field(main, "x");
  state.y = int_field(main, "y");
  if (!state.x || !state.y) state.x = state.y = std::nullopt;
  state.maximized = bool_field(main, "maximized", false);
  state.visible = bool_field(main, "visible", true);
  state.decorated = bool_field(main, "decorated", false);
  state.fullscreen = bool_field(main, "fullscreen", false);
  return std::optional<WindowState>(state);
}

Result<void> save_window_state(const std::filesystem::path& file, const WindowState& state) {
  Json main = {{"width", state.width},         {"height", state.height},   {"maximized", state.maximized},
               {"visible", state.visible},     {"decorated", state.decorated}, {"fullscreen", state.fullscreen}};
  if (state.x && state.y) {
    main["x"] = *state.x;
    main["y"] = *state.y;
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail("could not create " + path_text(file.parent_path()) + ": " + io_error_text(ec));
  return write_file_atomic(file, Json{{"main", main}}.dump(2) + "\n");
}

WindowState fit_to_monitors(WindowState state, const std::vector<ScreenRect>& monitors) {
  int widest = 0, tallest = 0;
  for (const auto& m : monitors) {
    widest = std::max(widest, m.width);
    tallest = std::max(tallest, m.height);
  }
  if (widest > 0) state.width = std::min(state.width, widest);
  if (tallest > 0) state.height = std::min(state.height, tallest);
  state.width = std::max(state.width, k_window_min_width);
  state.height = std::max(state.height, k_window_min_height);
  if (state.x && state.y) {
    bool reachable = std::any_of(monitors.begin(), monitors.end(), [&](const ScreenRect& m) { return top_edge_reachable(state, m); });
    if (!reachable) state.x = state.y = std::nullopt;
  }
  return state;
}

}  // namespace quarrow
