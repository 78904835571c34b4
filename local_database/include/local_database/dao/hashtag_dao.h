#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/hashtag.h"

namespace localdb {

// The account's hashtags, and their titles copied into the files that carry them
// (`File.hashtags` holds the server ids, `File.hashtagNames` each title followed by "#,#,#,#").
// A record with a missing "_id" or a mistyped value throws JsonTypeError and changes nothing.
class HashtagDao : public CollectionDao {
 public:
  using Json = nlohmann::ordered_json;

  HashtagDao(FolvanDatabase& db, UserDao& userDao);

  // None for an absent server id.
  std::optional<Hashtag> findByServerId(const std::optional<std::string>& serverId) const;
  // Stores the record (found by "_id" or new); a stored one is first renamed in the files.
  // A stored hashtag needs a "title". One transaction.
  Hashtag saveHashtag(const Json& json);
  // As saveHashtag, but the hashtag itself is returned unstored.
  Hashtag saveHashtagSync(const Json& json);
  bool removeByServerId(const std::string& serverId);
  void removeByUser(int64_t userId);
  // The account's hashtags in store order; throws std::runtime_error without an account.
  std::vector<Hashtag> myHashtags() const;
  // The account's first hashtag with exactly that title.
  std::optional<Hashtag> findMatch(const std::string& title) const;

  // Rewrites (or, `removed`, drops) every entry of the stored hashtag's title in the files
  // that carry it; `removed` also drops its id from their lists and removes the hashtag.
  // A removal of a hashtag no longer stored still drops its id, and the names entry at the
  // id's place, from the files that carry it; a rename of one changes nothing. One transaction.
  void resetHashtag(const std::string& serverId, const std::string& title, bool removed = false);

 private:
  Hashtag prepare(const Json& json);
};

}  // namespace localdb
