#include "dao/reference_titles.h"

#include <algorithm>
#include <string_view>

#include "local_database/dao/base_dao.h"
#include "local_database/entities/file.h"
#include "local_database/model/query_handles.h"

namespace localdb::reference_titles {

std::string replaceEntries(const std::string& names, const std::string& oldTitle,
                           const std::optional<std::string>& newTitle) {
  const std::string_view separator(kSeparator);
  std::string out;
  out.reserve(names.size());
  std::size_t start = 0;
  while (start < names.size()) {
    const std::size_t end = names.find(separator, start);
    if (end == std::string::npos) {
      out.append(names, start, std::string::npos);
      break;
    }
    const std::string_view title(names.data() + start, end - start);
    if (title != oldTitle) {
      out.append(title).append(separator);
    } else if (newTitle) {
      out.append(*newTitle).append(separator);
    }
    start = end + separator.size();
  }
  return out;
}

bool removeFirst(std::vector<std::string>& ids, const std::string& id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

void retitleFiles(BaseDao& dao, Reference kind, const std::string& serverId,
                  const std::string& oldTitle, const std::optional<std::string>& newTitle) {
  const bool district = kind == Reference::district;
  auto ids = district ? &File::districts : &File::hashtags;
  auto names = district ? &File::districtNames : &File::hashtagNames;
  auto files = dao.getQuery<File>(district ? File_.districts.containsElement(serverId)
                                           : File_.hashtags.containsElement(serverId))
                   .build()
                   .find();
  for (auto& file : files) {
    if (file.*names) file.*names = replaceEntries(*(file.*names), oldTitle, newTitle);
    if (!newTitle && file.*ids) removeFirst(*(file.*ids), serverId);
  }
  if (!files.empty()) dao.putMany(files);
}

void dropFromFiles(BaseDao& dao, Reference kind, const std::string& serverId) {
  const bool district = kind == Reference::district;
  auto ids = district ? &File::districts : &File::hashtags;
  auto names = district ? &File::districtNames : &File::hashtagNames;
  auto files = dao.getQuery<File>(district ? File_.districts.containsElement(serverId)
                                           : File_.hashtags.containsElement(serverId))
                   .build()
                   .find();
  const std::string_view separator(kSeparator);
  for (auto& file : files) {
    if (!(file.*ids)) continue;
    std::vector<std::string>& list = *(file.*ids);
    const auto at = std::find(list.begin(), list.end(), serverId);
    if (at == list.end()) continue;
    const std::size_t index = std::size_t(at - list.begin());
    list.erase(at);
    if (!(file.*names)) continue;
    // The entries, each with its separator; text after the last separator stays as it is.
    const std::string& text = *(file.*names);
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
      entries.emplace_back(text.data() + start, end + separator.size() - start);
    if (entries.size() != list.size() + 1) continue;
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (i != index) out.append(entries[i]);
    out.append(text, start, std::string::npos);
    file.*names = std::move(out);
  }
  if (!files.empty()) dao.putMany(files);
}

}  // namespace localdb::reference_titles
