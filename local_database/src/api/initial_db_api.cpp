#include "local_database/api/initial_db_api.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "dao/reference_titles.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/file_note_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/match_tag_dao.h"
#include "local_database/dao/note_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/task_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"
#include "platform/json_input.h"

Q_LOGGING_CATEGORY(lcInitial, "folvan.localdb.initial")

namespace localdb {

namespace {

using GM = GetMembers;
using Json = nlohmann::ordered_json;

// The agent status with which the server reports an agent that left the agency.
constexpr int64_t kRemovedAgentStatus = 5;

bool isDeletion(const Json& item) { return GM::getBoolNullable(item, "die").value_or(false); }

// Whether a record must be left out of its list: one whose "_id" (an agent link's: its
// "agent_ref"'s) is a text but no server id. Stored, nothing could reach it again, and refusing
// the list for it would block every other record of the list and every later synchronisation.
// A missing or non-text id is left to the reader, which refuses the list as before.
bool unusable(const Json& item, bool agentLinks) {
  const Json* holder = &item;
  if (agentLinks && item.is_object()) {
    const auto ref = item.find("agent_ref");
    if (ref == item.end()) return false;
    holder = &*ref;
  }
  if (!holder->is_object()) return false;
  const auto id = holder->find("_id");
  return id != holder->end() && id->is_string() && !Util::isServerId(id->get_ref<const std::string&>());
}

// The records of a list that the store can keep (see unusable; each left out is logged):
// `items` itself unless something is left out, else `kept`.
const Json& usable(const Json& items, Json& kept, const char* kind, bool agentLinks = false) {
  const auto leftOut = [agentLinks](const Json& item) { return unusable(item, agentLinks); };
  if (!items.is_array() || std::none_of(items.begin(), items.end(), leftOut)) return items;
  kept = Json::array();
  for (const Json& item : items) {
    if (leftOut(item))
      qCWarning(lcInitial) << "a" << kind << "record whose id is no server id left out";
    else
      kept.push_back(item);
  }
  return kept;
}

}  // namespace

// One kind's list of a synchronisation delta, read from the delta's text one record at a time:
// only the record being applied is built, whatever the size of the delta.
class DeltaList {
 public:
  DeltaList() = default;
  // `kind` names the records whose unusable ones are left out; nullptr keeps every record.
  DeltaList(platform::JsonText list, const char* kind, bool agentLinks = false)
      : list_(list), kind_(kind), agentLinks_(agentLinks) {}

  // Calls `each(record)` for every record kept, in the list's order.
  template <class Each>
  void forEach(const Each& each) const {
    if (!list_) return;
    list_->forEachItem([&](const platform::JsonText& text) {
      const Json item = text.decode();
      if (kind_ && unusable(item, agentLinks_)) {
        qCWarning(lcInitial) << "a" << kind_ << "record whose id is no server id left out";
        return;
      }
      each(item);
    });
  }

 private:
  std::optional<platform::JsonText> list_;
  const char* kind_ = nullptr;
  bool agentLinks_ = false;
};

namespace {

// A member of the delta's text that is not what it must be throws as GetMembers does for a
// built delta: the member alone is built and handed to it.
template <class Read>
void refuse(const std::optional<platform::JsonText>& value, const char* key, const Read& read) {
  Json probe = Json::object();
  if (value) probe[key] = value->decode();
  read(probe, key);
  throw JsonTypeError(std::string("member \"") + key + "\": unexpected");
}

// The required list `key` of the delta's data.
DeltaList listOf(const platform::JsonText::Members& data, const char* key, const char* kind, bool agentLinks = false) {
  const auto list = data.find(key);
  if (!list || !list->isArray()) refuse(list, key, [](const Json& j, const char* k) { GM::getList(j, k); });
  return DeltaList(*list, kind, agentLinks);
}

// The list `key` of the delta's data, empty when it is missing or null.
DeltaList nullableListOf(const platform::JsonText::Members& data, const char* key) {
  const auto list = data.find(key);
  if (!list || list->isNull()) return {};
  if (!list->isArray()) refuse(list, key, [](const Json& j, const char* k) { GM::getListNullable(j, k); });
  return DeltaList(*list, nullptr);
}

// An agent link ("agent_ref", "access", "type", "status") as the agent's own user record
// carrying the link's access bits, role and status.
Json agentRecord(const Json& link) {
  Json agent = GM::getMap(link, "agent_ref");
  agent["access"] = GM::getInt(link, "access");
  agent["type"] = GM::getInt(link, "type");
  agent["status"] = GM::getMap(link, "status");
  return agent;
}

// One kind of a delta whose records are found by server id: each changed record is
// built and stored at once, `afterSave` sees it stored; a deleted one is removed at
// its place in the list, so that a later item about the same record still counts.
template <class T, class Dao, class Build, class AfterSave>
void syncKind(Dao& dao, const DeltaList& items, Build build, AfterSave afterSave) {
  dao.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      if (isDeletion(item)) {
        if (auto r = dao.findByServerId(GM::getString(item, "_id"))) dao.template remove<T>(r->id);
        return;
      }
      T record = build(item);
      dao.save(record);
      afterSave(item, record);
    });
  });
}

