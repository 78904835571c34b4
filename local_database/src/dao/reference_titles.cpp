/*
 * Keeps the district and hashtag titles copied into file records in step with the references
 * themselves. A file holds a list of ids and one names text, and the entry at a place belongs to
 * the id at that place as long as both have the same count. Renaming works by title, dropping a
 * vanished reference works by place, and merging works by place with titles as the fallback. The
 * functions that take a dao load the files naming the id, edit them in memory and store them in
 * one call.
 */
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
    // The whole text between two separators is compared. With "A" renamed to "B", the entries "A",
    // "XA", "A" become "B", "XA", "B".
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

namespace {

// The entries of a names text, each with its separator, and the text after the last one.
std::vector<std::string> splitEntries(const std::string& text, std::string& rest) {
  const std::string_view separator(kSeparator);
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Each entry keeps its separator, so joining the entries and the rest gives back the original
  // text.
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
    entries.emplace_back(text, start, end + separator.size() - start);
  rest = text.substr(std::min(start, text.size()));
  return entries;
}

}  // namespace

void mergeInto(std::optional<std::vector<std::string>>& ids, std::optional<std::string>& names,
               const std::string& from, const std::string& fromTitle, const std::string& to,
               const std::string& toTitle) {
  if (!ids) return;
  std::vector<std::string>& list = *ids;
  const auto at = std::find(list.begin(), list.end(), from);
  if (at == list.end()) return;
  const std::size_t place = std::size_t(at - list.begin());
  std::string rest;
  std::vector<std::string> entries = names ? splitEntries(*names, rest) : std::vector<std::string>();
  // Places can be trusted only when there is one entry per id; this is measured before the list
  // changes.
  const bool positional = names && entries.size() == list.size();
  list[place] = to;
  if (positional) entries[place] = toTitle + kSeparator;
  // Going backwards, an erase moves only items already visited. Merging a into c in {a, b, c} with
  // entries A, B, C first gives {c, b, c}, then drops the last c with its entry, leaving {c, b}
  // and C, B.
  for (std::size_t i = list.size(); i-- > 0;) {
    if (i == place || list[i] != to) continue;
    list.erase(list.begin() + std::ptrdiff_t(i));
    if (positional) entries.erase(entries.begin() + std::ptrdiff_t(i));
  }
  if (!names) return;
  if (!positional) {
    *names = replaceEntries(*names, fromTitle, toTitle);
    return;
  }
  std::string out;
  for (const std::string& entry : entries) out += entry;
  *names = out + rest;
}

void retitleFiles(BaseDao& dao, Reference kind, const std::string& serverId,
                  const std::string& oldTitle, const std::optional<std::string>& newTitle) {
  const bool district = kind == Reference::district;
  // Member pointers select the id list and names text once, so the loop below serves both kinds.
  auto ids = district ? &File::districts : &File::hashtags;
  auto names = district ? &File::districtNames : &File::hashtagNames;
  auto files = dao.getQuery<File>(district ? File_.districts.containsElement(serverId)
                                           : File_.hashtags.containsElement(serverId))
                   .build()
                   .find();
  for (auto& file : files) {
    if (file.*names) file.*names = replaceEntries(*(file.*names), oldTitle, newTitle);
    // A rename leaves the ids alone; only a dropped title takes its id along.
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
    // The place is taken before the erase, because it also tells which names entry to leave out.
    const std::size_t index = std::size_t(at - list.begin());
    list.erase(at);
    if (!(file.*names)) continue;
    // The entries, each with its separator; text after the last separator stays as it is.
    const std::string& text = *(file.*names);
    // These views point into the file's own names text, so that text may be replaced only after
    // the new one is built.
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
      entries.emplace_back(text.data() + start, end + separator.size() - start);
    // The list is already one shorter, hence the added one. Dropping b from {a, b, c} leaves two
    // ids against three entries, so the counts agree and entry 1 is left out.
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
