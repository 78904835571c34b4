/*
 * Creates, edits and removes hashtags through the server and looks them up in the local store. A
 * saved hashtag is written locally from the record the server answers with, so its stored form
 * follows the server and not the typed title. The lookups read only the store, each inside
 * `guarded` with an empty fallback.
 */
#include "repository/hashtag_repository.h"

#include "api/folvan_api.h"
#include "api/hashtag_api.h"
#include "record_requests.h"

namespace repository {

using localdb::FolvanDatabase;
using localdb::Hashtag;
using localdb::HashtagDbApi;
using support::guarded;

namespace {

QCoro::Task<bool> sendHashtagRemoval(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const auto tokens = support::tokensOf(database);
  auto awaited =
      support::awaitAnswer(api.connection(), "removeHashtag",
                           api.hashtagApi().removeHashtag(tokens.access, tokens.refresh, std::move(serverId)));
  const auto answer = co_await std::move(awaited);
  // The result is whether an answer came; its content is not looked at.
  co_return answer.has_value();
}

}  // namespace

QCoro::Task<std::optional<Hashtag>> HashtagRepository::saveHashtag(std::string title,
                                                                   std::optional<std::string> id) const {
  const auto tokens = support::tokensOf(database_);
  // The presence of an id alone chooses between edit and create; an id that is present but empty
  // still counts as an edit.
  auto request = id ? api_.hashtagApi().editHashtag(tokens.access, tokens.refresh, *id, std::move(title))
                    : api_.hashtagApi().createHashtag(tokens.access, tokens.refresh, std::move(title));
  // The lambda below runs after the answer, when this repository may be gone. It therefore
  // captures the database itself through this reference, and not `this`.
  FolvanDatabase& database = database_;
  return support::storeRecord<Hashtag>(
      api_.connection(), "saveHashtag", std::move(request),
      [&database](const support::Json& record) { return HashtagDbApi(database).saveHashtag(record); });
}

QCoro::Task<bool> HashtagRepository::removeHashtag(std::string serverId) const {
  return sendHashtagRemoval(api_, database_, std::move(serverId));
}

std::vector<Hashtag> HashtagRepository::getHashtags() const {
  return guarded("getHashtags", std::vector<Hashtag>(), [&] { return hashtagDbApi_.getHashtags(); });
}

std::optional<Hashtag> HashtagRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<Hashtag>(), [&] { return hashtagDbApi_.findByServerId(serverId); });
}

std::optional<Hashtag> HashtagRepository::findByTitle(const std::string& title) const {
  return guarded("findByTitle", std::optional<Hashtag>(), [&] { return hashtagDbApi_.findByTitle(title); });
}

}  // namespace repository
