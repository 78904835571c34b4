// Applying synchronisation deltas to a real store: every kind, deletions, the recorded
// time, failures part-way and applying the same delta twice.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dao_file_records_fixture.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_note_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/note_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/task_dao.h"

namespace {

using filerecords::FileRecordsTest;
using filerecords::record;
using localdb::File;
using localdb::InitialDbApi;
using localdb::JsonTypeError;
using localdb::User;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// A delta with every list empty; `edit` fills some of them.
Json delta(int64_t timestamp, const std::function<void(Json&)>& edit = {}) {
  // The lists are seeded before the edit runs, so an edit may fill, replace or even erase a key. A
  // list must be present even when it is empty: the part-way failure test erases "task" and
  // expects an exception. "account" is not seeded, because a delta without it is accepted.
  Json data = Json::object();
  for (const char* key : {"agent", "contact", "district", "hashtag", "folvan", "unseen", "shelf",
                          "note", "task", "properties", "activity"})
    data[key] = Json::array();
  if (edit) edit(data);
  return Json{{"data", data}, {"timestamp", timestamp}};
}

// The person's identity sits inside agent_ref, while access, type and status belong to the link
// with the account. The tests use status 1 for an agent who is kept and 5 for one who must go. The
// id also makes the mobile, so "a9" gives "0912a9".
Json agentLink(const std::string& id, int64_t status, int64_t access = 3, int64_t type = 1) {
  return Json{{"agent_ref", {{"_id", id}, {"mobile", "0912" + id}, {"name_family", "عامل " + id}}},
              {"access", access},
              {"type", type},
              {"status", {{"type", status}}}};
}

// The base fixture supplies the signed-in manager (m1) and the agents a1 and a2. A fresh
// InitialDbApi is built for each call, so whatever carries over from one delta to the next does so
// through the store.
class SyncTest : public FileRecordsTest {
 protected:
  InitialDbApi api() { return InitialDbApi(db()); }
  // Reads the row again on each call, so a test sees what a sync wrote and not an earlier copy.
  // The result is dereferenced unchecked: the manager's row must still be stored.
  User account() { return *box<User>().get(manager.id); }

