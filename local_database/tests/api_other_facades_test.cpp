// The small facades over a real store: the form's rebuild decision, note counts, district
// merges, contact roles, the kept settings record, and one pass through each of the rest.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <nlohmann/json.hpp>

#include "dao_test_support.h"
#include "local_database/api/contact_db_api.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/api/note_db_api.h"
#include "local_database/api/settings_db_api.h"
#include "local_database/api/task_db_api.h"
#include "local_database/api/wallpapers_db_api.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"

namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Gives a case its own store with the account "acc" signed in. The documents in the cases name
// "acc" as their owner, so that the records belong to the current user.
class Facades : public ::testing::Test {
 protected:
  // The kept settings belong to the thread and outlive stores: each case starts without.
  void SetUp() override {
    // Cleared before signing in, so that nothing done during sign-in can meet settings kept from
    // an earlier store.
    localdb::SettingsDao::cache().reset();
    account = store.signIn("acc");
  }
  // Runs while the store member still exists, and leaves nothing behind for tests that do not use
  // this fixture, such as the form table below.
  void TearDown() override { localdb::SettingsDao::cache().reset(); }

  localdb::FolvanDatabase& db() { return store.db(); }
  // Direct access to the records of one entity, for preparing and checking the store without going
  // through the facade under test.
  template <class T>
  objectstore::Box<T> box() {
    return db().obxStore().box<T>();
  }

  daotest::Store store;
  localdb::User account;
};

// --- form ---

