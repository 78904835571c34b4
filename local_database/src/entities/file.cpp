/*
 * Converts the ad status between its enum and its database number, and decides when two file
 * objects mean the same record.
 */
#include "local_database/entities/file.h"

namespace localdb {

std::optional<int64_t> File::dbAdStatus() const {
  if (!adStatus) return std::nullopt;
  return code(*adStatus);
}

void File::setDbAdStatus(std::optional<int64_t> value) {
  adStatus = value ? std::optional<AdStatus>(adStatusFromCode(*value)) : std::nullopt;
}

bool File::equals(const File& other) const {
  // Two absent or empty server ids never match, so records without one are not mistaken for each
  // other.
  return serverId && other.serverId && !serverId->empty() && *serverId == *other.serverId;
}

bool File::operator==(const File& other) const {
  // Id 0 proves nothing here; such objects match by identity or server id alone.
  return this == &other || (id != 0 && id == other.id) || equals(other);
}

}  // namespace localdb
