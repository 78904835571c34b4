/*
 * Turns server JSON into note records and answers searches and counts for the signed-in user. Both
 * ways of saving go through one builder, which starts from the stored note of the same server id;
 * the initial load gets the note back unstored, while a single save also stores it. Searches and
 * counts select by the author's server id, but removal for a user selects by the local user id.
 */
#include "local_database/dao/note_dao.h"

#include <QDate>
#include <QDateTime>
#include <nlohmann/json.hpp>

#include "local_database/dao/user_dao.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {
using GM = GetMembers;
using NoteCondition = objectstore::Condition<Note>;
}  // namespace

NoteDao::NoteDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

std::optional<Note> NoteDao::findByServerId(const std::string& serverId) const {
  return getQuery<Note>(Note_.serverId.equals(serverId)).build().findFirst();
}

// Gives an empty text when nobody is signed in or the user has no server id; searches and counts
// then filter on that text instead of failing.
std::string NoteDao::currentServerId() const {
  auto current = userDao().findCurrentUser();
  return current && current->serverId ? *current->serverId : std::string();
}

Note NoteDao::build(const Json& json, bool requireDate) const {
  // Everything is read first, so that a type error leaves no half-built note.
  auto serverId = GM::getServerId(json);
  auto author = GM::getStringNullable(json, "user_ref");
  auto title = GM::getStringNullable(json, "title");
  auto body = GM::getStringNullable(json, "body");
  auto color = GM::getStringNullable(json, "color");
  // A single save takes the date map by reference, so it must be there. The initial load accepts a
  // null pointer, and the note then has no alarm.
  const Json* date = requireDate ? &GM::getMap(json, "date") : GM::getMapNullable(json, "date");
  std::optional<int64_t> alarm = date ? GM::getIntNullable(*date, "alarm") : std::nullopt;
  auto updatedAt = GM::getIntNullable(json, "updated_at");

  // Starting from the stored note keeps its record id, so that saving updates it instead of adding
  // a second one.
  Note note = findByServerId(serverId).value_or(Note{});
  note.serverId = std::move(serverId);
  auto current = userDao().findCurrentUser();
  note.user.setTargetId(current ? current->id : 0);
  note.userServerId = std::move(author);
  note.title = std::move(title);
  note.body = std::move(body);
  note.color = std::move(color);
  note.alarmDate = alarm;
  note.createDate = updatedAt;
  return note;
}

Note NoteDao::initialSave(const Json& json) const { return build(json, false); }

Note NoteDao::saveNote(const Json& json) {
  Note note = build(json, true);
  save(note);
  return note;
}

bool NoteDao::removeByServerId(const std::string& serverId) {
  return getQuery<Note>(Note_.serverId.equals(serverId)).build().remove() > 0;
}

void NoteDao::removeByUser(int64_t userId) {
  getQuery<Note>(Note_.user.equals(userId)).build().remove();
}

std::pair<int64_t, int64_t> NoteDao::todayWindow() {
  const QDate today = QDate::currentDate();
  const int64_t start = today.startOfDay().toMSecsSinceEpoch();
  // The next midnight is asked of the calendar, not computed as 24 hours later, so days of 23 or
  // 25 hours come out right. On a 23-hour day the window ends 82,799,999 ms after its start.
  const int64_t next = today.addDays(1).startOfDay().toMSecsSinceEpoch();
  return {start, next - 1};
}

namespace {
NoteCondition inToday() {
  auto [start, end] = NoteDao::todayWindow();
  return Note_.alarmDate.notNull() & Note_.alarmDate.between(start, end);
}
}  // namespace

std::vector<Note> NoteDao::search(std::optional<bool> today, const std::optional<std::string>& text) const {
  NoteCondition condition = Note_.userServerId.equals(currentServerId());
  if (text) {
    const std::string fixed = Util::fixNumbers(*text);
    // The two text tests are joined first: a hit in body or title is enough, while the author must
    // still match.
    condition &= Note_.body.contains(fixed) | Note_.title.contains(fixed);
  }
  // False and none act alike and leave the search open to every date.
  if (today.value_or(false)) condition &= inToday();
  return getQuery<Note>(condition)
      .order(Note_.alarmDate, objectstore::Order::Descending)
      .build()
      .limit(kSearchLimit)
      .find();
}

int64_t NoteDao::myNotesCount() const {
  return static_cast<int64_t>(getQuery<Note>(Note_.userServerId.equals(currentServerId())).build().count());
}

int64_t NoteDao::todayCount() const {
  return static_cast<int64_t>(
      getQuery<Note>(Note_.userServerId.equals(currentServerId()) & inToday()).build().count());
}

}  // namespace localdb
