#include "shell/args.h"

namespace quarrow {

Result<const Json*> Args::lookup(std::string_view key) const {
  if (body_.is_bytes()) {
    return fail(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                 " but the IPC call used a bytes payload"));
  }
  const Json& object = body_.json();
  if (object.is_null()) return static_cast<const Json*>(nullptr);
  if (!object.is_object()) {
    return fail(invalid(key, std::string("invalid type: ") + object.type_name() + ", expected a map"));
  }
  auto it = object.find(std::string(key));
  if (it == object.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

std::string Args::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

std::string Args::strip_exception_tag(const std::string& what) {
  // nlohmann texts start with "[json.exception.type_error.302] "; keep the sentence.
  auto end = what.find("] ");
  return (what.starts_with("[json.exception") && end != std::string::npos) ? what.substr(end + 2) : what;
}

}  // namespace quarrow
