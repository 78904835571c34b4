/*
 * Gives access to property files: reads come from the local store, and changes go to the server
 * before the store is touched. Most changes share one coroutine, which takes two callables, one
 * that sends the request and one that repeats the change locally once an answer is there. Saving,
 * refreshing and copying instead store the record found in the server's answer. The coroutines are
 * free functions over the api and the database, so a task can outlast the repository. Failures end
 * in a plain result such as false, no value or an empty list, and drafts live in the local store
 * without a request.
 */
#include "repository/file_repository.h"

#include <QFuture>
#include <QPromise>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>
#include <utility>

#include "api/file_api.h"
#include "api/folvan_api.h"
#include "local_database/dao/file_dao.h"
#include "local_database/folvan_database.h"
#include "objectstore/store.h"
#include "record_requests.h"

namespace repository {

using localdb::File;
using localdb::FileDbApi;
using localdb::FileModel;
using localdb::FolvanDatabase;
using support::guarded;
using support::logFailure;

namespace {

using Json = FileRepository::Json;
using Ids = FileRepository::Ids;
using Answer = std::optional<Json>;

// Moves the file into shared storage of its own, so the model does not share its record with other
// holders.
FileModel wrap(File file) { return FileModel(std::make_shared<File>(std::move(file))); }

// An absent file stays absent, so the lookups below can wrap their result without testing it
// first.
std::optional<FileModel> wrap(std::optional<File> file) {
  if (!file) return std::nullopt;
  return wrap(std::move(*file));
}

// Files already in shared storage: the models take them as they are.
std::vector<FileModel> wrapAll(std::vector<std::shared_ptr<File>> files) {
  std::vector<FileModel> models;
  models.reserve(files.size());
  for (auto& file : files) models.emplace_back(std::move(file));
  return models;
}

// The vector is taken by value and its files are moved out one by one, which avoids copying whole
// records for a long list.
std::vector<FileModel> wrapAll(std::vector<File> files) {
  std::vector<FileModel> models;
  models.reserve(files.size());
  for (File& file : files) models.push_back(wrap(std::move(file)));
  return models;
}

// The record under "data" of an answer, when it is one.
const Json* dataRecord(const Json& answer) {
  // An answer that is not an object, one without "data" and one whose "data" is a list or null all
  // give a null pointer. The pointer leads into the answer, so the answer must outlive it.
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return nullptr;
  return &*data;
}

// The answer's record stored as a file, under `localId` when that names a draft the server did
// not know yet (the draft becomes the server's file). The live notification of the same change
// may have stored the record already: that copy gives way to the draft, so that one file holds
// the server id, under the local id the page knows.
File storeRecord(FolvanDatabase& database, const Json& record, std::optional<std::int64_t> localId) {
  FileDbApi files(database);
  // Without a local id there is no draft to turn into the server's file, so the record is saved by
  // what it carries.
  if (!localId) return files.saveFile(record);
  // Lookup, removal and save share one write transaction, so no other state shows between the
  // copy's removal and the draft taking its place.
  return database.obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
    const auto draft = files.findByLocalId(*localId);
    const auto serverId = record.find("_id");
    // The copy is dropped just when the local file is still a draft without a server id and the
    // record names one. Say draft 7 is being saved and a notification has stored "a1" as 12: file
    // 12 is removed, and the record is then saved under 7.
    if (draft && draft->draft && draft->serverId.value_or(std::string()).empty() &&
        serverId != record.end() && serverId->is_string()) {
      const auto other = files.findByServerId(serverId->get<std::string>());
      // Without comparing local ids, a file already found under this local id would be removed
      // right before it is saved.
      if (other && other->id != *localId) files.removeFile(serverId->get<std::string>());
    }
    return files.saveFile(record, localId);
  });
}

using Request = std::function<QCoro::Task<Answer>(const api::FileApi&, const support::Tokens&)>;
using LocalChange = std::function<bool(FileDbApi&)>;
// A local change that reads the server's answer.
using AnsweredChange = std::function<bool(FileDbApi&, const Json& answer)>;

