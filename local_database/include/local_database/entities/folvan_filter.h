#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/relations.h"

namespace localdb {

struct Folvan;

// One stored filter of a binder: a filter key and its one or two values.
struct FolvanFilter {
  int64_t id = 0;
  std::optional<std::string> key;
  std::optional<std::string> value1;
  std::optional<std::string> value2;
  ToOne<Folvan> folvan;
};

}  // namespace localdb
