#pragma once

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>
#include <objectstore/page_cursor.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/account.h"
#include "api/models/file_log.h"
#include "api/models/public_info.h"
#include "local_database/api/file_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/property_model.h"
#include "repository/folvan_files_result.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

class FolvanModel;

// The pages' only road to property files. Lists, look-ups and counts come from the local store
// and answer at once; every change goes to the server first and is stored only once the server
// accepted it; sending, public data, history and the Telegram relay talk to the server alone.
//
// Holds references only; made anew by the root repository for each use, and a task it started
// runs on after it is gone. Every file handed out is a new FileModel over its own File, in the
// order the store gave them.
//
// Failures: nothing is thrown. A request that got no answer (the connection has already shown
// why), a malformed answer or a store error gives the operation's failure value (nothing, false,
// an empty list, 0 for a count) and leaves the store as it was; the last two are logged. Ids put
// into a path are checked by the API layer: an id that is no server id sends nothing.
class FileRepository {
 public:
  using Json = nlohmann::ordered_json;
  using Ids = std::vector<std::string>;
  using Filters = std::vector<localdb::FilterModel>;

  FileRepository(api::FolvanApi& api, localdb::FolvanDatabase& database)
      : api_(api), database_(database), fileDbApi_(database) {}

  // --- local reads ---
  // Over `file`, or over a new empty File.
  static localdb::FileModel getFileModel(std::optional<localdb::File> file = std::nullopt);
  // The agency's file with that automatic code (Persian digits allowed) when the user may see
  // it; a text that is not a number finds nothing.
  std::optional<localdb::File> findByCode(const std::string& code) const;
  // The local id of the file findByCode finds, for a caller that opens it by id.
  std::optional<std::int64_t> findIdByCode(const std::string& code) const;
  std::optional<localdb::FileModel> findByLocalId(std::int64_t id) const;
  // In one read, in the ids' order; ids not stored are left out.
  std::vector<localdb::FileModel> findByLocalIds(const std::vector<std::int64_t>& ids) const;
  std::optional<localdb::FileModel> findByServerId(const std::string& serverId) const;
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileModel>> getFileByLocalId(std::int64_t id) const;
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileModel>> getFileByServerId(std::string serverId) const;
  // The file only when it also passes the filters, the quick search and the two types: whether
  // a changed file still belongs to a list.
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileModel>> getFileByServerIdWithFilter(
      std::string serverId, Filters filters, std::optional<std::string> keyword = std::nullopt,
      std::optional<std::int64_t> propertyType = std::nullopt,
      std::optional<std::int64_t> tradeType = std::nullopt) const;
  // The files of those server ids that pass the same as above, in one query (ascending local id).
  [[nodiscard]] QCoro::Task<std::vector<localdb::FileModel>> getFilesByServerIdsWithFilter(
      std::vector<std::string> serverIds, Filters filters, std::optional<std::string> keyword = std::nullopt,
      std::optional<std::int64_t> propertyType = std::nullopt,
      std::optional<std::int64_t> tradeType = std::nullopt) const;
  // Page `page` (from 1) of at most 100 files of the filters; without an order, most recently
  // edited first.
  std::vector<localdb::FileModel> getFiles(const Filters& filters, std::int64_t page,
                                           std::optional<std::int64_t> propertyType = std::nullopt,
                                           std::optional<std::int64_t> tradeType = std::nullopt,
                                           const std::optional<std::string>& keyword = std::nullopt,
                                           const std::optional<std::string>& orderBy = std::nullopt,
                                           const std::optional<std::string>& orderType = std::nullopt) const;
  // The page of getFiles that follows `after` (pageCursorOf a file read before, with the same
  // order), as the files stand now: files put or removed since neither repeat a file shown nor
  // pass one over.
  std::vector<localdb::FileModel> getFilesAfter(const Filters& filters, const objectstore::PageCursor& after,
                                                std::optional<std::int64_t> propertyType = std::nullopt,
                                                std::optional<std::int64_t> tradeType = std::nullopt,
                                                const std::optional<std::string>& keyword = std::nullopt,
                                                const std::optional<std::string>& orderBy = std::nullopt,
                                                const std::optional<std::string>& orderType = std::nullopt) const;
  // The place of a file in the order of getFiles with that order.
  static objectstore::PageCursor pageCursorOf(const localdb::FileModel& file,
                                              const std::optional<std::string>& orderBy = std::nullopt,
                                              const std::optional<std::string>& orderType = std::nullopt);
  // Page `page` (from 1) of the files of several binders, each read with the user's filters and
  // those of its own on keys the user left free: one merged order without repeats (ordered by
  // `orderBy`, "_id" the last edit by default, descending unless `orderType` says otherwise,
  // ties by local id as in the store), cut into hundreds. Each binder's own type pair applies to its files.
  FolvanFilesResult getFilesForFolvans(const std::vector<FolvanModel>& folvans, const Filters& filters,
                                       std::int64_t page, const std::optional<std::string>& keyword = std::nullopt,
                                       const std::optional<std::string>& orderBy = std::nullopt,
                                       const std::optional<std::string>& orderType = std::nullopt) const;
  // The page of getFilesForFolvans that follows `after` (folvansCursorOf a file read before, with
  // the same order), as the files stand now: files put or removed since, or moved in the order,
  // neither repeat a file shown nor pass one over.
  FolvanFilesResult getFilesForFolvansAfter(const std::vector<FolvanModel>& folvans, const Filters& filters,
                                            const objectstore::PageCursor& after,
                                            const std::optional<std::string>& keyword = std::nullopt,
                                            const std::optional<std::string>& orderBy = std::nullopt,
                                            const std::optional<std::string>& orderType = std::nullopt) const;
  // The place of a file in the order of getFilesForFolvans with that order.
  static objectstore::PageCursor folvansCursorOf(const localdb::FileModel& file,
                                                 const std::optional<std::string>& orderBy = std::nullopt,
                                                 const std::optional<std::string>& orderType = std::nullopt);
  // Whether the stored file with that server id is among the files getFilesForFolvans reads
  // for those binders under the filters and the quick search.
  bool isInFolvans(const std::string& serverId, const std::vector<FolvanModel>& folvans, const Filters& filters,
                   const std::optional<std::string>& keyword = std::nullopt) const;
  // The number of distinct files those binders hold under the filters (as getFilesForFolvans
  // reads each binder), counted without reading the files.
  std::int64_t countFilesForFolvans(const std::vector<FolvanModel>& folvans, const Filters& filters) const;
  // The files of the filters inside the map's box; without a trade type, offers only.
  std::vector<localdb::File> getFilesByCoordinate(const Filters& filters, std::optional<std::int64_t> propertyType,
                                                  std::optional<std::int64_t> tradeType, double north, double east,
                                                  double south, double west) const;
  // One entry per property type of the form with its number of files of the filters.
  std::vector<localdb::PropertyModel> getProperties(const Filters& filters,
                                                    std::optional<std::int64_t> tradeType = std::nullopt) const;
  // The agency's files of that property type that the user may see.
  std::vector<localdb::FileModel> getMyFiles(std::int64_t propertyType) const;
  // `notSeen` true counts only the files the current user has not seen yet.
  std::int64_t getFileCount(const Filters& filters, std::optional<bool> notSeen = std::nullopt,
                            std::optional<std::int64_t> propertyType = std::nullopt,
                            std::optional<std::int64_t> tradeType = std::nullopt) const;
  // The stored counterparts matching `file` by price and district; kept in `file.matchCount`.
  std::int64_t getMatchCount(localdb::File& file) const;
  std::int64_t getDraftsCount() const;
  std::int64_t getRentDueCount() const;
  std::int64_t getOldFileCount() const;
  // Done once the file summary is built (on a thread of its own) or cannot be, so that counts
  // asked after it read no records; done at once on failure.
  [[nodiscard]] QCoro::Task<> fileSummaryReady() const;
  std::int64_t getMyFilesCount() const;

