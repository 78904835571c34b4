#pragma once

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "local_database/api/hashtag_db_api.h"
#include "local_database/entities/hashtag.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The agency's hashtags: reads from the store at once; creating and editing go to the server
// first and reach the store when it accepted them. A removal changes the store only through the
// live notification the server sends back. Holds references only; made anew by the root
// repository for each use, and a task it started runs on after it is gone.
//
// Failures: a failed request or a store error gives nothing or false, and the store is as it
// was; nothing is thrown.
class HashtagRepository {
 public:
  HashtagRepository(api::FolvanApi& api, localdb::FolvanDatabase& database)
      : api_(api), database_(database), hashtagDbApi_(database) {}

  // Without `id` a new hashtag; with one, that hashtag renamed.
  [[nodiscard]] QCoro::Task<std::optional<localdb::Hashtag>> saveHashtag(
      std::string title, std::optional<std::string> id = std::nullopt) const;
  // True when the server accepted the removal; the stored hashtag stays until its notification.
  [[nodiscard]] QCoro::Task<bool> removeHashtag(std::string serverId) const;

  std::vector<localdb::Hashtag> getHashtags() const;
  std::optional<localdb::Hashtag> findByServerId(const std::string& serverId) const;
  std::optional<localdb::Hashtag> findByTitle(const std::string& title) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  mutable localdb::HashtagDbApi hashtagDbApi_;
};

}  // namespace repository
