/*
 * Turns live notices into writes to the local database, and into an Outcome that tells the caller
 * what to do afterwards. A handler picks its branch by the notice's type, reads the keys that
 * branch needs, calls the database facades and usually builds a post with the type and the ids
 * concerned, so that open pages can follow. Most handlers post even for a type they store nothing
 * for. The handlers share no state but the database; for binders and shelves they also work out
 * whether the signed-in member gained access that calls for a fetch.
 */
#include "notification_families.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "local_database/api/account_db_api.h"
#include "local_database/api/contact_db_api.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/api/note_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/api/task_db_api.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/util/get_members.h"

namespace broadcast::notification {

namespace {

using GM = localdb::GetMembers;
using localdb::JsonTypeError;

Outcome posted(std::string topic, Json payload) {
  // The other fields keep their defaults: applied, no sign-out, no login popup and no fetch. A
  // handler that needs more sets it on the result.
  Outcome outcome;
  outcome.post = Post{std::move(topic), std::move(payload)};
  return outcome;
}

Json typeAndId(const Notice& notice, Json id) {
  return Json{{"type", notice.type}, {"id", std::move(id)}};
}

bool is(const Notice& notice, std::initializer_list<const char*> types) {
  for (const char* type : types)
    if (notice.type == type) return true;
  return false;
}

std::vector<std::string> textsOrNone(const Json& map, const char* key) {
  return GM::getListDynamicAsListString(map, key).value_or(std::vector<std::string>{});
}

std::vector<int64_t> integers(const Json& map, const char* key) {
  std::vector<int64_t> out;
  for (const Json& value : GM::getList(map, key)) {
    // The check is on the JSON kind, not the value: 3 passes, while 3.0 and "3" throw. The whole
    // list is read before the caller writes anything.
    if (!value.is_number_integer()) throw JsonTypeError(std::string("member \"") + key + "\": expected integers");
    out.push_back(value.get<int64_t>());
  }
  return out;
}

bool lists(const std::optional<std::vector<std::string>>& ids, const std::string& id) {
  // An absent list counts as one that does not name the id.
  return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
}

// The signed-in member's server id when access lists decide what it sees; empty for nobody
// signed in and for the manager and vice-managers, who see every binder and shelf.
std::string governedMember(localdb::FolvanDatabase& db) {
  const auto& current = db.currentUser();
  // A user without a server id gives the empty string as well. Callers must test for it before
  // comparing, or an empty id in a notice could pass for the member.
  if (!current || !current->serverId || db.getDao<localdb::UserDao>().isManagerLevel(current)) return {};
  return *current->serverId;
}

// A record sent whole gives the member access it did not hold here before.
template <class Dao>
bool opensToMember(localdb::FolvanDatabase& db, const Json& record) {
  const std::string me = governedMember(db);
  if (me.empty() || !lists(GM::getListDynamicAsListString(record, "access"), me)) return false;
  const auto held = db.getDao<Dao>().findByServerId(GM::getString(record, "_id"));
  // For member a2 and a record with access [a1, a2], the result is true if the stored record lists
  // only a1 or if none is stored, and false once the stored one lists a2 too.
  return !held || !lists(held->access, me);
}

// The member's page granted the signed-in member records it may not hold here.
bool grantsToMember(localdb::FolvanDatabase& db, const Json& data) {
  const std::string me = governedMember(db);
  // A notice that only takes access away has no "success_add" entries and gives false: there is
  // nothing to fetch for it.
  return !me.empty() && GM::getString(data, "agent_id") == me && !textsOrNone(data, "success_add").empty();
}

}  // namespace

Json optionalText(const Json& map, const char* key) {
  const auto text = GM::getStringNullable(map, key);
  return text ? Json(*text) : Json(nullptr);
}

std::string refId(const Json& map, const char* key) {
  const auto it = map.is_object() ? map.find(key) : map.end();
  // Both {"agent_ref": "a7"} and {"agent_ref": {"_id": "a7"}} give a7. Other kinds fall through to
  // the text read below, which throws on them.
  if (it != map.end() && it->is_object()) return GM::getString(*it, "_id");
  return GM::getString(map, key);
}

// --- binders ---

Outcome handleFolvanEvents(const Notice& n) {
  localdb::FolvanDbApi folvans(n.db);
  bool fetch = false;
  if (n.type == "create") {
    folvans.saveFolvan(GM::getMap(n.data, "result"), GM::getStringNullable(n.data, "shelf_id"));
  } else if (n.type == "delete") {
    folvans.removeFolvan(GM::getString(n.data, "_id"));
  } else if (n.type == "edit") {
    folvans.editFolvan(GM::getIntNullable(n.data, "color"), GM::getStringNullable(n.data, "name"),
                       GM::getString(n.data, "_id"));
  } else if (n.type == "agent_access") {
    fetch = grantsToMember(n.db, n.data);
    // The two lists go on as optionals, so the facade can tell an absent list from an empty one.
    folvans.changeAgentAccess(GM::getListDynamicAsListString(n.data, "success_add"),
                              GM::getString(n.data, "agent_id"),
                              GM::getListDynamicAsListString(n.data, "success_remove"));
  } else if (n.type == "access") {
    // The binder comes whole, but a member just given it may lack the other shelves it stands on.
    fetch = opensToMember<localdb::FolvanDao>(n.db, n.data);
    // This save must follow the test above, which compares the notice with the access list still
    // stored. Saved first, the new grant would look as if it had been held before.
    folvans.saveFolvan(n.data, GM::getStringNullable(n.data, "shelf_id"));
  }
  Outcome outcome = posted("folvan_notify", typeAndId(n, optionalText(n.data, "_id")));
  outcome.fetch = fetch;
  return outcome;
}

// --- shelves ---

Outcome handleShelvesEvents(const Notice& n) {
  localdb::ShelvesDbApi shelves(n.db);
  Json id = nullptr;
  bool fetch = false;
  if (is(n, {"create", "edit", "access"})) {
    id = optionalText(n.data, "_id");
    shelves.saveShelves(n.data);
  } else if (n.type == "remove") {
    const std::string shelfId = GM::getString(n.data, "_id");
    id = shelfId;
    shelves.removeShelves(shelfId);
  } else if (n.type == "shelf_folvan") {
    std::vector<std::string> added;
    for (const Json& entry : GM::getList(n.data, "folvan_add")) {
      // An entry without a "folvan_id" is skipped, not treated as an error, unlike a record of the
      // wrong kind below.
      if (auto folvanId = GM::getStringNullable(entry, "folvan_id")) added.push_back(std::move(*folvanId));
    }
    std::vector<Json> records;
    for (const Json& record : GM::getList(n.data, "folvans")) {
      // The records are checked and collected before the facade is called, so a bad one throws
      // before any binder is moved.
      if (!record.is_object()) throw JsonTypeError("member \"folvans\": expected objects");
      records.push_back(record);
    }
    const std::string shelfId = GM::getString(n.data, "shelf_id");
    id = shelfId;
    localdb::FolvanDbApi(n.db).manageShelvesFolvans(added, records, textsOrNone(n.data, "folvan_remove"), shelfId);
  } else if (n.type == "folvan_remove") {
    const std::string shelfId = GM::getString(n.data, "shelf_id");
    id = shelfId;
    localdb::FolvanDbApi(n.db).removeFolvanFromShelves(GM::getString(n.data, "folvan_id"), shelfId);
  } else if (n.type == "agent_access") {
    id = optionalText(n.data, "_id");
    fetch = grantsToMember(n.db, n.data);
    shelves.changeAgentAccess(GM::getListDynamicAsListString(n.data, "success_add"),
                              GM::getString(n.data, "agent_id"),
                              GM::getListDynamicAsListString(n.data, "success_remove"));
  } else {
    // An unknown type stores nothing, but it is still posted with its id, or with null if it has
    // none.
    id = optionalText(n.data, "_id");
  }
  Outcome outcome = posted("shelf_notify", typeAndId(n, std::move(id)));
  outcome.fetch = fetch;
  return outcome;
}

// --- files ---

namespace {

// A file just created elsewhere counts as unseen here, unless this user registered it or it
// is private or archived; a file sent to this user always does; edits and copies keep
// whatever the record says.
bool storedAsUnseen(const Notice& n, const Json& record) {
  // This comes before the private and archived tests, so they do not hold back a file that was
  // sent.
  if (n.type == "send") return true;
  if (n.type != "create") return false;
  // A missing "trade_ref" counts as 0. The bound is exclusive: 8 is not archived, 9 is.
  const bool archived = GM::getIntNullable(record, "trade_ref").value_or(0) > 8;
  bool isPrivate = false;
  if (const Json* status = GM::getMapNullable(record, "status"))
    isPrivate = GM::getBoolNullable(*status, "is_private").value_or(false);
  if (archived || isPrivate) return false;
  const auto registeredBy = GM::getStringNullable(n.data, "register_id");
  const auto& current = n.db.currentUser();
  // The test that the user has a server id matters: two empty optionals compare equal, so without
  // it a notice with no "register_id" would count as this user's own.
  const bool byMe = current && current->serverId && registeredBy == current->serverId;
  return !byMe;
}

}  // namespace

Outcome handleFileEvents(const Notice& n) {
  localdb::FileDbApi files(n.db);
  Json id = nullptr;
  if (is(n, {"create", "edit", "copy", "send"})) {
    // A copy, because the notice's data is const and "seen" may be set on the record before it is
    // saved.
    Json record = GM::getMap(n.data, "file");
    id = GM::getString(record, "_id");
    // When the answer is no, "seen" is left as the record has it, not set to true.
    if (storedAsUnseen(n, record)) record["seen"] = false;
    files.saveFile(record);
  } else if (n.type == "change") {
    std::string oldId;
    if (const Json* old = GM::getMapNullable(n.data, "old"))
      oldId = GM::getStringNullable(*old, "file_id").value_or(std::string());
    // The new record is read before the old file is removed, and the removal comes before the
    // save. In the other order, a notice whose old and new ids are the same could remove the file
    // just stored.
    const Json& record = GM::getMap(n.data, "file");
    // An empty id names no file; drafts, which have no server id yet, must not match it.
    if (!oldId.empty()) files.removeFile(oldId);
    files.saveFile(record);
  } else if (n.type == "action") {
    files.actionOnFile(GM::getList(n.data, "action"), GM::getString(n.data, "key"));
  } else if (n.type == "clean") {
    std::vector<localdb::FilterModel> filters;
    // The filter list is optional and an absent one leaves the vector empty, while "property_id"
    // and "trade_id" below are required.
    if (const Json* list = GM::getListNullable(n.data, "filter")) {
      for (const Json& filter : *list) filters.push_back(localdb::FilterModel::fromJson(filter));
    }
    // The notice names the files the server removed: exactly those go.
    files.emptiedRecycleBin(GM::getListNullable(n.data, "ids"), filters, GM::getInt(n.data, "property_id"),
                            GM::getInt(n.data, "trade_id"));
  } else if (n.type == "hashtag") {
    // The file concerned goes with the notice: a page showing it follows its hashtags.
    id = GM::getString(n.data, "file_id");
    files.changeHashtags(textsOrNone(n.data, "success_add"), GM::getString(n.data, "file_id"),
                         textsOrNone(n.data, "success_remove"));
  } else if (n.type == "seen") {
    // The files are named by integer codes here, not by server ids, so the posted id stays null.
    files.setSeen(integers(n.data, "code"));
  } else if (n.type == "tag") {
    files.tagFile(GM::getString(n.data, "id"), GM::getString(n.data, "tag_for"), GM::getInt(n.data, "status"));
  }
  // The list is read again for every type, since the post carries it whenever the notice has one.
  // Only the "action" branch above insists on it.
  const Json* action = GM::getListNullable(n.data, "action");
  // The payload is built while the transaction is still open, so a "key" that is not text throws
  // here and undoes the writes made above.
  return posted("property_notify", Json{{"type", n.type},
                                        {"key", optionalText(n.data, "key")},
                                        {"action", action ? *action : Json(nullptr)},
                                        {"id", std::move(id)}});
}

// --- districts and hashtags ---

Outcome handleDistrictEvents(const Notice& n) {
  Json id = nullptr;
  if (is(n, {"create", "edit"})) {
    id = optionalText(n.data, "_id");
    localdb::DistrictDbApi(n.db).saveDistrict(n.data);
  } else if (n.type == "remove") {
    const std::string districtId = GM::getString(n.data, "district_id");
    id = districtId;
    // The files are reset while the district is still stored; both steps belong to the same
    // transaction, so neither stays without the other.
    localdb::FileDbApi(n.db).resetDistrict(districtId);
    localdb::DistrictDbApi(n.db).removeDistrict(districtId);
  } else if (n.type == "merge") {
    const std::string merged = GM::getString(n.data, "id_1");
    const std::string kept = GM::getString(n.data, "id_2");
    // The post names the district merged away, "id_1", and not the one kept. The order of the two
    // arguments below matters for the same reason: swapped, they would name the wrong district as
    // the one to keep.
    id = merged;
    localdb::DistrictDbApi(n.db).mergeDistricts(merged, kept);
  } else {
    id = optionalText(n.data, "_id");
  }
  return posted("district_notify", typeAndId(n, std::move(id)));
}

Outcome handleHashTagEvents(const Notice& n) {
  Json id = optionalText(n.data, "_id");
  if (is(n, {"create", "edit"})) {
    localdb::HashtagDbApi(n.db).saveHashtag(n.data);
  } else if (n.type == "remove") {
    // The id may be null for the post, but a removal has to name its hashtag: this stricter read
    // throws without one.
    localdb::FileDbApi(n.db).resetHashtag(GM::getString(n.data, "_id"));
  }
  return posted("hashtag_notify", typeAndId(n, std::move(id)));
}

// --- notes and tasks ---

Outcome handleNoteEvents(const Notice& n) {
  // Read before the type is looked at, so a notice without an "_id" throws whatever its type.
  const std::string id = GM::getString(n.data, "_id");
  localdb::NoteDbApi notes(n.db);
  if (is(n, {"create", "edit"})) notes.saveNote(n.data);
  else if (n.type == "remove") notes.removeNote(id);
  return posted("note_notify", typeAndId(n, id));
}

Outcome handleTaskEvents(const Notice& n) {
  const std::string id = GM::getString(n.data, "_id");
  localdb::TaskDbApi tasks(n.db);
  // A task marked done arrives as a record and is saved the same way as an edited one.
  if (is(n, {"create", "edit", "done"})) tasks.saveTask(n.data);
  else if (n.type == "remove") tasks.removeTask(id);
  return posted("task_notify", typeAndId(n, id));
}

// --- file notes ---

Outcome handleFileNoteEvents(const Notice& n) {
  localdb::FileNoteDbApi fileNotes(n.db);
  // Stays an empty array except for a deletion, so listeners find an array under "ids" for every
  // type.
  Json ids = Json::array();
  std::string fileId;
  if (is(n, {"create", "edit"})) {
    // The saved note is kept because its local id, not the server's, is what the file's list of
    // notes is searched by below.
    const localdb::FileNote note = fileNotes.save(n.data);
    fileId = GM::getStringNullable(n.data, "file_ref").value_or(std::string());
    // An empty id names no file; drafts, which have no server id yet, must not match it.
    auto file = fileId.empty() ? std::nullopt : localdb::FileDbApi(n.db).findByServerId(fileId);
    // An edit, or a notice that comes twice, finds the note already linked and must not add it
    // again. If the file is not stored here, the note is saved without a link.
    if (file && file->notes.indexOfId(note.id) < 0) {
      file->notes.add(note);
      file->notes.applyToDb();
    }
  } else if (n.type == "delete") {
    // The removed notes come as a list in place of the data object.
    const auto it = n.content.find("data");
    if (it != n.content.end() && !it->is_null()) {
      if (!it->is_array()) throw JsonTypeError("member \"data\": expected an array of removed notes");
      for (const Json& entry : *it) {
        const std::string noteId = GM::getString(entry, "_id");
        ids.push_back(noteId);
        fileNotes.remove(noteId);
        // The last entry decides: removing n1 and n2, both of file f1, posts ids [n1, n2] and
        // fileId f1.
        fileId = GM::getStringNullable(entry, "file_ref").value_or(std::string());
      }
    }
  }
  return posted("activity_notify", Json{{"type", n.type},
                                        {"id", optionalText(n.data, "_id")},
                                        {"ids", std::move(ids)},
                                        {"fileId", fileId}});
}

// --- contacts and media links: stored, never posted ---

Outcome handleContactEvents(const Notice& n) {
  if (!is(n, {"create", "edit", "delete"})) return {};
  const bool dead = GM::getBoolNullable(n.data, "die").value_or(false);
  // This "type" is the contact's list of roles inside the data, not the type of the notice. A
  // contact that is marked "die" or has no roles left is removed, even when the notice is an edit.
  const Json* roles = GM::getListNullable(n.data, "type");
  localdb::ContactDbApi contacts(n.db);
  if (dead || !roles || roles->empty())
    contacts.removeContact(GM::getString(n.data, "_id"));
  else
    contacts.saveContact(n.data);
  return {};
}

Outcome handleMediaEvents(const Notice& n) {
  if (n.type != "remove") return {};
  const auto link = n.data.find("media_link");
  // A missing or non-text link ends the handling without a throw, so the notice counts as applied
  // and no fetch follows.
  if (link == n.data.end() || !link->is_string()) return {};
  const std::string& url = link->get_ref<const std::string&>();
  // The three tests are independent, not alternatives: one notice can take the same link from a
  // file, an account and a file note.
  if (n.data.contains("property"))
    localdb::FileDbApi(n.db).removeMedia(GM::getString(GM::getMap(n.data, "property"), "file_id"), url);
  if (n.data.contains("account"))
    localdb::AccountDbApi(n.db).removeMedia(GM::getString(GM::getMap(n.data, "account"), "user_id"), url);
  if (n.data.contains("activity"))
    localdb::FileNoteDbApi(n.db).removeMedia(GM::getString(GM::getMap(n.data, "activity"), "activity_id"), url);
  return {};
}

// The default Outcome counts as applied, so the notice is taken as handled with nothing stored or
// posted.
Outcome handleChannelEvents(const Notice&) { return {}; }

// A conversation's message: nothing is stored (conversations live on the server only), but the
// badge of unread conversations is counted again. What the notice names is passed on when it
// reads; a notice naming nothing still counts.
Outcome handleMessageEvents(const Notice& n) {
  // Unlike optionalText, this gives null for a value of the wrong kind. A throw would lose the
  // post, and with it the new count.
  const auto text = [&](const char* key) {
    const auto it = n.data.find(key);
    return it != n.data.end() && it->is_string() ? *it : Json(nullptr);
  };
  return posted("message_notify",
                Json{{"type", n.type}, {"id", text("_id")}, {"conversation", text("conversation_ref")}});
}

}  // namespace broadcast::notification
