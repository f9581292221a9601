#pragma once
// A temporary folder that a test owns, with HOME and the XDG variables pointing
// into it and no session bus or display of the user's, so that nothing a test
// starts touches the learner's folders, keyring or screen.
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