TEST(FormFacade, NeedToInitDbRebuildsWhenEmptyOrOfAnotherVersion) {
  struct Case {
    const char* name;
    bool cards;
    std::optional<int64_t> version;  // none: never recorded
    bool answer;
    // Whether the form's records are still there after the question was asked, since asking can
    // remove them.
    bool formLeft;
  };
  // Just one row keeps the form: cards present and version 1 recorded. The last row also shows
  // that initDb does not record that version itself, or the answer there would be false.
  const Case cases[] = {
      {"no card, version 1", false, 1, true, false},
      {"cards, version 1", true, 1, false, true},
      {"cards, version 3", true, 3, true, false},
      {"cards, no version", true, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daotest::Store store;  // a fresh preferences file each time
    localdb::FormDbApi form(store.db());
    if (c.cards) form.initDb(daotest::formFixture("form_structure.json"));
    if (c.version) store.db().config().setFormVersion(*c.version);
    // Taken before the call, because needToInitDb may empty the table.
    const auto togglesBefore = store.db().obxStore().box<localdb::FormToggle>().count();

    // This is not a plain query: when the answer is true, the cards, inputs and toggles are gone
    // afterwards. The counts below must therefore follow it.
    EXPECT_EQ(form.needToInitDb(), c.answer);
    auto& s = store.db().obxStore();
    EXPECT_EQ(s.box<localdb::FormCard>().count() > 0, c.formLeft);
    EXPECT_EQ(s.box<localdb::FormInput>().count() > 0, c.formLeft);
    EXPECT_EQ(s.box<localdb::FormToggle>().count(), c.formLeft ? togglesBefore : 0u);
  }
}

TEST_F(Facades, FormPassesThroughAndInitialisesTheSettings) {
  localdb::FormDbApi form(db());
  form.initDb(daotest::formFixture("form_structure.json"));
  const auto cards = form.findCards(1, 50);
  ASSERT_FALSE(cards.empty());
  const auto first = form.getFirstFormCard(1, 50);
  ASSERT_TRUE(first);
  EXPECT_EQ(form.findCardById(first->id)->title, first->title);
  EXPECT_FALSE(form.getTogglesByParent("condition").empty());
  EXPECT_FALSE(form.findSettingCards().empty());
  // A document that fails to read leaves the form as it was.
  EXPECT_ANY_THROW(form.initDb("{"));
  // The failed initDb above must not have cleared the old form before reading the new document.
  EXPECT_TRUE(form.getFirstFormCard(1, 50));
  form.clearForm();
  EXPECT_FALSE(form.getFirstFormCard(1, 50));

  // Emptied first, so that the one record counted below can only come from initSettings.
  box<localdb::Settings>().removeAll();
  form.initSettings();
  EXPECT_EQ(box<localdb::Settings>().count(), 1u);
  // The new settings must already link a file item template; a later case dereferences that target
  // unchecked.
  EXPECT_TRUE(localdb::SettingsDbApi(db()).getSettings().fileItemTemplate.hasTarget());
}

// --- notes and tasks ---

int64_t todayAt(int hour) { return QDateTime(QDate::currentDate(), QTime(hour, 0)).toMSecsSinceEpoch(); }

// The alarm sits inside the date object and is what the "today" count goes by. The title is the
// same for all notes, so a keyword can tell them apart by the body alone.
Json note(const std::string& id, int64_t alarm, const std::string& body = "b") {
  return Json{{"_id", id}, {"user_ref", "acc"}, {"title", "t"}, {"body", body}, {"color", "#fff"},
              {"date", {{"alarm", alarm}}}};
}

TEST_F(Facades, NoteCountTodayOnlyForTrue) {
  localdb::NoteDbApi notes(db());
  EXPECT_EQ(notes.getNoteCount(), 0);
  notes.saveNote(note("today", todayAt(10)));
  // Three days are 259,200,000 ms, far enough back that an hour's clock change cannot bring the
  // note into today. Ten in the morning likewise keeps the other note clear of midnight.
  notes.saveNote(note("old", todayAt(10) - 3 * 86'400'000, "قرار"));
  EXPECT_EQ(notes.getNoteCount(), 2);
  // The default and an explicit false both count all notes; only true narrows the count to today.
  EXPECT_EQ(notes.getNoteCount(false), 2);
  EXPECT_EQ(notes.getNoteCount(true), 1);

  const auto found = notes.searchNotes(std::string("قرار"), false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serverId, "old");
  // Without a keyword the flag alone filters, which leaves the note of today.
  ASSERT_EQ(notes.searchNotes(std::nullopt, true).size(), 1u);
  EXPECT_EQ(notes.findByLocalId(found[0].id)->serverId, "old");
  EXPECT_TRUE(notes.removeNote("old"));
  // A second removal finds nothing and says so with false.
  EXPECT_FALSE(notes.removeNote("old"));
  EXPECT_FALSE(notes.findByServerId("old"));
}

TEST_F(Facades, TasksPassThrough) {
  localdb::TaskDbApi tasks(db());
  const auto saved = tasks.saveTask(Json{{"_id", "t1"}, {"title", "تماس"}, {"create", 1}, {"assignedTo", Json::array()}});
  // The doneBy key is what makes this task a finished one; t1 has none and stays open.
  tasks.saveTask(Json{{"_id", "t2"}, {"title", "x"}, {"create", 2}, {"doneBy", "acc"}, {"assignedTo", Json::array()}});
  EXPECT_EQ(tasks.getTasksCount(false), 1);
  EXPECT_EQ(tasks.getTasksCount(true), 1);
  // The first argument picks open or finished tasks, the second is looked for in the text. The
  // finished t2 lacks the word as well.
  const auto open = tasks.searchTasks(false, std::string("تماس"));
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].id, saved.id);
  EXPECT_EQ(tasks.findByLocalId(saved.id)->serverId, "t1");
  EXPECT_TRUE(tasks.removeTask("t1"));
  EXPECT_FALSE(tasks.removeTask("t1"));
  EXPECT_FALSE(tasks.findByServerId("t1"));
}

