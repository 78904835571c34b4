#pragma once

#include <cstdint>

#include "local_database/entities/folvan.h"
#include "local_database/entities/relations.h"
#include "local_database/entities/shelves.h"

namespace localdb {

// The place of one binder on one shelf.
struct FolvanPosition {
  int64_t id = 0;
  int64_t position = 0;
  ToOne<Shelves> shelves;
  ToOne<Folvan> folvan;
};

}  // namespace localdb