  // Record counts of every kind a delta writes.
  std::vector<uint64_t> counts() {
    // The order is fixed, so two results can be compared as whole vectors. Equal counts show that
    // no rows were added or lost, not that their contents agree; tests that need the latter also
    // compare a file's JSON.
    return {count<User>(),          count<localdb::Contact>(),  count<localdb::District>(),
            count<localdb::Hashtag>(), count<localdb::Folvan>(), count<localdb::FolvanFilter>(),
            count<localdb::FolvanPosition>(), count<localdb::Shelves>(), count<localdb::Note>(),
            count<localdb::Task>(),  count<File>(),              count<localdb::FileInfo>(),
            count<localdb::FileMeter>(), count<localdb::Tenant>(), count<localdb::Visit>(),
            count<localdb::Location>(), count<localdb::FileNote>(), count<localdb::MatchTag>()};
  }
};

TEST_F(SyncTest, AnEmptyDeltaOnlyMovesTheLastUpdateTimeAndMarksTheAccountSynchronised) {
  const auto before = counts();
  // Checked first, so that the flag found set at the end is known to come from the sync.
  ASSERT_FALSE(account().syncData);
  // A time in this range does not fit in 32 bits, so a value cut short on its way to the row would
  // show in the comparison below.
  api().sync(delta(1'700'000'000'123));
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(account().updatedDate, 1'700'000'000'123);
  EXPECT_TRUE(account().syncData);
}

TEST_F(SyncTest, TheAccountIsUpdatedWithoutTouchingItsTokensOrCurrentMark) {
  User stored = account();
  stored.accessToken = "acc-token";
  stored.refreshToken = "ref-token";
  box<User>().put(stored);
  // This comes after the put because stored was read before the mark was set; writing that copy
  // back afterwards would restore the mark it was read with.
  db().setCurrentUser();
  api().sync(delta(5, [](Json& d) {
    // The incoming record carries neither tokens nor a current mark. The sync therefore has to
    // merge it into the stored row; replacing the row with what was read would sign the account
    // out.
    d["account"] = Json{{"_id", "m1"}, {"mobile", "09121111111"}, {"name_family", "مدیر تازه"}};
  }));
  const User after = account();
  EXPECT_EQ(after.fullName, "مدیر تازه");
  EXPECT_EQ(after.accessToken, "acc-token");
  EXPECT_EQ(after.refreshToken, "ref-token");
  EXPECT_TRUE(after.current);
  EXPECT_EQ(after.updatedDate, 5);
}

TEST_F(SyncTest, AgentsAreCreatedUpdatedAndRemovedByStatus) {
  // Gives a1 a file before the removal, so that there is a link to be cleared.
  addFile("f-a1", [&](File& f) { f.agent.setTargetId(agent1.id); });
  api().sync(delta(9, [](Json& d) {
    // One item for each outcome: a1 has status 5 and is removed, a9 is unknown and is created with
    // access 12 and type 2, and a2 is already stored and has its access changed to 7.
    d["agent"] = Json::array({agentLink("a1", 5), agentLink("a9", 1, 12, 2), agentLink("a2", 1, 7, 0)});
  }));
  auto& users = db().getDao<localdb::UserDao>();
  EXPECT_FALSE(users.findByServerId("a1", localdb::UserType::agent));
  EXPECT_EQ(stored("f-a1").agent.targetId(), 0) << "a removed agent's files become unassigned";
  const auto added = users.findByServerId("a9", localdb::UserType::agent);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->access, 12);
  EXPECT_EQ(added->agentType, localdb::AgentType::viceManager);
  // The delta does not say whom a new agent works under; the link to the signed-in manager is
  // filled in by the sync.
  EXPECT_EQ(added->parent.targetId(), manager.id);
  const auto updated = users.findByServerId("a2", localdb::UserType::agent);
  ASSERT_TRUE(updated);
  // The local id must survive an update, because files point to their agent by that id and not by
  // the server's.
  EXPECT_EQ(updated->id, agent2.id);
  EXPECT_EQ(updated->access, 7);
}

TEST_F(SyncTest, AContactRenameShowsInItsFiles) {
  dao().saveFile(record("full"));  // customer k-owner
  ASSERT_EQ(stored("f-full").customerName, "رضا احمدی");
  api().sync(delta(1, [](Json& d) {
    // A file keeps its own copies of the customer's name and mobile, so storing the contact is not
    // enough: the sync also has to rewrite the copies in the files of that customer.
    d["contact"] = Json::array(
        {Json{{"_id", "k-owner"}, {"name_family", "رضا محمدی"}, {"mobile_1", "09129999999"}, {"type", Json::array({2})}}});
  }));
  const File file = stored("f-full");
  EXPECT_EQ(file.customerName, "رضا محمدی");
  EXPECT_EQ(file.customerMobile, "09129999999");
  // The full record brings two contacts, its owner and a guard. The count stays at two because the
  // rename finds k-owner by its server id and adds no second row.
  EXPECT_EQ(count<localdb::Contact>(), 2u);
}