TEST_F(Facades, FileNotesPassThrough) {
  localdb::FileNoteDbApi notes(db());
  notes.save(Json{{"_id", "n1"}, {"owner_ref", "acc"}, {"user_ref", "acc"}, {"file_ref", "file-1"},
                  {"message", "سلام"}, {"media_links", {"a.jpg", "b.jpg"}}});
  ASSERT_EQ(notes.getFileNotes("file-1").size(), 1u);
  // Takes one name out of the note's list and leaves the note with the other. The names arrive as
  // media_links and are read back from documents.
  notes.removeMedia("n1", "a.jpg");
  EXPECT_EQ(notes.findByServerId("n1")->documents, Strings{"b.jpg"});
  notes.remove("n1");
  EXPECT_TRUE(notes.getFileNotes("file-1").empty());
}

// --- districts, hashtags, contacts ---

class PlaceFacades : public Facades {
 protected:
  // The base set-up has to run first, since the file below needs the account's local id. The file
  // is put straight into the box, so nothing fills in its names from the district.
  void SetUp() override {
    Facades::SetUp();
    localdb::DistrictDbApi districts(db());
    districts.saveDistrict(Json{{"_id", "d1"}, {"title", "شمال"}});
    districts.saveDistrict(Json{{"_id", "d2"}, {"title", "جنوب"}});
    localdb::File file;
    file.serverId = "f1";
    file.user.setTargetId(account.id);
    file.districts = Strings{"d1"};
    // Must repeat the title of d1 by hand: the name is a copy held in the file, and the cases
    // check how it follows the district.
    file.districtNames = "شمال#,#,#,#";
    box<localdb::File>().put(file);
  }
  // Queries again on each call, so a case sees the file as it is now stored. It requires f1 to
  // exist.
  localdb::File file() { return *box<localdb::File>().query(localdb::File_.serverId.equals("f1")).build().findFirst(); }
};

TEST_F(PlaceFacades, MergingAnUnknownDistrictChangesNothing) {
  localdb::DistrictDbApi districts(db());
  districts.mergeDistricts("unknown", "d2");
  EXPECT_EQ(file().districts, Strings{"d1"});
  EXPECT_EQ(districts.getDistricts().size(), 2u);
  // Here the source is known and the target is not. Removing d1 anyway would leave the file naming
  // a district that no longer exists, so d1 has to stay.
  districts.mergeDistricts("d1", "unknown");
  EXPECT_EQ(file().districts, Strings{"d1"});
  EXPECT_TRUE(districts.findByServerId("d1"));

  // With both known, the file's id changes from d1 to d2, its copied name is rewritten to match,
  // and d1 is removed.
  districts.mergeDistricts("d1", "d2");
  EXPECT_EQ(file().districts, Strings{"d2"});
  EXPECT_EQ(file().districtNames, "جنوب#,#,#,#");
  EXPECT_FALSE(districts.findByServerId("d1"));
}

TEST_F(PlaceFacades, DistrictsAndHashtagsPassThrough) {
  localdb::DistrictDbApi districts(db());
  // A new title of a stored district reaches its files.
  districts.saveDistrict(Json{{"_id", "d1"}, {"title", "مرکز"}});
  EXPECT_EQ(file().districtNames, "مرکز#,#,#,#");
  EXPECT_EQ(districts.findByTitle("مرکز")->serverId, "d1");
  EXPECT_TRUE(districts.removeDistrict("d1"));
  EXPECT_FALSE(districts.removeDistrict("d1"));

  localdb::HashtagDbApi hashtags(db());
  hashtags.saveHashtag(Json{{"_id", "h1"}, {"title", "دریا"}});
  EXPECT_EQ(hashtags.findByTitle("دریا")->serverId, "h1");
  EXPECT_TRUE(hashtags.findByServerId("h1"));
  EXPECT_EQ(hashtags.getHashtags().size(), 1u);
}

