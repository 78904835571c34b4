#pragma once

#include <optional>
#include <string>
#include <vector>

namespace localdb {
class BaseDao;
}

namespace localdb::reference_titles {

// Follows every title in a file's names text (`districtNames`, `hashtagNames`).
inline constexpr const char* kSeparator = "#,#,#,#";

// Replaces every whole entry (title and separator) of `oldTitle` in a names text by an entry
// of `newTitle`, or drops it when `newTitle` is none. Only whole entries count: an entry
// "XA" is not touched when "A" changes. Text after the last separator stays as it is.
std::string replaceEntries(const std::string& names, const std::string& oldTitle,
                           const std::optional<std::string>& newTitle);

// Removes the first occurrence of `id` from the list; false when there is none.
bool removeFirst(std::vector<std::string>& ids, const std::string& id);

// One file's side of merging reference `from` into `to`: the first `from` becomes `to` at its
// place, with its names entry; any other mention of `to` then goes with its entry, so the file
// names `to` once. When the names text does not hold one entry per id, the entries are rewritten
// by title instead (every `fromTitle` entry becomes `toTitle`).
void mergeInto(std::optional<std::vector<std::string>>& ids, std::optional<std::string>& names,
               const std::string& from, const std::string& fromTitle, const std::string& to,
               const std::string& toTitle);

// The references a file names by server id, with their titles copied into it.
enum class Reference { district, hashtag };

// In every file that names the reference `serverId`: its `oldTitle` entries become
// `newTitle`, or are dropped together with the id when `newTitle` is none. The files are
// stored; the caller holds the write transaction.
void retitleFiles(BaseDao& dao, Reference kind, const std::string& serverId,
                  const std::string& oldTitle, const std::optional<std::string>& newTitle);

// In every file that names the reference `serverId`, drops the id and the names entry standing
// at the id's place, for when the reference's record (and so its title) is gone. A file whose
// names text does not hold one entry per id loses the id only: no entry can be told for sure.
// The files are stored; the caller holds the write transaction.
void dropFromFiles(BaseDao& dao, Reference kind, const std::string& serverId);

}  // namespace localdb::reference_titles
