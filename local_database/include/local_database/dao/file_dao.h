#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <objectstore/condition.h>
#include <objectstore/page_cursor.h>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_info.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/district.h"  // records in and out
#include "local_database/entities/hashtag.h"   // records in and out
#include "local_database/entities/match_tag.h" // records in and out
#include "local_database/enums/match_tag_type.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/property_model.h"

namespace localdb {

// What FileDao::query makes of a filter list: a condition on File, and conditions on the
// file's FileInfo that a query links over File_.info (a file qualifies when its FileInfo
// meets each of them).
struct FileQueryResult {
  objectstore::Condition<File> condition;
  std::vector<objectstore::Condition<FileInfo>> infoConditions;
};

// The property files of the signed-in account.
//
// Every list, count and match of files is defined by a list of filters in one vocabulary of
// keys (query), always under the account, privacy, recycle-bin and draft rules: only the
// account's files, private files only for the manager level or their own agent, recycled
// files and drafts only when a filter asks for them.
//
// Times are milliseconds since the epoch. Store errors pass through unchanged.
class FileDao : public CollectionDao {
 public:
  static constexpr int64_t kPageSize = 100;
  // One month, the age at which a file counts as old.
  static constexpr int64_t kMonthMs = 2'629'743'000;
  // The renewal window of rented-out files: registered between 13 and 11 months ago.
  static constexpr int64_t kRentDueOldestMs = 34'186'659'000;
  static constexpr int64_t kRentDueYoungestMs = 28'927'173'000;
  // Joins several server ids into one filter value ("district_array").
  static constexpr const char* kListSeparator = "#,#,#,#";

  FileDao(FolvanDatabase& db, UserDao& userDao);

  // The wall clock; tests pin it to check the date windows to the millisecond.
  int64_t now() const;
  void setClock(std::function<int64_t()> clock);

  // --- query by filter keys ---

  // The condition of a filter list with an optional trade code and property kind (each
  // adds a condition only when above 0). Reads users, contacts, cities, districts and
  // hashtags to resolve references; writes nothing.
  FileQueryResult query(std::optional<int64_t> tradeType, std::optional<int64_t> propertyType,
                        const std::vector<FilterModel>& filters) const;
  // Address, description, customer name and mobile, district and hashtag names contain the
  // text (digits normalised); a numeric text also matches the automatic code. The address and
  // the customer match only where the signed-in user may see them (UserDao::canSeeFileAddress).
  objectstore::Condition<File> addQuickSearch(const std::string& text) const;

  // --- pages and look-ups ---