// A page's new records made ready for one batch: a server id repeated in the page is
// taken once, its first time, and a server id that is stored already updates that record,
// so that a repeated or overlapping page never breaks the unique server ids.
template <class T, class Handle>
void adoptStored(BaseDao& dao, const Handle& serverIdHandle, std::vector<T>& records) {
  std::set<std::string> seen;
  std::vector<T> kept;
  kept.reserve(records.size());
  for (auto& r : records) {
    if (r.serverId && !seen.insert(*r.serverId).second) continue;
    if (r.serverId)
      if (auto stored = dao.getQuery<T>(serverIdHandle.equals(*r.serverId)).build().findFirst())
        r.id = stored->id;
    kept.push_back(std::move(r));
  }
  records = std::move(kept);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Synchronisation delta
//
// Each kind is applied in one write transaction. Items are applied in list order, each
// stored or removed as soon as it is read, inside that transaction, so that a record
// named twice in one list, or a later item about a record changed or deleted by an
// earlier one, sees the earlier change instead of making a second record, undoing it
// or being lost. Applying a delta twice gives the same store as applying it once.

void InitialDbApi::sync(const Json& delta) {
  const std::string text = delta.dump();
  syncText(std::string_view(text));
}

void InitialDbApi::syncText(std::string_view deltaText) {
  const auto delta = platform::JsonText::checked(deltaText);
  if (!delta) throw JsonTypeError("a synchronisation delta that is no JSON value");
  syncText(*delta);
}

void InitialDbApi::syncText(const platform::JsonText& delta) {
  const platform::JsonText::Members top = delta.members();
  const auto dataText = top.find("data");
  if (!dataText || !dataText->isObject())
    refuse(dataText, "data", [](const Json& j, const char* k) { GM::getMap(j, k); });
  // The data's members found in one pass over its text, not one pass per kind.
  const platform::JsonText::Members data = dataText->members();
  Json head = Json::object();
  if (const auto time = top.find("timestamp")) head["timestamp"] = time->decode();
  const int64_t timestamp = GM::getInt(head, "timestamp");
  UserDao& users = db_.getDao<UserDao>();
  if (!users.findCurrentUser()) throw std::runtime_error("sync needs a signed-in user");

  try {
    // The account: tokens, current mark and signed-in state of the record stay as they are.
    if (const auto accountText = data.find("account")) {
      head["account"] = accountText->decode();
      if (const Json* account = GM::getMapNullable(head, "account")) {
        users.saveUser(*account, std::nullopt, std::nullopt, false);
        // The cached signed-in user is the record before it: the time stored below would put
        // the old profile back.
        db_.setCurrentUser();
      }
    }

    const DeltaList agents = listOf(data, "agent", "agent", true);
    users.runInTransaction([&] {
      agents.forEach([&](const Json& item) {
        const Json agent = agentRecord(item);
        const std::string serverId = GM::getString(agent, "_id");
        if (GM::getInt(GM::getMap(item, "status"), "type") == kRemovedAgentStatus) {
          // A removed agent's files become unassigned rather than name a missing user.
          if (users.findByServerId(serverId, UserType::agent)) users.removeAgent(serverId);
        } else {
          users.saveAgent(agent);
        }
      });
    });

    syncContacts(listOf(data, "contact", "contact"));
    syncDistricts(listOf(data, "district", "district"));
    syncHashtags(listOf(data, "hashtag", "hashtag"));
    Places removedPlaces;
    syncFolvans(listOf(data, "folvan", "folvan"), removedPlaces);
    // Seen reports are named only when there are some.
    syncUnseen(nullableListOf(data, "unseen"));
    syncShelves(listOf(data, "shelf", "shelf"), removedPlaces);
    syncNotes(listOf(data, "note", "note"));
    syncTasks(listOf(data, "task", "task"));
    syncFiles(listOf(data, "properties", "properties"));
    syncFileNotes(listOf(data, "activity", "activity"));

    users.update(timestamp, true);
  } catch (...) {
    // A rolled-back kind may have changed the cached signed-in user in memory.
    db_.setCurrentUser();
    throw;
  }
}

void InitialDbApi::syncContacts(const DeltaList& items) {
  ContactDao& contacts = db_.getDao<ContactDao>();
  syncKind<Contact>(
      contacts, items, [&](const Json& item) { return contacts.saveContactSync(item); },
      // The files keep a copy of their customer's name and mobile.
      [&](const Json&, const Contact& c) { contacts.resetCustomer(*c.serverId); });
}

void InitialDbApi::syncDistricts(const DeltaList& items) {
  DistrictDao& districts = db_.getDao<DistrictDao>();
  districts.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      const std::string serverId = GM::getString(item, "_id");
      if (isDeletion(item)) {
        if (auto d = districts.findByServerId(serverId)) {
          // The files lose the district from their lists and its title from their names.
          districts.resetDistrict(serverId, std::string(), true);
          districts.remove<District>(d->id);
        }
        return;
      }
      District district = districts.saveDistrictSync(item);
      districts.save(district);
    });
  });
}

