/*
 * Answers questions about files and applies changes to them, mostly through FileDao. Reads pass
 * their filters, keyword and type codes on to the DAO. Bulk changes take another path: each is
 * turned into a JSON list of items and given to applyAction with a text key that names the action,
 * so a new bulk action needs a key and an item shape known to the DAO. serverForm stands apart,
 * reading the object store directly to replace local ids in filters with server ids.
 */
#include "local_database/api/file_db_api.h"

#include <nlohmann/json.hpp>


#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

// The code typed into the search, read as a whole number; -1 for anything else.
int64_t readCode(const std::string& text) {
  // Digits are mapped first because toInt accepts ASCII digits only: "۱۲۳" becomes "123" and then
  // 123.
  const std::string digits = Util::fixNumbers(text);
  // toInt would accept a leading plus sign, so "+12" is turned away here. A minus sign passes, and
  // "-5" reads as -5. The empty check must come first, since front() on an empty text is
  // undefined.
  if (!digits.empty() && digits.front() == '+') return -1;
  return StringUtil::toInt(digits).value_or(-1);
}

}  // namespace

FileDao& FileDbApi::files() const { return db_.getDao<FileDao>(); }

// Builds one item per id, in order, all sharing the same value: ids "a" and "b" with true give
// [{"file_id":"a","value":true},{"file_id":"b","value":true}]. Repeated ids stay repeated, and no
// ids give an empty array.
FileDbApi::Json FileDbApi::itemsOf(const std::vector<std::string>& serverIds, const Json& value) {
  Json items = Json::array();
  for (const auto& id : serverIds) items.push_back(Json{{"file_id", id}, {"value", value}});
  return items;
}

// --- reading and counting ---

std::vector<File> FileDbApi::getFiles(const std::vector<FilterModel>& filters,
                                      const std::optional<std::string>& keyword,
                                      const std::optional<std::string>& orderBy,
                                      const std::optional<std::string>& orderType, int64_t page,
                                      std::optional<int64_t> propertyType,
                                      std::optional<int64_t> tradeType) const {
  return files().getFiles(filters, keyword, orderBy, orderType, page, propertyType, tradeType);
}

std::vector<std::shared_ptr<File>> FileDbApi::getSharedFiles(const std::vector<FilterModel>& filters,
                                                             const std::optional<std::string>& keyword,
                                                             const std::optional<std::string>& orderBy,
                                                             const std::optional<std::string>& orderType,
                                                             int64_t page, std::optional<int64_t> propertyType,
                                                             std::optional<int64_t> tradeType) const {
  return files().getSharedFiles(filters, keyword, orderBy, orderType, page, propertyType, tradeType);
}

std::vector<std::shared_ptr<File>> FileDbApi::getSharedFilesAfter(const std::vector<FilterModel>& filters,
                                                                  const std::optional<std::string>& keyword,
                                                                  const std::optional<std::string>& orderBy,
                                                                  const std::optional<std::string>& orderType,
                                                                  const objectstore::PageCursor& after,
                                                                  std::optional<int64_t> propertyType,
                                                                  std::optional<int64_t> tradeType) const {
  // The same query arguments as getSharedFiles, with a cursor in place of the page number.
  return files().getSharedFilesAfter(filters, keyword, orderBy, orderType, after, propertyType, tradeType);
}

int64_t FileDbApi::getFileCount(const std::vector<FilterModel>& filters, std::optional<bool> notSeen,
                                std::optional<int64_t> propertyType,
                                std::optional<int64_t> tradeType) const {
  // An absent `notSeen` means false. The DAO takes this flag last, after the two type codes.
  return files().getFileCount(filters, propertyType, tradeType, notSeen.value_or(false));
}