// Each operation below is a free coroutine over the references it needs, so that it outlives the
// repository object that started it; the tokens are read as it is called.

// Sends the request with the signed-in user's tokens; once the server answered, makes the local
// change (none: true) and answers what it answers.
QCoro::Task<bool> serverThenStoreAnswer(const char* operation, api::FolvanApi& api, FolvanDatabase& database,
                                        Request request, AnsweredChange local) {
  // Taken before the try block so that the handlers can still use it to report.
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // The callable is given the tokens, not the database, and is invoked before the first wait.
    // Whatever it throws ends in the handlers below.
    auto sent = request(api.fileApi(), tokens);
    const Answer answer = co_await std::move(sent);
    // No answer means no local change: the store must not run ahead of the server.
    if (!answer) co_return false;
    if (!local) co_return true;
    FileDbApi files(database);
    // From here the result is that of the local change. False can therefore also mean that the
    // server accepted but the store did not follow, so it is no proof that the server refused.
    co_return local(files, *answer);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, operation, error);
  } catch (...) {
    support::refuseAnswer(reporter, operation);
  }
  co_return false;
}

// Adapts a local change that has no use for the answer to the form that receives it, so the
// waiting and error handling exist once.
QCoro::Task<bool> serverThenStore(const char* operation, api::FolvanApi& api, FolvanDatabase& database,
                                  Request request, LocalChange local) {
  AnsweredChange change;
  // An empty local change must stay empty. Wrapped in a lambda it would look present, and calling
  // it would throw instead of giving true.
  if (local) change = [local = std::move(local)](FileDbApi& files, const Json&) { return local(files); };
  return serverThenStoreAnswer(operation, api, database, std::move(request), std::move(change));
}

// Creates or edits a file from the form, then stores the record the server sends back instead of
// the form itself. The local id plays no part in the request; it tells storeRecord which draft to
// turn into the server's file.
QCoro::Task<std::optional<FileModel>> sendFile(api::FolvanApi& api, FolvanDatabase& database, Json form,
                                               std::optional<std::int64_t> localId,
                                               std::optional<std::string> serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // An empty server id counts like a missing one, so a draft that carries an empty string is
    // created, not edited.
    const bool create = !serverId || serverId->empty();
    auto request = create ? api.fileApi().create(tokens.access, tokens.refresh, std::move(form))
                          : api.fileApi().edit(tokens.access, tokens.refresh, std::move(form), *serverId);
    const Answer answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    // Points into answer, which stays in this coroutine's frame until the record has been stored.
    const Json* record = dataRecord(*answer);
    if (!record) {
      support::refuseAnswer(reporter, "saveFile: the answer holds no file");
      co_return std::nullopt;
    }
    co_return wrap(storeRecord(database, *record, localId));
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "saveFile", error);
  } catch (...) {
    support::refuseAnswer(reporter, "saveFile");
  }
  co_return std::nullopt;
}

// Reads one file from the server and stores it over the local copy. The id is kept, not moved into
// the request, because the answer is checked against it.
QCoro::Task<std::optional<FileModel>> fetchFile(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.fileApi().getFile(tokens.access, tokens.refresh, serverId);
    const Answer answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    const Json* record = dataRecord(*answer);
    // A record with another id, or none, is turned down before it reaches the store. If "_id" is
    // not a string, value throws and the handler below reports it.
    if (!record || record->value("_id", std::string()) != serverId) {
      support::refuseAnswer(reporter, "refreshFile: the answer holds no such file");
      co_return std::nullopt;
    }
    co_return wrap(storeRecord(database, *record, std::nullopt));
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "refreshFile", error);
  } catch (...) {
    support::refuseAnswer(reporter, "refreshFile");
  }
  co_return std::nullopt;
}

