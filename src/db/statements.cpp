#include "db/statements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include <glib.h>

#include "db/sqlite_error.h"
#include "platform/fs.h"

namespace quarrow {
namespace {

class Prepared {
 public:
  ~Prepared() { sqlite3_finalize(stmt_); }
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string sqlite_error(sqlite3* db) { return sqlite_error_text(db); }

// "$7" → 7; anything else → 0.
std::size_t parameter_number(const char* name) {
  if (!name || name[0] != '$' || name[1] < '1' || name[1] > '9') return 0;
  std::string_view digits(name + 1);
  std::size_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return (error == std::errc() && end == digits.data() + digits.size()) ? number : 0;
}

bool is_byte_array(const Json& value) {
  for (const auto& item : value)
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255) return false;
  return true;
}

int bind_value(sqlite3_stmt* stmt, int index, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return sqlite3_bind_null(stmt, index);
    case Json::value_t::boolean: return sqlite3_bind_int(stmt, index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto number = value.get<std::uint64_t>();
      if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return sqlite3_bind_int64(stmt, index, std::int64_t(number));
      return sqlite3_bind_double(stmt, index, double(number));
    }
    case Json::value_t::number_float: return sqlite3_bind_double(stmt, index, value.get<double>());
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    case Json::value_t::array:
      if (is_byte_array(value)) {
        std::string bytes;
        bytes.reserve(value.size());
        for (const auto& item : value) bytes.push_back(char(item.get<int>()));
        return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      [[fallthrough]];
    default: {
      std::string text = value.dump();
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

// Binds every "$N" of one statement; returns the highest N it uses.
Result<std::size_t> bind_parameters(sqlite3* db, sqlite3_stmt* stmt, const Json& values) {
  std::size_t highest = 0;
  int count = sqlite3_bind_parameter_count(stmt);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    std::size_t number = parameter_number(name);
    if (number == 0)
      return fail(std::string("unsupported parameter ") + (name ? name : "?") + ": write $1, $2, …");
    if (number > values.size())
      return fail("the query uses $" + std::to_string(number) + " but " + std::to_string(values.size()) +
                  " values were given");
    if (bind_value(stmt, index, values[number - 1]) != SQLITE_OK) return fail(sqlite_error(db));
    highest = std::max(highest, number);
  }
  return highest;
}

// Appends a string's bytes as JSON string content. Runs without a quote,
// backslash or control byte are copied whole.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(text, plain_from, std::string_view::npos);
}

// True when no byte of the text is a control byte, a quote, a backslash or
// outside ASCII, checked eight bytes at a time: such text is copied as it stands.
bool is_plain_ascii(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  auto needs_care = [](std::uint64_t word) {
    const std::uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
    const std::uint64_t below_space = (word - ones * 0x20) & ~word;
    const std::uint64_t is_quote = (quote - ones) & ~quote, is_backslash = (backslash - ones) & ~backslash;
    return ((below_space | is_quote | is_backslash | word) & highs) != 0;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (needs_care(word)) return false;
  }
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

// Appends `text` as a JSON string; invalid UTF-8 is replaced first. Valid
// text (nearly all of it) is escaped straight from SQLite's buffer.
void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  if (is_plain_ascii(text)) out.append(text);
  else if (g_utf8_validate_len(text.data(), text.size(), nullptr)) append_escaped(out, text);
  else append_escaped(out, sanitize_utf8(text));
  out.push_back('"');
}

void append_json_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// The shortest text that reads back as the same double; JSON has no infinity.
void append_json_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Appends one column of the current row as JSON: INTEGER and REAL as numbers,
// TEXT as a string, BLOB as an array of byte values, NULL as null.
void append_column_json(std::string& out, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: append_json_integer(out, sqlite3_column_int64(stmt, column)); break;
    case SQLITE_FLOAT: append_json_real(out, sqlite3_column_double(stmt, column)); break;
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      append_json_string(out, std::string_view(text, std::size_t(sqlite3_column_bytes(stmt, column))));
      break;
    }
    case SQLITE_BLOB: {
      auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      out.push_back('[');
      for (int i = 0, n = sqlite3_column_bytes(stmt, column); i < n; ++i) {
        if (i > 0) out.push_back(',');
        out += std::to_string(bytes[i]);
      }
      out.push_back(']');
      break;
    }
    default: out += "null";
  }
}

bool only_blank_left(std::string_view rest) { return rest.find_first_not_of(" \t\r\n;") == std::string_view::npos; }

// Prepares and runs every statement of `query` in turn; `on_row` sees each row
// and whether it is the first of its statement.
template <class OnRow>
Result<ExecuteOutcome> run_statements(sqlite3* db, std::string_view query, const Json& values, OnRow&& on_row) {
  if (!values.is_array()) return fail("values must be a list");
  ExecuteOutcome outcome;
  std::size_t highest = 0;
  constexpr auto k_nothing_inserted = std::numeric_limits<std::int64_t>::min();
  sqlite3_set_last_insert_rowid(db, k_nothing_inserted);
  while (!query.empty()) {
    Prepared stmt;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, query.data(), int(query.size()), stmt.out(), &tail) != SQLITE_OK)
      return fail(sqlite_error(db));
    query.remove_prefix(std::size_t(tail - query.data()));
    if (!stmt.get()) continue;  // only a comment or blanks
    auto used = bind_parameters(db, stmt.get(), values);
    if (!used) return fail(used.error());
    highest = std::max(highest, *used);
    if (only_blank_left(query) && highest < values.size())
      return fail(std::to_string(values.size()) + " values were given but the query uses " +
                  (highest ? "only up to $" + std::to_string(highest) : std::string("no parameters")));
    auto before = sqlite3_total_changes64(db);
    int rc;
    for (bool first = true; (rc = sqlite3_step(stmt.get())) == SQLITE_ROW; first = false) on_row(stmt.get(), first);
    if (rc != SQLITE_DONE) return fail(sqlite_error(db));
    if (sqlite3_total_changes64(db) != before) outcome.rows_affected += sqlite3_changes64(db);
  }
  if (auto id = sqlite3_last_insert_rowid(db); id != k_nothing_inserted) outcome.last_insert_id = id;
  return outcome;
}

}  // namespace