TEST_F(Facades, ContactRolesLeaveOneByOne) {
  localdb::ContactDbApi contacts(db());
  // The contact holds roles 5 and 6, given as numbers and read back from typeList as strings.
  const auto saved = contacts.saveContact(
      Json{{"_id", "c1"}, {"name_family", "رضا"}, {"mobile_1", "09120000001"}, {"type", {5, 6}}});
  // Keyword, page, then the role.
  EXPECT_EQ(contacts.searchContacts(std::string("رضا"), std::nullopt, 5).size(), 1u);
  // The same keyword with a role the contact lacks finds nothing, so the role does filter.
  EXPECT_TRUE(contacts.searchContacts(std::string("رضا"), std::nullopt, 2).empty());
  EXPECT_EQ(contacts.findByMobile(std::string("09120000001"))->id, saved.id);
  EXPECT_EQ(contacts.getMyContactsCount(), 1);

  // Removing a role keeps the contact while another is left: 5 and 6 become 6, and taking 6 away
  // removes the record itself.
  EXPECT_TRUE(contacts.removeContact("c1", 5));
  ASSERT_TRUE(contacts.findById(saved.id));
  EXPECT_EQ(contacts.findByServerId("c1")->typeList, Strings{"6"});
  EXPECT_TRUE(contacts.removeContact("c1", 6));
  EXPECT_FALSE(contacts.findById(saved.id));
  // Unlike removing a note or a task twice, this answers true although the contact is already
  // gone.
  EXPECT_TRUE(contacts.removeContact("c1"));
}

// --- settings and wallpapers ---

TEST_F(Facades, SettingsOnAnEmptyStoreAreDefaultsLeftUnstored) {
  box<localdb::Settings>().removeAll();
  localdb::SettingsDbApi settings(db());
  const auto read = settings.getSettings();
  // Id 0 marks a record that was never put into the store.
  EXPECT_EQ(read.id, 0);
  EXPECT_EQ(read.wallpaper, localdb::Settings{}.wallpaper);
  // Reading must not create the record as a side effect.
  EXPECT_EQ(box<localdb::Settings>().count(), 0u);
}

TEST_F(Facades, ASavedSettingsRecordIsWhatTheNextReadAnswers) {
  localdb::FormDbApi(db()).initSettings();  // the kept record of the process
  localdb::SettingsDbApi settings(db());
  auto record = settings.getSettings();
  record.wallpaper = 3;
  // Saving must also renew what getSettings answers next. If that read gave the old record, saving
  // chatColor would put the old wallpaper back.
  settings.saveSettings(record);
  // The next change starts from the saved values, so the first one is not lost.
  auto next = settings.getSettings();
  EXPECT_EQ(next.wallpaper, 3);
  next.chatColor = 2;
  settings.saveSettings(next);
  // Both values must outlast the reset: wallpaper 3 from the first save and chatColor 2 from the
  // second.
  settings.reset();
  EXPECT_EQ(settings.getSettings().wallpaper, 3);
  EXPECT_EQ(settings.getSettings().chatColor, 2);

  // A template saved alone is not overwritten by the next save of the record.
  localdb::FileItemTemplate itemTemplate = *settings.getSettings().fileItemTemplate.target();
  itemTemplate.marquee = false;
  settings.saveTemplate(itemTemplate);
  // The record read here has to carry the template just saved. With the earlier template still
  // attached, the save below could turn marquee back on.
  auto again = settings.getSettings();
  settings.saveSettings(again);
  settings.reset();
  EXPECT_FALSE(settings.getSettings().fileItemTemplate.target()->marquee);
}

TEST_F(Facades, WallpapersPassThrough) {
  localdb::WallpapersDbApi wallpapers(db());
  for (int64_t id : {1, 2}) {
    localdb::Wallpapers w;
    w.id = id;
    // One record is active, the one with id 2, so the answer 2 from getActive is its id and not
    // the number of active records.
    w.active = id == 2;
    wallpapers.saveWallpapers(w);
  }
  EXPECT_EQ(wallpapers.getCount(), 2);
  EXPECT_EQ(wallpapers.getActive(), 2);
  EXPECT_TRUE(wallpapers.findByLocalId(1));
  EXPECT_EQ(wallpapers.getWallpapers().size(), 2u);
  wallpapers.reset();
  EXPECT_EQ(wallpapers.getCount(), 0);
}

}  // namespace