// The copy is a file of its own with its own record, so it is stored without a local id. The
// result is the plain record, not a model around it.
QCoro::Task<std::optional<File>> sendCopy(api::FolvanApi& api, FolvanDatabase& database, std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.fileApi().copy(tokens.access, tokens.refresh, std::move(serverId));
    const Answer answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    const Json* record = dataRecord(*answer);
    if (!record) {
      support::refuseAnswer(reporter, "copyFile: the answer holds no file");
      co_return std::nullopt;
    }
    co_return storeRecord(database, *record, std::nullopt);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "copyFile", error);
  } catch (...) {
    support::refuseAnswer(reporter, "copyFile");
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<api::PublicInfo>> fetchPublicInfo(api::FolvanApi& api, FolvanDatabase& database,
                                                            std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.fileApi().getPublicInfo(tokens.access, tokens.refresh, std::move(serverId));
    // Awaited inside the try block: handing the task back unawaited would let its exceptions pass
    // these handlers.
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "getPublicInfo", error);
  } catch (...) {
    support::refuseAnswer(reporter, "getPublicInfo");
  }
  co_return std::nullopt;
}

// The log is passed on without being stored. An empty list stands both for a file without entries
// and for a failed request, so the two look alike to the caller.
QCoro::Task<std::vector<api::FileLogModel>> fetchFileLogs(api::FolvanApi& api, FolvanDatabase& database,
                                                          std::string serverId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.fileApi().getFileLogs(tokens.access, tokens.refresh, std::move(serverId));
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "getFileLogs", error);
  } catch (...) {
    support::refuseAnswer(reporter, "getFileLogs");
  }
  co_return std::vector<api::FileLogModel>{};
}

// Needs no tokens and no database, unlike its neighbours. Failures are logged, without a report
// through the connection.
QCoro::Task<bool> relayToTelegram(api::FolvanApi& api, std::string channel, std::vector<std::string> pictures,
                                  std::string text) {
  try {
    auto request = api.fileApi().sendToTelegram(std::move(channel), std::move(pictures), std::move(text));
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    logFailure("sendToTelegram", error);
  } catch (...) {
    logFailure("sendToTelegram");
  }
  co_return false;
}

// A local read answered as a task.
QCoro::Task<std::optional<FileModel>> ready(std::optional<FileModel> model) { co_return model; }

}  // namespace

// --- local reads ---

FileModel FileRepository::getFileModel(std::optional<File> file) { return wrap(file ? std::move(*file) : File{}); }

// The lambda may capture by reference because guarded has run it by the time this returns. The
// empty optional is the fallback, so an unknown code and a failed read look the same.
std::optional<File> FileRepository::findByCode(const std::string& code) const {
  return guarded("findByCode", std::optional<File>(), [&] { return fileDbApi_.findByCode(code); });
}

std::optional<std::int64_t> FileRepository::findIdByCode(const std::string& code) const {
  return guarded("findIdByCode", std::optional<std::int64_t>(), [&] { return fileDbApi_.findIdByCode(code); });
}

// Wrapping happens inside the guard, so it is covered by the same fallback as the read.
std::optional<FileModel> FileRepository::findByLocalId(std::int64_t id) const {
  return guarded("findByLocalId", std::optional<FileModel>(), [&] { return wrap(fileDbApi_.findByLocalId(id)); });
}

std::vector<FileModel> FileRepository::findByLocalIds(const std::vector<std::int64_t>& ids) const {
  return guarded("findByLocalIds", std::vector<FileModel>(), [&] { return wrapAll(fileDbApi_.findByLocalIds(ids)); });
}

std::optional<FileModel> FileRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<FileModel>(),
                 [&] { return wrap(fileDbApi_.findByServerId(serverId)); });
}

// The read is done during the call and the task is already complete when it is returned. Nothing
// waits, but the caller can treat it like the methods that ask the server.
QCoro::Task<std::optional<FileModel>> FileRepository::getFileByLocalId(std::int64_t id) const {
  return ready(guarded("getFileByLocalId", std::optional<FileModel>(),
                       [&] { return wrap(fileDbApi_.getFileByLocalId(id)); }));
}

QCoro::Task<std::optional<FileModel>> FileRepository::getFileByServerId(std::string serverId) const {
  return ready(guarded("getFileByServerId", std::optional<FileModel>(),
                       [&] { return wrap(fileDbApi_.getFileByServerId(serverId)); }));
}

