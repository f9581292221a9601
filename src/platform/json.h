#pragma once
// The JSON value every layer passes around.
#include <nlohmann/json.hpp>

namespace quarrow {

// Ordered, so that replies keep the member order their records are built in.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;

}  // namespace quarrow
