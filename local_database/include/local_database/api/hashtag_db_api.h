#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/hashtag.h"

namespace localdb {

class FolvanDatabase;
class HashtagDao;

// The store's entry for the agency's hashtags. A removed hashtag goes through
// FileDbApi::resetHashtag, which also takes it off the files.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record ends the call with JsonTypeError, a
// listing without a signed-in account with std::runtime_error.
class HashtagDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit HashtagDbApi(FolvanDatabase& db) : db_(db) {}

  // A stored hashtag's new title also replaces its old one in every file carrying it.
  Hashtag saveHashtag(const Json& record);
  std::vector<Hashtag> getHashtags() const;
  std::optional<Hashtag> findByServerId(const std::string& serverId) const;
  // The account's hashtag with exactly that title.
  std::optional<Hashtag> findByTitle(const std::string& title) const;

 private:
  HashtagDao& hashtags() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
