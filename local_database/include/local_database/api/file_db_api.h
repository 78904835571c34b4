#pragma once

#include <nlohmann/json_fwd.hpp>
#include <objectstore/page_cursor.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/file.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/property_model.h"

namespace localdb {

class FileDao;
class FolvanDatabase;

// The store's entry for property files: pages, look-ups and counts for the screens, the
// records the server returns, drafts, and the bulk actions (pin, recycle bin, delete,
// archive, assign, label, register date, channel status, emptying the bin) applied to the
// local copies once the server has accepted them or a notification reports them.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed record or action item ends the call with
// JsonTypeError, a store failure with the store's error.
class FileDbApi {
 public:
  using Json = nlohmann::ordered_json;

  explicit FileDbApi(FolvanDatabase& db) : db_(db) {}

  // --- reading and counting ---

  // Page `page` (from 1) of at most 100 files.
  std::vector<File> getFiles(const std::vector<FilterModel>& filters,
                             const std::optional<std::string>& keyword,
                             const std::optional<std::string>& orderBy,
                             const std::optional<std::string>& orderType, int64_t page,
                             std::optional<int64_t> propertyType = std::nullopt,
                             std::optional<int64_t> tradeType = std::nullopt) const;
  // The same page, each file built once in shared storage (as a FileModel holds it).
  std::vector<std::shared_ptr<File>> getSharedFiles(const std::vector<FilterModel>& filters,
                                                    const std::optional<std::string>& keyword,
                                                    const std::optional<std::string>& orderBy,
                                                    const std::optional<std::string>& orderType, int64_t page,
                                                    std::optional<int64_t> propertyType = std::nullopt,
                                                    std::optional<int64_t> tradeType = std::nullopt) const;
  // The page after a file read before (FileDao::getSharedFilesAfter).
  std::vector<std::shared_ptr<File>> getSharedFilesAfter(const std::vector<FilterModel>& filters,
                                                         const std::optional<std::string>& keyword,
                                                         const std::optional<std::string>& orderBy,
                                                         const std::optional<std::string>& orderType,
                                                         const objectstore::PageCursor& after,
                                                         std::optional<int64_t> propertyType = std::nullopt,
                                                         std::optional<int64_t> tradeType = std::nullopt) const;
  int64_t getFileCount(const std::vector<FilterModel>& filters, std::optional<bool> notSeen = std::nullopt,
                       std::optional<int64_t> propertyType = std::nullopt,
                       std::optional<int64_t> tradeType = std::nullopt) const;
  std::vector<File> getFilesByCoordinate(const std::vector<FilterModel>& filters,
                                         std::optional<int64_t> propertyType,
                                         std::optional<int64_t> tradeType, double north, double east,
                                         double south, double west) const;
  std::optional<File> getFileByServerIdWithFilter(const std::string& serverId,
                                                  const std::vector<FilterModel>& filters,
                                                  const std::optional<std::string>& keyword = std::nullopt,
                                                  std::optional<int64_t> propertyType = std::nullopt,
                                                  std::optional<int64_t> tradeType = std::nullopt) const;
  // The files of those server ids that pass the filters, keyword and types, in one query.
  std::vector<File> getFilesByServerIdsWithFilter(const std::vector<std::string>& serverIds,
                                                  const std::vector<FilterModel>& filters,
                                                  const std::optional<std::string>& keyword = std::nullopt,
                                                  std::optional<int64_t> propertyType = std::nullopt,
                                                  std::optional<int64_t> tradeType = std::nullopt) const;
  std::optional<File> getFileByServerId(const std::string& serverId) const;
  std::optional<File> findByServerId(const std::string& serverId) const;
  std::optional<File> getFileByLocalId(int64_t id) const;
  std::optional<File> findByLocalId(int64_t id) const;
  // In one read, in the ids' order; ids not stored are left out.
  std::vector<File> findByLocalIds(const std::vector<int64_t>& ids) const;
  // The code as typed (Persian digits allowed); a text that is not a whole number is
  // looked up as -1, which no file carries.
  std::optional<File> findByCode(const std::string& code) const;
  // The local id of the file findByCode finds.
  std::optional<int64_t> findIdByCode(const std::string& code) const;
  // Caches the count in `file.matchCount`.
  int64_t getMatchCount(File& file) const;
  std::vector<PropertyModel> getProperties(const std::vector<FilterModel>& filters,
                                           std::optional<int64_t> tradeType = std::nullopt) const;
  std::vector<File> getMyFiles(int64_t propertyType) const;
  int64_t getMyFilesCount() const;
  int64_t getDraftFileCount() const;
  int64_t getRentDueCount() const;
  // See FileDao::whenSummaryReady.
  void whenFileSummaryReady(std::function<void()> onReady) const;
  int64_t getOldFileCount() const;

