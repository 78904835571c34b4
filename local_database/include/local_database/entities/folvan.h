#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/folvan_filter.h"
#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"

namespace localdb {

// A binder: a named, coloured view of files defined by its filters.
struct Folvan {
  int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> serverId;
  int64_t tradeType = 0;     // 0: any
  int64_t propertyType = 0;  // 0: any
  int64_t color = 0;
  int64_t count = 0;  // files it selects, as last computed
  ToOne<User> user;
  std::optional<std::vector<std::string>> access;  // agents it is shared with (server ids)
  std::optional<std::string> orderField;
  std::optional<std::string> orderType;  // "desc", anything else ascending
  ToMany<FolvanFilter> filters;  // reverse of FolvanFilter.folvan, not stored with the binder

  std::optional<int64_t> notSeenCount;  // not stored
  bool checked = false;                 // not stored: selection mark in binder pickers
  bool broken = false;                  // not stored: a filter names a record that is gone
  bool onShelf = false;                 // not stored: stood on the shelf when a binder picker opened

  // Equal to a binder with the same local id and an equal server id (two absent ones are equal).
  bool operator==(const Folvan& other) const { return id == other.id && serverId == other.serverId; }
};

}  // namespace localdb