TEST_F(SyncTest, DeletedDistrictsAndHashtagsLeaveTheFilesThatNamedThem) {
  dao().saveFile(record("full"));  // districts d-new, d-north; hashtag h-sea
  const File before = stored("f-full");
  ASSERT_EQ(before.districts, (Strings{"d-new", "d-north"}));
  api().sync(delta(1, [](Json& d) {
    // d-gone is named by no file here; deleting something the store does not know must pass
    // quietly and not stop the rest of the list.
    d["district"] = Json::array({Json{{"_id", "d-north"}, {"die", true}}, Json{{"_id", "d-gone"}, {"die", true}}});
    d["hashtag"] = Json::array({Json{{"_id", "h-sea"}, {"die", true}}});
  }));
  EXPECT_FALSE(db().getDao<localdb::DistrictDao>().findByServerId("d-north"));
  EXPECT_FALSE(db().getDao<localdb::HashtagDao>().findByServerId("h-sea"));
  const File after = stored("f-full");
  EXPECT_EQ(after.districts, (Strings{"d-new"}));
  // Each name in this text is followed by the separator, the last one included, so taking out
  // d-north leaves the first name with its separator still behind it.
  EXPECT_EQ(after.districtNames, "ونک#,#,#,#");
  // Both an absent list and an empty one count as having no hashtags, and the names below are
  // treated the same way.
  EXPECT_FALSE(after.hashtags && !after.hashtags->empty());
  EXPECT_EQ(after.hashtagNames.value_or(""), "");
}

TEST_F(SyncTest, ARenamedDistrictIsRenamedInTheFiles) {
  dao().saveFile(record("full"));
  api().sync(delta(1, [](Json& d) { d["district"] = Json::array({Json{{"_id", "d-north"}, {"title", "شمال شهر"}}}); }));
  // The names follow the order of the ids, d-new and then d-north, so the new title appears in
  // second place and the first is unchanged.
  EXPECT_EQ(stored("f-full").districtNames, "ونک#,#,#,#شمال شهر#,#,#,#");
}

TEST_F(SyncTest, FilesAreStoredWithTheirCompanionsAndDeletedWithThem) {
  api().sync(delta(1, [](Json& d) { d["properties"] = Json::array({record("companions_a")}); }));
  File first = stored("f-comp");
  // A target id of 0 means no link, so this requires all four companions to have been stored and
  // joined to the file.
  ASSERT_TRUE(first.tenant.targetId() && first.visit.targetId() && first.info.targetId() && first.meter.targetId());
  EXPECT_EQ(box<localdb::Tenant>().get(first.tenant.targetId())->name, "A");

  api().sync(delta(2, [](Json& d) { d["properties"] = Json::array({record("companions_b")}); }));
  File second = stored("f-comp");
  // The second record has the same server id and must update the row in place. Its companions are
  // replaced, which is why the tenant count below has to stay at one.
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(box<localdb::Tenant>().get(second.tenant.targetId())->name, "B");
  EXPECT_EQ(count<localdb::Tenant>(), 1u) << "the replaced tenant is not left behind";

  // A note and a match tag of the file go with it.
  api().sync(delta(3, [](Json& d) {
    d["activity"] = Json::array({Json{{"_id", "n-1"}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"file_ref", "f-comp"}, {"message", "x"}}});
  }));
  // The tag is added directly, as none of the delta's lists carries match tags. It is there to
  // show that a deletion also clears rows that did not arrive by sync.
  dao().addTag(stored("f-comp"), "r-9", 1);
  ASSERT_EQ(count<localdb::FileNote>(), 1u);
  ASSERT_EQ(count<localdb::MatchTag>(), 1u);
  api().sync(delta(4, [](Json& d) {
    // A deletion needs just the id and the die mark. f-unknown was not stored, and its deletion
    // must not make the list fail.
    d["properties"] = Json::array({Json{{"_id", "f-comp"}, {"die", true}}, Json{{"_id", "f-unknown"}, {"die", true}}});
  }));
  EXPECT_FALSE(dao().findByServerId("f-comp"));
  // Zero can be expected of whole tables because f-comp is the one file in this test that brought
  // such rows.
  for (uint64_t n : {count<localdb::Tenant>(), count<localdb::Visit>(), count<localdb::FileInfo>(),
                     count<localdb::FileMeter>(), count<localdb::FileNote>(), count<localdb::MatchTag>()})
    EXPECT_EQ(n, 0u);
  EXPECT_EQ(account().updatedDate, 4);
}

