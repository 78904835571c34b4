// The first full download over a real store: removing the account's records, the page
// savers and the closing time.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dao_file_records_fixture.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/folvan_dao.h"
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

// Wraps items in the envelope the save calls here take: an object whose "data" key holds the list.
// Under another key, such as "items" in the broken page test, the call throws JsonTypeError.
Json page(Json items) { return Json{{"data", std::move(items)}}; }

// The person's own fields sit under agent_ref, while access, type and status sit beside it and
// describe the link to the account. The agents test passes status 5 for an agent that has left;
// the default 1 is one that stays.
Json agentItem(const std::string& id, int64_t status = 1) {
  return Json{{"agent_ref", {{"_id", id}, {"mobile", "0912"}, {"name_family", "عامل " + id}}},
              {"access", 2},
              {"type", 0},
              {"status", {{"type", status}}}};
}

class InitialDownloadTest : public FileRecordsTest {
 protected:
  // Builds a new facade on each call, so the steps of a test share nothing but the store. That is
  // why the maps returned by one save have to be handed to the next by the test itself.
  InitialDbApi api() { return InitialDbApi(db()); }
  // Reads the manager again from the store, because the fixture's copy does not show what a later
  // call wrote. The manager must be stored, as the result is dereferenced unchecked.
  User account() { return *box<User>().get(manager.id); }
};

TEST_F(InitialDownloadTest, RemovingTheAccountsDataKeepsTheUsersSignedInHere) {
  // agent1 and agent2 are signed in on this machine; a3 is not.
  User a3 = addUser("a3", localdb::UserType::agent, manager.id);
  // The cleared flag must be put back into the store before the removal, which reads users from
  // there. It is what sets a3 apart from agent1 and agent2 in the last four checks.
  a3.loggedIn = false;
  box<User>().put(a3);
  api().saveNotes(page(Json::array({Json{{"_id", "n1"}, {"user_ref", "m1"}}})));
  api().saveTasks(page(Json::array({Json{{"_id", "t1"}, {"assignedTo", Json::array()}}})));
  // The returned map is kept because the shelf below can place b1 only through it. That placing
  // creates a FolvanPosition, so the zero count of that entity further down has something to
  // prove.
  const auto binders = api().saveFolvans(page(Json::array({Json{{"_id", "b1"}, {"color", 1}, {"trade_ref", 1}, {"property_ref", 50}}})));
  api().saveShelves(page(Json::array({Json{{"_id", "s1"}, {"folvan", Json::array({"b1"})}}})), binders);
  // Together with the full record below this makes 601 files, which the removal takes in passes of
  // 250, 250 and 101, hence the answer 3.
  for (int i = 0; i < 600; ++i) addFile("f" + std::to_string(i));
  dao().saveFile(record("full"));  // with companions and a match tag
  // Without a contact in the store beforehand, a count of zero afterwards would prove nothing.
  ASSERT_GT(count<localdb::Contact>(), 0u);

  EXPECT_EQ(api().removeUserData(), 3) << "passes of 250, 250 and the rest";
  for (uint64_t n : {count<File>(), count<localdb::Contact>(), count<localdb::District>(),
                     count<localdb::Hashtag>(), count<localdb::Folvan>(), count<localdb::FolvanPosition>(),
                     count<localdb::Shelves>(), count<localdb::Task>(), count<localdb::Note>(),
                     count<localdb::FileInfo>(), count<localdb::Visit>(), count<localdb::MatchTag>()})
    EXPECT_EQ(n, 0u);
  EXPECT_TRUE(box<User>().get(manager.id));
  EXPECT_TRUE(box<User>().get(agent1.id));
  EXPECT_TRUE(box<User>().get(agent2.id));
  EXPECT_FALSE(box<User>().get(a3.id));
}