void InitialDbApi::syncHashtags(const DeltaList& items) {
  HashtagDao& hashtags = db_.getDao<HashtagDao>();
  hashtags.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      const std::string serverId = GM::getString(item, "_id");
      if (isDeletion(item)) {
        // Also removes the hashtag record itself.
        hashtags.resetHashtag(serverId, std::string(), true);
        return;
      }
      Hashtag hashtag = hashtags.saveHashtagSync(item);
      hashtags.save(hashtag);
    });
  });
}

void InitialDbApi::syncFolvans(const DeltaList& items, Places& removedPlaces) {
  FolvanDao& folvans = db_.getDao<FolvanDao>();
  folvans.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      if (isDeletion(item)) {
        // A removed binder also leaves its shelves and takes its filters with it, so
        // that nothing names a missing binder. Its places are kept for a binder of the
        // same id that the delta creates again: applied once or twice, it stands where
        // the removed one stood on a shelf that lists it (its first place in the delta).
        if (auto f = folvans.findByServerId(GM::getString(item, "_id"))) {
          auto places = folvans.getQuery<FolvanPosition>(FolvanPosition_.folvan.equals(f->id)).build().find();
          for (const auto& place : places)
            removedPlaces.try_emplace({place.shelves.targetId(), *f->serverId}, place.position);
          folvans.removeFolvan(*f);
        }
        return;
      }
      folvans.saveFolvan(item);
    });
  });
}

void InitialDbApi::syncUnseen(const DeltaList& items) {
  FileDao& files = db_.getDao<FileDao>();
  files.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      const int64_t code = GM::getIntNullable(item, "code").value_or(0);
      const std::string user = GM::getString(item, "user_ref");
      auto file = files.findByCodeForUnseen(code);
      if (!file) return;
      if (!file->notSeen) file->notSeen.emplace();
      reference_titles::removeFirst(*file->notSeen, user);
      files.BaseDao::save(*file);
    });
  });
}

void InitialDbApi::syncShelves(const DeltaList& items, Places& removedPlaces) {
  ShelvesDao& shelves = db_.getDao<ShelvesDao>();
  shelves.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      const std::string serverId = GM::getString(item, "_id");
      if (isDeletion(item)) {
        // With its binder positions; the binders stay.
        shelves.removeByServerId(serverId);
        return;
      }
      shelves.saveShelves(item, &removedPlaces);
    });
  });
}

