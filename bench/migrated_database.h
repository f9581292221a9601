#pragma once
// For benchmarks built against a build folder's libraries: the study
// database of the data folder (XDG_DATA_HOME), created and migrated by the
// SQL facility as the page's first load does it. Ends the process on failure.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "db/sql_facility.h"

inline void make_migrated_database() {
  quarrow::SqlFacility sql;
  std::promise<std::string> loaded;
  quarrow::SqlCall load;
  load.db = "sqlite:vrno.db";
  sql.call(std::move(load), [&](quarrow::Result<quarrow::SqlAnswer> reply) {
    loaded.set_value(reply ? std::string("ok") : reply.error());
  });
  std::string result = loaded.get_future().get();
  if (result != "ok") {
    std::fprintf(stderr, "could not create the database: %s\n", result.c_str());
    std::exit(1);
  }
  sql.close_all();
}
