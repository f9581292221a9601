#pragma once
// Every proxy variable that curl reads pointing at one address, and no list of
// exceptions, for as long as the object lives (cores started meanwhile inherit
// them); the earlier values come back afterwards.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarrow::testing {

class ProxyVariables {
 public:
  explicit ProxyVariables(const std::string& proxy) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      save(name);
      ::setenv(name, proxy.c_str(), 1);
    }
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      save(name);
      ::unsetenv(name);
    }
  }
  ~ProxyVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ProxyVariables(const ProxyVariables&) = delete;
  ProxyVariables& operator=(const ProxyVariables&) = delete;

 private:
  void save(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quarrow::testing
