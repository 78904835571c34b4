/*
 * Sends the requests about the member's channel and keeps the channel model cached in the
 * application repository in step with the answers. The public methods take the tokens from the
 * store, build the request and pass it to a file-local coroutine that awaits and reads the answer.
 * Fetching, saving and changing settings update the cached channel, and removal empties it.
 * Publishing or withdrawing a file changes its local row instead, and only after the server has
 * accepted.
 */
#include "repository/channel_repository.h"

#include "api/channel_api.h"
#include "api/folvan_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/folvan_database.h"
#include "record_requests.h"
#include "repository/over_server.h"
#include "repository/application_repository.h"

namespace repository {

using api::ChannelModel;
using localdb::FileDbApi;
using localdb::FolvanDatabase;
using support::Answer;
using support::Json;

namespace {

// The channel under "data" of an answer; nothing when it holds none (no channel) or when it
// cannot be read (reported).
std::optional<ChannelModel> channelOf(const support::Reporter& reporter, const char* operation,
                                      const std::optional<Json>& answer) {
  const Json* record = support::answerRecord(answer);
  if (!record) return std::nullopt;
  // The record is read inside the callback so that one that does not parse yields the empty
  // optional given as the fallback, not an exception in the awaiting coroutine.
  return support::usingAnswer(reporter, operation, std::optional<ChannelModel>(),
                              [&] { return std::optional<ChannelModel>(ChannelModel::fromJson(*record)); });
}

// Caches the channel only when one was read. A failed request, or an answer without a channel,
// leaves the cached model as it was, unlike replace, which then empties it.
QCoro::Task<std::optional<ChannelModel>> fetch(support::Reporter reporter, ApplicationRepository& root,
                                               Answer request) {
  // The reporter is copied here, not moved, because channelOf needs it again once the answer is
  // in.
  auto awaited = support::awaitAnswer(reporter, "getChannel", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  const std::optional<ChannelModel> channel = channelOf(reporter, "getChannel", answer);
  if (channel) root.setChannelModel(channel);
  co_return channel;
}

// A create, edit or settings change: the channel the server answers takes the cached one's place.
QCoro::Task<bool> replace(support::Reporter reporter, const char* operation, ApplicationRepository& root,
                          Answer request) {
  auto awaited = support::awaitAnswer(reporter, operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return false;
  // Accepted but not readable: the cache is dropped, so that the next page fetches it afresh.
  root.setChannelModel(channelOf(reporter, operation, answer));
  // True means that the server accepted the change, even when its answer could not be read and the
  // cache was emptied.
  co_return true;
}

// Changes the permission bits on top of what the server holds now, not on top of the possibly
// older copy in opened. It takes two requests in turn: a fresh read, then the settings built from
// it. An empty result does not prove that nothing was changed, as the second answer may have been
// accepted but unreadable.
QCoro::Task<std::optional<ChannelRepository::SettingsSaved>> settingsMerge(support::Reporter reporter,
                                                                          ApplicationRepository& root,
                                                                          api::FolvanApi& api, FolvanDatabase& database,
                                                                          ChannelModel opened, std::int64_t permission) {
  const auto tokens = support::tokensOf(database);
  // This read also refreshes the cached channel, so if the settings request then gets no answer,
  // the cache still holds what was just fetched.
  auto read = fetch(reporter, root, api.channelApi().get(tokens.access, tokens.refresh));
  const std::optional<ChannelModel> server = co_await std::move(read);
  if (!server) co_return std::nullopt;
  // All three values are needed: the permission as opened, the one now wanted and the one the
  // server has. They share a type, so a swapped order would still compile.
  const std::int64_t merged = bitsOverServer(opened.permission, permission, server->permission);
  // The id and the agents come from the fresh read, so agents changed elsewhere since opened was
  // loaded are sent back as they are and not overwritten with the older list. A missing list goes
  // out as an empty one.
  auto request = api.channelApi().settings(tokens.access, tokens.refresh, server->serverId, merged,
                                           server->agents.value_or(std::vector<std::string>{}));
  auto awaited = support::awaitAnswer(reporter, "channelSettings", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return std::nullopt;
  const std::optional<ChannelModel> saved = channelOf(reporter, "channelSettings", answer);
  root.setChannelModel(saved);
  if (!saved) co_return std::nullopt;
  const auto agents = [](const ChannelModel& c) { return c.agents.value_or(std::vector<std::string>{}); };
  // Tells whether the server's channel already differed from opened before this change; the merged
  // value plays no part. With permission 1 in opened and 3 on the server it is true. The agents
  // are compared in order, so the same names in another order count as changed, while a missing
  // list equals an empty one.
  const bool changed = server->permission != opened.permission || agents(*server) != agents(opened);
  co_return ChannelRepository::SettingsSaved{*saved, changed};
}

QCoro::Task<bool> removal(support::Reporter reporter, ApplicationRepository& root, FolvanDatabase& database,
                          Answer request) {
  auto awaited = support::awaitAnswer(std::move(reporter), "removeChannel", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return false;
  // The cache is emptied as soon as the server has accepted, before the local clean-up. A false
  // result can therefore also come from the clean-up, with the cached channel already gone.
  root.setChannelModel(std::nullopt);
  co_return support::guarded("removeChannel", false, [&database] {
    FileDbApi(database).removeChannelFiles();
    return true;
  });
}

// The status is written to the file's local row, 1 when sent to the channel and 0 when withdrawn.
// Without an answer the row stays untouched, and the result is true only if the local change
// succeeds too.
QCoro::Task<bool> publication(support::Reporter reporter, const char* operation, FolvanDatabase& database,
                              std::string fileServerId, std::int64_t status, Answer request) {
  auto awaited = support::awaitAnswer(std::move(reporter), operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  if (!answer) co_return false;
  co_return support::guarded(operation, false,
                             [&] { return FileDbApi(database).changeAdPublic(fileServerId, status); });
}

QCoro::Task<bool> validLink(support::Reporter reporter, Answer request) {
  auto awaited = support::awaitAnswer(std::move(reporter), "linkValidator", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  const Json* record = support::answerRecord(answer);
  if (!record) co_return false;
  const auto valid = record->find("valid");
  // The order of the tests matters: get<bool> throws on a value of another type. A missing
  // "valid", or one holding 1 or "true", therefore counts as not valid.
  co_return valid != record->end() && valid->is_boolean() && valid->get<bool>();
}

QCoro::Task<std::optional<std::string>> linkOf(support::Reporter reporter, Answer request) {
  auto awaited = support::awaitAnswer(reporter, "privateLink", std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  const Json* record = support::requireRecord(reporter, "privateLink", answer);
  if (!record) co_return std::nullopt;
  const auto link = record->find("link");
  // An answer without a text link is reported before the empty result is returned, so that the
  // failure does not pass unnoticed.
  if (link == record->end() || !link->is_string()) {
    support::refuseAnswer(reporter, "privateLink: the answer holds no link");
    co_return std::nullopt;
  }
  co_return link->get<std::string>();
}

}  // namespace

QCoro::Task<std::optional<ChannelModel>> ChannelRepository::get() const {
  const auto tokens = support::tokensOf(database_);
  return fetch(api_.connection(), root_, api_.channelApi().get(tokens.access, tokens.refresh));
}

// The presence of channelId chooses between editing and creating. Description comes before title
// here but after it in both api calls; all of these are strings, so the compiler would not notice
// a mix-up. Only the chosen branch runs, so the moves in the other one take nothing.
QCoro::Task<bool> ChannelRepository::saveChannel(std::string description, std::optional<std::string> channelId,
                                                 std::string image, std::string link, std::string title) const {
  const auto tokens = support::tokensOf(database_);
  auto request = channelId ? api_.channelApi().edit(tokens.access, tokens.refresh, *channelId, std::move(title),
                                                    std::move(description), std::move(image), std::move(link))
                           : api_.channelApi().create(tokens.access, tokens.refresh, std::move(title),
                                                      std::move(description), std::move(image), std::move(link));
  return replace(api_.connection(), "saveChannel", root_, std::move(request));
}

// Sends the agents and the permission exactly as given, without reading the server's state first;
// changeSettings is the way that merges.
QCoro::Task<bool> ChannelRepository::settings(std::vector<std::string> agents, std::string channelId,
                                              std::int64_t permission) const {
  const auto tokens = support::tokensOf(database_);
  return replace(
      api_.connection(), "channelSettings", root_,
      api_.channelApi().settings(tokens.access, tokens.refresh, std::move(channelId), permission, std::move(agents)));
}

QCoro::Task<std::optional<ChannelRepository::SettingsSaved>> ChannelRepository::changeSettings(
    api::ChannelModel opened, std::int64_t permission) const {
  return settingsMerge(api_.connection(), root_, api_, database_, std::move(opened), permission);
}

QCoro::Task<bool> ChannelRepository::remove(std::string channelId) const {
  const auto tokens = support::tokensOf(database_);
  return removal(api_.connection(), root_, database_,
                 api_.channelApi().remove(tokens.access, tokens.refresh, std::move(channelId)));
}

QCoro::Task<bool> ChannelRepository::linkValidator(std::string link) const {
  // Names no channel can have are answered here, without a request and without an error shown.
  if (link.empty() || link == "." || link == ".." || link.find('/') != std::string::npos) {
    // This method is not a coroutine, so it needs a finished task to return. Only the exact names
    // "." and ".." stop here: "a/b" is refused for its slash, while "a.b" goes on to the server.
    return support::ready(false);
  }
  const auto tokens = support::tokensOf(database_);
  return validLink(api_.connection(), api_.channelApi().linkValidator(tokens.access, tokens.refresh, std::move(link)));
}

QCoro::Task<bool> ChannelRepository::sendToChannel(std::string channelId, std::string fileServerId,
                                                   std::string description, std::string district,
                                                   std::optional<api::Location> map,
                                                   std::vector<std::string> media) const {
  const auto tokens = support::tokensOf(database_);
  // The file's id is passed without a move because publication needs it afterwards to find the
  // local row.
  auto request =
      api_.channelApi().sendToChannel(tokens.access, tokens.refresh, std::move(channelId), fileServerId,
                                      std::move(media), std::move(description), std::move(district), std::move(map));
  return publication(api_.connection(), "sendToChannel", database_, std::move(fileServerId), 1, std::move(request));
}

QCoro::Task<bool> ChannelRepository::removeFromChannel(std::string channelId, std::string fileServerId) const {
  const auto tokens = support::tokensOf(database_);
  auto request = api_.channelApi().removeFromChannel(tokens.access, tokens.refresh, std::move(channelId), fileServerId);
  return publication(api_.connection(), "removeFromChannel", database_, std::move(fileServerId), 0, std::move(request));
}

QCoro::Task<std::optional<std::string>> ChannelRepository::privateLink(std::string fileServerId) const {
  const auto tokens = support::tokensOf(database_);
  return linkOf(api_.connection(),
                api_.channelApi().privateLink(tokens.access, tokens.refresh, std::move(fileServerId)));
}

// Reports only whether the server accepted; neither the cached channel nor a local file row is
// changed.
QCoro::Task<bool> ChannelRepository::removePrivateLink(std::string fileServerId) const {
  const auto tokens = support::tokensOf(database_);
  return support::accepted(api_.connection(), "removePrivateLink",
                           api_.channelApi().removePrivateLink(tokens.access, tokens.refresh, std::move(fileServerId)));
}

}  // namespace repository