TEST_F(SyncTest, AFileNoteJoinsItsFileAndANoteOfAnUnknownFileIsStillStored) {
  dao().saveFile(record("minimal"));
  api().sync(delta(1, [](Json& d) {
    // The two notes differ in their file: n-1 names the stored f-min, n-2 a file that does not
    // exist. The second must be kept without a link, neither refused nor dropped.
    d["activity"] = Json::array({Json{{"_id", "n-1"}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"file_ref", "f-min"}, {"message", "اول"}},
                                 Json{{"_id", "n-2"}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"file_ref", "f-none"}, {"message", "دوم"}}});
  }));
  const File file = stored("f-min");
  ASSERT_EQ(file.notes.size(), 1u);
  EXPECT_EQ(file.notes[0].serverId, "n-1");
  EXPECT_TRUE(db().getDao<localdb::FileNoteDao>().findByServerId("n-2"));

  api().sync(delta(2, [](Json& d) { d["activity"] = Json::array({Json{{"_id", "n-1"}, {"die", true}}}); }));
  EXPECT_FALSE(db().getDao<localdb::FileNoteDao>().findByServerId("n-1"));
  // The file's list of notes has to shrink with the deletion, so it is read again from the store;
  // the earlier copy would still hold n-1.
  EXPECT_EQ(stored("f-min").notes.size(), 0u);
}

TEST_F(SyncTest, ASeenReportRemovesOneEntryOfTheUserFromTheNotSeenList) {
  addFile("f-seen", [](File& f) {
    f.autoCode = 77;
    // a1 stands in the list twice, so that removing one entry can be told from removing all of
    // them: the first report must leave a2 and the later a1.
    f.notSeen = Strings{"a1", "a2", "a1"};
  });
  const Json seen = delta(1, [](Json& d) { d["unseen"] = Json::array({Json{{"code", 77}, {"user_ref", "a1"}}}); });
  api().sync(seen);
  EXPECT_EQ(stored("f-seen").notSeen, (Strings{"a2", "a1"}));
  api().sync(delta(2, [](Json& d) {
    // Of these four reports the first alone has an effect, taking a2 out. The second finds no a2
    // left, the third names a code other than the file's 77, and the last has no code; they must
    // be passed over without an error.
    d["unseen"] = Json::array({Json{{"code", 77}, {"user_ref", "a2"}}, Json{{"code", 77}, {"user_ref", "a2"}},
                               Json{{"code", 78}, {"user_ref", "a1"}}, Json{{"user_ref", "a1"}}});
  }));
  EXPECT_EQ(stored("f-seen").notSeen, (Strings{"a1"})) << "the second report for a2 finds nothing more";
}

TEST_F(SyncTest, BindersAndShelvesFollowTheDeltaAndLeaveNoPositionBehind) {
  api().sync(delta(1, [](Json& d) {
    d["folvan"] = Json::array({Json{{"_id", "b1"}, {"color", 1}, {"trade_ref", 1}, {"property_ref", 50}},
                               Json{{"_id", "b2"}, {"color", 2}, {"trade_ref", 1}, {"property_ref", 51}}});
    // The shelf names both binders from the same delta, and each place on a shelf is a row of its
    // own, hence two positions. The binders have to be applied before the shelf for both to be
    // found.
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"name", "قفسه"}, {"folvan", Json::array({"b1", "b2"})}}});
  }));
  ASSERT_EQ(count<localdb::FolvanPosition>(), 2u);
  // Removing a binder must also take its position off the shelf, or the shelf would go on pointing
  // at a binder that is gone.
  api().sync(delta(2, [](Json& d) { d["folvan"] = Json::array({Json{{"_id", "b1"}, {"die", true}}}); }));
  EXPECT_FALSE(db().getDao<localdb::FolvanDao>().findByServerId("b1"));
  EXPECT_EQ(count<localdb::FolvanPosition>(), 1u);
  api().sync(delta(3, [](Json& d) { d["shelf"] = Json::array({Json{{"_id", "s1"}, {"die", true}}}); }));
  EXPECT_FALSE(db().getDao<localdb::ShelvesDao>().findByServerId("s1"));
  EXPECT_EQ(count<localdb::FolvanPosition>(), 0u);
  // Deletion works one way: the shelf takes its positions with it, but the binders that stood on
  // it remain.
  EXPECT_TRUE(db().getDao<localdb::FolvanDao>().findByServerId("b2"));
}

