// Server file records in: create, edit and copy answers, notifications, synchronisation
// deltas and first-download pages become files with their companions and match tags.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "dao/file_dao_inputs.h"
#include "local_database/dao/city_dao.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/match_tag_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/document_metadata_utils.h"
#include "local_database/util/get_members.h"

namespace localdb {

using GM = GetMembers;
using Json = FileDao::Json;
using file_inputs::isRequestTrade;

// The first download's look-up tables, so that a page makes no query per reference.
struct FileDao::InitialTables {
  const std::optional<User>* owner;
  const std::map<std::string, int64_t>* agentIds;
  const std::map<std::string, District>* districtsById;
  const std::map<std::string, Hashtag>* hashtagsById;
  const std::map<std::string, Contact>* contactsById;
  std::map<std::string, City>* citiesById;
};

namespace {

constexpr const char* kSeparator = FileDao::kListSeparator;

// A reference given as a record's value: a text stands for itself, any other value for its
// JSON text (a number id arrives as a number).
std::string referenceText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The value under `key` unless it is absent or null.
const Json* present(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string currentServerId(const FolvanDatabase& db) {
  const auto& current = db.currentUser();
  return current ? current->serverId.value_or(std::string()) : std::string();
}

// No target at all, also when the held one was never stored.
template <class T>
void clearLink(ToOne<T>& link) {
  link.setTarget(std::shared_ptr<T>());
}

// A stored to-one target is removed with the relation; an unsaved one is just dropped.
template <class T>
void dropCompanion(FileDao& dao, ToOne<T>& link) {
  if (link.hasTarget()) {
    if (link.targetId() != 0) dao.remove<T>(link.targetId());
    clearLink(link);
  }
}

// One district or hashtag: its id to the list, its title and the separator to the names.
template <class T>
void appendReference(std::optional<std::vector<std::string>>& ids,
                     std::optional<std::string>& names, const T& reference,
                     const std::optional<std::string>& id) {
  ids->push_back(id.value_or(std::string()));
  *names += reference.title.value_or(std::string());
  *names += kSeparator;
}

}  // namespace

// --- storing ---

namespace {

// The file's companions first, so the file's record names their ids, then the file; `put`
// stores one record.
template <class Put>
int64_t storeWithCompanions(File& file, const Put& put) {
  auto storeTarget = [&put](auto& link) {
    if (auto target = link.target()) {
      put(*target);
      link.setTarget(target);
    }
  };
  storeTarget(file.customer);
  storeTarget(file.guard);
  storeTarget(file.visit);
  storeTarget(file.info);
  storeTarget(file.meter);
  storeTarget(file.tenant);
  if (file.districts && file.districts->empty()) file.districts.reset();
  return put(file);
}

}  // namespace

int64_t FileDao::save(File& file) {
  return runInTransaction([&] {
    return storeWithCompanions(file, [this](auto& record) { return this->BaseDao::save(record); });
  });
}

int64_t FileDao::saveInTransaction(File& file) {
  return storeWithCompanions(file, [this](auto& record) {
    return getBox<std::decay_t<decltype(record)>>().putInTx(record);
  });
}

void FileDao::clearAttributes(File& file) {
  // Optional texts are cleared to absent, as a new file has them: a record applied
  // again then gives the same file as the first time.
  file.description.reset();
  file.address.reset();
  file.autoCode = 0;
  file.manualCode.reset();
  file.area.reset();
  file.home.reset();
  file.price1.reset();
  file.price2.reset();
  file.price3.reset();
  file.price4.reset();
  file.loan.reset();
  file.room.reset();
  file.toggles.reset();
  file.customerName.reset();
  file.customerMobile.reset();
  file.cover.reset();
  clearLink(file.city);
  clearLink(file.customer);
  clearLink(file.guard);
  runInTransaction([&] {
    dropCompanion(*this, file.meter);
    dropCompanion(*this, file.visit);
    dropCompanion(*this, file.tenant);
    dropCompanion(*this, file.info);
  });
  if (file.districts) {
    file.districts.reset();
    file.districtNames.reset();
  }
  if (file.hashtags) {
    file.hashtags.reset();
    file.hashtagNames.reset();
  }
  file.documents.reset();
  file.documentsMetadata.reset();
  file.pin.reset();
}

// --- the three entry points ---

namespace {

// A record older than the stored version of itself: a delta or a notice that was on its way
// while a newer version arrived. The file's edit stamp tells; it is never written over.
bool olderThanStored(const Json& json, const File& stored) {
  const Json* dates = GM::getMapNullable(json, "dates");
  const auto edited = dates ? GM::getIntNullable(*dates, "create") : std::nullopt;
  return edited && stored.editDate > *edited;
}

}  // namespace

File FileDao::saveFile(const Json& json, std::optional<int64_t> id) {
  const std::string serverId = GM::getString(json, "_id");
  return runInTransaction([&] {
    std::optional<File> stored = findByServerId(serverId);
    if (stored && olderThanStored(json, *stored)) return *stored;
    if (!stored && id) {
      // Only a draft the server does not know yet may become this record; any other file
      // under that local id is another file and stays as it is.
      stored = findById<File>(*id);
      if (stored && !(stored->draft && stored->serverId.value_or(std::string()).empty()))
        stored.reset();
    }
    File file = stored.value_or(File{});
    if (stored) clearAttributes(file);
    file = convertRecord(json, RecordMode::save, std::move(file), nullptr, nullptr);
    save(file);
    return file;
  });
}

File FileDao::saveFileSync(const Json& json) {
  SyncLookups lookups;
  return saveFileSync(json, lookups);
}

File FileDao::saveFileSync(const Json& json, SyncLookups& lookups) {
  const std::string serverId = GM::getString(json, "_id");
  return runInTransaction([&] {
    std::optional<File> stored = findByServerId(serverId);
    if (stored && olderThanStored(json, *stored)) return *stored;
    File file = stored.value_or(File{});
    if (stored) clearAttributes(file);
    return convertRecord(json, RecordMode::sync, std::move(file), nullptr, nullptr, &lookups);
  });
}

FileDao::FileBatchInsertResult FileDao::initialSave(
    const Json& json, const std::optional<User>& owner,
    const std::map<std::string, int64_t>& agentIds,
    const std::map<std::string, District>& districtsById,
    const std::map<std::string, Hashtag>& hashtagsById,
    const std::map<std::string, Contact>& contactsById, std::map<std::string, City>& citiesById) {
  const InitialTables tables{&owner, &agentIds, &districtsById, &hashtagsById, &contactsById,
                             &citiesById};
  FileBatchInsertResult result;
  result.file = convertRecord(json, RecordMode::initial, File{}, &tables, &result.matchTags);
  return result;
}

// --- the common conversion ---

File FileDao::convertRecord(const Json& json, RecordMode mode, File file,
                            const InitialTables* tables, std::vector<MatchTag>* newTags,
                            SyncLookups* lookups) {
  const bool initial = mode == RecordMode::initial;
  const auto findUser = [&](const std::string& serverId, UserType type) -> std::optional<User> {
    if (!lookups) return userDao().findByServerId(serverId, type);
    const auto key = std::make_pair(serverId, type);
    const auto known = lookups->users.find(key);
    if (known != lookups->users.end()) return known->second;
    return lookups->users.emplace(key, userDao().findByServerId(serverId, type)).first->second;
  };

  // Identity and kind.
  file.serverId = GM::getServerId(json);
  file.propertyType = GM::getInt(json, "type");
  file.label = GM::getIntNullable(json, "label").value_or(3);
  file.tradeType = GM::getInt(json, "trade_ref");

  if (initial || !file.notSeen) file.notSeen.emplace();

  file.draft = false;
  file.viewCount = GM::getIntNullable(json, "view").value_or(0);
  file.cover = GM::getStringNullable(json, "cover");
  file.createDate = GM::getIntNullable(json, "created_at");

  // Seen: the not-seen list holds each user at most once.
  if (!initial && json.contains("seen")) {
    const bool seen = GM::getBool(json, "seen");
    const std::string me = currentServerId(database());
    auto& list = *file.notSeen;
    if (mode == RecordMode::save && !seen) {
      if (std::find(list.begin(), list.end(), me) == list.end()) list.push_back(me);
    } else if (mode == RecordMode::sync && seen) {
      list.erase(std::remove(list.begin(), list.end(), me), list.end());
    }
  }

  // Owner.
  const auto userRef = GM::getStringNullable(json, "user_ref");
  std::optional<User> owner;
  bool lookUpOwner = true;
  if (initial) {
    // The download's owner unless the record names another account.
    const auto& given = *tables->owner;
    lookUpOwner = !given || (userRef && userRef != given->serverId);
    if (!lookUpOwner) owner = given;
  }
  if (lookUpOwner)
    owner = findUser(userRef.value_or(std::string()), UserType::user);
  if (owner) file.user.setTarget(*owner);
  else clearLink(file.user);

  // City.
  if (const auto cityRef = GM::getStringNullable(json, "city_ref")) {
    std::optional<City> city;
    if (initial) {
      const auto it = tables->citiesById->find(*cityRef);
      if (it != tables->citiesById->end()) {
        city = it->second;
      } else {
        city = database().getDao<CityDao>().findByServerId(*cityRef);
        if (city) tables->citiesById->emplace(*cityRef, *city);
      }
    } else {
      city = database().getDao<CityDao>().findByServerId(*cityRef);
    }
    if (city) file.city.setTarget(*city);
    else clearLink(file.city);
  }

  // Status.
  if (const Json* status = GM::getMapNullable(json, "status")) {
    if (GM::getBoolNullable(*status, "pin").value_or(false)) {
      if (!file.pin) file.pin.emplace();
      file.pin->push_back(owner ? owner->serverId.value_or(std::string()) : std::string());
    }
    file.recycleBin = GM::getBoolNullable(*status, "delete").value_or(false);
    file.isPrivate = GM::getBoolNullable(*status, "is_private").value_or(false);
    file.adStatus = adStatusFromCode(GM::getIntNullable(*status, "ad").value_or(0));
  }

  // Customer and guard.
  auto contactOf = [&](const Json& value) -> std::optional<Contact> {
    if (initial) {
      if (!value.is_string()) throw JsonTypeError("a contact reference must be a server id");
      const auto it = tables->contactsById->find(value.get<std::string>());
      if (it == tables->contactsById->end()) return std::nullopt;
      return it->second;
    }
    auto& contacts = database().getDao<ContactDao>();
    if (value.is_object()) return contacts.saveContact(value);
    return contacts.findByServerId(referenceText(value));
  };
  if (const Json* customerRef = present(json, "customer_ref")) {
    const auto contact = contactOf(*customerRef);
    if (contact) {
      file.customer.setTarget(*contact);
      file.customerName = contact->fullName;
      file.customerMobile = contact->mobile;
    } else if (!initial) {
      clearLink(file.customer);
      file.customerName.reset();
      file.customerMobile.reset();
    }
  }
  if (const Json* guardRef = present(json, "guard")) {
    const auto contact = contactOf(*guardRef);
    if (contact) file.guard.setTarget(*contact);
    else if (!initial) clearLink(file.guard);
  }

  // Visiting hours.
  if (const Json* hours = GM::getMapNullable(json, "visit_hour")) {
    auto visit = std::make_shared<Visit>();
    visit->days = GM::getIntNullable(*hours, "days").value_or(0);
    visit->morningFrom = GM::getStringNullable(*hours, "morning_from");
    visit->morningTo = GM::getStringNullable(*hours, "morning_to");
    visit->eveningFrom = GM::getStringNullable(*hours, "evening_from");
    visit->eveningTo = GM::getStringNullable(*hours, "evening_to");
    visit->free = GM::getBoolNullable(*hours, "free");
    file.visit.setTarget(visit);
  }

  // Agent.
  if (initial) {
    if (const auto agentRef = GM::getStringNullable(json, "agent_ref")) {
      const auto it = tables->agentIds->find(*agentRef);
      if (it != tables->agentIds->end()) file.agent.setTargetId(it->second);
    }
  } else {
    std::optional<User> agent;
    if (const Json* agentRef = present(json, "agent_ref")) {
      const std::string agentId =
          agentRef->is_object() ? GM::getString(*agentRef, "_id") : referenceText(*agentRef);
      agent = findUser(agentId, UserType::agent);
    }
    if (agent) file.agent.setTarget(*agent);
    else clearLink(file.agent);
  }

  // Dates.
  if (const Json* dates = GM::getMapNullable(json, "dates")) {
    file.date = GM::getIntNullable(*dates, "register").value_or(0);
    file.editDate = GM::getIntNullable(*dates, "create").value_or(0);
  }

  // Districts and hashtags: ids and names texts in the record's order.
  if (const Json* list = GM::getListNullable(json, "district")) {
    if (!file.districts) file.districts.emplace();
    if (!file.districtNames) file.districtNames.emplace();
    for (const auto& item : *list) {
      std::optional<District> district;
      if (initial) {
        if (!item.is_string()) throw JsonTypeError("a district reference must be a server id");
        const auto it = tables->districtsById->find(item.get<std::string>());
        if (it == tables->districtsById->end()) continue;
        district = it->second;
        appendReference(file.districts, file.districtNames, *district, item.get<std::string>());
        continue;
      }
      auto& districts = database().getDao<DistrictDao>();
      district = item.is_object() ? std::optional<District>(districts.saveDistrict(item))
                                  : districts.findByServerId(referenceText(item));
      if (!district) continue;
      appendReference(file.districts, file.districtNames, *district, district->serverId);
    }
  }
  if (const Json* list = GM::getListNullable(json, "hashtag")) {
    if (!file.hashtags) file.hashtags.emplace();
    if (!file.hashtagNames) file.hashtagNames.emplace();
    for (const auto& item : *list) {
      std::optional<Hashtag> hashtag;
      if (initial) {
        if (!item.is_string()) throw JsonTypeError("a hashtag reference must be a server id");
        const auto it = tables->hashtagsById->find(item.get<std::string>());
        if (it == tables->hashtagsById->end()) continue;
        hashtag = it->second;
        appendReference(file.hashtags, file.hashtagNames, *hashtag, item.get<std::string>());
        continue;
      }
      auto& hashtags = database().getDao<HashtagDao>();
      hashtag = item.is_object() ? std::optional<Hashtag>(hashtags.saveHashtag(item))
                                 : hashtags.findByServerId(referenceText(item));
      if (!hashtag) continue;
      appendReference(file.hashtags, file.hashtagNames, *hashtag, hashtag->serverId);
    }
  }

  // Form inputs.
  file_inputs::addFileInputs(file, json);

  // Match tags: the offer's id is the tag's property file, the request's its request file.
  if (const Json* tagList = GM::getListNullable(json, "tag_file")) {
    const bool request = isRequestTrade(file.tradeType);
    const std::string own = file.serverId.value_or(std::string());
    if (!initial && tagList->empty()) {
      const auto stale = getQuery<MatchTag>(MatchTag_.propertyType.equals(file.propertyType) &
                                            (request ? MatchTag_.requestFileId.equals(own)
                                                     : MatchTag_.propertyFileId.equals(own)))
                             .build();
      // Removing opens a transaction of its own inside the caller's: not for nothing, as a
      // delta's files mostly have no tags.
      if (!stale.findIds().empty()) stale.remove();
    } else {
      MatchTagDao tagDao(database(), userDao());
      std::vector<MatchTag> tags;
      for (const auto& item : *tagList) {
        if (!item.is_object()) throw JsonTypeError("a \"tag_file\" item must be an object");
        const auto other = GM::getStringNullable(item, "file_ref");
        const int64_t status = GM::getIntNullable(item, "status").value_or(0);
        std::optional<std::string> propertyFileId = request ? other : file.serverId;
        std::optional<std::string> requestFileId = request ? file.serverId : other;
        MatchTag tag;
        if (!initial) {
          tag = tagDao
                    .findTagByFiles(propertyFileId.value_or(std::string()),
                                    requestFileId.value_or(std::string()), file.propertyType)
                    .value_or(MatchTag{});
        }
        tag.tag = matchTagTypeFromCode(status);
        tag.propertyType = file.propertyType;
        tag.propertyFileId = std::move(propertyFileId);
        tag.requestFileId = std::move(requestFileId);
        tags.push_back(std::move(tag));
      }
      if (initial) *newTags = std::move(tags);
      else if (!tags.empty()) putMany(tags);
    }
  }

  // Location: a new record replaces the old one, which no other file names.
  if (const Json* map = GM::getMapNullable(json, "map")) {
    auto location = std::make_shared<Location>();
    location->lat = GM::getDouble(*map, "lat");
    location->lng = GM::getDouble(*map, "lng");
    if (!initial) dropCompanion(*this, file.location);
    file.location.setTarget(location);
  }

  // Toggles.
  file_inputs::addFileToggles(file, json);

  // Media.
  file.documents.reset();
  file.documentsMetadata.reset();
  if (const Json* links = GM::getListNullable(json, "media_links")) {
    std::vector<std::string> documents;
    for (const auto& item : *links)
      if (item.is_string()) documents.push_back(item.get<std::string>());
    if (!documents.empty()) file.documents = std::move(documents);
  }
  if (const Json* metadata = GM::getListNullable(json, "metadata")) {
    auto entries = DocumentMetadataUtils::encodeFromDynamicList(*metadata);
    if (!entries.empty()) file.documentsMetadata = std::move(entries);
  }

  // Pins, after the owner's pin of the status.
  if (auto pins = GM::getListDynamicAsListString(json, "pins")) {
    if (!file.pin) file.pin.emplace();
    file.pin->insert(file.pin->end(), pins->begin(), pins->end());
  }

  return file;
}

}  // namespace localdb
