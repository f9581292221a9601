// The main window's saved state: file round trip, damaged files, and fitting a
// restored state to the current monitors.
#include "shell/window_state.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quarrow {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The temporary stream replaces the old content and closes at the end of the statement, so a
  // load right after it reads the complete text.
  std::ofstream(file) << text;
}

TEST(WindowState, FirstStartHasNoFileAndSavedStateRoundTrips) {
  testing::TempHome home;
  const fs::path file = window_state_path(home.data_dir());
  EXPECT_EQ(file.filename(), ".window-state.json");
  // The result has two layers: the outer one tells whether loading succeeded, the inner one
  // whether there was a state. A missing file is a success without a state, not an error.
  auto none = load_window_state(file);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  WindowState state;
  state.width = 1280;
  state.height = 760;
  // A negative coordinate is legal, as a window may lie left of the primary monitor, so the sign
  // must survive the file.
  state.x = -20;
  state.y = 35;
  state.maximized = true;
  state.fullscreen = false;
  state.visible = true;
  state.decorated = false;
  ASSERT_TRUE(save_window_state(file, state));  // creates the data folder
  auto loaded = load_window_state(file);
  // Both layers must hold before the double dereference below.
  ASSERT_TRUE(loaded && loaded->has_value());
  const WindowState& got = **loaded;
  EXPECT_EQ(got.width, 1280);
  EXPECT_EQ(got.height, 760);
  EXPECT_EQ(got.x, -20);
  EXPECT_EQ(got.y, 35);
  EXPECT_TRUE(got.maximized);
  EXPECT_FALSE(got.fullscreen);
  EXPECT_FALSE(got.decorated);
  // Written atomically: only the state file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_dir()), fs::directory_iterator()), 1);
}

TEST(WindowState, DamagedFilesAreErrorsOrFallBackFieldByField) {
  testing::TempHome home;
  const fs::path file = window_state_path(home.data_dir());
  // An empty file, cut-off JSON, a top level that is no object, a "main" that is no object, and an
  // object without "main". Each is an error of the outer layer, so a damaged file is told apart
  // from a first start.
  for (const char* broken : {"", "{", "[1,2]", "{\"main\": 3}", "{\"other\": {}}"}) {
    write_text(file, broken);
    EXPECT_FALSE(load_window_state(file)) << broken;
  }
  // Implausible or mistyped fields take the defaults; a lone coordinate means no position.
  write_text(file, R"({"main": {"width": 99999999, "height": "tall", "x": 10, "maximized": "yes"}})");
  // The fields fall back one by one: the width is out of range, the height and the flag have the
  // wrong type, and x is dropped although it is a valid number, because y is missing.
  auto loaded = load_window_state(file);
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ((*loaded)->width, k_window_default_width);
  EXPECT_EQ((*loaded)->height, k_window_default_height);
  EXPECT_FALSE((*loaded)->x.has_value());
  EXPECT_FALSE((*loaded)->maximized);
}