// One delta naming every kind, some records twice.
Json fullDelta() {
  // Several items rest on others of the same delta: the shelf on binder b1, the task on agent a9,
  // the note n-1 on file f-full. k-1 and companions_a come twice, so even one pass has to
  // recognise a record it has just handled.
  return delta(1'700'000'000'000, [](Json& d) {
    d["account"] = Json{{"_id", "m1"}, {"mobile", "0912"}, {"name_family", "مدیر"}};
    d["agent"] = Json::array({agentLink("a9", 1), agentLink("a2", 5)});
    d["contact"] = Json::array({Json{{"_id", "k-1"}, {"name_family", "یک"}, {"mobile_1", "0911"}},
                                Json{{"_id", "k-1"}, {"name_family", "یک بار دیگر"}, {"mobile_1", "0911"}}});
    d["district"] = Json::array({Json{{"_id", "d-2"}, {"title", "دو"}}});
    d["hashtag"] = Json::array({Json{{"_id", "h-2"}, {"title", "دو"}}});
    d["folvan"] = Json::array({Json{{"_id", "b1"}, {"color", 1}, {"trade_ref", 1}, {"property_ref", 50},
                                    {"filter", Json::array({{{"key", "room"}, {"value", {{"value_1", 3}}}}})}}});
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"folvan", Json::array({"b1"})}}});
    d["note"] = Json::array({Json{{"_id", "no-1"}, {"user_ref", "m1"}, {"title", "یادداشت"}, {"date", {{"alarm", 5}}}}});
    d["task"] = Json::array({Json{{"_id", "t-1"}, {"title", "کار"}, {"create", 3}, {"assignedTo", Json::array({"a9"})}}});
    d["properties"] = Json::array({record("full"), record("companions_a"), record("companions_a")});
    d["activity"] = Json::array({Json{{"_id", "n-1"}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"file_ref", "f-full"}, {"message", "x"}}});
  });
}

TEST_F(SyncTest, ApplyingTheSameDeltaTwiceLeavesTheSameStore) {
  api().sync(fullDelta());
  const auto once = counts();
  const File full = stored("f-full");
  // Counts alone would miss a changed field, so the file is also kept as JSON and compared after
  // the second pass.
  const Json fullJson = dao().toJson(full);
  EXPECT_EQ(full.notes.size(), 1u);
  EXPECT_EQ(count<localdb::Contact>(), 3u) << "guard, k-owner and k-1 once";
  // On this pass every record is already stored, and agent a2, removed by status 5 the first time,
  // is no longer there to remove; neither may fail or add a row.
  api().sync(fullDelta());
  EXPECT_EQ(counts(), once);
  const File again = stored("f-full");
  EXPECT_EQ(again.id, full.id);
  EXPECT_EQ(dao().toJson(again), fullJson);
  EXPECT_EQ(again.notes.size(), 1u);
}