std::vector<File> FileDbApi::getFilesByCoordinate(const std::vector<FilterModel>& filters,
                                                  std::optional<int64_t> propertyType,
                                                  std::optional<int64_t> tradeType, double north,
                                                  double east, double south, double west) const {
  // The four bounds are all doubles, so the compiler would not notice a changed order: north,
  // east, south, west.
  return files().getFilesByCoordinate(filters, propertyType, tradeType, north, east, south, west);
}

std::optional<File> FileDbApi::getFileByServerIdWithFilter(const std::string& serverId,
                                                           const std::vector<FilterModel>& filters,
                                                           const std::optional<std::string>& keyword,
                                                           std::optional<int64_t> propertyType,
                                                           std::optional<int64_t> tradeType) const {
  return files().findByServerIdWithFilters(serverId, filters, keyword, propertyType, tradeType);
}

std::vector<File> FileDbApi::getFilesByServerIdsWithFilter(const std::vector<std::string>& serverIds,
                                                           const std::vector<FilterModel>& filters,
                                                           const std::optional<std::string>& keyword,
                                                           std::optional<int64_t> propertyType,
                                                           std::optional<int64_t> tradeType) const {
  return files().findByServerIdsWithFilters(serverIds, filters, keyword, propertyType, tradeType);
}

std::optional<File> FileDbApi::getFileByServerId(const std::string& serverId) const {
  return files().findByServerId(serverId);
}

std::optional<File> FileDbApi::findByServerId(const std::string& serverId) const {
  // The same lookup as getFileByServerId, so a change to one belongs in the other too.
  return files().findByServerId(serverId);
}

std::optional<File> FileDbApi::getFileByLocalId(int64_t id) const { return files().findById<File>(id); }

std::optional<File> FileDbApi::findByLocalId(int64_t id) const { return files().findById<File>(id); }

std::vector<File> FileDbApi::findByLocalIds(const std::vector<int64_t>& ids) const {
  return files().findByIds<File>(ids);
}

std::optional<File> FileDbApi::findByCode(const std::string& code) const {
  // The DAO is asked even when the text is no code: "12a" or "12 " is looked up as -1.
  return files().findByCode(readCode(code));
}

std::optional<int64_t> FileDbApi::findIdByCode(const std::string& code) const {
  return files().findIdByCode(readCode(code));
}

// The file goes on by non-const reference, so the caller's object may change although this method
// is const.
int64_t FileDbApi::getMatchCount(File& file) const { return files().getMatchCount(file); }

std::vector<PropertyModel> FileDbApi::getProperties(const std::vector<FilterModel>& filters,
                                                    std::optional<int64_t> tradeType) const {
  return files().getProperties(filters, tradeType);
}

std::vector<File> FileDbApi::getMyFiles(int64_t propertyType) const { return files().getMyFiles(propertyType); }

int64_t FileDbApi::getMyFilesCount() const { return files().myFilesCount(); }

int64_t FileDbApi::getDraftFileCount() const { return files().getDraftCount(); }

int64_t FileDbApi::getRentDueCount() const { return files().getRentDueCount(); }

int64_t FileDbApi::getOldFileCount() const { return files().oldFilesCount(); }

void FileDbApi::whenFileSummaryReady(std::function<void()> onReady) const {
  files().whenSummaryReady(std::move(onReady));
}

// --- storing and removing ---

File FileDbApi::saveFile(const Json& record, std::optional<int64_t> id) { return files().saveFile(record, id); }

File FileDbApi::saveDraft(File& file) { return files().saveDraft(file); }

// The row is found by its local id alone. That the file is a draft is for the caller to ensure.
bool FileDbApi::removeDraft(const File& file) { return files().remove<File>(file.id); }

void FileDbApi::removeFile(const std::string& serverId) { files().removeFileByServerId(serverId); }

void FileDbApi::removeMedia(const std::string& fileServerId, const std::string& link) {
  files().removeMedia(fileServerId, link);
}

void FileDbApi::removeChannelFiles() { files().removeChannelFiles(); }

void FileDbApi::tagFile(const std::string& fileServerId, const std::string& otherServerId, int64_t status) {
  files().addTagById(fileServerId, otherServerId, status);
}

