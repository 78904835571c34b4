#pragma once

// Finding and patching shown files by server id, shared by the list's actions and live updates.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"

namespace app::patch {

inline const std::string& serverIdOf(const localdb::FileModel& file) {
  static const std::string none;
  const auto& id = file.file()->serverId;
  return id ? *id : none;
}

// Position of the first shown file with that server id; -1 when none is shown (or the id is
// empty: a draft has no server id and matches nothing).
inline int indexOf(const std::vector<localdb::FileModel>& files, const std::string& serverId) {
  if (serverId.empty()) return -1;
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const localdb::FileModel& f) { return serverIdOf(f) == serverId; });
  return it == files.end() ? -1 : int(it - files.begin());
}

// Puts `copy` in place of the file at `at`, keeping its selection mark; none takes it out.
inline void replaceAt(std::vector<localdb::FileModel>& files, int at, std::optional<localdb::FileModel> copy) {
  const bool selected = files[at].isSelected();
  if (!copy) {
    files.erase(files.begin() + at);
    return;
  }
  copy->setSelected(selected);
  files[at] = std::move(*copy);
}

// For each server id of `copies`, what replaceAt does at its first shown file, in one pass over
// the list (a message naming thousands of shown files must not scan the list once per file).
inline void replaceEach(std::vector<localdb::FileModel>& files,
                        std::map<std::string, std::optional<localdb::FileModel>>& copies) {
  std::vector<localdb::FileModel> kept;
  kept.reserve(files.size());
  std::set<std::string> done;
  for (localdb::FileModel& file : files) {
    const std::string& id = serverIdOf(file);
    const auto copy = id.empty() ? copies.end() : copies.find(id);
    if (copy == copies.end() || !done.insert(id).second) {
      kept.push_back(std::move(file));
      continue;
    }
    if (!copy->second) continue;
    copy->second->setSelected(file.isSelected());
    kept.push_back(std::move(*copy->second));
  }
  files = std::move(kept);
}

inline int selectedCount(const std::vector<localdb::FileModel>& files) {
  return int(std::count_if(files.begin(), files.end(), [](const localdb::FileModel& f) { return f.isSelected(); }));
}

// A type of -1 (all) or 0 restricts nothing.
inline std::optional<std::int64_t> restricting(std::optional<std::int64_t> type) {
  return type && *type > 0 ? type : std::nullopt;
}

}  // namespace app::patch