// Each case gives the saved geometry, the monitors' work areas (primary first)
// and the geometry the window opens with; a window is never left partly off.
TEST(WindowState, FitsRestoredStateToMonitors) {
  using Monitors = std::vector<ScreenRect>;
  // A work area is x, y, width, height. The position need not be 0, 0 even for the primary, so
  // fitting has to work with each area's own origin.
  const Monitors big = {{0, 0, 1600, 1000}};
  const Monitors small = {{0, 0, 1100, 700}};
  const Monitors paneled = {{0, 32, 1600, 968}};  // a 32-pixel panel along the top
  const Monitors side_by_side = {{0, 0, 1600, 1000}, {1600, 0, 2560, 1440}};
  const Monitors left_of_primary = {{0, 0, 1600, 1000}, {-1920, -200, 1920, 1080}};
  const Monitors primary_smaller = {{2560, 0, 1600, 1000}, {0, 0, 2560, 1440}};
  // The two areas coincide, so overlaps added up per monitor would come to twice the window's own
  // area.
  const Monitors mirrored = {{0, 0, 1600, 1000}, {0, 0, 1600, 1000}};
  const Monitors tiny = {{0, 0, 1024, 600}};
  // An area without a positive width and height cannot hold a window; with only such areas the
  // size is kept and the position is given up.
  const Monitors unusable = {{0, 0, 0, 1000}, {0, 0, 1600, -1}};
  // Adding a width to this position overflows an int, so these cases also cover the arithmetic of
  // the right and bottom edges.
  constexpr int huge = std::numeric_limits<int>::max();
  struct Geometry {
    int width, height;
    std::optional<int> x, y;
  };
  struct Case {
    const char* what;
    Geometry saved;
    Monitors monitors;
    Geometry opened;
  };
  // A window that still touches a monitor is moved just far enough: at x 400 a width of 1440 ends
  // at 1840, so x becomes 1600 - 1440 = 160. One that touches none is centred on the primary: 2560
  // + (1600 - 1440) / 2 = 2640 and (1000 - 920) / 2 = 40. Across two monitors, 1400, 300 has 200
  // pixels of its width on the left one and 1240 on the right one, so it moves to the right one at
  // x 1600. The minimum size wins over a smaller work area.
  const Case cases[] = {
      {"fits already", {1440, 920, 80, 40}, big, {1440, 920, 80, 40}},
      {"fits touching every edge", {1600, 1000, 0, 0}, big, {1600, 1000, 0, 0}},
      {"saved on a larger screen", {1600, 1000, 80, 40}, small, {1100, 700, 0, 0}},
      {"partly off the right and bottom edges", {1440, 920, 400, 300}, big, {1440, 920, 160, 80}},
      {"partly off the left and top edges", {1440, 920, -1000, -20}, big, {1440, 920, 0, 0}},
      {"under a panel", {1440, 920, 80, 10}, paneled, {1440, 920, 80, 32}},
      {"taller than the work area under a panel", {1440, 1000, 80, 0}, paneled, {1440, 968, 80, 32}},
      {"below the minimum", {400, 300, 10, 10}, big, {k_window_min_width, k_window_min_height, 10, 10}},
      {"zero or negative size", {0, -5, 80, 40}, big, {k_window_default_width, k_window_default_height, 80, 40}},
      {"huge size", {huge, huge, 0, 0}, big, {1600, 1000, 0, 0}},
      {"huge position", {1440, 920, huge, huge}, big, {1440, 920, 80, 40}},
      {"on the second monitor", {1440, 920, 2000, 100}, side_by_side, {1440, 920, 2000, 100}},
      {"across two monitors, wholly on them", {1440, 920, 1000, 50}, side_by_side, {1440, 920, 1000, 50}},
      {"across two monitors, below the shorter one", {1440, 920, 1400, 300}, side_by_side, {1440, 920, 1600, 300}},
      {"larger than the second monitor", {3000, 2000, 1700, 100}, side_by_side, {2560, 1440, 1600, 0}},
      {"second monitor gone", {1440, 920, 2000, 100}, big, {1440, 920, 80, 40}},
      {"on a monitor at negative coordinates", {1440, 920, -1800, -100}, left_of_primary, {1440, 920, -1800, -100}},
      {"off the left of a monitor at negative coordinates", {1440, 920, -2000, -300}, left_of_primary, {1440, 920, -1920, -200}},
      {"off every monitor goes to the primary", {1440, 920, 9000, 9000}, primary_smaller, {1440, 920, 2640, 40}},
      {"no position: centred on the primary", {1440, 920, std::nullopt, std::nullopt}, primary_smaller, {1440, 920, 2640, 40}},
      {"no position, smaller screen", {1440, 920, std::nullopt, std::nullopt}, small, {1100, 700, 0, 0}},
      {"mirrored monitors", {1440, 920, 80, 40}, mirrored, {1440, 920, 80, 40}},
      {"monitor below the minimum", {1440, 920, 300, 200}, tiny, {k_window_min_width, k_window_min_height, 0, 0}},
      {"no usable monitor", {1440, 920, 80, 40}, unusable, {1440, 920, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    // Each case runs with both values of the flag, because a maximized window must get the same
    // fitted geometry as a normal one.
    for (bool maximized : {false, true}) {
      WindowState in;
      in.width = c.saved.width;
      in.height = c.saved.height;
      in.x = c.saved.x;
      in.y = c.saved.y;
      in.maximized = maximized;
      const WindowState out = fit_to_monitors(in, c.monitors);
      const Geometry got{out.width, out.height, out.x, out.y};
      EXPECT_EQ(got.width, c.opened.width) << c.what;
      EXPECT_EQ(got.height, c.opened.height) << c.what;
      // These compare optionals, so a case that expects no position fails if any coordinate is
      // given, even 0.
      EXPECT_EQ(got.x, c.opened.x) << c.what;
      EXPECT_EQ(got.y, c.opened.y) << c.what;
      // The flag is kept; the geometry fitted is the one the window returns to.
      EXPECT_EQ(out.maximized, maximized) << c.what;
    }
  }
}

}  // namespace
}  // namespace quarrow