TEST_F(InitialDownloadTest, AgentsPagesMapServerIdsAndLeaveTheSignedInAgentAlone) {
  User me = agent1;
  // Differs from the name agentItem builds for a1, so an overwrite by the page would show.
  me.fullName = "خودم";
  box<User>().put(me);
  signIn(&me);
  // Five items, two map entries: a1 is the signed-in agent, a2 has left, a9 is new, the fourth has
  // no agent_ref and is passed over, and the second a9 adds nothing.
  const auto ids = api().saveAgents(page(Json::array(
      {agentItem("a1"), agentItem("a2", 5), agentItem("a9"), Json{{"access", 1}}, agentItem("a9")})));
  EXPECT_EQ(ids.at("a1"), agent1.id);
  EXPECT_EQ(box<User>().get(agent1.id)->fullName, "خودم") << "the signed-in agent stays as it was";
  EXPECT_EQ(ids.count("a2"), 0u);
  EXPECT_FALSE(box<User>().get(agent2.id)) << "an agent that left is removed";
  const auto added = db().getDao<localdb::UserDao>().findByServerId("a9", localdb::UserType::agent);
  ASSERT_TRUE(added);
  EXPECT_EQ(ids.at("a9"), added->id);
  // The new agent belongs to the manager although an agent is signed in, so the parent is not
  // simply the current user.
  EXPECT_EQ(added->parent.targetId(), manager.id);
  EXPECT_EQ(added->access, 2);
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(InitialDownloadTest, ShelvesPlaceEachKnownBinderOnceWithoutGaps) {
  const auto binders = api().saveFolvans(page(Json::array(
      {Json{{"_id", "b1"}, {"color", 1}}, Json{{"_id", "b2"}, {"color", 1}}, Json{{"_id", "b3"}, {"color", 1}}, Json{{"_id", "b1"}, {"color", 9}}})));
  ASSERT_EQ(binders.size(), 3u);
  // From b2, b1, b2, bx, b3 the repeated b2 and the unknown bx are dropped. The answer 1 counts
  // shelves, not binders.
  EXPECT_EQ(api().saveShelves(page(Json::array({Json{{"_id", "s1"}, {"folvan", Json::array({"b2", "b1", "b2", "bx", "b3"})}}})),
                              binders),
            1);
  const auto shelf = db().getDao<localdb::ShelvesDao>().findByServerId("s1");
  ASSERT_TRUE(shelf);
  Strings order;
  for (const auto& f : db().getDao<localdb::FolvanDao>().orderByPosition(shelf->id)) order.push_back(*f.serverId);
  EXPECT_EQ(order, (Strings{"b2", "b1", "b3"}));
  std::vector<int64_t> positions;
  for (const auto& p : box<localdb::FolvanPosition>().getAll()) positions.push_back(p.position);
  // The box does not return records by position, so they are sorted first. Had the index in the
  // incoming list been stored, b3 would stand at 4 and the result would be 0, 1, 4.
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(InitialDownloadTest, FilesReferToTheEarlierPagesThroughTheirMaps) {
  // This map holds whole contact records, unlike the agents' map of local ids, so a file can take
  // the customer's name from it as well as the id.
  const auto contacts = api().saveContacts(page(Json::array(
      {Json{{"_id", "k-9"}, {"name_family", "مالک"}, {"mobile_1", "0919"}}, Json{{"_id", "k-9"}, {"name_family", "دوباره"}}})));
  EXPECT_EQ(contacts.at("k-9").fullName, "مالک") << "the first record of a server id wins";
  const auto districts = api().saveDistricts(page(Json::array({Json{{"_id", "d-9"}, {"title", "نه"}}})));
  const auto hashtags = api().saveHashtags(page(Json::array({Json{{"_id", "h-9"}, {"title", "هشتگ"}}})));
  EXPECT_EQ(districts.at("d-9").user.targetId(), manager.id);
  Json item = record("full");
  item["customer_ref"] = "k-9";
  item["agent_ref"] = "a9";
  item["district"] = Json::array({"d-9"});
  item["hashtag"] = Json::array({"h-9"});
  // The map deliberately sends a9 to agent2, whose server id is a2. The file can therefore get
  // this agent only from the map, not by looking up the server id in the store.
  EXPECT_EQ(api().saveFiles(page(Json::array({item, record("companions_a")})), {{"a9", agent2.id}}, contacts,
                            hashtags, districts),
            2);
  const File file = stored("f-full");
  EXPECT_EQ(file.customer.targetId(), contacts.at("k-9").id);
  EXPECT_EQ(file.customerName, "مالک");
  EXPECT_EQ(file.agent.targetId(), agent2.id);
  // Four places, each closed by "#" and joined by commas; the single title fills the first and the
  // other three stay empty.
  EXPECT_EQ(file.districtNames, "نه#,#,#,#");
  EXPECT_EQ(file.user.targetId(), manager.id);
  EXPECT_EQ(count<localdb::MatchTag>(), 1u);
  const File withCompanions = stored("f-comp");
  // Fetching through the target id shows that the companion was stored as a record of its own and
  // that the link does not dangle.
  EXPECT_TRUE(box<localdb::Tenant>().get(withCompanions.tenant.targetId()));
  EXPECT_TRUE(box<localdb::Visit>().get(withCompanions.visit.targetId()));
}

TEST_F(InitialDownloadTest, SeenReportsAndFileNotesJoinTheirFiles) {
  addFile("f-1", [](File& f) { f.autoCode = 11; });
  // The reports find their file by code, here the file's autoCode. The answer 4 is the length of
  // the page: code 12 matches no file yet is counted, and a1 ends up in the list once.
  EXPECT_EQ(api().saveUnseen(page(Json::array({Json{{"code", 11}, {"user_ref", "a1"}, {"die", true}},
                                               Json{{"code", 11}, {"user_ref", "a1"}},
                                               Json{{"code", 11}, {"user_ref", "a2"}},
                                               Json{{"code", 12}, {"user_ref", "a2"}}}))),
            4);
  EXPECT_EQ(stored("f-1").notSeen, (Strings{"a1", "a2"}));

  auto note = [](const std::string& id, const std::optional<std::string>& file) {
    Json n{{"_id", id}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"message", "پیام " + id}};
    // With no file the key is left out altogether, so n2 has no file_ref while n3 names a file
    // that is not stored. Both are skipped, yet the save still answers 4.
    if (file) n["file_ref"] = *file;
    return n;
  };
  EXPECT_EQ(api().saveFileNotes(page(Json::array({note("n1", "f-1"), note("n2", std::nullopt), note("n3", "f-none"),
                                                  note("n4", "f-1")}))),
            4);
  const File file = stored("f-1");
  ASSERT_EQ(file.notes.size(), 2u);
  EXPECT_EQ(file.notes[0].serverId, "n1");
  EXPECT_EQ(file.notes[1].serverId, "n4");
  EXPECT_EQ(count<localdb::FileNote>(), 2u) << "notes without a stored file are skipped";
}

TEST_F(InitialDownloadTest, ABrokenPageStoresNothingOfIt) {
  // Compared with a count taken beforehand rather than with zero, as the fixture may already hold
  // contacts.
  const auto contactsBefore = count<localdb::Contact>();
  EXPECT_THROW(api().saveContacts(Json{{"items", Json::array()}}), JsonTypeError);
  // The first item is good and the second is a bare number. The good one must not remain, so a
  // page is stored whole or not at all.
  EXPECT_THROW(api().saveContacts(page(Json::array({Json{{"_id", "k-1"}}, 5}))), JsonTypeError);
  EXPECT_THROW(api().saveContacts(page(Json::array({Json{{"_id", "k-1"}}, Json{{"name_family", "بی‌شناسه"}}}))),
               JsonTypeError);
  EXPECT_EQ(count<localdb::Contact>(), contactsBefore);
  EXPECT_THROW(api().saveFiles(page(Json::array({record("minimal"), Json{{"type", 50}}})), {}, {}, {}, {}),
               JsonTypeError);
  EXPECT_FALSE(dao().findByServerId("f-min"));
  // An id has to be a string: the number 3 fails the page, and n1 before it is not kept.
  EXPECT_THROW(api().saveNotes(page(Json::array({Json{{"_id", "n1"}}, Json{{"_id", 3}}}))), JsonTypeError);
  EXPECT_FALSE(db().getDao<localdb::NoteDao>().findByServerId("n1"));
}

TEST_F(InitialDownloadTest, FinishRecordsTheStartTimeAndTheSyncFlag) {
  // Makes sure the flag starts out false, so that the true below can only come from finish.
  ASSERT_FALSE(account().syncData);
  // The value must come back digit for digit: it is the time passed in, not the clock at the
  // moment of the call.
  api().finish(1'700'000'123'456);
  EXPECT_EQ(account().updatedDate, 1'700'000'123'456);
  EXPECT_TRUE(account().syncData);
}

}  // namespace
