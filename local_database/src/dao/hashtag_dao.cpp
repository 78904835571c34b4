#include "local_database/dao/hashtag_dao.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "dao/reference_titles.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

using GM = GetMembers;

HashtagDao::HashtagDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<Hashtag> HashtagDao::findByServerId(const std::optional<std::string>& serverId) const {
  if (!serverId) return std::nullopt;
  return getQuery<Hashtag>(Hashtag_.serverId.equals(*serverId)).build().findFirst();
}

Hashtag HashtagDao::prepare(const Json& json) {
  std::string serverId = GM::getServerId(json);
  std::optional<std::string> title = GM::getStringNullable(json, "title");
  Hashtag hashtag = findByServerId(serverId).value_or(Hashtag{});
  if (hashtag.id != 0) {
    // A stored hashtag is renamed in the files first. A record without a title is
    // read the same way as when it was new (the empty title), so that saving it
    // again does not fail where the first save succeeded.
    resetHashtag(hashtag.serverId.value_or(""), title.value_or(""));
  }
  hashtag.serverId = std::move(serverId);
  auto account = userDao().user();
  hashtag.user.setTargetId(account ? account->id : 0);
  hashtag.title = std::move(title);
  return hashtag;
}

Hashtag HashtagDao::saveHashtag(const Json& json) {
  return runInTransaction([&] {
    Hashtag hashtag = prepare(json);
    save(hashtag);
    return hashtag;
  });
}

Hashtag HashtagDao::saveHashtagSync(const Json& json) {
  return runInTransaction([&] { return prepare(json); });
}

bool HashtagDao::removeByServerId(const std::string& serverId) {
  return getQuery<Hashtag>(Hashtag_.serverId.equals(serverId)).build().remove() > 0;
}

void HashtagDao::removeByUser(int64_t userId) {
  getQuery<Hashtag>(Hashtag_.user.equals(userId)).build().remove();
}

std::vector<Hashtag> HashtagDao::myHashtags() const {
  auto account = userDao().user();
  if (!account) throw std::runtime_error("no signed-in account");
  return getQuery<Hashtag>(Hashtag_.user.equals(account->id)).build().find();
}

std::optional<Hashtag> HashtagDao::findMatch(const std::string& title) const {
  auto account = userDao().user();
  return getQuery<Hashtag>(Hashtag_.user.equals(account ? account->id : 0) & Hashtag_.title.equals(title))
      .build()
      .findFirst();
}

void HashtagDao::resetHashtag(const std::string& serverId, const std::string& title, bool removed) {
  runInTransaction([&] {
    auto hashtag = findByServerId(serverId);
    if (!hashtag) {
      // The record may already be gone (a live removal or a synchronisation deleted it) while
      // files still name it: a removal takes it off them all the same.
      if (removed && !serverId.empty())
        reference_titles::dropFromFiles(*this, reference_titles::Reference::hashtag, serverId);
      return;
    }
    reference_titles::retitleFiles(*this, reference_titles::Reference::hashtag, serverId,
                                   hashtag->title.value_or(""),
                                   removed ? std::nullopt : std::optional<std::string>(title));
    if (removed) removeByServerId(serverId);
  });
}

}  // namespace localdb