TEST_F(SyncTest, AFailurePartWayKeepsTheKindsBeforeItAndTheOldTime) {
  // The two flags show how far the sync got. A kind finished before the failure stays stored, the
  // kind that failed stores none of its items, and later kinds are not reached.
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
    bool noteStored;   // a kind before the failure
    bool agentStored;  // the agent kind itself
  };
  // Read together, the flags give the order of the kinds: agents, then contacts, then notes, then
  // tasks, then files. For instance, the broken contact comes after the stored agents but before
  // the notes, which are therefore missing.
  const std::vector<Case> cases = {
      {"no task list", [](Json& d) { d.erase("task"); }, true, true},
      {"agent without access", [](Json& d) { d["agent"].push_back(Json{{"agent_ref", {{"_id", "a8"}}}, {"type", 0}, {"status", {{"type", 1}}}}); }, false, false},
      {"agent status without type", [](Json& d) { d["agent"].push_back(Json{{"agent_ref", {{"_id", "a8"}}}, {"access", 1}, {"type", 0}, {"status", Json::object()}}); }, false, false},
      {"deleted file without id", [](Json& d) { d["properties"].push_back(Json{{"die", true}}); }, true, true},
      {"item not an object", [](Json& d) { d["contact"].push_back(5); }, false, true},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids of their own per case: nothing of a failed case may be taken for another's.
    const std::string n = std::to_string(++run);
    const int64_t oldTime = account().updatedDate;
    Json file = record("minimal");
    file["_id"] = "f-min-" + n;
    // The edit adds good items first and spoils the delta last, so a broken agent or file stands
    // behind a valid one in its list. The valid one must not be stored either.
    Json broken = delta(99, [&](Json& d) {
      d["agent"] = Json::array({agentLink("a9-" + n, 1)});
      d["note"] = Json::array({Json{{"_id", "no-" + n}, {"user_ref", "m1"}, {"date", Json::object()}}});
      d["properties"] = Json::array({file});
      c.spoil(d);
    });
    EXPECT_THROW(api().sync(broken), JsonTypeError);
    EXPECT_EQ(bool(db().getDao<localdb::NoteDao>().findByServerId("no-" + n)), c.noteStored);
    EXPECT_EQ(bool(db().getDao<localdb::UserDao>().findByServerId("a9-" + n, localdb::UserType::agent)),
              c.agentStored);
    // This holds in every case, as each failure happens either before the files or while they are
    // being read.
    EXPECT_FALSE(dao().findByServerId("f-min-" + n)) << "the kind in progress stores nothing";
    // The old time has to stay, because the account is up to date only once the whole delta is
    // applied; moving it early would mark the missing kinds as received.
    EXPECT_EQ(account().updatedDate, oldTime);
    EXPECT_FALSE(account().syncData);
  }
}

// A delta arrives as text, its kinds in any order and spaced as the server likes: applied from
// that text it gives the store its built form gives, kind after kind in their own order.
TEST_F(SyncTest, ADeltaReadFromItsTextInAnyOrderIsAppliedAsItsBuiltForm) {
  const Json built = fullDelta();
  Json reordered = Json::object();
  reordered["timestamp"] = built.at("timestamp");
  Json data = Json::object();
  const Json& kinds = built.at("data");
  // An ordered object keeps the order of insertion, so walking it backwards puts activity before
  // properties and shelf before folvan. Each dependent kind then comes ahead of what it needs, and
  // the timestamp ahead of them all.
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) data[it.key()] = it.value();
  reordered["data"] = data;
  // dump(2) adds line breaks and indentation. The view points into a temporary string, which lives
  // until the end of this statement and so outlasts the call.
  api().syncText(std::string_view(reordered.dump(2)));
  const auto once = counts();
  const Json full = dao().toJson(stored("f-full"));
  EXPECT_EQ(stored("f-full").notes.size(), 1u) << "the note found its file, stored in an earlier kind";
  EXPECT_EQ(account().updatedDate, built.at("timestamp").get<int64_t>());
  // Applying the built form on top of the store made from text must change neither the counts nor
  // the file, which shows that both routes give the same result.
  api().sync(built);
  EXPECT_EQ(counts(), once);
  EXPECT_EQ(dao().toJson(stored("f-full")), full);

  // Text that breaks off inside a list raises the same exception type as a value of the wrong
  // kind, so a caller has one error to handle for both.
  EXPECT_THROW(api().syncText(std::string_view(R"({"data":{"agent":[)")), JsonTypeError);
}

