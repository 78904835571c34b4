/*
 * Builds a one-line text of a district, writing "null" for absent parts.
 */
#include "local_database/entities/district.h"

namespace localdb {

std::string District::toString() const {
  return "district ==> " + title.value_or("null") + "(" + serverId.value_or("null") + ")";
}

}  // namespace localdb
