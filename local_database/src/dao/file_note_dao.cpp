/*
 * Turns server JSON records into file notes and stores, finds and removes them by server id. The
 * save, sync and first-download entries share one conversion, which updates the stored note with
 * the same server id or starts a new one. Only the plain save writes its result; the other two
 * return the note unsaved, so storing it is left to their caller.
 */
#include "local_database/dao/file_note_dao.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "local_database/dao/user_dao.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace localdb {

namespace {
using GM = GetMembers;
}  // namespace

FileNoteDao::FileNoteDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<FileNote> FileNoteDao::findByServerId(const std::string& serverId) const {
  return getQuery<FileNote>(FileNote_.serverId.equals(serverId)).build().findFirst();
}

FileNote FileNoteDao::build(const Json& json) const {
  // Everything is read first, so that a type error leaves no half-built note.
  auto serverId = GM::getServerId(json);
  const auto owner = GM::getString(json, "owner_ref");
  const auto author = GM::getString(json, "user_ref");
  auto message = GM::getStringNullable(json, "message");
  const auto createdAt = GM::getIntNullable(json, "created_at");
  const auto create = GM::getIntNullable(json, "create");
  const auto type = GM::getIntNullable(json, "type");
  auto fileRef = GM::getStringNullable(json, "file_ref");
  const auto links = GM::getListDynamicAsListString(json, "media_links");
  auto repliedTo = GM::getStringNullable(json, "replied_to");

  // Starting from the stored note keeps its local id, so a later save replaces that note instead
  // of adding a second one.
  FileNote note = findByServerId(serverId).value_or(FileNote{});
  note.serverId = std::move(serverId);
  // The account owner writes as the account, anyone else as an agent of the current account.
  const auto user = userDao().findByServerId(author, owner == author ? UserType::user : UserType::agent);
  // Target id 0 means no user, so an unknown author also clears a link the stored note had.
  note.user.setTargetId(user ? user->id : 0);
  note.message = std::move(message);
  if (createdAt) note.createdDate = *createdAt;
  // The later assignment wins: created_at 100 with create 200 gives 200. With neither, the stored
  // date stays.
  if (create) note.createdDate = *create;
  note.messageType = messageTypeFromCode(type.value_or(0));
  note.fileServerId = std::move(fileRef);
  // Without a list in the record, the stored documents are kept.
  if (links) {
    // The server sends the whole media list, so the stored list follows it exactly.
    note.documents = *links;
  }
  note.repliedTo = std::move(repliedTo);
  return note;
}

FileNote FileNoteDao::saveFileNote(const Json& json) {
  FileNote note = build(json);
  save(note);
  return note;
}

FileNote FileNoteDao::saveFileNoteSync(const Json& json) const { return build(json); }

FileNote FileNoteDao::initialSave(const Json& json) const { return build(json); }

void FileNoteDao::removeFileNote(const std::string& serverId) {
  getQuery<FileNote>(FileNote_.serverId.equals(serverId)).build().remove();
}

// Reading and saving share one transaction, so no other write comes between them. An unknown note
// or link changes nothing, and only the first matching link is erased.
void FileNoteDao::removeMedia(const std::string& serverId, const std::string& link) {
  runInTransaction([&] {
    auto note = findByServerId(serverId);
    if (!note || !note->documents) return;
    auto& docs = *note->documents;
    auto it = std::find(docs.begin(), docs.end(), link);
    if (it == docs.end()) return;
    docs.erase(it);
    save(*note);
  });
}

std::vector<FileNote> FileNoteDao::getFileNotes(const std::string& fileServerId) const {
  return getQuery<FileNote>(FileNote_.fileServerId.equals(fileServerId))
      .order(FileNote_.createdDate, objectstore::Order::Descending)
      .build()
      .find();
}

}  // namespace localdb
