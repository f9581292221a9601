#include "platform/json_parse.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace quarrow {
namespace {

using Document = nlohmann::ordered_json;
using Members = Document::object_t;
// The ordered map's own vector: appending to it skips the map's linear search for the key.
using MemberList = Members::Container;

std::string without_exception_tag(const std::string& what) {
  // nlohmann texts start with "[json.exception.parse_error.101] "; keep the sentence.
  auto end = what.find("] ");
  return (what.starts_with("[json.exception") && end != std::string::npos) ? what.substr(end + 2) : what;
}

std::string too_deep_text() { return "JSON nested deeper than " + std::to_string(k_max_json_depth) + " levels"; }

bool has_duplicate_among_few(const MemberList& members) {
  for (std::size_t i = 1; i < members.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (members[i].first == members[j].first) return true;
  return false;
}

// Positions of the members in (hash, key, position) order, so that equal keys
// sit side by side. Sorting the hashes beside the positions keeps the sort
// within one array; keys are compared only where hashes are equal.
std::vector<std::size_t> positions_grouped_by_key(const MemberList& members) {
  std::vector<std::pair<std::size_t, std::size_t>> keyed(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) keyed[i] = {std::hash<std::string>{}(members[i].first), i};
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (int c = members[a.second].first.compare(members[b.second].first); c != 0) return c < 0;
    return a.second < b.second;
  });
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

// A key given more than once keeps its first place and its last value, as a
// map filled member by member would.
void keep_last_of_duplicate_keys(MemberList& members) {
  if (members.size() < 2) return;
  if (members.size() <= 8 && !has_duplicate_among_few(members)) return;
  auto order = positions_grouped_by_key(members);
  constexpr std::size_t k_dropped = static_cast<std::size_t>(-1);
  std::vector<std::size_t> value_from(members.size());
  std::iota(value_from.begin(), value_from.end(), std::size_t{0});
  bool any = false;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    while (end < order.size() && members[order[end]].first == members[order[i]].first) ++end;
    if (end - i > 1) {
      any = true;
      value_from[order[i]] = order[end - 1];
      for (std::size_t k = i + 1; k < end; ++k) value_from[order[k]] = k_dropped;
    }
    i = end;
  }
  if (!any) return;
  MemberList kept;
  kept.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    if (value_from[i] != k_dropped) kept.emplace_back(members[i].first, std::move(members[value_from[i]].second));
  members = std::move(kept);
}

// The value types the parser hands to its event handlers.
struct SaxTypes {
  using number_integer_t = Document::number_integer_t;
  using number_unsigned_t = Document::number_unsigned_t;
  using number_float_t = Document::number_float_t;
  using string_t = Document::string_t;
  using binary_t = Document::binary_t;
};

// Builds the document from the parser's events; containers are filled in
// place, and only the innermost open one ever grows, so the pointers to the
// open ones stay valid.
class DocumentBuilder : public SaxTypes {
 public:

  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool value) { return put(value) != nullptr; }
  bool number_integer(number_integer_t value) { return put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return put(value) != nullptr; }
  bool string(string_t& value) { return put(std::move(value)) != nullptr; }
  bool binary(binary_t& value) { return put(Document::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) { return open(Document::object()); }
  bool key(string_t& name) {
    auto& members = open_.back()->get_ref<Members&>();
    members.MemberList::emplace_back(std::move(name), nullptr);
    pending_member_ = &members.back().second;
    return true;
  }
  bool end_object() {
    keep_last_of_duplicate_keys(open_.back()->get_ref<Members&>());  // as its vector of members
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Document::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = without_exception_tag(error.what());
    return false;
  }

  Result<Document> take(bool parsed) {
    if (parsed) return std::move(root_);
    return fail(error_.empty() ? std::string("not JSON") : error_);
  }

 private:
  bool open(Document container) {
    if (open_.size() >= k_max_json_depth) {
      error_ = too_deep_text();
      return false;
    }
    open_.push_back(put(std::move(container)));
    return true;
  }

  Document* put(Document value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Document& container = *open_.back();
    if (container.is_array()) {
      auto& items = container.get_ref<Document::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *pending_member_ = std::move(value);
    return pending_member_;
  }

  Document root_;
  std::vector<Document*> open_;
  Document* pending_member_ = nullptr;
  std::string error_;
};

// Follows the document's structure without building it and keeps the value
// of one top-level member when it is a scalar.
class TopLevelScalarFinder : public SaxTypes {
 public:

  explicit TopLevelScalarFinder(std::string_view key) : key_(key) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(number_integer_t value) { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) { return scalar(value); }
  bool string(string_t& value) { return scalar(value); }
  bool binary(binary_t&) { return scalar(nullptr); }
  bool start_object(std::size_t) {
    if (depth_ == 0) root_is_object_ = true;
    return enter();
  }
  bool key(string_t& name) {
    wanted_next_ = depth_ == 1 && root_is_object_ && name == key_;
    return true;
  }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<Document> found() { return std::move(found_); }

 private:
  bool scalar(Document value) {
    if (wanted_next_) found_ = std::move(value);
    wanted_next_ = false;
    return true;
  }
  bool enter() {
    if (wanted_next_) found_.reset();  // the member is a container, not a scalar
    wanted_next_ = false;
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::string_view key_;
  std::size_t depth_ = 0;
  bool root_is_object_ = false;
  bool wanted_next_ = false;
  std::optional<Document> found_;
};

}  // namespace

Result<nlohmann::ordered_json> parse_json(std::string_view text) {
  DocumentBuilder builder;
  bool parsed = Document::sax_parse(text.begin(), text.end(), &builder);
  return builder.take(parsed);
}

std::optional<nlohmann::ordered_json> top_level_scalar(std::string_view text, std::string_view key) {
  TopLevelScalarFinder finder(key);
  (void)Document::sax_parse(text.begin(), text.end(), &finder);
  return finder.found();
}

}  // namespace quarrow
