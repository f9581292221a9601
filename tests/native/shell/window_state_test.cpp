// The main window's saved state: file round trip, damaged files, and fitting a
// restored state to the current monitors.
#include "shell/window_state.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quarrow {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(WindowState, FirstStartHasNoFileAndSavedStateRoundTrips) {
  testing::TempHome home;
  const fs::path file = window_state_path(home.data_dir());
  EXPECT_EQ(file.filename(), ".window-state.json");
  auto none = load_window_state(file);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  WindowState state;
  state.width = 1280;
  state.height = 760;
  state.x = -20;
  state.y = 35;
  state.maximized = true;
  state.fullscreen = false;
  state.visible = true;
  state.decorated = false;
  ASSERT_TRUE(save_window_state(file, state));  // creates the data folder
  auto loaded = load_window_state(file);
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
  for (const char* broken : {"", "{", "[1,2]", "{\"main\": 3}", "{\"other\": {}}"}) {
    write_text(file, broken);
    EXPECT_FALSE(load_window_state(file)) << broken;
  }
  // Implausible or mistyped fields take the defaults; a lone coordinate means no position.
  write_text(file, R"({"main": {"width": 99999999, "height": "tall", "x": 10, "maximized": "yes"}})");
  auto loaded = load_window_state(file);
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ((*loaded)->width, k_window_default_width);
  EXPECT_EQ((*loaded)->height, k_window_default_height);
  EXPECT_FALSE((*loaded)->x.has_value());
  EXPECT_FALSE((*loaded)->maximized);
}

TEST(WindowState, FitsRestoredStateToMonitors) {
  const std::vector<ScreenRect> one = {{0, 0, 1600, 1000}};
  const std::vector<ScreenRect> two = {{0, 0, 1600, 1000}, {1600, 0, 2560, 1440}};
  struct Case {
    const char* what;
    WindowState in;
    std::vector<ScreenRect> monitors;
    int width, height;
    bool keeps_position;
  };
  auto state = [](int w, int h, std::optional<int> x, std::optional<int> y) {
    WindowState s;
    s.width = w;
    s.height = h;
    s.x = x;
    s.y = y;
    return s;
  };
  const Case cases[] = {
      {"first start", state(1440, 920, std::nullopt, std::nullopt), one, 1440, 920, false},
      {"below the minimum", state(400, 300, 10, 10), one, k_window_min_width, k_window_min_height, true},
      {"larger than the screen", state(3000, 2000, 0, 0), one, 1600, 1000, true},
      {"on the second monitor", state(1440, 920, 2000, 100), two, 1440, 920, true},
      {"second monitor gone", state(1440, 920, 2000, 100), one, 1440, 920, false},
      {"title bar above the screen", state(1440, 920, 0, -500), one, 1440, 920, false},
      {"partly off the left edge", state(1440, 920, -1000, 20), one, 1440, 920, true},
  };
  for (const auto& c : cases) {
    WindowState fitted = fit_to_monitors(c.in, c.monitors);
    EXPECT_EQ(fitted.width, c.width) << c.what;
    EXPECT_EQ(fitted.height, c.height) << c.what;
    EXPECT_EQ(fitted.x.has_value(), c.keeps_position) << c.what;
  }
}

}  // namespace
}  // namespace quarrow