  // Page `page` (from 1) of kPageSize files. No sort field or no order: newest edit first;
  // an unknown sort field: store order. A page past the end (or below 1) is empty.
  std::vector<File> getFiles(const std::vector<FilterModel>& filters,
                             const std::optional<std::string>& search,
                             const std::optional<std::string>& sortField,
                             const std::optional<std::string>& sortOrder, int64_t page,
                             std::optional<int64_t> propertyType = std::nullopt,
                             std::optional<int64_t> tradeType = std::nullopt) const;
  // The same page as getFiles, each file built once in shared storage (as a FileModel holds it).
  std::vector<std::shared_ptr<File>> getSharedFiles(const std::vector<FilterModel>& filters,
                                                    const std::optional<std::string>& search,
                                                    const std::optional<std::string>& sortField,
                                                    const std::optional<std::string>& sortOrder, int64_t page,
                                                    std::optional<int64_t> propertyType = std::nullopt,
                                                    std::optional<int64_t> tradeType = std::nullopt) const;
  // The page of getSharedFiles that follows a file read before (`after`, from listCursorOf with
  // the same order): the next `count` (100 unless said) files in the order as the files stand now,
  // so that files put or removed since neither repeat a file shown nor pass one over.
  std::vector<std::shared_ptr<File>> getSharedFilesAfter(const std::vector<FilterModel>& filters,
                                                         const std::optional<std::string>& search,
                                                         const std::optional<std::string>& sortField,
                                                         const std::optional<std::string>& sortOrder,
                                                         const objectstore::PageCursor& after,
                                                         std::optional<int64_t> propertyType = std::nullopt,
                                                         std::optional<int64_t> tradeType = std::nullopt,
                                                         int64_t count = kPageSize) const;
  // The place of a file in the order of getFiles' pages with that sort field and order.
  static objectstore::PageCursor listCursorOf(const File& file, const std::optional<std::string>& sortField,
                                              const std::optional<std::string>& sortOrder);
  // Files `skip` to `count` - 1 of the order getFiles pages through, read at once.
  std::vector<File> getFirstFiles(const std::vector<FilterModel>& filters,
                                  const std::optional<std::string>& search,
                                  const std::optional<std::string>& sortField,
                                  const std::optional<std::string>& sortOrder, int64_t count,
                                  std::optional<int64_t> propertyType = std::nullopt,
                                  std::optional<int64_t> tradeType = std::nullopt, int64_t skip = 0) const;
  // One part of a list drawn from several queries: its filters and kinds as getFiles takes them.
  struct ListPart {
    std::vector<FilterModel> filters;
    std::optional<int64_t> propertyType;
    std::optional<int64_t> tradeType;
  };
  // Files `skip` to `skip + count - 1` of the files any part selects, each once, in the order
  // getFiles pages through. None when a part has a condition on the linked FileInfo, which one
  // query cannot join by "or". Each file is built once in shared storage, as the list keeps it.
  std::optional<std::vector<std::shared_ptr<File>>> getFilesOfAny(const std::vector<ListPart>& parts,
                                                 const std::optional<std::string>& search,
                                                 const std::optional<std::string>& sortField,
                                                 const std::optional<std::string>& sortOrder, int64_t skip,
                                                 int64_t count) const;
  // The `count` files any part selects that follow `after` (listCursorOf with the same order), as
  // the files stand now; none, as getFilesOfAny, when one query cannot join the parts.
  std::optional<std::vector<std::shared_ptr<File>>> getFilesOfAnyAfter(const std::vector<ListPart>& parts,
                                                      const std::optional<std::string>& search,
                                                      const std::optional<std::string>& sortField,
                                                      const std::optional<std::string>& sortOrder,
                                                      const objectstore::PageCursor& after, int64_t count) const;
  // The local ids of every file the filters (and search) select, without reading the files.
  std::vector<int64_t> getFileIds(const std::vector<FilterModel>& filters,
                                  const std::optional<std::string>& search,
                                  std::optional<int64_t> propertyType = std::nullopt,
                                  std::optional<int64_t> tradeType = std::nullopt) const;
  // Any stored file with that server id, whatever the account and rules.
  std::optional<File> findByServerId(const std::string& serverId) const;
  // The stored files of those server ids, in one read, ascending by local id (an id stored
  // twice gives both files).
  std::vector<File> findByServerIds(const std::vector<std::string>& serverIds) const;
  // Those of them the filters (and search) select, in one query.
  std::vector<File> findByServerIdsWithFilters(const std::vector<std::string>& serverIds,
                                               const std::vector<FilterModel>& filters,
                                               const std::optional<std::string>& search,
                                               std::optional<int64_t> propertyType = std::nullopt,
                                               std::optional<int64_t> tradeType = std::nullopt) const;
  // The file with that server id when the filters (and search) select it.
  std::optional<File> findByServerIdWithFilters(const std::string& serverId,
                                                const std::vector<FilterModel>& filters,
                                                const std::optional<std::string>& search,
                                                std::optional<int64_t> propertyType = std::nullopt,
                                                std::optional<int64_t> tradeType = std::nullopt) const;
  // The account's file with that automatic code, when the signed-in user may see it;
  // nothing without a signed-in account.
  std::optional<File> findByCode(int64_t code) const;
  // The local id of the file findByCode finds; for a manager no record is read whole.
  std::optional<int64_t> findIdByCode(int64_t code) const;
  // The selected files inside the box (degrees, bounds included); without a trade code
  // only offers. Files without a location, or whose address the signed-in user may not see,
  // never appear. Unsorted, unpaged.
  std::vector<File> getFilesByCoordinate(const std::vector<FilterModel>& filters,
                                         std::optional<int64_t> propertyType,
                                         std::optional<int64_t> tradeType, double north,
                                         double east, double south, double west) const;
  // Whether a binder shared with the signed-in user (on a shelf shared with it) selects the file.
  bool _hasAccessToFile(const File& file) const;

  // --- counts ---

