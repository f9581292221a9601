#pragma once
// A select's rows travel as the SQL facility writes them, as a row table
// (db/statements.h); the page's bridge turns it back into row objects, and so
// does row_table_to_objects_json (declared in shell/command.h) for every other
// reply path.
#include <string>
#include <string_view>

namespace quarrow {

std::string row_table_to_objects_json(std::string_view table_text);

}  // namespace quarrow
