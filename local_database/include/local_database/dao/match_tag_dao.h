#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/match_tag.h"
#include "local_database/enums/match_tag_type.h"

namespace localdb {

// The agents' marks on pairs of an offer and a request, named by the files' server ids.
// Made on the spot where needed, over the database's store and UserDao.
class MatchTagDao : public CollectionDao {
 public:
  using CollectionDao::CollectionDao;

  // The first tag with exactly these three values (texts compared case-sensitively).
  std::optional<MatchTag> findTagByFiles(const std::string& propertyFileId,
                                         const std::string& requestFileId,
                                         int64_t propertyType) const;
  // The kind of that tag; none when there is no tag (or it holds no kind).
  std::optional<MatchTagType> getFileMatchTag(const std::string& propertyFileId,
                                              const std::string& requestFileId,
                                              int64_t propertyType) const;
  // Removes every tag that names the file on either side.
  void removeTagsNaming(const std::string& fileServerId);
};

}  // namespace localdb