// A long list of files, whose owners and agents are looked up once for the whole list: applied
// in the list's order (a file named twice keeps its last record, a deletion removes what came
// before it), each naming its own owner and agent, and an item that cannot be read late in the
// list leaves none of the kind stored.
TEST_F(SyncTest, ALongListOfFilesIsAppliedInItsOwnOrder) {
  constexpr int kFiles = 1500;
  // The padding makes the text of the list at least 1500 × 300 = 450,000 characters long, under a
  // key that serves no other purpose here.
  const std::string padding(300, 'x');
  const auto file = [&](const std::string& id, const char* agent, int64_t trade) {
    return Json{{"_id", id},       {"type", 50},          {"trade_ref", trade},
                {"user_ref", "m1"}, {"agent_ref", agent}, {"padding", padding}};
  };
  const auto before = count<File>();
  Json list = Json::array();
  // Odd numbers go to a1 and even ones to a2, so neighbours differ and an agent carried over from
  // the item before would be noticed.
  for (int i = 0; i < kFiles; ++i) list.push_back(file("f-long-" + std::to_string(i), i % 2 ? "a1" : "a2", 1));
  // f-long-7 was first given to a1 with trade 1; this later record must win with a2 and trade 2.
  list.push_back(file("f-long-7", "a2", 2));
  list.push_back(Json{{"_id", "f-long-8"}, {"die", true}});
  const std::string text = delta(77, [&](Json& d) { d["properties"] = list; }).dump();
  api().syncText(std::string_view(text));

  // Of the 1502 items, 1500 make files, the repeated f-long-7 adds none and the deletion of
  // f-long-8 takes one away, which leaves 1499 more than before.
  EXPECT_EQ(count<File>(), before + kFiles - 1);
  const File twice = stored("f-long-7");
  EXPECT_EQ(twice.tradeType, 2);
  EXPECT_EQ(twice.agent.targetId(), agent2.id);
  EXPECT_EQ(stored("f-long-5").agent.targetId(), agent1.id);
  EXPECT_EQ(stored("f-long-6").agent.targetId(), agent2.id);
  EXPECT_EQ(stored("f-long-1499").user.targetId(), manager.id);
  EXPECT_FALSE(dao().findByServerId("f-long-8"));
  EXPECT_EQ(account().updatedDate, 77);

  Json late = Json::array();
  for (int i = 0; i < kFiles; ++i) late.push_back(file("f-late-" + std::to_string(i), "a1", 1));
  // The bad item comes after 1500 good ones, so files written as they are read would already be in
  // the store when it is met.
  late.push_back(5);
  const std::string broken = delta(88, [&](Json& d) { d["properties"] = late; }).dump();
  EXPECT_THROW(api().syncText(std::string_view(broken)), JsonTypeError);
  EXPECT_FALSE(dao().findByServerId("f-late-0"));
  EXPECT_EQ(count<File>(), before + kFiles - 1);
  EXPECT_EQ(account().updatedDate, 77);
}