  // --- local writes ---
  // Marks the model's file a draft of the agency (and of the signed-in agent) and stores it.
  std::optional<localdb::FileModel> saveDraft(const localdb::FileModel& model) const;
  // False when no stored file had the model's local id.
  bool removeDraft(const localdb::FileModel& model) const;
  // Takes the hashtag off every stored file and deletes its record, also when the record is
  // already gone (its id and the title at its place leave the files); nothing given changes
  // nothing.
  void resetHashtags(const std::optional<std::string>& hashtagId = std::nullopt) const;

  // --- server first, then the store ---
  // Creates the file when `serverId` is absent or empty, else edits it. The answer's record is
  // stored under `localId` when given (a draft or an edited file becomes the server's), else as
  // a new file or over the stored file with that server id.
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileModel>> saveFile(
      Json form, std::optional<std::int64_t> localId = std::nullopt,
      std::optional<std::string> serverId = std::nullopt) const;
  // The file as the server holds it now, stored over the local copy as its live notice would be
  // (which may lag: the channel reconnecting, a notice not yet come) and handed back.
  [[nodiscard]] QCoro::Task<std::optional<localdb::FileModel>> refreshFile(std::string serverId) const;
  // The server's copy, stored as a new file.
  [[nodiscard]] QCoro::Task<std::optional<localdb::File>> copyFile(std::string serverId) const;
  // `code` is the file's automatic code.
  [[nodiscard]] QCoro::Task<bool> seenFile(std::int64_t code) const;
  [[nodiscard]] QCoro::Task<bool> fileHashtag(Ids added, std::string serverId, Ids removed) const;
  [[nodiscard]] QCoro::Task<bool> labelFile(std::string serverId, std::int64_t label) const;
  // `written`, when given, receives the files as stored once the server accepted, so that a
  // list showing them need not read them again.
  [[nodiscard]] QCoro::Task<bool> pinFiles(Ids serverIds, bool pinned,
                                           std::shared_ptr<std::vector<localdb::FileModel>> written = {}) const;
  // `tradeType` is the new trade code (an archived file's is its trade plus 8); `date` in
  // milliseconds since the epoch becomes the register date.
  [[nodiscard]] QCoro::Task<bool> archiveFiles(std::int64_t date, Ids serverIds, std::int64_t tradeType) const;
  // Deletes for good.
  [[nodiscard]] QCoro::Task<bool> deleteFiles(Ids serverIds, bool value) const;
  // true moves the files into the recycle bin, false takes them out.
  [[nodiscard]] QCoro::Task<bool> binFiles(Ids serverIds, bool inBin) const;
  // Tags file `tagFor` on the matches of file `serverId`; status -1 clears the tag.
  [[nodiscard]] QCoro::Task<bool> tagFile(std::string serverId, std::int64_t propertyType, std::string tagFor,
                                          std::int64_t status) const;
  [[nodiscard]] QCoro::Task<bool> emptyRecycleBin(Filters filters, std::int64_t propertyType,
                                                  std::int64_t tradeType) const;
  // An empty agent id gives the files back to the manager. `written` as for pinFiles.
  [[nodiscard]] QCoro::Task<bool> filesAssignToAgent(
      std::string agentServerId, Ids serverIds,
      std::shared_ptr<std::vector<localdb::FileModel>> written = {}) const;
  // `date` in milliseconds since the epoch.
  [[nodiscard]] QCoro::Task<bool> dateFile(std::string serverId, std::int64_t date) const;

  // --- server only ---
  [[nodiscard]] QCoro::Task<bool> sendFiles(Ids serverIds, Ids receivers) const;
  // Sends only what is present: a non-empty media list, description and district, a position.
  [[nodiscard]] QCoro::Task<bool> setPublicInfo(std::string serverId, std::string description,
                                                std::string districtId, std::optional<api::Location> map,
                                                std::vector<std::string> media) const;
  [[nodiscard]] QCoro::Task<std::optional<api::PublicInfo>> getPublicInfo(std::string serverId) const;
  // Empty when no answer came or it held no list.
  [[nodiscard]] QCoro::Task<std::vector<api::FileLogModel>> getFileLogs(std::string serverId) const;
  // Through the deployment's relay, without tokens; true only when the relay accepted it.
  [[nodiscard]] QCoro::Task<bool> sendToTelegram(std::string channel, std::vector<std::string> pictures,
                                                 std::string text) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  localdb::FileDbApi fileDbApi_;
};

}  // namespace repository