  // --- storing and removing ---

  // `id` names a just-published draft that becomes this record when the record's "_id"
  // is not stored yet.
  File saveFile(const Json& record, std::optional<int64_t> id = std::nullopt);
  File saveDraft(File& file);
  // False when no record had the file's local id.
  bool removeDraft(const File& file);
  void removeFile(const std::string& serverId);
  void removeMedia(const std::string& fileServerId, const std::string& link);
  void removeChannelFiles();
  void tagFile(const std::string& fileServerId, const std::string& otherServerId, int64_t status);
  void setSeen(const std::vector<int64_t>& codes);
  void changeHashtags(const std::vector<std::string>& addedIds, const std::string& fileServerId,
                      const std::vector<std::string>& removedIds);
  // changeHashtags answering true, for callers that await a flag.
  bool fileHashtag(const std::vector<std::string>& addedIds, const std::string& fileServerId,
                   const std::vector<std::string>& removedIds);
  // The hashtag leaves every file and its record is removed.
  void resetHashtag(const std::string& serverId);
  // The district leaves every file; its record stays (DistrictDbApi::removeDistrict removes it).
  void resetDistrict(const std::string& serverId);

  // --- bulk actions; each answers the flag of the action (true once applied) ---

  // Items {"file_id", "value", "date", "agent_id"} as the server sends them, unchanged.
  bool actionOnFile(const Json& items, const std::string& key);
  // `written`, when given, receives the files as they were stored.
  bool pinFiles(const std::vector<std::string>& serverIds, bool pinned, std::vector<File>* written = nullptr);
  bool binFiles(const std::vector<std::string>& serverIds, bool inBin);
  // `value` is carried in the items, not read.
  bool deleteFiles(const std::vector<std::string>& serverIds, const Json& value);
  // `tradeType` is the new trade code (the live code plus 8 when archiving); `date` becomes
  // the register date.
  bool archiveFiles(int64_t date, const std::vector<std::string>& serverIds, int64_t tradeType);
  // An agent that is not stored leaves the files without agent. `written`, when given,
  // receives the files as they were stored.
  bool assignToFiles(const std::vector<std::string>& serverIds, const std::string& agentServerId,
                     std::vector<File>* written = nullptr);
  bool labelFile(const std::string& serverId, int64_t label);
  bool dateFile(const std::string& serverId, int64_t date);
  // 0 unpublished, 1 published, 2 edited, 3 suspended, any other code unknown.
  bool changeAdPublic(const std::string& serverId, int64_t status);
  // Removes the recycled files of that trade and property type that the filters select.
  bool emptyRecycleBin(const std::vector<FilterModel>& filters, int64_t propertyType, int64_t tradeType);
  // The bin as the server emptied it: the files it names as removed (`removedIds`, a list of
  // server ids) go, and nothing else, so that every device ends with the server's bin. A server
  // that names none (no list) leaves the rule to the filters: as emptyRecycleBin.
  // The filters as a server reads them: a condition naming a stored district, hashtag, agent,
  // contact or account by its local id names it by its server id instead ("district_id" becomes
  // "district_ref", an agent id of 0 the agent "-1", none); the rest as they are.
  std::vector<FilterModel> serverForm(const std::vector<FilterModel>& filters) const;
  bool emptiedRecycleBin(const Json* removedIds, const std::vector<FilterModel>& filters, int64_t propertyType,
                         int64_t tradeType);

 private:
  FileDao& files() const;
  // One item per id, in order: {"file_id": id, "value": value}.
  static Json itemsOf(const std::vector<std::string>& serverIds, const Json& value);

  FolvanDatabase& db_;
};

}  // namespace localdb
