// The contact, district, hashtag, note, task and file-note repositories against the server
// double, signed in as the agency manager: what each write sends, what it stores once answered,
// what a failure leaves, and the searches over the store.

#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "local_database/api/contact_db_api.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/note_db_api.h"
#include "local_database/api/task_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/contact_repository.h"
#include "repository/district_repository.h"
#include "repository/file_note_repository.h"
#include "repository/hashtag_repository.h"
#include "repository/initial_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "repository_test_bed.h"

using namespace repotest;

namespace {

class RecordRepositoryTest : public SignedInRepository {
 protected:
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // The one request of `method` to `path` since the log was cleared.
  Json only(const char* method, const QString& path) const {
    std::vector<Json> found;
    for (const auto& r : requests(path))
      if (r.at("method") == method) found.push_back(r);
    EXPECT_EQ(found.size(), 1u) << method << " " << path.toStdString();
    return found.empty() ? Json() : found[0];
  }
  bool asked(const char* method, const QString& path) const {
    const auto log = requests(path);
    return std::any_of(log.begin(), log.end(), [&](const Json& r) { return r.at("method") == method; });
  }
};

TEST_F(RecordRepositoryTest, ContactsAreCreatedAsPhoneBookEntriesAndEditedWithoutAType) {
  const auto contacts = app->contactRepository();
  const auto made = await(contacts.save("ونک", "سارا نیکو", "معلم", "۰۹۱۲۱۲۳۴۵۶۷", "", "", "", std::nullopt));
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->serverId);
  const Json created = only("POST", QStringLiteral("contact")).at("body");
  EXPECT_EQ(created.at("type"), 18);
  EXPECT_EQ(created.at("name_family"), "سارا نیکو");
  EXPECT_EQ(created.at("mobile_1"), "09121234567") << "typed digits are sent as ASCII";
  EXPECT_EQ(contacts.findByServerId(*made->serverId)->fullName, "سارا نیکو");

  clearRequests();
  const auto edited = await(contacts.save("ونک", "سارا نیکوکار", "معلم", "09121234567", "", "", "", made->serverId));
  ASSERT_TRUE(edited);
  const Json edit = only("PUT", QStringLiteral("contact/") + QString::fromStdString(*made->serverId)).at("body");
  EXPECT_FALSE(edit.contains("type"));
  EXPECT_EQ(contacts.findById(made->id)->fullName, "سارا نیکوکار");

  // Typed in Persian digits, found by the stored ASCII number.
  const auto found = contacts.searchContacts(std::nullopt, 18, "۰۹۱۲");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].mobile, "09121234567");
  EXPECT_EQ(contacts.findByMobile("۰۹۱۲۱۲۳۴۵۶۷")->serverId, made->serverId);
  EXPECT_EQ(contacts.getMyContactsCount(), 1);

  // Refused by the server: the stored contact stays as it was.
  fault({{"path", "contact/" + *made->serverId}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(contacts.save("", "دیگر", "", "", "", "", "", made->serverId)));
  EXPECT_EQ(contacts.findById(made->id)->fullName, "سارا نیکوکار");
}

TEST_F(RecordRepositoryTest, AContactLeavesOneRoleAndGoesWithItsLast) {
  // The fixture's contact held as an owner (1) and in the phone book (18).
  localdb::ContactDbApi(db()).saveContact(Json{{"_id", "5e000000000000000000a302"}, {"name_family", "مریم کریمی"},
                                               {"mobile_1", "09121110002"}, {"type", {1, 18}},
                                               {"user_ref", kManager}});
  const auto contacts = app->contactRepository();
  EXPECT_TRUE(await(contacts.deleteContact("5e000000000000000000a302", 18)));
  EXPECT_EQ(only("DELETE", QStringLiteral("contact/5e000000000000000000a302")).at("body"), (Json{{"type", 18}}));
  const auto kept = contacts.findByServerId("5e000000000000000000a302");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->typeList, (std::vector<std::string>{"1"}));

  EXPECT_TRUE(await(contacts.deleteContact("5e000000000000000000a302", 1)));
  EXPECT_FALSE(contacts.findByServerId("5e000000000000000000a302"));

  // Refused: false, and nothing leaves the store.
  const auto other = await(contacts.save("", "بهرام", "", "09120001111", "", "", "", std::nullopt));
  ASSERT_TRUE(other);
  fault({{"path", "contact/" + *other->serverId}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(contacts.deleteContact(*other->serverId, 18)));
  EXPECT_TRUE(contacts.findByServerId(*other->serverId));
}