// The JSON list of a statement's column names, in column order, each once;
// `columns_kept` gets the column that supplies each name's value: where two
// columns share a name, the last one, at the first one's place.
std::string kept_column_names_json(sqlite3_stmt* stmt, std::vector<int>& columns_kept) {
  columns_kept.clear();
  std::vector<std::string> names;
  std::map<std::string, std::size_t, std::less<>> slot_of_name;
  for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
    std::string name = sqlite3_column_name(stmt, c);
    if (auto it = slot_of_name.find(name); it != slot_of_name.end()) {
      columns_kept[it->second] = c;
      continue;
    }
    slot_of_name.emplace(name, names.size());
    names.push_back(std::move(name));
    columns_kept.push_back(c);
  }
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, names[i]);
  }
  out.push_back(']');
  return out;
}

Result<SelectedRows> select_row_table_json(sqlite3* db, std::string_view query, const Json& values,
                                           const RowPieceSink& pieces) {
  // The rows are written straight to JSON text, as value arrays under their
  // column names: building value trees first costs more than the query for
  // large results, and names repeated on every row would double the text.
  SelectedRows selected;
  std::string& out = selected.table;
  out = "[";
  out.reserve(pieces ? k_row_piece_bytes + 4096 : 64 * 1024);
  std::string segment_start;      // '{"columns":[...],"rows":[' of the statement being read
  std::vector<int> columns_kept;  // a repeated column name keeps its last value
  bool first_in_segment = true;
  auto ran = run_statements(db, query, values, [&](sqlite3_stmt* stmt, bool first_row) {
    if (first_row) {
      // Each statement that returns rows starts a segment with its own names.
      if (out.size() > 1) out += "]},";
      segment_start = "{\"columns\":" + kept_column_names_json(stmt, columns_kept) + ",\"rows\":[";
      out += segment_start;
      first_in_segment = true;
    } else if (pieces && out.size() >= k_row_piece_bytes) {
      out += "]}]";
      pieces(std::exchange(out, "["));
      ++selected.pieces_sent;
      out += segment_start;
      first_in_segment = true;
    }
    if (!first_in_segment) out.push_back(',');
    first_in_segment = false;
    out.push_back('[');
    for (std::size_t k = 0; k < columns_kept.size(); ++k) {
      if (k > 0) out.push_back(',');
      append_column_json(out, stmt, columns_kept[k]);
    }
    out.push_back(']');
  });
  if (!ran) return fail(ran.error());
  out += out.size() > 1 ? "]}]" : "]";
  return selected;
}

Result<ExecuteOutcome> execute_statements(sqlite3* db, std::string_view query, const Json& values) {
  return run_statements(db, query, values, [](sqlite3_stmt*, bool) {});
}

}  // namespace quarrow
