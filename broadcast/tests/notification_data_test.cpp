// Data notifications against the server double: each change reaches the store before its
// topic, one notification at a time in sending order; failures leave nothing behind and ask
// for a delta; the account's last-update time only moves forward.

#include <QDateTime>

#include <algorithm>

#include "local_database/api/contact_db_api.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/api/note_db_api.h"
#include "local_database/api/shelves_db_api.h"
#include "broadcast/notification_queue.h"
#include "local_database/entities/file.h"
#include "gzip.h"
#include "notification_test_support.h"

namespace notifytest {
namespace {

// A note as the server sends it; the tests use the id to find it again in the store.
Json noteRecord(const std::string& id) {
  return Json{{"_id", id}, {"title", "یادداشت"}, {"user_ref", kManager}, {"date", {{"alarm", 1700000000000}}}};
}

// The smallest file record these tests need. Cases add a district, a seen flag or a private status
// to it.
Json fileRecord(const std::string& id) {
  return Json{{"_id", id}, {"type", 50}, {"trade_ref", 1}, {"user_ref", kManager}};
}

// file_ref names the file the note belongs to by its server id, and that file need not be stored.
Json fileNoteRecord(const std::string& id, const std::string& fileId) {
  return Json{{"_id", id}, {"owner_ref", kManager}, {"user_ref", kManager}, {"message", "بازدید"},
              {"file_ref", fileId}};
}

bool unseenByMe(localdb::FolvanDatabase& db, const std::string& fileId) {
  const auto file = localdb::FileDbApi(db).findByServerId(fileId);
  // Throws instead of returning false, since a file that was never stored would otherwise pass as
  // one that has been seen.
  if (!file) throw std::runtime_error("file not stored: " + fileId);
  // A file without a list counts as seen. value_or returns a temporary, which the reference keeps
  // alive to the end of the function.
  const auto& list = file->notSeen.value_or(std::vector<std::string>{});
  return std::find(list.begin(), list.end(), kManager) != list.end();
}

using NotificationData = Notifications;

TEST_F(NotificationData, BurstOfCreatesAndRemovesIsAppliedInSendingOrder) {
  signInAndJoin();
  int64_t time = 1000;
  for (int i = 0; i < 20; ++i) {
    const std::string id = "note-" + std::to_string(i);
    // Each notice gets a later time than the one before, 1001 to 1040, so sending order and time
    // order agree.
    notify("note_notify", "create", noteRecord(id), ++time);
    notify("note_notify", "remove", Json{{"_id", id}}, ++time);
  }
  // Twenty pairs make 40 posts, and the checks start only once the last has been delivered.
  ASSERT_TRUE(waitFor([&] { return postsOf("note_notify").size() == 40; }));

  const auto notes = postsOf("note_notify");
  for (int i = 0; i < 20; ++i) {
    const std::string id = "note-" + std::to_string(i);
    // Pair i sits at positions 2i and 2i + 1: for i = 3 the creation is post 6 and the removal
    // post 7. A removal that overtook its creation would shift these and leave the note stored.
    EXPECT_EQ(notes[2 * i].payload, (Json{{"type", "create"}, {"id", id}}));
    EXPECT_EQ(notes[2 * i + 1].payload, (Json{{"type", "remove"}, {"id", id}}));
    EXPECT_FALSE(localdb::NoteDbApi(*db).findByServerId(id)) << id;
  }
  // A removal of an unknown note could be taken as a failure, so no request for a delta also shows
  // the order was kept.
  EXPECT_EQ(count("sync"), 0);
}

TEST_F(NotificationData, ChangeReachesTheStoreBeforeItsTopic) {
  signInAndJoin();
  std::vector<bool> foundDuringDelivery;
  // Reads the store from inside the delivery, the moment a page would. A topic posted before its
  // change was written would find nothing and record false.
  bus.registerHandler("district_notify", "reader", [&](const Json& payload) {
    // The merge comes under the same topic, but its id names a district that is gone by then.
    if (payload["type"] == "create")
      foundDuringDelivery.push_back(
          localdb::DistrictDbApi(*db).findByServerId(payload["id"].get<std::string>()).has_value());
  });
  notify("district_notify", "create", Json{{"_id", "d-1"}, {"title", "ونک"}});
  notify("district_notify", "create", Json{{"_id", "d-2"}, {"title", "جردن"}});
  Json file = fileRecord("f-merge");
  // The file sits in the district that is about to be merged away, so the merge has a reference to
  // move.
  file["district"] = Json::array({"d-1"});
  notify("property_notify", "edit", Json{{"file", file}});
  notify("district_notify", "merge", Json{{"id_1", "d-1"}, {"id_2", "d-2"}});
  drain();

  EXPECT_EQ(foundDuringDelivery, (std::vector<bool>{true, true}));
  const auto districts = postsOf("district_notify");
  ASSERT_EQ(districts.size(), 3u);
  // The posted id is id_1, the district that disappears, not the one that takes its files.
  EXPECT_EQ(districts[2].payload, (Json{{"type", "merge"}, {"id", "d-1"}}));
  EXPECT_FALSE(localdb::DistrictDbApi(*db).findByServerId("d-1"));
  const auto merged = localdb::FileDbApi(*db).findByServerId("f-merge");
  ASSERT_TRUE(merged);
  // The reference is replaced, not dropped or doubled: d-1 becomes d-2.
  EXPECT_EQ(merged->districts.value_or(std::vector<std::string>{}), std::vector<std::string>{"d-2"});
}

TEST_F(NotificationData, DistrictsWrittenByAnotherSessionOverRest) {
  signInAndJoin();
  // A second login with its own token. Its requests go to the server, and this client learns of
  // them only through the notices they cause.
  const QByteArray token = world.login(QStringLiteral("vice-manager")).value("access_token").toString().toUtf8();
  std::vector<std::string> foundDuringDelivery;
  bus.registerHandler("district_notify", "reader", [&](const Json& payload) {
    if (payload["type"] != "create") return;
    const auto district = localdb::DistrictDbApi(*db).findByServerId(payload["id"].get<std::string>());
    // Records the title as well, or "missing", so that a failure shows whether the record was
    // absent or wrong.
    foundDuringDelivery.push_back(district ? district->title.value_or("") : "missing");
  });
  const auto create = [&](const char* title) {
    const auto reply = world.call("POST", QStringLiteral("v1/district"),
                                  QByteArray::fromStdString(Json{{"title", title}}.dump()), token);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    // The server picks the id, so it is taken from the reply and used for the file and the merge
    // below.
    return Json::parse(reply.body.toStdString())["data"]["_id"].get<std::string>();
  };
  const std::string merged = create("شهرک");
  const std::string kept = create("غرب");
  Json file = fileRecord("f-rest");
  file["district"] = Json::array({merged});
  // The file is given to this client by a notice of its own, placed in the district that the merge
  // will remove.
  notify("property_notify", "edit", Json{{"file", file}});
  drain();
  EXPECT_EQ(foundDuringDelivery, (std::vector<std::string>{"شهرک", "غرب"}));

  const auto reply = world.call("PUT", QStringLiteral("v1/property/merge_district"),
                                QByteArray::fromStdString(Json{{"id_1", merged}, {"id_2", kept}}.dump()), token);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  // The merge notice is sent by the server in answer to the request, so the test waits for the
  // third district post before it reads the store.
  ASSERT_TRUE(waitFor([&] { return postsOf("district_notify").size() == 3; }));
  EXPECT_EQ(postsOf("district_notify").back().payload, (Json{{"type", "merge"}, {"id", merged}}));
  EXPECT_FALSE(localdb::DistrictDbApi(*db).findByServerId(merged));
  EXPECT_EQ(localdb::FileDbApi(*db).findByServerId("f-rest")->districts.value_or(std::vector<std::string>{}),
            std::vector<std::string>{kept});
  EXPECT_EQ(count("sync"), 0);
}

TEST_F(NotificationData, SeenStateOfSavedFiles) {
  signInAndJoin();
  struct Case {
    const char* name;
    const char* type;
    // Gets the file record and the notice data around it apart, because the private, archived and
    // seen marks belong to the record and register_id to the data.
    std::function<void(Json& record, Json& data)> edit;
    bool unseen;
  };
  const std::vector<Case> cases = {
      {"created by another member", "create", [](Json&, Json& d) { d["register_id"] = kAgentAll; }, true},
      {"created without a registrar", "create", [](Json&, Json&) {}, true},
      {"created by me", "create", [](Json&, Json& d) { d["register_id"] = kManager; }, false},
      {"created private", "create",
       [](Json& r, Json& d) {
         r["status"] = {{"is_private", true}};
         d["register_id"] = kAgentAll;
       },
       false},
      {"created archived", "create",
       [](Json& r, Json& d) {
         r["trade_ref"] = 12;
         d["register_id"] = kAgentAll;
       },
       false},
      {"sent by me", "send", [](Json&, Json& d) { d["register_id"] = kManager; }, true},
      {"edited, record unseen", "edit", [](Json& r, Json&) { r["seen"] = false; }, true},
      {"edited by another member", "edit", [](Json&, Json& d) { d["register_id"] = kAgentAll; }, false},
      {"copied by another member", "copy", [](Json&, Json& d) { d["register_id"] = kAgentAll; }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Every case has its own file, so none inherits a seen state from the one before.
    Json record = fileRecord("f-seen-" + std::to_string(i));
    Json data = Json::object();
    cases[i].edit(record, data);
    // Put in after the edit, because the assignment copies the record and later changes to it
    // would be lost.
    data["file"] = record;
    notify("property_notify", cases[i].type, data);
  }
  drain();
  // Checks that each case was applied and posted before the seen states are read.
  ASSERT_EQ(postsOf("property_notify").size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(unseenByMe(*db, "f-seen-" + std::to_string(i)), cases[i].unseen) << cases[i].name;

  // An edit keeps what the stored record says when the new one says nothing.
  notify("property_notify", "edit", Json{{"file", fileRecord("f-seen-0")}});
  drain();
  // f-seen-0 was created by another member and so is unseen. The plain edit carries no seen field
  // and must not clear that.
  EXPECT_TRUE(unseenByMe(*db, "f-seen-0"));
}

TEST_F(NotificationData, ChangeWithoutOldFileRemovesNothing) {
  signInAndJoin();
  localdb::FileDbApi files(*db);
  localdb::File draft;
  draft.tradeType = 1;
  draft.propertyType = 50;
  // The draft gets no server id. A change that names no old file must not take the missing id as a
  // match for it.
  draft.draft = true;
  files.saveDraft(draft);
  ASSERT_EQ(files.getDraftFileCount(), 1);
  notify("property_notify", "create", Json{{"file", fileRecord("f-kept")}});

  notify("property_notify", "change", Json{{"file", fileRecord("f-new")}});
  drain();
  EXPECT_EQ(files.getDraftFileCount(), 1);
  EXPECT_TRUE(files.findByServerId("f-kept"));
  EXPECT_TRUE(files.findByServerId("f-new"));

  // Only a notice with old.file_id replaces something: f-kept goes and f-newer arrives in the same
  // change.
  notify("property_notify", "change", Json{{"old", {{"file_id", "f-kept"}}}, {"file", fileRecord("f-newer")}});
  drain();
  EXPECT_FALSE(files.findByServerId("f-kept"));
  EXPECT_TRUE(files.findByServerId("f-newer"));
  const auto changes = postsOf("property_notify");
  // Topics of a file carry key, action and id in every case, as null when the notice has none, so
  // a reader can look them up without testing for them.
  EXPECT_EQ(changes.back().payload,
            (Json{{"type", "change"}, {"key", nullptr}, {"action", nullptr}, {"id", nullptr}}));
}

TEST_F(NotificationData, PostedPayloads) {
  signInAndJoin();
  notify("property_notify", "create", Json{{"file", fileRecord("f-act")}});
  // Kept in a variable because the post must hand on the same list unchanged.
  const Json actions = Json::array({{{"file_id", "f-act"}, {"value", true}}});
  notify("property_notify", "action", Json{{"key", "status.pin"}, {"action", actions}});
  notify("folvan_notify", "create", Json{{"result", {{"_id", "b-1"}, {"name", "زونکن"}, {"color", 3}, {"trade_ref", 1}, {"property_ref", 50}}}});
  notify("activity_notify", "create", fileNoteRecord("n-1", "f-act"));
  notify("activity_notify", "create", fileNoteRecord("n-2", "f-act"));
  notify("activity_notify", "create", fileNoteRecord("n-3", "f-other"));
  // One deletion covers notes of two files, so a single notice has to remove three records.
  notify("activity_notify", "delete",
         Json::array({{{"_id", "n-1"}, {"file_ref", "f-act"}},
                      {{"_id", "n-2"}, {"file_ref", "f-act"}},
                      {{"_id", "n-3"}, {"file_ref", "f-other"}}}));
  drain();
  ASSERT_EQ(count("sync"), 0);

  const auto files = postsOf("property_notify");
  ASSERT_EQ(files.size(), 2u);
  // The id is null although the action names a file; readers find the files inside the action
  // list.
  EXPECT_EQ(files[1].payload, (Json{{"type", "action"}, {"key", "status.pin"}, {"action", actions}, {"id", nullptr}}));
  const auto folvans = postsOf("folvan_notify");
  ASSERT_EQ(folvans.size(), 1u);
  // The binder's id, b-1, is in the notice but the post gives null, so a reader of this topic
  // cannot tell which binder was created.
  EXPECT_EQ(folvans[0].payload, (Json{{"type", "create"}, {"id", nullptr}}));

  const auto activity = postsOf("activity_notify");
  ASSERT_EQ(activity.size(), 4u);
  // A single note fills id and leaves ids empty, while a deletion does the reverse.
  EXPECT_EQ(activity[0].payload, (Json{{"type", "create"}, {"id", "n-1"}, {"ids", Json::array()}, {"fileId", "f-act"}}));
  // The three notes belong to two files but there is one fileId, that of the last entry: f-other,
  // not f-act.
  EXPECT_EQ(activity[3].payload, (Json{{"type", "delete"},
                                       {"id", nullptr},
                                       {"ids", {"n-1", "n-2", "n-3"}},
                                       {"fileId", "f-other"}}));
  for (const char* id : {"n-1", "n-2", "n-3"}) EXPECT_FALSE(localdb::FileNoteDbApi(*db).findByServerId(id)) << id;
}

TEST_F(NotificationData, BindersJoinShelvesOnlyByTheirIds) {
  signInAndJoin();
  localdb::ShelvesDbApi shelves(*db);
  // Notices name a shelf by its server id, while its binders are looked up by the local one, so
  // the shelf is found first. An unknown shelf gives an empty list, like one without binders.
  const auto binderIdsOn = [&](const std::string& shelfId) {
    std::vector<std::string> ids;
    for (const auto& shelf : shelves.getShelves()) {
      if (shelf.serverId != shelfId) continue;
      for (const auto& binder : shelves.getShelvesFolvans(shelf.id)) ids.push_back(binder.serverId.value_or(""));
    }
    return ids;
  };
  notify("shelf_notify", "create", Json{{"_id", "s-1"}, {"name", "قفسه"}});
  notify("folvan_notify", "create",
         Json{{"result", {{"_id", "b-1"}, {"name", "زونکن"}, {"color", 3}, {"trade_ref", 1}, {"property_ref", 50}}}});
  notify("shelf_notify", "shelf_folvan",
         Json{{"shelf_id", "s-1"}, {"folvan_add", {{{"_id", "b-1"}}}}, {"folvans", Json::array()}});
  drain();
  // The first attempt gave the binder under _id. The key that counts is folvan_id, so nothing
  // joined the shelf.
  EXPECT_TRUE(binderIdsOn("s-1").empty());

  notify("shelf_notify", "shelf_folvan",
         Json{{"shelf_id", "s-1"}, {"folvan_add", {{{"folvan_id", "b-1"}}}}, {"folvans", Json::array()}});
  drain();
  EXPECT_EQ(binderIdsOn("s-1"), std::vector<std::string>{"b-1"});
  const auto posted = postsOf("shelf_notify");
  // The attempt that added nothing is posted too, as the second of the three, and it does not
  // count as a failure.
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].payload, (Json{{"type", "create"}, {"id", "s-1"}}));
  EXPECT_EQ(posted[2].payload, (Json{{"type", "shelf_folvan"}, {"id", "s-1"}}));
  EXPECT_EQ(count("sync"), 0);
}

TEST_F(NotificationData, FileNoteJoinsItsFile) {
  signInAndJoin();
  notify("property_notify", "create", Json{{"file", fileRecord("f-notes")}});
  notify("activity_notify", "create", fileNoteRecord("n-a", "f-notes"));
  // Repeats the note that was just created. The file must still have one note afterwards, not two.
  notify("activity_notify", "edit", fileNoteRecord("n-a", "f-notes"));
  notify("activity_notify", "create", fileNoteRecord("n-b", "f-missing"));
  drain();
  const auto file = localdb::FileDbApi(*db).findByServerId("f-notes");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->notes.size(), 1u);
  EXPECT_EQ(file->notes[0].serverId, "n-a");
  // The file of this note is not stored, yet the note is kept on its own instead of being refused.
  EXPECT_TRUE(localdb::FileNoteDbApi(*db).findByServerId("n-b"));
}

TEST_F(NotificationData, FailureLeavesNothingAndAsksForOneDelta) {
  signInAndJoin();
  // Gives the last-update time a known value, so that a failed notice moving it to its own time
  // would show.
  localdb::AccountDbApi(*db).updateTime(500);
  // The shelf, the file and its note are there to be damaged: the cases below aim at each of them.
  notify("shelf_notify", "create", Json{{"_id", "s-1"}, {"name", "قفسه"}});
  notify("property_notify", "create", Json{{"file", fileRecord("f-noted")}});
  notify("activity_notify", "create", fileNoteRecord("n-kept", "f-noted"));
  drain();
  ASSERT_EQ(count("sync"), 0);
  // Taken after the setup has been applied, so that only posts of the failing notices would add to
  // it.
  const size_t postsBefore = posts.size();
  const int64_t before = watermark();

  struct Case {
    const char* name;
    const char* event;
    const char* type;
    Json data;
  };
  // Each notice fails for its own reason. The deletion is the telling one: its first entry is
  // valid and names a stored note, so removing entries before checking the rest would lose n-kept.
  const std::vector<Case> cases = {
      {"shelf removal without an id", "shelf_notify", "remove", Json::object()},
      {"binder whose record is a text", "folvan_notify", "create", Json{{"result", "not a binder"}}},
      {"file-note deletion whose second entry has no id", "activity_notify", "delete",
       Json::array({{{"_id", "n-kept"}, {"file_ref", "f-noted"}}, {{"file_ref", "f-noted"}}})},
      {"task without an id", "task_notify", "create", Json{{"title", "کار"}}},
      {"file without its record", "property_notify", "create", Json{{"register_id", kManager}}},
  };
  for (const auto& c : cases) notify(c.event, c.type, c.data, 10000);
  // This one fails earlier than the others, since its text cannot be parsed at all.
  notifyRaw("note_notify", "{not json");
  drain();

  EXPECT_EQ(posts.size(), postsBefore) << "a failed notice was posted";
  // One request for each failure: five cases and the broken text make six.
  EXPECT_EQ(count("sync"), static_cast<int>(cases.size()) + 1);
  EXPECT_EQ(watermark(), before);
  ASSERT_TRUE(localdb::FileNoteDbApi(*db).findByServerId("n-kept")) << "a note of a failed deletion was removed";
  const auto file = localdb::FileDbApi(*db).findByServerId("f-noted");
  ASSERT_TRUE(file);
  // The link from the file to its note has to survive as well as the note itself.
  EXPECT_EQ(file->notes.size(), 1u);
  // A removal without an id must not be read as one that matches every shelf.
  EXPECT_FALSE(localdb::ShelvesDbApi(*db).getShelves().empty());
}

// Not every change reaches every member as a notice (a record she loses sight of, another
// member's "seen"): a notice's time, past such a change, would make the next delta skip it. Only
// a finished delta moves the last-update time.
TEST_F(NotificationData, NoticesLeaveTheLastUpdateTime) {
  // The steps cover times after, before, without and far beyond the stored 500, and none of them
  // may replace it.
  signInAndJoin();
  localdb::AccountDbApi(*db).updateTime(500);
  struct Step {
    const char* name;
    std::function<void()> send;
  };
  // Each step sends inside a function, so the notices go out one by one. The one without a
  // timestamp has to be written as raw text.
  const std::vector<Step> steps = {
      {"applied at 900", [&] { notify("note_notify", "create", noteRecord("w-1"), 900); }},
      {"applied at 300", [&] { notify("note_notify", "create", noteRecord("w-2"), 300); }},
      {"failed at 1000", [&] { notify("note_notify", "create", Json{{"title", "no id"}}, 1000); }},
      {"applied without a timestamp",
       [&] {
         notifyRaw("note_notify",
                   Json{{"content", {{"type", "create"}, {"data", noteRecord("w-3")}}}}.dump());
       }},
      {"a message at 1200", [&] { notify("message_notify", "create", Json{{"_id", "m-1"}}, 1200); }},
      {"far ahead", [&] { notify("note_notify", "create", noteRecord("far"), 9000000000000000000); }},
      {"now", [&] { notify("note_notify", "create", noteRecord("near"), QDateTime::currentMSecsSinceEpoch()); }},
  };
  for (const auto& step : steps) {
    step.send();
    // Finishing one step before the next lets the check name the step that moved the time.
    drain();
    EXPECT_EQ(watermark(), 500) << step.name;
  }
  for (const char* id : {"w-1", "w-2", "w-3", "far", "near"})
    EXPECT_TRUE(localdb::NoteDbApi(*db).findByServerId(id)) << id << ": the change itself is applied";
  // The five notes are posted; the failed one and the message are not among them.
  EXPECT_EQ(postsOf("note_notify").size(), 5u);
  // Only the note without an id asked for a delta. Neither a missing time nor one far ahead is a
  // failure.
  EXPECT_EQ(count("sync"), 1);
}

// What a hostile server could send: each is refused whole (nothing written, posted or stored as
// the last-update time), without a crash, and the channel goes on with the next notice.
TEST_F(NotificationData, HostileNoticesAreRefusedWhole) {
  signInAndJoin();
  localdb::AccountDbApi(*db).updateTime(500);
  // Joins text instead of building a Json value, so the data can be nested deeper than would be
  // practical to build and dump.
  const auto notice = [](const std::string& data) {
    return R"({"content":{"type":"create","data":)" + data + R"(},"timestamp":900})";
  };
  // The notice at the bound works differently: its 62 lists stand inside three objects, the
  // notice, its content and its data, which makes 65 levels.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  // A file whose agent is a list 300,000 deep: refused where the notice is read, before the
  // store walks it.
  notifyRaw("property_notify", notice(R"({"file":{"_id":"f-deep","type":50,"trade_ref":1,"agent_ref":)" + deep + "}}"));
  // Nested just past the bound, in a member nothing reads.
  notifyRaw("note_notify",
            notice(R"({"_id":"n-deep","title":"x","extra":)" + std::string(62, '[') + std::string(62, ']') + "}"));
  // A few KiB that inflate past the bound of a notice: refused while inflating.
  notifyRaw("note_notify", notice(noteRecord("n-big").dump()) + std::string(broadcast::kMaxNoticeBytes, ' '));
  // A record under an id no request could carry: it could never be edited or removed.
  notify("note_notify", "create", noteRecord("../../x"), 940);
  // A good notice after the bad ones shows that the queue goes on.
  notify("note_notify", "create", noteRecord("n-after"), 950);
  drain();

  EXPECT_FALSE(localdb::NoteDbApi(*db).findByServerId("../../x"));
  EXPECT_FALSE(localdb::FileDbApi(*db).findByServerId("f-deep"));
  EXPECT_FALSE(localdb::NoteDbApi(*db).findByServerId("n-deep"));
  EXPECT_FALSE(localdb::NoteDbApi(*db).findByServerId("n-big"));
  EXPECT_TRUE(localdb::NoteDbApi(*db).findByServerId("n-after"));
  // Only n-after is posted, though four notices were sent under this topic.
  EXPECT_EQ(postsOf("note_notify").size(), 1u);
  EXPECT_EQ(watermark(), 500);
  // The three read and refused ask for a delta; the one never inflated is dropped on arrival.
  EXPECT_EQ(count("sync"), 3);
}

TEST_F(NotificationData, ConnectionEventsChangeNothing) {
  signInAndJoin();
  localdb::AccountDbApi(*db).updateTime(500);
  // The data would be a valid note under note_notify, so an empty store shows that the event
  // itself is what gets ignored.
  for (const char* event : {"kick_user", "offline_event", "online_event", "refresh_event", "token_expired_event"})
    notify(event, "create", noteRecord(std::string("ignored-") + event), 5000);
  // Broken text under such an event asks for no delta either, which the empty list of calls
  // confirms.
  notifyRaw("kick_user", "{not json");
  drain();
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(watermark(), 500);
  EXPECT_EQ(localdb::NoteDbApi(*db).getNoteCount(), 0);
}

TEST_F(NotificationData, ContactsAreStoredWithoutATopic) {
  signInAndJoin();
  // The type list holds one role, which is what the edit below takes away.
  const Json contact{{"_id", "k-1"}, {"name_family", "مالک"}, {"mobile_1", "09121111111"}, {"type", {2}}};
  notify("contact_notify", "create", contact, 700);
  drain();
  localdb::ContactDbApi contacts(*db);
  ASSERT_TRUE(contacts.findByServerId("k-1"));
  Json noRoles = contact;
  // A contact left without a role is removed from the store by the edit, not saved with an empty
  // list.
  noRoles["type"] = Json::array();
  notify("contact_notify", "edit", noRoles, 800);
  drain();
  EXPECT_FALSE(contacts.findByServerId("k-1"));
  // Neither the creation nor the removal posts a topic, so a page that shows contacts gets no
  // signal from here.
  EXPECT_TRUE(posts.empty());
}

// A conversation's message is not stored (conversations live on the server), but its topic goes
// out so that the unread badge is counted again; a notice that names nothing readable still
// does. Channel notices change nothing here.
TEST_F(NotificationData, MessagesAreToldWithoutBeingStored) {
  signInAndJoin();
  notify("message_notify", "create", Json{{"_id", "m-1"}, {"conversation_ref", "c-1"}, {"type", 1}, {"message", "سلام"}}, 700);
  // The id is a number, not text, and there is no conversation. Both become null in the payload
  // instead of making the notice fail.
  notify("message_notify", "delete", Json{{"_id", 5}}, 800);
  notify("channel_notify", "create", Json{{"_id", "p-1"}}, 900);
  drain();
  const auto messages = postsOf("message_notify");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].payload, (Json{{"type", "create"}, {"id", "m-1"}, {"conversation", "c-1"}}));
  EXPECT_EQ(messages[1].payload, (Json{{"type", "delete"}, {"id", nullptr}, {"conversation", nullptr}}));
  EXPECT_EQ(posts.size(), 2u) << "nothing for the channel";
  // An unreadable id counts as a failure for a stored record but not here, where nothing is
  // written.
  EXPECT_EQ(count("sync"), 0);
}

TEST_F(NotificationData, DroppedWhileTheStoreIsClosed) {
  signInAndJoin();
  db->openCloseStore(false);
  notify("note_notify", "create", noteRecord("closed"), 900);
  // Nothing will be posted that could be waited for, so a fixed time is given for the notice to
  // arrive and be handled.
  QTest::qWait(300);
  // An empty queue before the store opens again means the notice is not being held back for later.
  ASSERT_EQ(live->connection()->notifications().pending(), 0u);
  db->openCloseStore(true);
  // Gives a notice that had been kept somewhere the chance to show up before the checks.
  drain();
  EXPECT_FALSE(localdb::NoteDbApi(*db).findByServerId("closed"));
  EXPECT_TRUE(posts.empty());
  // The dropped notice asks for no delta, unlike one that failed while the store was open.
  EXPECT_EQ(count("sync"), 0);
}

}  // namespace
}  // namespace notifytest