TEST_F(RecordRepositoryTest, DistrictsAreSavedRemovedAndMergedThroughTheServer) {
  const auto districts = app->districtRepository();
  const auto a = await(districts.saveDistrict("الف"));
  const auto b = await(districts.saveDistrict("ب"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(requests(QStringLiteral("district")).size(), 2u);
  const auto renamed = await(districts.saveDistrict("ب2", b->serverId));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(only("PUT", QStringLiteral("district/") + QString::fromStdString(*b->serverId)).at("body"),
            (Json{{"title", "ب2"}}));
  EXPECT_EQ(districts.findByTitle("ب2")->serverId, b->serverId);

  // The first district is not stored here: the server merges, and the store catches up.
  ASSERT_TRUE(localdb::DistrictDbApi(db()).removeDistrict(*a->serverId));
  clearRequests();
  EXPECT_TRUE(await(districts.mergeDistricts(*a->serverId, *b->serverId)));
  EXPECT_EQ(only("PUT", QStringLiteral("property/merge_district")).at("body"),
            (Json{{"id_1", *a->serverId}, {"id_2", *b->serverId}}));
  EXPECT_TRUE(asked("GET", QStringLiteral("initial/sync")));

  // Refused: false, no synchronisation.
  const auto c = await(districts.saveDistrict("پ"));
  ASSERT_TRUE(c);
  clearRequests();
  fault({{"path", "property/merge_district"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(districts.mergeDistricts(*c->serverId, *b->serverId)));
  EXPECT_FALSE(asked("GET", QStringLiteral("initial/sync")));

  // A district merged into itself is refused here, before the server.
  clearRequests();
  EXPECT_FALSE(await(districts.mergeDistricts(*c->serverId, *c->serverId)));
  EXPECT_TRUE(requests(QStringLiteral("merge_district")).empty());
  EXPECT_TRUE(districts.findByServerId(*c->serverId));

  // Removed: no file keeps its id or its name, a file in the recycle bin included.
  localdb::File binned;
  binned.serverId = "5e0000000000000000000f01";
  binned.recycleBin = true;
  binned.districts = std::vector<std::string>{*b->serverId, *c->serverId};
  binned.districtNames = "ب2#,#,#,#پ#,#,#,#";
  db().obxStore().box<localdb::File>().put(binned);
  EXPECT_TRUE(await(districts.removeDistrict(*c->serverId)));
  EXPECT_FALSE(districts.findByServerId(*c->serverId));
  const auto after = db().obxStore().box<localdb::File>().get(binned.id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->districts, (std::vector<std::string>{*b->serverId}));
  EXPECT_EQ(after->districtNames, "ب2#,#,#,#");
}

TEST_F(RecordRepositoryTest, AHashtagRemovalReachesTheStoreOnlyThroughItsNotification) {
  const auto hashtags = app->hashtagRepository();
  const auto made = await(hashtags.saveHashtag("فوری تر"));
  ASSERT_TRUE(made);
  const std::string id = *made->serverId;
  EXPECT_EQ(hashtags.findByTitle("فوری تر")->serverId, id);

  EXPECT_TRUE(await(hashtags.removeHashtag(id)));
  EXPECT_EQ(only("DELETE", QStringLiteral("hashtag/") + QString::fromStdString(id)).at("body"), Json::object());
  // The server's notification takes it away.
  EXPECT_TRUE(waitFor([&] { return !hashtags.findByServerId(id); }));

  fault({{"path", "hashtag"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(hashtags.saveHashtag("نوساز")));
  EXPECT_FALSE(hashtags.findByTitle("نوساز"));
}

TEST_F(RecordRepositoryTest, AHashtagRemovedWithoutItsNotificationStaysStored) {
  const auto hashtags = app->hashtagRepository();
  const auto made = await(hashtags.saveHashtag("معاوضه"));
  ASSERT_TRUE(made);
  world.post(QStringLiteral("sockets/*/mute"));
  EXPECT_TRUE(await(hashtags.removeHashtag(*made->serverId)));
  QTest::qWait(300);
  EXPECT_TRUE(hashtags.findByServerId(*made->serverId));
}

TEST_F(RecordRepositoryTest, NotesAreEditedUnderTheirStoredServerIdAndAGoneOneSendsNothing) {
  const auto notes = app->noteRepository();
  const auto made = await(notes.saveNote(1700000000000, "متن 12", "#ff0000", std::nullopt, "عنوان"));
  ASSERT_TRUE(made);
  EXPECT_EQ(only("POST", QStringLiteral("note")).at("body"),
            (Json{{"title", "عنوان"}, {"body", "متن 12"}, {"color", "#ff0000"}, {"alarm", 1700000000000}}));
  EXPECT_EQ(notes.searchNotes(false, "۱۲").size(), 1u);

  clearRequests();
  const auto edited = await(notes.saveNote(1700000000000, "متن دیگر", "#ff0000", made->id, "عنوان"));
  ASSERT_TRUE(edited);
  EXPECT_EQ(only("PUT", QStringLiteral("note/") + QString::fromStdString(*made->serverId)).at("body").at("body"),
            "متن دیگر");

  // The local record is gone: nothing is sent, nothing answered.
  ASSERT_TRUE(localdb::NoteDbApi(db()).removeNote(*made->serverId));
  clearRequests();
  EXPECT_FALSE(await(notes.saveNote(1, "x", "#000000", made->id, "y")));
  EXPECT_TRUE(requests(QStringLiteral("note")).empty());
  EXPECT_TRUE(requests(QStringLiteral("note/")).empty());
}

TEST_F(RecordRepositoryTest, ADoneTaskStoresTheAnswerAndAnUnstorableOneAsksForASync) {
  const auto tasks = app->taskRepository();
  const auto made = await(tasks.saveTask({kAgentAll}, "بدنه", "#00ff00", std::nullopt, "کار"));
  ASSERT_TRUE(made);
  EXPECT_EQ(only("POST", QStringLiteral("task")).at("body").at("assigned_to"), (Json{kAgentAll}));
  EXPECT_EQ(tasks.getTasksCount(false), 1);

  clearRequests();
  EXPECT_TRUE(await(tasks.doneTask("انجام شد", *made->serverId)));
  EXPECT_EQ(only("PUT", QStringLiteral("task/done")).at("body"),
            (Json{{"task_id", *made->serverId}, {"description", "انجام شد"}}));
  EXPECT_EQ(tasks.findByServerId(*made->serverId)->description, "انجام شد");
  EXPECT_EQ(tasks.getTasksCount(true), 1);
  EXPECT_EQ(tasks.searchTasks(true, "کار").size(), 1u);

  // Accepted, but the answer holds no record to store: the store catches up by a sync.
  const auto second = await(tasks.saveTask({kAgentAll}, "دوم", "#00ff00", std::nullopt, "کار دوم"));
  ASSERT_TRUE(second);
  clearRequests();
  answerOnce("PUT", "task/done", true);
  EXPECT_TRUE(await(tasks.doneTask("", *second->serverId)));
  EXPECT_TRUE(asked("GET", QStringLiteral("initial/sync")));

  // Refused: false, no sync.
  clearRequests();
  fault({{"path", "task/done"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(tasks.doneTask("", *second->serverId)));
  EXPECT_FALSE(asked("GET", QStringLiteral("initial/sync")));

  // Editing a task whose record is gone sends nothing.
  ASSERT_TRUE(localdb::TaskDbApi(db()).removeTask(*second->serverId));
  clearRequests();
  EXPECT_FALSE(await(tasks.saveTask({}, "", "", second->id, "")));
  EXPECT_TRUE(requests().empty());

  EXPECT_TRUE(await(tasks.removeTask(*made->serverId)));
  EXPECT_FALSE(tasks.findByServerId(*made->serverId));
}

// The catching-up synchronisations of a completion and of a merge wait for one that runs.
TEST_F(RecordRepositoryTest, CatchingUpAfterADoneTaskOrAMergeWaitsForARunningSynchronisation) {
  const auto made = await(app->taskRepository().saveTask({kAgentAll}, "بدنه", "#00ff00", std::nullopt, "کار"));
  ASSERT_TRUE(made);
  struct Case {
    const char* name;
    std::function<QCoro::Task<bool>()> start;
  };
  const std::vector<Case> cases = {
      {"done task",
       [&] {
         answerOnce("PUT", "task/done", true);
         return app->taskRepository().doneTask("", *made->serverId);
       }},
      {"merge",
       [&] {
         // Districts not stored here: the store cannot follow the answer.
         answerOnce("PUT", "property/merge_district", true);
         return app->districtRepository().mergeDistricts("5e00000000000000000000aa", "5e00000000000000000000bb");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRequests();
    fault({{"path", "initial/sync"}, {"method", "GET"}, {"delay", 300}, {"times", 1}});
    auto running = app->initialRepository().sync();
    EXPECT_TRUE(await(c.start()));
    await(std::move(running));
    const auto log = requests(QStringLiteral("initial/sync"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_GE(log[1].at("time").get<std::int64_t>() - log[0].at("time").get<std::int64_t>(), 300)
        << "the catching-up one began after the running one was answered";
  }
}

TEST_F(RecordRepositoryTest, AFileNoteEditClearsItsReplyLink) {
  const std::string file = "5e0000000000000000001001";
  const auto notes = app->fileNoteRepository();
  const auto made = await(notes.saveFileNote(file, 50, std::nullopt, 1, std::nullopt, {}, "سلام"));
  ASSERT_TRUE(made);
  const Json created = only("POST", QStringLiteral("propertyNote")).at("body");
  EXPECT_EQ(created.at("property_id"), file);
  EXPECT_EQ(created.at("message"), "سلام");
  EXPECT_EQ(notes.getFileNotes(file).size(), 1u);

  clearRequests();
  const auto edited = await(notes.saveFileNote(file, 50, "5e0000000000000000009999", 1, made->serverId));
  ASSERT_TRUE(edited);
  const Json edit = only("PUT", QStringLiteral("propertyNote/") + QString::fromStdString(*made->serverId)).at("body");
  EXPECT_EQ(edit.at("replied_to"), nullptr);
  EXPECT_EQ(edit.at("media_links"), Json::array());
  EXPECT_EQ(edit.at("message"), "");

  EXPECT_TRUE(await(notes.remove(*made->serverId)));
  EXPECT_FALSE(notes.findByServerId(*made->serverId));
  EXPECT_FALSE(await(notes.remove("5e0000000000000000009998"))) << "unknown to the server";
}

}  // namespace
