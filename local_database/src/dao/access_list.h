#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace localdb::access_list {

// The agents a binder or shelf is shared with, kept as a set in list order: a grant adds an
// id only once, a withdrawal takes out every entry of it. An absent list counts as empty.

inline bool holds(const std::optional<std::vector<std::string>>& access, const std::string& id) {
  return access && std::find(access->begin(), access->end(), id) != access->end();
}

inline void grant(std::optional<std::vector<std::string>>& access, const std::string& id) {
  if (!access) access.emplace();
  if (!holds(access, id)) access->push_back(id);
}

inline void withdraw(std::optional<std::vector<std::string>>& access, const std::string& id) {
  if (!access) access.emplace();
  access->erase(std::remove(access->begin(), access->end(), id), access->end());
}

}  // namespace localdb::access_list
