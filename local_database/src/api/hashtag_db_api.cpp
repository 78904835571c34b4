/*
 * Forwards hashtag saving and lookups to HashtagDao, keeping no state between calls.
 */
#include "local_database/api/hashtag_db_api.h"

#include <nlohmann/json.hpp>

#include "local_database/dao/hashtag_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

HashtagDao& HashtagDbApi::hashtags() const { return db_.getDao<HashtagDao>(); }

Hashtag HashtagDbApi::saveHashtag(const Json& record) { return hashtags().saveHashtag(record); }

std::vector<Hashtag> HashtagDbApi::getHashtags() const { return hashtags().myHashtags(); }

std::optional<Hashtag> HashtagDbApi::findByServerId(const std::string& serverId) const {
  return hashtags().findByServerId(serverId);
}

std::optional<Hashtag> HashtagDbApi::findByTitle(const std::string& title) const {
  // The title is passed on as given, with no trimming or case change here, so findMatch alone
  // decides what counts as a match.
  return hashtags().findMatch(title);
}

}  // namespace localdb