  // The files the filters select; with `notSeen` only those the signed-in user has not seen.
  int64_t getFileCount(const std::vector<FilterModel>& filters,
                       std::optional<int64_t> propertyType = std::nullopt,
                       std::optional<int64_t> tradeType = std::nullopt, bool notSeen = false) const;
  int64_t getDraftCount() const;
  // Sets `count` and `notSeenCount` of each stored binder with a trade and property type,
  // all in one read transaction; other binders keep theirs. Nothing is stored.
  void calculateFolvanCount(std::vector<Folvan>& folvans) const;
  int64_t getRentDueCount() const;
  int64_t oldFilesCount() const;
  // Builds the file summary (from which the counts above and the binders' badges are made) on a
  // thread of its own unless it is built already, and calls `onReady` once it is built or cannot
  // be, possibly on that thread. Counts asked meanwhile read the records.
  void whenSummaryReady(std::function<void()> onReady) const;
  // The account's files of a kind (the signed-in user's own below manager level), drafts
  // and recycled included. Throws std::logic_error without a signed-in account.
  std::vector<File> getMyFiles(int64_t propertyType) const;
  int64_t myFilesCount() const;
  // The account's files of one agent (local id). Throws std::logic_error without an account.
  std::vector<File> getAgentFiles(int64_t agentId) const;
  // One entry per property kind of the form, with the count the filters select of it.
  std::vector<PropertyModel> getProperties(const std::vector<FilterModel>& filters,
                                           std::optional<int64_t> tradeType = std::nullopt) const;

  // --- matching and match tags ---

  // The counterpart files (opposite side, same trade and kind, prices within 10 %, a common
  // district); cached in file.matchCount. 0 (uncached) when the file has neither price1 nor price2.
  int64_t getMatchCount(File& file) const;
  // The agent's mark on the pair of this file and the other one; unknown when none.
  MatchTagType getTag(const File& file, const std::string& otherServerId) const;
  // Stores the mark of status 1, 2, 3 (any other: unknown); -1 removes it.
  void addTag(const File& file, const std::string& otherServerId, int64_t status);
  // addTag for the stored file with that server id; nothing when there is none.
  void addTagById(const std::string& fileServerId, const std::string& otherServerId,
                  int64_t status);

  // --- Records in and out, bulk actions ---
  // (This block belongs to the file records' engineer: save, server JSON in and out,
  // bulk actions and maintenance.)
  //
  // A server file record is read with the typed JSON readers: a missing required key or a
  // value of another kind throws JsonTypeError. Each record is converted inside one write
  // transaction (joining the caller's), so a record that fails part-way stores nothing.
  using Json = nlohmann::ordered_json;

  // What initialSave makes of one record of the first download; nothing of it is stored.
  struct FileBatchInsertResult {
    File file;
    std::vector<MatchTag> matchTags;
  };

  using BaseDao::save;
  // The file's customer, guard, visit, info, meter and tenant first, then the file (an empty
  // `districts` list is stored as none), in one transaction. Returns the file's id.
  int64_t save(File& file);
  // The same inside the caller's write transaction, without one of its own for each record: a
  // page of the first download stores hundreds of files in one transaction, and a nested
  // transaction per record (LMDB copies its list of changed pages into each) cost more than
  // the records. A failure leaves the caller's transaction to be aborted whole.
  int64_t saveInTransaction(File& file);

  // A create, edit or copy answer or a notification record: updates the file with the
  // record's "_id", else the draft with the local id `id` (only a draft the server does not
  // know yet), else a new file; stores and returns it. A record older than the stored file
  // (its "dates"."create" before the stored edit date) changes nothing: the stored file is
  // returned, as for saveFileSync.
  File saveFile(const Json& json, std::optional<int64_t> id = std::nullopt);
  // One record of a synchronisation delta: the file is returned unstored (with its new
  // companions); contacts, districts, hashtags and match tags are stored. The caller stores
  // the delta's files, in the same transaction as these calls when it wraps them in one.
  File saveFileSync(const Json& json);
  // The users a delta's files name, each looked up once: a delta's files name the same few
  // owners and agents thousands of times, and no user changes while its files are applied.
  struct SyncLookups {
    std::map<std::pair<std::string, UserType>, std::optional<User>> users;
  };
  // As above, the users taken from and added to `lookups`.
  File saveFileSync(const Json& json, SyncLookups& lookups);
  // One record of a first-download page: references are plain server ids resolved through
  // the tables (`citiesById` gains the cities found); nothing is looked up but the owner
  // and cities, nothing is stored.
  FileBatchInsertResult initialSave(const Json& json, const std::optional<User>& owner,
                                    const std::map<std::string, int64_t>& agentIds,
                                    const std::map<std::string, District>& districtsById,
                                    const std::map<std::string, Hashtag>& hashtagsById,
                                    const std::map<std::string, Contact>& contactsById,
                                    std::map<std::string, City>& citiesById);
  // Empties a stored file before a record is applied to it; its visit, info, meter and
  // tenant records are removed from the store.
  void clearAttributes(File& file);

