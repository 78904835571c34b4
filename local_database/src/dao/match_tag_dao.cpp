/*
 * Finds and deletes match tags, each identified by a property file id, a request file id and a
 * property type. The lookup that returns only the tag goes through the record lookup, so both
 * treat a missing file id in the same way.
 */
#include "local_database/dao/match_tag_dao.h"

#include "local_database/model/query_handles.h"

namespace localdb {

std::optional<MatchTag> MatchTagDao::findTagByFiles(const std::string& propertyFileId,
                                                    const std::string& requestFileId,
                                                    int64_t propertyType) const {
  // The empty text stands for a missing id, which is stored as none.
  auto side = [](const auto& handle, const std::string& id) {
    // An empty id has to match a stored empty text as well as a stored null; equality alone would
    // miss the null records.
    return id.empty() ? (handle.equals(id) | handle.isNull()) : handle.equals(id);
  };
  return getQuery<MatchTag>(side(MatchTag_.propertyFileId, propertyFileId) &
                            side(MatchTag_.requestFileId, requestFileId) &
                            MatchTag_.propertyType.equals(propertyType))
      .build()
      .findFirst();
}

void MatchTagDao::removeTagsNaming(const std::string& fileServerId) {
  // A file can stand on either side of a tag, so one query covers both.
  getQuery<MatchTag>(MatchTag_.propertyFileId.equals(fileServerId) | MatchTag_.requestFileId.equals(fileServerId))
      .build()
      .remove();
}

std::optional<MatchTagType> MatchTagDao::getFileMatchTag(const std::string& propertyFileId,
                                                         const std::string& requestFileId,
                                                         int64_t propertyType) const {
  const auto tag = findTagByFiles(propertyFileId, requestFileId, propertyType);
  if (!tag) return std::nullopt;
  return tag->tag;
}

}  // namespace localdb