void InitialDbApi::syncNotes(const DeltaList& items) {
  NoteDao& notes = db_.getDao<NoteDao>();
  syncKind<Note>(
      notes, items, [&](const Json& item) { return notes.initialSave(item); }, [](const Json&, const Note&) {});
}

void InitialDbApi::syncTasks(const DeltaList& items) {
  TaskDao& tasks = db_.getDao<TaskDao>();
  syncKind<Task>(
      tasks, items, [&](const Json& item) { return tasks.saveTaskSync(item); }, [](const Json&, const Task&) {});
}

void InitialDbApi::syncFiles(const DeltaList& items) {
  FileDao& files = db_.getDao<FileDao>();
  FileDao::SyncLookups lookups;
  files.runInTransaction([&] {
    items.forEach([&](const Json& item) {
      if (isDeletion(item)) {
        // A deleted file leaves no companion, note or match tag behind. Other files' tags
        // name it even when it is not stored here, and go with it too: otherwise the same
        // delta applied again, with the file stored by then, would remove more than the first time.
        const std::string serverId = GM::getString(item, "_id");
        if (auto f = files.findByServerId(serverId)) files.removeBulk({*f});
        else if (!serverId.empty()) MatchTagDao(db_, db_.getDao<UserDao>()).removeTagsNaming(serverId);
        return;
      }
      // Stored with its visit, details, measurements and tenant.
      File file = files.saveFileSync(item, lookups);
      files.saveInTransaction(file);
    });
  });
}

void InitialDbApi::syncFileNotes(const DeltaList& items) {
  FileNoteDao& notes = db_.getDao<FileNoteDao>();
  FileDao& files = db_.getDao<FileDao>();
  // The file a stored note belonged to before this record moved it, if it did.
  std::optional<std::string> formerFile;
  syncKind<FileNote>(
      notes, items,
      [&](const Json& item) {
        const auto stored = notes.findByServerId(GM::getString(item, "_id"));
        formerFile = stored ? stored->fileServerId : std::nullopt;
        return notes.saveFileNoteSync(item);
      },
      [&](const Json& item, const FileNote& note) {
        const auto fileRef = GM::getStringNullable(item, "file_ref");
        // A note moved to another file leaves the one it was on.
        if (formerFile && formerFile != fileRef) {
          auto former = files.findByServerId(*formerFile);
          if (former && former->notes.removeById(note.id)) files.BaseDao::save(*former);
        }
        // A note whose file is not stored stays stored on its own.
        if (!fileRef) return;
        auto file = files.findByServerId(*fileRef);
        if (!file || file->notes.indexOfId(note.id) >= 0) return;
        file->notes.add(note);
        files.BaseDao::save(*file);
      });
}

// ---------------------------------------------------------------------------------------
// First full download

int InitialDbApi::removeUserData() {
  UserDao& users = db_.getDao<UserDao>();
  const auto owner = users.user();
  const int64_t ownerId = owner ? owner->id : 0;
  const auto current = users.findCurrentUser();
  users.runInTransaction([&] {
    users.removeByParent(ownerId);
    db_.getDao<ContactDao>().removeByUser(ownerId);
    db_.getDao<DistrictDao>().removeByUser(ownerId);
    db_.getDao<HashtagDao>().removeByUser(ownerId);
    db_.getDao<FolvanDao>().removeByUser(ownerId);
    db_.getDao<ShelvesDao>().removeByUser(ownerId);
    db_.getDao<TaskDao>().removeByUser(ownerId);
    db_.getDao<NoteDao>().removeByUser(current ? current->id : 0);
  });
  // Files in passes of their own, so that no single transaction grows too large.
  FileDao& files = db_.getDao<FileDao>();
  int passes = 1;
  while (files.removeByParent(ownerId)) ++passes;
  return passes;
}

namespace {

// The page's items, each checked to be an object before anything is stored.
const Json& pageItems(const Json& page) {
  const Json& items = GM::getList(page, "data");
  for (const Json& item : items)
    if (!item.is_object()) throw JsonTypeError("a page item is not an object");
  return items;
}

}  // namespace