// Answers the file when it passes the filters too, so an empty result does not prove that the file
// is missing from the store.
QCoro::Task<std::optional<FileModel>> FileRepository::getFileByServerIdWithFilter(
    std::string serverId, Filters filters, std::optional<std::string> keyword,
    std::optional<std::int64_t> propertyType, std::optional<std::int64_t> tradeType) const {
  return ready(guarded("getFileByServerIdWithFilter", std::optional<FileModel>(), [&] {
    return wrap(fileDbApi_.getFileByServerIdWithFilter(serverId, filters, keyword, propertyType, tradeType));
  }));
}

// A coroutine itself, so its arguments are taken by value and live in its frame instead of
// referring to the caller's.
QCoro::Task<std::vector<FileModel>> FileRepository::getFilesByServerIdsWithFilter(
    std::vector<std::string> serverIds, Filters filters, std::optional<std::string> keyword,
    std::optional<std::int64_t> propertyType, std::optional<std::int64_t> tradeType) const {
  co_return guarded("getFilesByServerIdsWithFilter", std::vector<FileModel>(), [&] {
    return wrapAll(
        fileDbApi_.getFilesByServerIdsWithFilter(serverIds, filters, keyword, propertyType, tradeType));
  });
}

// The store's method takes its arguments in another order than this one: keyword and ordering come
// before the page. Several of them share a type, so a swap would still compile.
std::vector<FileModel> FileRepository::getFiles(const Filters& filters, std::int64_t page,
                                                std::optional<std::int64_t> propertyType,
                                                std::optional<std::int64_t> tradeType,
                                                const std::optional<std::string>& keyword,
                                                const std::optional<std::string>& orderBy,
                                                const std::optional<std::string>& orderType) const {
  return guarded("getFiles", std::vector<FileModel>(), [&] {
    return wrapAll(fileDbApi_.getSharedFiles(filters, keyword, orderBy, orderType, page, propertyType, tradeType));
  });
}

// Continues behind a given row instead of counting pages, so rows added or removed further up do
// not shift the next batch.
std::vector<FileModel> FileRepository::getFilesAfter(const Filters& filters, const objectstore::PageCursor& after,
                                                     std::optional<std::int64_t> propertyType,
                                                     std::optional<std::int64_t> tradeType,
                                                     const std::optional<std::string>& keyword,
                                                     const std::optional<std::string>& orderBy,
                                                     const std::optional<std::string>& orderType) const {
  return guarded("getFilesAfter", std::vector<FileModel>(), [&] {
    return wrapAll(
        fileDbApi_.getSharedFilesAfter(filters, keyword, orderBy, orderType, after, propertyType, tradeType));
  });
}

objectstore::PageCursor FileRepository::pageCursorOf(const FileModel& file, const std::optional<std::string>& orderBy,
                                                     const std::optional<std::string>& orderType) {
  // The model must hold a file, as it is dereferenced without a test. Pass the ordering used for
  // the list, since the cursor is taken for that ordering.
  return localdb::FileDao::listCursorOf(*file.file(), orderBy, orderType);
}

// The bounds go north, east, south, west. All four are doubles, so the compiler will not notice a
// wrong order.
std::vector<File> FileRepository::getFilesByCoordinate(const Filters& filters, std::optional<std::int64_t> propertyType,
                                                       std::optional<std::int64_t> tradeType, double north,
                                                       double east, double south, double west) const {
  return guarded("getFilesByCoordinate", std::vector<File>(), [&] {
    return fileDbApi_.getFilesByCoordinate(filters, propertyType, tradeType, north, east, south, west);
  });
}

std::vector<localdb::PropertyModel> FileRepository::getProperties(const Filters& filters,
                                                                  std::optional<std::int64_t> tradeType) const {
  return guarded("getProperties", std::vector<localdb::PropertyModel>(),
                 [&] { return fileDbApi_.getProperties(filters, tradeType); });
}

