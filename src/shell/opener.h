#pragma once
// The opener facility's rules.
#include <string>

#include "shell/host.h"

namespace quarrow {

// open_url for mailto, tel, http and https addresses only.
Result<void> open_url_checked(Host& host, const Json& args);
Result<void> reveal_checked(Host& host, const Json& args);

}  // namespace quarrow
