/*
 * Checks how notes are built from server records, which of them count as today's, how they are
 * searched and how they are removed. Each test runs with "me" signed in, and lists and counts
 * cover only that user's notes. The helper note() makes the record, saveNote() stores a single
 * one, and initialSave() with putMany() is the route for the first download.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <nlohmann/json.hpp>

#include "dao_test_support.h"
#include "local_database/dao/note_dao.h"
#include "local_database/entities/note.h"
#include "local_database/util/get_members.h"

namespace {

using Json = nlohmann::ordered_json;

// Uses the machine's local time, since "today" is a local day.
int64_t todayAt(int h, int m, int s, int ms = 0) {
  return QDateTime(QDate::currentDate(), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

class Notes : public ::testing::Test {
 protected:
  void SetUp() override { me = store.signIn("me"); }
  localdb::NoteDao& notes() { return store.db().getDao<localdb::NoteDao>(); }
  Json note(const std::string& id, std::optional<int64_t> alarm, const std::string& author = "me",
            const std::string& title = "t", const std::string& body = "b") {
    // The date object is there even without an alarm, because saveNote() refuses a record that
    // lacks it.
    Json date = Json::object();
    if (alarm) date["alarm"] = *alarm;
    return Json{{"_id", id}, {"user_ref", author}, {"title", title}, {"body", body}, {"color", "#fff"}, {"date", date}};
  }
  std::vector<std::string> ids(const std::vector<localdb::Note>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.serverId.value_or(""));
    return out;
  }
  daotest::Store store;
  localdb::User me;
};

TEST_F(Notes, SaveBuildsAndUpdatesOneRecord) {
  auto first = notes().saveNote(note("n1", 5, "me", "title"));
  EXPECT_EQ(first.user.targetId(), me.id);
  EXPECT_EQ(first.alarmDate, 5);
  // The same id leads to an update of the stored note, not to a second one, and the record is
  // taken as complete: what it omits is cleared.
  auto again = notes().saveNote(Json{{"_id", "n1"}, {"date", Json::object()}, {"updated_at", 9}});
  EXPECT_EQ(again.id, first.id);
  auto stored = notes().findByServerId("n1");
  EXPECT_FALSE(stored->title);  // absent keys clear their fields
  EXPECT_FALSE(stored->alarmDate);
  // The creation date is filled from "updated_at", the only date this record has.
  EXPECT_EQ(stored->createDate, 9);
  EXPECT_EQ(store.db().obxStore().box<localdb::Note>().count(), 1u);
}

TEST_F(Notes, RequiredKeysFailWithTypeError) {
  EXPECT_THROW(notes().saveNote(Json{{"date", Json::object()}}), localdb::JsonTypeError);
  EXPECT_THROW(notes().saveNote(Json{{"_id", "n1"}}), localdb::JsonTypeError);
  EXPECT_THROW(notes().saveNote(Json{{"_id", "n1"}, {"date", {{"alarm", "5"}}}}), localdb::JsonTypeError);
  EXPECT_EQ(store.db().obxStore().box<localdb::Note>().count(), 0u);
  // The first download takes a note without a date object as one without alarm.
  EXPECT_FALSE(notes().initialSave(Json{{"_id", "n1"}}).alarmDate);
}

TEST_F(Notes, TodayRunsFromMidnightToNextMidnight) {
  struct Case {
    const char* name;
    std::optional<int64_t> alarm;
    bool today;
  };
  const int64_t midnight = todayAt(0, 0, 0);
  // Asks for the start of the next day instead of adding 24 hours, which would be off on a day
  // when the clocks change.
  const int64_t next = QDate::currentDate().addDays(1).startOfDay().toMSecsSinceEpoch();
  const Case cases[] = {
      {"midnight", midnight, true},
      {"noon", todayAt(12, 0, 0), true},
      {"23:59:00", todayAt(23, 59, 0), true},
      {"23:59:30, the last minute", todayAt(23, 59, 30), true},
      {"last millisecond", next - 1, true},
      {"next midnight", next, false},
      {"yesterday's last millisecond", midnight - 1, false},
      {"no alarm", std::nullopt, false},
  };
  int expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "note-" + std::to_string(&c - cases);  // a server id: no blanks
    notes().saveNote(note(id, c.alarm));
    const auto found = ids(notes().search(true, std::nullopt));
    EXPECT_EQ(std::find(found.begin(), found.end(), id) != found.end(), c.today);
    // Five of the eight cases fall on today. The count is compared after each save, so a case
    // outside the day must leave it unchanged.
    if (c.today) ++expected;
    EXPECT_EQ(notes().todayCount(), expected);
  }
  EXPECT_EQ(notes().myNotesCount(), 8);
  EXPECT_EQ(notes().search(false, std::nullopt).size(), 8u);
}

TEST_F(Notes, OtherAuthorsAreStoredButNeverListed) {
  notes().saveNote(note("mine", todayAt(10, 0, 0)));
  // The same alarm as the note above, so the author is the only reason for it to be left out.
  notes().saveNote(note("theirs", todayAt(10, 0, 0), "someone-else"));
  EXPECT_TRUE(notes().findByServerId("theirs"));
  EXPECT_EQ(ids(notes().search(std::nullopt, std::nullopt)), std::vector<std::string>{"mine"});
  EXPECT_EQ(notes().myNotesCount(), 1);
  EXPECT_EQ(notes().todayCount(), 1);
}

TEST_F(Notes, TextSearchNormalisesDigitsAndOrdersByAlarm) {
  notes().saveNote(note("a", 1, "me", "قرار 1400", "x"));
  notes().saveNote(note("b", 3, "me", "y", "تلفن 140"));
  notes().saveNote(note("c", 2, "me", "z", "هیچ"));
  // The Persian digits match the Latin ones in the notes. "a" matches by its title, where 140 is
  // part of 1400, and "b" by its body; the later alarm comes first, 3 before 1.
  EXPECT_EQ(ids(notes().search(false, "۱۴۰")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ids(notes().search(false, "140")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ids(notes().search(std::nullopt, std::nullopt)), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(Notes, SearchReturnsAtMostThreeHundredAndRemovals) {
  std::vector<localdb::Note> many;
  for (int i = 0; i < 305; ++i) many.push_back(notes().initialSave(note("n" + std::to_string(i), i)));
  notes().putMany(many);
  const auto found = notes().search(false, std::nullopt);
  ASSERT_EQ(found.size(), 300u);
  // The alarms run from 0 to 304 and the latest come first, so the limit of 300 drops the five
  // earliest.
  EXPECT_EQ(found.front().alarmDate, 304);

  EXPECT_TRUE(notes().removeByServerId("n0"));
  EXPECT_FALSE(notes().removeByServerId("n0"));
  notes().removeByUser(me.id);
  EXPECT_EQ(notes().myNotesCount(), 0);
}

}  // namespace
