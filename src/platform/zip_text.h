#pragma once
// The zip library's own English text for one of its error codes, as set files
// and backup archives report them.
#include <string>

namespace quarrow {

std::string zip_error_text(int code);

}  // namespace quarrow
