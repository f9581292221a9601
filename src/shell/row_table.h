#pragma once
// A row table is how the SQL facility writes a select's rows: a JSON list of
// segments {"columns": [names], "rows": [[values in column order], ...]}, one
// per statement that returned rows. It is about half the text of the same rows
// as objects, which matters when a large result crosses into the web view; the
// page's bridge turns it back into row objects, and so does
// row_table_to_objects_json (declared in shell/command.h) for every other reply path.
#include <string>
#include <string_view>

namespace quarrow {

std::string row_table_to_objects_json(std::string_view table_text);

}  // namespace quarrow