std::vector<FileModel> FileRepository::getMyFiles(std::int64_t propertyType) const {
  return guarded("getMyFiles", std::vector<FileModel>(), [&] { return wrapAll(fileDbApi_.getMyFiles(propertyType)); });
}

std::int64_t FileRepository::getFileCount(const Filters& filters, std::optional<bool> notSeen,
                                          std::optional<std::int64_t> propertyType,
                                          std::optional<std::int64_t> tradeType) const {
  return guarded("getFileCount", std::int64_t{0},
                 [&] { return fileDbApi_.getFileCount(filters, notSeen, propertyType, tradeType); });
}

// Takes the file by mutable reference and passes it on as such, so a const file cannot be counted
// this way.
std::int64_t FileRepository::getMatchCount(File& file) const {
  return guarded("getMatchCount", std::int64_t{0}, [&] { return fileDbApi_.getMatchCount(file); });
}

std::int64_t FileRepository::getDraftsCount() const {
  return guarded("getDraftsCount", std::int64_t{0}, [&] { return fileDbApi_.getDraftFileCount(); });
}

std::int64_t FileRepository::getRentDueCount() const {
  return guarded("getRentDueCount", std::int64_t{0}, [&] { return fileDbApi_.getRentDueCount(); });
}

QCoro::Task<> FileRepository::fileSummaryReady() const {
  // Shared because a QPromise cannot be copied: the callback holds one reference and this
  // coroutine another, whichever finishes last.
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  const bool asked = guarded("fileSummaryReady", false, [&] {
    fileDbApi_.whenFileSummaryReady([promise] { promise->finish(); });
    return true;
  });
  // If registering the callback failed, nobody else would finish the promise and the caller would
  // wait forever. Finishing it here turns the failure into an immediate return.
  if (!asked) promise->finish();
  co_await future;
}

std::int64_t FileRepository::getOldFileCount() const {
  return guarded("getOldFileCount", std::int64_t{0}, [&] { return fileDbApi_.getOldFileCount(); });
}

std::int64_t FileRepository::getMyFilesCount() const {
  return guarded("getMyFilesCount", std::int64_t{0}, [&] { return fileDbApi_.getMyFilesCount(); });
}

// --- local writes ---

std::optional<FileModel> FileRepository::saveDraft(const FileModel& model) const {
  return guarded("saveDraft", std::optional<FileModel>(), [&]() -> std::optional<FileModel> {
    // A model without a file gives no value before it is dereferenced. The lambda states its
    // return type because its two returns differ in type.
    if (!model.file()) return std::nullopt;
    File& file = *model.file();
    // Writes go through a copy of the database api, as the member is const inside a const method.
    // The result is a new model around what was saved.
    return wrap(localdb::FileDbApi(fileDbApi_).saveDraft(file));
  });
}

bool FileRepository::removeDraft(const FileModel& model) const {
  return guarded("removeDraft", false, [&] {
    // The null test comes first and short-circuits, so a model without a file gives false and
    // nothing is removed.
    return model.file() && localdb::FileDbApi(fileDbApi_).removeDraft(*model.file());
  });
}

void FileRepository::resetHashtags(const std::optional<std::string>& hashtagId) const {
  guarded("resetHashtags", true, [&] {
    localdb::FileDbApi(fileDbApi_).resetHashtag(hashtagId.value_or(std::string()));
    return true;
  });
}

// --- server first, then the store ---

QCoro::Task<std::optional<FileModel>> FileRepository::saveFile(Json form, std::optional<std::int64_t> localId,
                                                               std::optional<std::string> serverId) const {
  // The form is moved along, while both ids decide its fate: the server id selects create or edit,
  // and the local id names the draft to replace.
  return sendFile(api_, database_, std::move(form), localId, std::move(serverId));
}

QCoro::Task<std::optional<FileModel>> FileRepository::refreshFile(std::string serverId) const {
  return fetchFile(api_, database_, std::move(serverId));
}

QCoro::Task<std::optional<File>> FileRepository::copyFile(std::string serverId) const {
  return sendCopy(api_, database_, std::move(serverId));
}

