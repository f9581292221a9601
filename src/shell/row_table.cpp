/*
 * Pairs each row's values with its segment's column names by position and returns all segments'
 * rows as one JSON array of objects; text that is not a JSON array gives "[]".
 */
#include "shell/row_table.h"

#include "shell/command.h"

namespace quarrow {

std::string row_table_to_objects_json(std::string_view table_text) {
  Json segments = Json::parse(table_text, nullptr, false);
  Json rows = Json::array();
  if (!segments.is_array()) return rows.dump();
  for (const auto& segment : segments) {
    if (!segment.is_object() || !segment.contains("columns") || !segment.contains("rows")) continue;
    const Json& columns = segment["columns"];
    for (const auto& values : segment["rows"]) {
      Json row = Json::object();
      // The shorter list sets the end: columns ["a","b"] with values [1] give {"a":1}.
      for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
        if (columns[i].is_string()) row[columns[i].get_ref<const std::string&>()] = values[i];
      rows.push_back(std::move(row));
    }
  }
  return rows.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quarrow
