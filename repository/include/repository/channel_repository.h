#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/account.h"
#include "api/models/channel.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class ApplicationRepository;

// The user's public channel: fetched, created, edited and removed on the server and kept in
// memory by the root repository (`channelModel`); files published on it and withdrawn, with
// the publication mark of the stored file following the server; private links of single files.
// Holds references only; made anew by the root repository for each use, and a task it started
// runs on after it is gone (the root repository outlives it).
//
// Failures give nothing or false, and the cached channel and the store are as they were;
// nothing is thrown.
class ChannelRepository {
 public:
  ChannelRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, ApplicationRepository& root)
      : api_(api), database_(database), root_(root) {}

  // The user's channel, also cached; nothing when the user has none (the cache is then kept).
  [[nodiscard]] QCoro::Task<std::optional<api::ChannelModel>> get() const;
  // Creates the channel without an id, edits it with one.
  [[nodiscard]] QCoro::Task<bool> saveChannel(std::string description, std::optional<std::string> channelId,
                                              std::string image, std::string link, std::string title) const;
  // Who may publish on it (`agents`) and its option bits.
  [[nodiscard]] QCoro::Task<bool> settings(std::vector<std::string> agents, std::string channelId,
                                           std::int64_t permission) const;
  // The settings page's save: the channel as the server holds it now, read first (another device
  // may have changed it), with the option bits the user toggled since the page opened
  // (`basePermission` against `permission`) laid over its bits and its agents sent as they stand.
  // Nothing when a request fails or the user has no channel; the channel the server answered
  // otherwise, with whether the one read differed from `opened`, what the page opened with.
  struct SettingsSaved {
    api::ChannelModel channel;
    bool changedElsewhere = false;
  };
  [[nodiscard]] QCoro::Task<std::optional<SettingsSaved>> changeSettings(api::ChannelModel opened,
                                                                         std::int64_t permission) const;
  // Every stored file of the account is unpublished with it.
  [[nodiscard]] QCoro::Task<bool> remove(std::string channelId) const;
  // Whether the server takes `link` as the channel's name; a name with "/", an empty one, "."
  // and ".." are refused here without a request.
  [[nodiscard]] QCoro::Task<bool> linkValidator(std::string link) const;
  // Each public detail goes only when given: media and texts not empty, a position.
  [[nodiscard]] QCoro::Task<bool> sendToChannel(std::string channelId, std::string fileServerId,
                                                std::string description, std::string district,
                                                std::optional<api::Location> map, std::vector<std::string> media) const;
  [[nodiscard]] QCoro::Task<bool> removeFromChannel(std::string channelId, std::string fileServerId) const;
  [[nodiscard]] QCoro::Task<std::optional<std::string>> privateLink(std::string fileServerId) const;
  [[nodiscard]] QCoro::Task<bool> removePrivateLink(std::string fileServerId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  ApplicationRepository& root_;
};

}  // namespace repository