// Items close together about the same file: each sees what the items before it did to the file
// (made, replaced, removed), and a stored file keeps its local id.
TEST_F(SyncTest, EachItemSeesWhatTheEarlierOnesDidToItsFile) {
  const auto file = [](const std::string& id, int64_t trade) {
    return Json{{"_id", id}, {"type", 50}, {"trade_ref", trade}, {"user_ref", "m1"}, {"agent_ref", "a1"}};
  };
  const auto gone = [](const std::string& id) { return Json{{"_id", id}, {"die", true}}; };
  // Stored by a delta of their own, so that the next one meets both files that exist and files
  // that it makes itself.
  api().sync(delta(1, [&](Json& d) { d["properties"] = Json::array({file("f-kept", 1), file("f-dropped", 1)}); }));
  const int64_t keptId = stored("f-kept").id;
  const auto before = count<File>();

  const Json list = Json::array({file("f-twice", 1), file("f-twice", 2),                 // made, then changed
                                 file("f-brief", 1), gone("f-brief"),                   // made, then removed
                                 file("f-again", 1), gone("f-again"), file("f-again", 2),  // made anew
                                 file("f-kept", 2), file("f-kept", 1),                  // stored, changed twice
                                 file("f-dropped", 2), gone("f-dropped"), gone("f-never")});
  const std::string text = delta(2, [&](Json& d) { d["properties"] = list; }).dump();
  api().syncText(std::string_view(text));

  EXPECT_EQ(count<File>(), before + 1);  // f-twice and f-again in, f-dropped out
  EXPECT_EQ(stored("f-twice").tradeType, 2);
  EXPECT_EQ(stored("f-again").tradeType, 2);
  EXPECT_FALSE(dao().findByServerId("f-brief"));
  EXPECT_FALSE(dao().findByServerId("f-dropped"));
  EXPECT_EQ(stored("f-kept").id, keptId);
  // The list sets the trade to 2 and then back to 1, the value it had at the start, so the last
  // item must be written even though it equals what was stored before the list.
  EXPECT_EQ(stored("f-kept").tradeType, 1);
  EXPECT_EQ(dao().findByServerIds({"f-twice", "f-again", "f-kept"}).size(), 3u) << "no server id stored twice";
}

// A delta or a notice on its way while a newer version of the same file was stored (a large
// delta in flight when a colleague's change arrives live): the older copy changes nothing, by
// either route; the same version or a newer one is stored, and so is a copy without a stamp.
TEST_F(SyncTest, AnOlderCopyOfAFileNeverReplacesTheStoredOne) {
  const auto file = [](int64_t edited, int64_t trade) {
    Json f{{"_id", "f-stamped"}, {"type", 50}, {"trade_ref", trade}, {"user_ref", "m1"}, {"agent_ref", "a1"}};
    // The create date acts as the file's version. The register date is the same in every stamped
    // copy, so it cannot decide between two of them, and 0 leaves the dates out altogether.
    if (edited) f["dates"] = {{"register", 5}, {"create", edited}};
    return f;
  };
  struct Step {
    const char* name;
    bool byDelta;
    Json record;
    int64_t expectedTrade;
  };
  // Every refused copy carries a trade different from the stored one, so a wrong write would show.
  // The stamps 1999 against 2000 and 3001 against 3000 test the comparison at its edge, and the
  // equal 2000 shows that a tie is stored.
  const std::vector<Step> steps = {
      {"first stored", true, file(2000, 1), 1},
      {"an older delta", true, file(1000, 2), 1},
      {"an older notice", false, file(1999, 2), 1},
      {"the same version again", true, file(2000, 3), 3},
      {"a newer notice", false, file(3000, 4), 4},
      {"an older one again", true, file(2500, 5), 4},
      {"a newer delta", true, file(3001, 6), 6},
      {"a copy without a stamp", false, file(0, 7), 7},
  };
  int64_t time = 10;
  for (const auto& step : steps) {
    // The delta's own time grows with each step, even when the file inside is old; what decides is
    // the stamp of the file, not that of the delta.
    if (step.byDelta)
      api().sync(delta(++time, [&](Json& d) { d["properties"] = Json::array({step.record}); }));
    else
      dao().saveFile(step.record);
    EXPECT_EQ(stored("f-stamped").tradeType, step.expectedTrade) << step.name;
  }
  EXPECT_EQ(dao().findByServerIds({"f-stamped"}).size(), 1u);
}

TEST_F(SyncTest, SyncNeedsASignedInUser) {
  // Signs the user out. The delta itself is well formed, so the exception can only come from the
  // missing account.
  signIn(nullptr);
  EXPECT_THROW(api().sync(delta(1)), std::runtime_error);
}

}  // namespace
