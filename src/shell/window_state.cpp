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

// Rectangles in 64-bit coordinates, so that a saved window far off the screens
// cannot overflow its right or bottom edge.
struct Box {
  long long left, top, right, bottom;
};

Box window_box(const WindowState& state) {
  return {*state.x, *state.y, static_cast<long long>(*state.x) + state.width, static_cast<long long>(*state.y) + state.height};
}

std::vector<Box> usable_areas(const std::vector<ScreenRect>& monitors) {
  std::vector<Box> areas;
  for (const auto& m : monitors) {
    if (m.width > 0 && m.height > 0) areas.push_back({m.x, m.y, static_cast<long long>(m.x) + m.width, static_cast<long long>(m.y) + m.height});
  }
  return areas;
}

long long overlap_area(const Box& a, const Box& b) {
  const long long width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (width > 0 && height > 0) ? width * height : 0;
}

bool contains(const Box& outer, const Box& inner) {
  return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top && inner.bottom <= outer.bottom;
}

// low, high and every edge strictly between them, sorted and without repeats.
std::vector<long long> cuts(long long low, long long high, const std::vector<long long>& edges) {
  std::vector<long long> out{low, high};
  for (long long edge : edges) {
    if (edge > low && edge < high) out.push_back(edge);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Whether every point of the window is on some monitor. Cut along all monitor
// edges, the window falls into cells that each lie wholly inside or wholly
// outside every monitor; so it is covered when each cell is inside one.
bool lies_on_monitors(const Box& window, const std::vector<Box>& areas) {
  std::vector<long long> vertical, horizontal;
  for (const Box& a : areas) {
    vertical.insert(vertical.end(), {a.left, a.right});
    horizontal.insert(horizontal.end(), {a.top, a.bottom});
  }
  const auto xs = cuts(window.left, window.right, vertical);
  const auto ys = cuts(window.top, window.bottom, horizontal);
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      const Box cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      if (std::none_of(areas.begin(), areas.end(), [&](const Box& a) { return contains(a, cell); })) return false;
    }
  }
  return true;
}

// The area holding the largest part of the window; the first (primary) one when none holds any.
const Box& area_holding_most(const Box& window, const std::vector<Box>& areas) {
  return *std::max_element(areas.begin(), areas.end(),
                           [&](const Box& a, const Box& b) { return overlap_area(window, a) < overlap_area(window, b); });
}

// The start nearest to `start` at which `length` lies inside [low, high); low when it cannot.
int moved_start(long long start, int length, long long low, long long high) {
  return static_cast<int>(std::max(low, std::min(start, high - length)));
}

int centred_start(int length, long long low, long long high) {
  return static_cast<int>(low + std::max(0LL, (high - low - length) / 2));
}

// Cuts the window to the area and moves it inside: the least move for a window
// already partly there, the centre for one that is not.
WindowState fitted_into(WindowState state, const Box& area) {
  const bool partly_there = state.x && state.y && overlap_area(window_box(state), area) > 0;
  state.width = static_cast<int>(std::max<long long>(std::min<long long>(state.width, area.right - area.left), k_window_min_width));
  state.height = static_cast<int>(std::max<long long>(std::min<long long>(state.height, area.bottom - area.top), k_window_min_height));
  if (partly_there) {
    state.x = moved_start(*state.x, state.width, area.left, area.right);
    state.y = moved_start(*state.y, state.height, area.top, area.bottom);
  } else {
    state.x = centred_start(state.width, area.left, area.right);
    state.y = centred_start(state.height, area.top, area.bottom);
  }
  return state;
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
  if (ec) return fail("could not create " + path_text(file.parent_path()) + ": " + system_error_detail(ec.value()));
  return write_file_atomic(file, Json{{"main", main}}.dump(2) + "\n");
}

WindowState fit_to_monitors(WindowState state, const std::vector<ScreenRect>& monitors) {
  if (state.width <= 0 || state.height <= 0) {
    state.width = k_window_default_width;
    state.height = k_window_default_height;
  }
  state.width = std::max(state.width, k_window_min_width);
  state.height = std::max(state.height, k_window_min_height);
  const std::vector<Box> areas = usable_areas(monitors);
  if (areas.empty()) {
    state.x = state.y = std::nullopt;
    return state;
  }
  if (!state.x || !state.y) return fitted_into(state, areas.front());
  const Box window = window_box(state);
  if (lies_on_monitors(window, areas)) return state;
  return fitted_into(state, area_holding_most(window, areas));
}

}  // namespace quarrow