std::map<std::string, int64_t> InitialDbApi::saveAgents(const Json& page) {
  Json kept;
  const Json& items = usable(pageItems(page), kept, "agent", true);
  UserDao& users = db_.getDao<UserDao>();
  const auto current = users.findCurrentUser();
  const bool currentIsAgent = current && current->parent.targetId() != 0;
  std::map<std::string, int64_t> ids;
  users.runInTransaction([&] {
    for (const Json& item : items) {
      if (!GM::getMapNullable(item, "agent_ref")) continue;
      const Json agent = agentRecord(item);
      const std::string serverId = GM::getString(agent, "_id");
      if (currentIsAgent && current->serverId == serverId) {
        // The signed-in agent's own record stays as the sign-in stored it.
        ids.emplace(serverId, current->id);
        continue;
      }
      if (GM::getInt(GM::getMap(item, "status"), "type") == kRemovedAgentStatus) {
        // An agent that has left is dropped here as the delta drops it.
        users.removeAgent(serverId);
        continue;
      }
      const User saved = users.saveAgent(agent);
      ids.emplace(serverId, saved.id);
    }
  });
  return ids;
}

int64_t InitialDbApi::saveNotes(const Json& page) {
  const Json& items = pageItems(page);
  Json kept;
  NoteDao& notes = db_.getDao<NoteDao>();
  notes.runInTransaction([&] {
    for (const Json& item : usable(items, kept, "note")) {
      Note note = notes.initialSave(item);
      notes.save(note);
    }
  });
  return static_cast<int64_t>(items.size());
}

int64_t InitialDbApi::saveTasks(const Json& page) {
  const Json& items = pageItems(page);
  TaskDao& tasks = db_.getDao<TaskDao>();
  Json kept;
  std::vector<Task> built;
  for (const Json& item : usable(items, kept, "task")) built.push_back(tasks.initialSave(item));
  adoptStored(tasks, Task_.serverId, built);
  tasks.putMany(built);
  return static_cast<int64_t>(items.size());
}

std::map<std::string, Contact> InitialDbApi::saveContacts(const Json& page) {
  Json kept;
  const Json& items = usable(pageItems(page), kept, "contact");
  ContactDao& contacts = db_.getDao<ContactDao>();
  std::vector<Contact> built;
  for (const Json& item : items) built.push_back(contacts.initialSave(item));
  adoptStored(contacts, Contact_.serverId, built);
  contacts.putMany(built);
  std::map<std::string, Contact> byId;
  for (const auto& c : built)
    if (c.serverId) byId.emplace(*c.serverId, c);
  return byId;
}

namespace {

// Districts and hashtags of a page: a server id and a title, owned by the account.
template <class T, class Handle>
std::map<std::string, T> saveTitled(BaseDao& dao, const Handle& serverIdHandle, const Json& items,
                                    int64_t ownerId) {
  std::vector<T> built;
  for (const Json& item : items) {
    T record;
    record.serverId = GM::getServerId(item);
    record.title = GM::getStringNullable(item, "title");
    record.user.setTargetId(ownerId);
    built.push_back(std::move(record));
  }
  adoptStored(dao, serverIdHandle, built);
  dao.putMany(built);
  std::map<std::string, T> byId;
  for (const auto& r : built) byId.emplace(*r.serverId, r);
  return byId;
}

}  // namespace

std::map<std::string, District> InitialDbApi::saveDistricts(const Json& page) {
  Json kept;
  const Json& items = usable(pageItems(page), kept, "district");
  const auto owner = db_.getDao<UserDao>().user();
  return saveTitled<District>(db_.getDao<DistrictDao>(), District_.serverId, items, owner ? owner->id : 0);
}

std::map<std::string, Hashtag> InitialDbApi::saveHashtags(const Json& page) {
  Json kept;
  const Json& items = usable(pageItems(page), kept, "hashtag");
  const auto owner = db_.getDao<UserDao>().user();
  return saveTitled<Hashtag>(db_.getDao<HashtagDao>(), Hashtag_.serverId, items, owner ? owner->id : 0);
}