  // The request body of a create or edit request for the file. Changes nothing: the
  // customer and guard are sent with their own server ids; only a contact without one is
  // sent with the id of the account's contact of the same mobile.
  Json toJson(const File& file) const;
  // The input groups "info", "meter", "tenant", "price", "code" that have an entry.
  Json _getInputs(const File& file) const;

  // Applies one keyed action ("status.delete", "status.pin", "agent_pin", "assign_to",
  // "trade_ref", "status.ad", "label", "date.register", "die", "empty") to the items'
  // files. Every item is checked before anything is written; then all in one transaction.
  // `written`, when given, receives the files acted on as they were stored (none for "die"
  // and "empty"), so that a caller showing them need not read them again.
  bool applyAction(const std::string& key, const Json& items, std::vector<File>* written = nullptr);
  // Removes the recycled files that the filters select, with their companions, notes and
  // match tags. The caller's list is not changed.
  bool emptyRecycleBinFiles(int64_t tradeType, int64_t propertyType,
                            std::vector<FilterModel> filters);
  void changeHashtags(const std::vector<std::string>& addIds, const std::string& fileServerId,
                      const std::vector<std::string>& removeIds);
  // Marks the files of these codes seen by the signed-in user. Throws std::runtime_error
  // without a signed-in account.
  void setSeen(const std::vector<int64_t>& codes);
  std::optional<File> findByCodeForUnseen(int64_t code) const;
  void removeFileByServerId(const std::string& serverId);
  // Removes the file, its companions and notes; match tags naming it stay.
  void removeFile(File& file);
  // Removes up to 250 files of the account with everything of them, drafts excepted; true when
  // more may remain.
  bool removeByParent(int64_t accountId);
  // Removes the files with their notes, companions and match tags.
  void removeBulk(const std::vector<File>& files);
  // Takes the account's files off the channel (unpublished, no views).
  void removeChannelFiles();
  void removeMedia(const std::string& fileServerId, const std::string& source);
  // Stores the file as a draft of the account (assigned to the signed-in agent).
  File saveDraft(File& file);

 private:
  enum class RecordMode { save, sync, initial };
  struct InitialTables;
  File convertRecord(const Json& json, RecordMode mode, File file,
                     const InitialTables* tables, std::vector<MatchTag>* newTags,
                     SyncLookups* lookups = nullptr);
  // --- end of records in and out ---

 private:
  struct Viewer;
  Viewer viewer() const;
  FileQueryResult queryFor(const Viewer& viewer, std::optional<int64_t> tradeType,
                           std::optional<int64_t> propertyType,
                           const std::vector<FilterModel>& filters) const;
  objectstore::QueryBuilder<File> builderOf(const FileQueryResult& result) const;
  // The query of files `skip` to `count` - 1 in the order of the list's pages.
  objectstore::Query<File> pageQuery(const std::vector<FilterModel>& filters, const std::optional<std::string>& search,
                                     const std::optional<std::string>& sortField,
                                     const std::optional<std::string>& sortOrder, int64_t count,
                                     std::optional<int64_t> propertyType, std::optional<int64_t> tradeType,
                                     int64_t skip) const;
  // The query of the files any part selects in the order of the list's pages; none when a part has
  // a condition on the linked FileInfo.
  std::optional<objectstore::Query<File>> anyPartQuery(const std::vector<ListPart>& parts,
                                                       const std::optional<std::string>& search,
                                                       const std::optional<std::string>& sortField,
                                                       const std::optional<std::string>& sortOrder) const;
  int64_t countFor(const Viewer& viewer, const std::vector<FilterModel>& filters,
                   std::optional<int64_t> propertyType, std::optional<int64_t> tradeType,
                   bool notSeen) const;

  std::function<int64_t()> clock_;
};

}  // namespace localdb