// Marks by code, not by server id, on both sides. The store's method takes a list, hence the
// braces around a single code, and true is answered without asking it for a result.
QCoro::Task<bool> FileRepository::seenFile(std::int64_t code) const {
  return serverThenStore(
      "seenFile", api_, database_,
      [code](const api::FileApi& files, const support::Tokens& t) { return files.seenFile(t.access, t.refresh, code); },
      [code](FileDbApi& files) {
        files.setSeen({code});
        return true;
      });
}

// The lambdas copy the ids because they run after this call has returned, when references to the
// parameters would dangle.
QCoro::Task<bool> FileRepository::fileHashtag(Ids added, std::string serverId, Ids removed) const {
  return serverThenStore(
      "fileHashtag", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.hashtag(t.access, t.refresh, added, serverId, removed);
      },
      [=](FileDbApi& files) { return files.fileHashtag(added, serverId, removed); });
}

QCoro::Task<bool> FileRepository::labelFile(std::string serverId, std::int64_t label) const {
  return serverThenStore(
      "labelFile", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) { return files.label(t.access, t.refresh, serverId, label); },
      [=](FileDbApi& files) { return files.labelFile(serverId, label); });
}

// written is an optional second result, shared because the task may outlive the caller's frame. It
// is filled after the server has answered; if the request fails, its contents stay as they were.
QCoro::Task<bool> FileRepository::pinFiles(Ids serverIds, bool pinned,
                                           std::shared_ptr<std::vector<FileModel>> written) const {
  return serverThenStore(
      "pinFiles", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) { return files.pin(t.access, t.refresh, serverIds, pinned); },
      [=](FileDbApi& files) {
        std::vector<localdb::File> stored;
        // Without a receiver a null pointer is passed, so the store has no list of changed files
        // to fill.
        const bool ok = files.pinFiles(serverIds, pinned, written ? &stored : nullptr);
        if (written) *written = wrapAll(std::move(stored));
        return ok;
      });
}

// The same date, ids and trade type go to the server and to the store, so both archive the same
// set.
QCoro::Task<bool> FileRepository::archiveFiles(std::int64_t date, Ids serverIds, std::int64_t tradeType) const {
  return serverThenStore(
      "archiveFiles", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.archive(t.access, t.refresh, date, serverIds, tradeType);
      },
      [=](FileDbApi& files) { return files.archiveFiles(date, serverIds, tradeType); });
}

// The names cross here: this sends the server's die request, while its deleteFiles request belongs
// to binFiles below. Exchanging the two would bin files meant for deletion, and the reverse.
QCoro::Task<bool> FileRepository::deleteFiles(Ids serverIds, bool value) const {
  return serverThenStore(
      "deleteFiles", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) { return files.die(t.access, t.refresh, serverIds, value); },
      [=](FileDbApi& files) { return files.deleteFiles(serverIds, Json(value)); });
}

// Moves files into the bin or, with false, takes them out again. The server's request for this is
// the one named deleteFiles.
QCoro::Task<bool> FileRepository::binFiles(Ids serverIds, bool inBin) const {
  return serverThenStore(
      "binFiles", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.deleteFiles(t.access, t.refresh, serverIds, inBin);
      },
      [=](FileDbApi& files) { return files.binFiles(serverIds, inBin); });
}

// The property type is needed by the server's request alone; the local change finds the file by
// its id.
QCoro::Task<bool> FileRepository::tagFile(std::string serverId, std::int64_t propertyType, std::string tagFor,
                                          std::int64_t status) const {
  return serverThenStore(
      "tagFile", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.tag(t.access, t.refresh, serverId, tagFor, propertyType, status);
      },
      [=](FileDbApi& files) {
        // The store's result is not consulted, so once the server has answered, the outcome is
        // true unless this throws.
        files.tagFile(serverId, tagFor, status);
        return true;
      });
}

