#include "local_database/dao/match_tag_dao.h"

#include "local_database/model/query_handles.h"

namespace localdb {

std::optional<MatchTag> MatchTagDao::findTagByFiles(const std::string& propertyFileId,
                                                    const std::string& requestFileId,
                                                    int64_t propertyType) const {
  return getQuery<MatchTag>(MatchTag_.propertyFileId.equals(propertyFileId) &
                            MatchTag_.requestFileId.equals(requestFileId) &
                            MatchTag_.propertyType.equals(propertyType))
      .build()
      .findFirst();
}

std::optional<MatchTagType> MatchTagDao::getFileMatchTag(const std::string& propertyFileId,
                                                         const std::string& requestFileId,
                                                         int64_t propertyType) const {
  const auto tag = findTagByFiles(propertyFileId, requestFileId, propertyType);
  if (!tag) return std::nullopt;
  return tag->tag;
}

}  // namespace localdb