std::map<std::string, Folvan> InitialDbApi::saveFolvans(const Json& page) {
  Json kept;
  const Json& items = usable(pageItems(page), kept, "binder");
  FolvanDao& folvans = db_.getDao<FolvanDao>();
  std::map<std::string, Folvan> byId;
  folvans.runInTransaction([&] {
    std::vector<Folvan> built;
    for (const Json& item : items) {
      const std::string serverId = GM::getString(item, "_id");
      if (byId.count(serverId)) continue;
      // A binder stored already has its filters and access replaced, not added to.
      if (folvans.findByServerId(serverId)) {
        byId.emplace(serverId, folvans.saveFolvan(item));
        continue;
      }
      built.push_back(folvans.initialSave(item));
      byId.emplace(serverId, Folvan{});
    }
    folvans.putMany(built);
    for (auto& f : built) byId[*f.serverId] = std::move(f);
  });
  return byId;
}

int64_t InitialDbApi::saveShelves(const Json& page, const std::map<std::string, Folvan>& folvans) {
  const Json& items = pageItems(page);
  Json kept;
  ShelvesDao& shelves = db_.getDao<ShelvesDao>();
  shelves.runInTransaction([&] {
    for (const Json& item : usable(items, kept, "shelf")) shelves.initialSave(item, folvans);
  });
  return static_cast<int64_t>(items.size());
}

int64_t InitialDbApi::saveFiles(const Json& page, const std::map<std::string, int64_t>& agents,
                                const std::map<std::string, Contact>& contacts,
                                const std::map<std::string, Hashtag>& hashtags,
                                const std::map<std::string, District>& districts) {
  const Json& items = pageItems(page);
  Json kept;
  FileDao& files = db_.getDao<FileDao>();
  const auto owner = db_.getDao<UserDao>().user();
  std::map<std::string, City> cities;
  files.runInTransaction([&] {
    std::vector<MatchTag> tags;
    for (const Json& item : usable(items, kept, "file")) {
      auto built = files.initialSave(item, owner, agents, districts, hashtags, contacts, cities);
      // With its companions, which a plain batch of files would leave unstored.
      files.saveInTransaction(built.file);
      for (auto& tag : built.matchTags) tags.push_back(std::move(tag));
    }
    files.putMany(tags);
  });
  return static_cast<int64_t>(items.size());
}

int64_t InitialDbApi::saveUnseen(const Json& page) {
  const Json& items = pageItems(page);
  FileDao& files = db_.getDao<FileDao>();
  files.runInTransaction([&] {
    for (const Json& item : items) {
      if (isDeletion(item)) continue;
      const int64_t code = GM::getIntNullable(item, "code").value_or(0);
      const std::string user = GM::getString(item, "user_ref");
      auto file = files.findByCodeForUnseen(code);
      if (!file) continue;
      if (!file->notSeen) file->notSeen.emplace();
      file->notSeen->push_back(user);
      // At once, so that a second report on the same file adds to this one.
      files.BaseDao::save(*file);
    }
  });
  return static_cast<int64_t>(items.size());
}

int64_t InitialDbApi::saveFileNotes(const Json& page) {
  const Json& items = pageItems(page);
  Json kept;
  FileNoteDao& notes = db_.getDao<FileNoteDao>();
  FileDao& files = db_.getDao<FileDao>();
  notes.runInTransaction([&] {
    std::vector<File> touched;
    std::map<std::string, std::size_t> placeOf;
    for (const Json& item : usable(items, kept, "file note")) {
      const auto fileRef = GM::getStringNullable(item, "file_ref");
      if (!fileRef) continue;
      auto place = placeOf.find(*fileRef);
      if (place == placeOf.end()) {
        auto file = files.findByServerId(*fileRef);
        if (!file) continue;
        touched.push_back(std::move(*file));
        place = placeOf.emplace(*fileRef, touched.size() - 1).first;
      }
      FileNote note = notes.initialSave(item);
      notes.save(note);
      File& file = touched[place->second];
      if (file.notes.indexOfId(note.id) < 0) file.notes.add(note);
    }
    files.BaseDao::putMany(touched);
  });
  return static_cast<int64_t>(items.size());
}

void InitialDbApi::finish(int64_t time) { db_.getDao<UserDao>().update(time, true); }

}  // namespace localdb