QCoro::Task<bool> FileRepository::emptyRecycleBin(Filters filters, std::int64_t propertyType,
                                                  std::int64_t tradeType) const {
  // The server reads records by their server ids, never this device's local ones.
  Filters sent = FileDbApi(database_).serverForm(filters);
  // Two forms of the filters travel on: the converted one goes to the server, while the original
  // stays with the local change, which works on this device's ids.
  return serverThenStoreAnswer(
      "emptyRecycleBin", api_, database_,
      [=, sent = std::move(sent)](const api::FileApi& files, const support::Tokens& t) {
        return files.emptyRecycleBin(t.access, t.refresh, sent, propertyType, tradeType);
      },
      [=](FileDbApi& files, const Json& answer) {
        const Json* data = dataRecord(answer);
        // Without a data record, the end of the answer merely gives ids a value of the right type.
        // It must not be compared or read then, which is why the next line tests data first.
        const auto ids = data ? data->find("ids") : answer.end();
        // Passes the server's list of ids when the answer holds one, otherwise null together with
        // the filters and types. The pointer leads into the answer, which lives until this call is
        // over.
        return files.emptiedRecycleBin(data && ids != data->end() ? &*ids : nullptr, filters, propertyType, tradeType);
      });
}

// The agent's id comes first here and in the request, but second in the store's method. Files
// changed by the store are handed back through written, as in pinFiles.
QCoro::Task<bool> FileRepository::filesAssignToAgent(std::string agentServerId, Ids serverIds,
                                                     std::shared_ptr<std::vector<FileModel>> written) const {
  return serverThenStore(
      "filesAssignToAgent", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.filesAssignToAgent(t.access, t.refresh, agentServerId, serverIds);
      },
      [=](FileDbApi& files) {
        std::vector<localdb::File> stored;
        const bool ok = files.assignToFiles(serverIds, agentServerId, written ? &stored : nullptr);
        // Also runs when the store answered false, so the list then holds whatever was collected
        // up to that point.
        if (written) *written = wrapAll(std::move(stored));
        return ok;
      });
}

// Server and store receive the same id and date, and the result is that of the store once the
// server has answered.
QCoro::Task<bool> FileRepository::dateFile(std::string serverId, std::int64_t date) const {
  return serverThenStore(
      "dateFile", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) { return files.date(t.access, t.refresh, serverId, date); },
      [=](FileDbApi& files) { return files.dateFile(serverId, date); });
}

// --- server only ---

QCoro::Task<bool> FileRepository::sendFiles(Ids serverIds, Ids receivers) const {
  // The empty braces stand for no local change: sending files to others alters nothing here, so
  // any answer from the server counts as success.
  return serverThenStore(
      "sendFiles", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.sendFiles(t.access, t.refresh, serverIds, receivers);
      },
      {});
}

QCoro::Task<bool> FileRepository::setPublicInfo(std::string serverId, std::string description, std::string districtId,
                                                std::optional<api::Location> map,
                                                std::vector<std::string> media) const {
  // The public details are not written to the local store, so read them back with getPublicInfo,
  // which asks the server again.
  return serverThenStore(
      "setPublicInfo", api_, database_,
      [=](const api::FileApi& files, const support::Tokens& t) {
        return files.setPublicInfo(t.access, t.refresh, serverId, description, districtId, map, media);
      },
      {});
}

QCoro::Task<std::optional<api::PublicInfo>> FileRepository::getPublicInfo(std::string serverId) const {
  // No value covers a failed request as well as an answer without details, so treat it as unknown
  // rather than as not published.
  return fetchPublicInfo(api_, database_, std::move(serverId));
}

QCoro::Task<std::vector<api::FileLogModel>> FileRepository::getFileLogs(std::string serverId) const {
  return fetchFileLogs(api_, database_, std::move(serverId));
}

QCoro::Task<bool> FileRepository::sendToTelegram(std::string channel, std::vector<std::string> pictures,
                                                 std::string text) const {
  // Passes the api alone, as the relay reads no tokens and leaves the store untouched; true or
  // false comes from the request itself.
  return relayToTelegram(api_, std::move(channel), std::move(pictures), std::move(text));
}

}  // namespace repository
