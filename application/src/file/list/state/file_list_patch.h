#pragma once

// Finding and patching shown files by server id, shared by the list's actions and live updates.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/file/list/state/file_list.h"
#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"

namespace app::patch {

// The text under `key` of a notice's object; none when it is missing or not a text.
inline std::optional<std::string> textAt(const nlohmann::ordered_json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline const std::string& serverIdOf(const localdb::FileModel& file) {
  static const std::string none;
  const auto& id = file.file()->serverId;
  return id ? *id : none;
}

// Position of the first shown file with that server id; -1 when none is shown (or the id is
// empty: a draft has no server id and matches nothing).
template <typename Files>
int indexOf(const Files& files, const std::string& serverId) {
  if (serverId.empty()) return -1;
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const localdb::FileModel& f) { return serverIdOf(f) == serverId; });
  return it == files.end() ? -1 : int(it - files.begin());
}

// The same on a shared list, without reading the records of dropped pages.
inline int indexOf(const FileList& files, const std::string& serverId) {
  if (serverId.empty()) return -1;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files.serverIdAt(i) == serverId) return int(i);
  return -1;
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

// The same on a shared list: only the page holding the file is copied.
inline void replaceAt(FileList& files, int at, std::optional<localdb::FileModel> copy) {
  const bool selected = files.isSelectedAt(std::size_t(at));
  if (!copy) {
    files.erase(std::size_t(at));
    return;
  }
  copy->setSelected(selected);
  files.set(std::size_t(at), std::move(*copy));
}

// Clears every selection mark; pages without a selected file stay shared.
inline void unselectAll(FileList& files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files.isSelectedAt(i)) files.edit(i).setSelected(false);
}

// For each server id of `copies`, what replaceAt does at its first shown file, in one pass over
// the list (a message naming thousands of shown files must not scan the list once per file).
// Files replaced or removed copy only their pages.
inline void replaceEach(FileList& files, std::map<std::string, std::optional<localdb::FileModel>>& copies) {
  std::set<std::string> done;
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& id = files.serverIdAt(i);
    const auto copy = id.empty() ? copies.end() : copies.find(id);
    if (copy == copies.end() || !done.insert(id).second) continue;
    if (!copy->second) {
      removed.push_back(i);
      continue;
    }
    // Before the page is read back: `id` lives in a dropped page's look-up list.
    copy->second->setSelected(files.isSelectedAt(i));
    files.set(i, std::move(*copy->second));
  }
  // From the end, so the positions still ahead stay right.
  for (auto at = removed.rbegin(); at != removed.rend(); ++at) files.erase(*at);
}

template <typename Files>
int selectedCount(const Files& files) {
  return int(std::count_if(files.begin(), files.end(), [](const localdb::FileModel& f) { return f.isSelected(); }));
}

inline int selectedCount(const FileList& files) {
  int count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) count += files.isSelectedAt(i) ? 1 : 0;
  return count;
}

// A type of -1 (all) or 0 restricts nothing.
inline std::optional<std::int64_t> restricting(std::optional<std::int64_t> type) {
  return type && *type > 0 ? type : std::nullopt;
}

}  // namespace app::patch
