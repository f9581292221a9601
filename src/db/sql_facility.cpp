#include "db/sql_facility.h"

namespace quarrow {

struct SqlFacility::Impl {};

SqlFacility::SqlFacility() : impl_(std::make_unique<Impl>()) {}
SqlFacility::~SqlFacility() = default;

void SqlFacility::call(const std::string& command, const Json&, Responder reply) {
  reply(CommandReply::failure("Command sql|" + command + " not found"));
}

void SqlFacility::close_all() {}

}  // namespace quarrow
