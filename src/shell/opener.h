#pragma once
// The opener facility's rules and the list of window commands the host serves.
#include <string>

#include "shell/host.h"

namespace quarrow {

// open_url for mailto, tel, http and https addresses only.
Result<void> open_url_checked(Host& host, const Json& args);
Result<void> reveal_checked(Host& host, const Json& args);
// The window|* and webview|* commands that have a body.
bool is_window_command(const std::string& command);

}  // namespace quarrow