void FileDbApi::setSeen(const std::vector<int64_t>& codes) { files().setSeen(codes); }

void FileDbApi::changeHashtags(const std::vector<std::string>& addedIds, const std::string& fileServerId,
                               const std::vector<std::string>& removedIds) {
  files().changeHashtags(addedIds, fileServerId, removedIds);
}

bool FileDbApi::fileHashtag(const std::vector<std::string>& addedIds, const std::string& fileServerId,
                            const std::vector<std::string>& removedIds) {
  // Does the same as changeHashtags. The true below is constant, so a failure can show only as an
  // exception.
  files().changeHashtags(addedIds, fileServerId, removedIds);
  return true;
}

void FileDbApi::resetHashtag(const std::string& serverId) {
  db_.getDao<HashtagDao>().resetHashtag(serverId, "", true);
}

void FileDbApi::resetDistrict(const std::string& serverId) {
  db_.getDao<DistrictDao>().resetDistrict(serverId, "", true);
}

// --- bulk actions ---

bool FileDbApi::actionOnFile(const Json& items, const std::string& key) { return files().applyAction(key, items); }

bool FileDbApi::pinFiles(const std::vector<std::string>& serverIds, bool pinned, std::vector<File>* written) {
  // `written` is passed through to applyAction untouched, as in assignToFiles; the other bulk
  // methods do not offer it.
  return files().applyAction("status.pin", itemsOf(serverIds, pinned), written);
}

bool FileDbApi::binFiles(const std::vector<std::string>& serverIds, bool inBin) {
  return files().applyAction("status.delete", itemsOf(serverIds, inBin));
}

bool FileDbApi::deleteFiles(const std::vector<std::string>& serverIds, const Json& value) {
  // Deleting and binning are separate actions: this one uses "die", while binFiles sets or clears
  // the bin state under "status.delete".
  return files().applyAction("die", itemsOf(serverIds, value));
}

bool FileDbApi::archiveFiles(int64_t date, const std::vector<std::string>& serverIds, int64_t tradeType) {
  // The trade type is sent as given; the +8 that marks archived trade codes in Util::getTradeName
  // is not added here.
  Json items = itemsOf(serverIds, tradeType);
  // Each item gets the same date beside its value: file "a", trade type 1 and date 5 give
  // {"file_id":"a","value":1,"date":5}.
  for (auto& item : items) item["date"] = date;
  return files().applyAction("trade_ref", items);
}

bool FileDbApi::assignToFiles(const std::vector<std::string>& serverIds, const std::string& agentServerId,
                              std::vector<File>* written) {
  Json items = Json::array();
  // Built by hand because this action names the agent under "agent_id", where itemsOf would write
  // "value".
  for (const auto& id : serverIds) items.push_back(Json{{"file_id", id}, {"agent_id", agentServerId}});
  return files().applyAction("assign_to", items, written);
}

bool FileDbApi::labelFile(const std::string& serverId, int64_t label) {
  return files().applyAction("label", itemsOf({serverId}, label));
}

bool FileDbApi::dateFile(const std::string& serverId, int64_t date) {
  return files().applyAction("date.register", itemsOf({serverId}, date));
}

bool FileDbApi::changeAdPublic(const std::string& serverId, int64_t status) {
  return files().applyAction("status.ad", itemsOf({serverId}, status));
}

bool FileDbApi::emptyRecycleBin(const std::vector<FilterModel>& filters, int64_t propertyType,
                                int64_t tradeType) {
  Json filterList = Json::array();
  // The full toJson form is used, not toRequestJson, so "enabled" and any title and "is_default"
  // travel with each filter.
  for (const auto& filter : filters) filterList.push_back(filter.toJson());
  Json value = Json::object();
  value["trade_type"] = tradeType;
  value["property_type"] = propertyType;
  value["filters"] = std::move(filterList);
  // A list of exactly one item: the files are described by the trade type, property type and
  // filters inside its value, not by one item for each file.
  return files().applyAction("empty", Json::array({Json{{"file_id", ""}, {"value", std::move(value)}}}));
}

