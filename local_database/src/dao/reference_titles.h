#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace localdb::reference_titles
