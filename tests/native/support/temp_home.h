#pragma once
// A temporary folder that a test owns, with the XDG variables pointing into it,
// so that the application folders never touch the learner's.
#include <filesystem>
#include <string>

namespace quarrow::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const;   // $XDG_DATA_HOME/com.quarrow.app
  std::filesystem::path local_dir() const;  // $XDG_STATE_HOME/com.quarrow.app

 private:
  std::filesystem::path root_;
};

}  // namespace quarrow::testing