bool FileDbApi::emptiedRecycleBin(const Json* removedIds, const std::vector<FilterModel>& filters,
                                  int64_t propertyType, int64_t tradeType) {
  // A null pointer and an empty list differ. Without a list the files are chosen by the filters;
  // with one, only the named files are deleted and the filters are ignored.
  if (!removedIds) return emptyRecycleBin(filters, propertyType, tradeType);
  // A JSON null behind a valid pointer is refused here too, as it is not an array.
  if (!removedIds->is_array()) throw JsonTypeError("the removed files must be a list");
  std::vector<std::string> ids;
  for (const Json& id : *removedIds) {
    // All ids are read before the delete starts, so one bad entry, even the last, means that no
    // file is deleted.
    if (!id.is_string()) throw JsonTypeError("a removed file must be named by its id");
    ids.push_back(id.get<std::string>());
  }
  // An empty list is a success with nothing to do, and applyAction is not called.
  if (ids.empty()) return true;
  return deleteFiles(ids, true);
}

std::vector<FilterModel> FileDbApi::serverForm(const std::vector<FilterModel>& filters) const {
  auto& store = db_.obxStore();
  // The box type is deduced, so one lambda serves districts, hashtags, contacts and users. It
  // gives none when the text is not a whole number, when no record has that local id, or when the
  // record has no server id yet.
  const auto serverIdOf = [&](auto box, const std::string& localId) -> std::optional<std::string> {
    const auto id = StringUtil::toInt(localId);
    if (!id) return std::nullopt;
    const auto record = box.get(*id);
    if (!record || !record->serverId || record->serverId->empty()) return std::nullopt;
    return record->serverId;
  };
  std::vector<FilterModel> out;
  // The result has one filter for each input filter, in the same order.
  out.reserve(filters.size());
  for (const FilterModel& filter : filters) {
    // An absent value becomes the empty text, which toInt refuses, so such a filter ends up kept
    // as it is.
    const std::string first = filter.value().value1().value_or(std::string());
    const std::string& key = filter.key();
    std::optional<std::string> serverId;
    std::string serverKey;
    // For example, "district_id" with value "12" becomes "district_ref" with "d7" when the
    // district stored under local id 12 has the server id "d7".
    if (key == "district_id") {
      serverKey = "district_ref";
      serverId = serverIdOf(store.box<District>(), first);
    } else if (key == "hashtag_id") {
      serverKey = "hashtag_ref";
      serverId = serverIdOf(store.box<Hashtag>(), first);
    } else if (key == "customer_id") {
      serverKey = "customer_ref";
      serverId = serverIdOf(store.box<Contact>(), first);
    } else if (key == "user_id") {
      serverKey = "user_ref";
      serverId = serverIdOf(store.box<User>(), first);
    } else if (key == "agent_id") {
      // Agents are looked up in the same User box as "user_id"; only the server key differs.
      serverKey = "agent_ref";
      // "0" is no local id here: it is never looked up and becomes "-1". The explicit optional
      // gives both branches of the conditional the same type.
      serverId = first == "0" ? std::optional<std::string>("-1") : serverIdOf(store.box<User>(), first);
    }
    // The test must be on serverId, because serverKey is already set even when the lookup found
    // nothing.
    if (serverId) {
      // A new model is built because copyWith cannot change the key. Title, isDefault and enabled
      // carry over, while a second value does not.
      out.emplace_back(serverKey, FilterValueModel(*serverId), filter.title(), filter.isDefault(), filter.enabled());
    } else {
      // Reached by keys that need no translation and also by local ids without a server id, so a
      // caller can still meet "district_id" or "agent_id" in the result.
      out.push_back(filter);
    }
  }
  return out;
}

}  // namespace localdb
