// Bulk actions on files and their upkeep: the action table, emptying the recycle bin,
// hashtags, seen markers, removals, the channel, media and drafts.

#include <objectstore/summary.h>

#include <algorithm>
#include <set>

#include "dao_file_records_fixture.h"

namespace filerecords {
namespace {

using localdb::AdStatus;
using localdb::FileNote;
using localdb::FilterModel;
using localdb::FilterValueModel;
using localdb::MatchTag;
using Strings = std::vector<std::string>;

// These tests write files through the fixture, run one FileDao action and read the records back. A
// full file brings five parts and two notes, so `companions()` grows by 7 for each one, and a drop
// of 7 means one file's parts went with it. Match tags are counted apart, because they refer to
// files by server id and not all removals take them.
class FileBulkTest : public FileRecordsTest {
 protected:
  // A file with each of its parts and two notes; match tags name it from both sides.
  File addFullFile(const std::string& serverId, const std::function<void(File&)>& edit = {}) {
    return addFile(serverId, [&](File& f) {
      f.visit.setTarget(localdb::Visit{});
      f.location.setTarget(localdb::Location{});
      f.info.setTarget(localdb::FileInfo{});
      f.meter.setTarget(localdb::FileMeter{});
      f.tenant.setTarget(localdb::Tenant{});
      FileNote a, b;
      a.message = "one";
      b.message = "two";
      f.notes.add(a);
      f.notes.add(b);
      // `edit` runs after the parts are attached, so a test can change or replace what was set up
      // here.
      if (edit) edit(f);
    });
  }
  // Both arguments are server ids and need not belong to a stored file: the tests use names such
  // as "r-1" for a side that does not exist.
  void addTag(const std::string& offer, const std::string& request) {
    MatchTag t;
    t.propertyFileId = offer;
    t.requestFileId = request;
    t.propertyType = 50;
    box<MatchTag>().put(t);
  }
  // Every companion kind is gone when these are 0.
  uint64_t companions() {
    return count<localdb::Visit>() + count<localdb::Location>() + count<localdb::FileInfo>() +
           count<localdb::FileMeter>() + count<localdb::Tenant>() + count<FileNote>();
  }
};

// Each case in actions.json gives a name, an optional setup, the actions to run and the values
// expected afterwards. Only the fields named under "expect" are checked, so a case says nothing
// about the others.
TEST_F(FileBulkTest, ActionTable) {
  for (const auto& c : fixture("actions.json")) {
    const std::string name = c.at("name").get<std::string>();
    SCOPED_TRACE(name);
    // Each case starts from the same file.
    for (const auto& f : box<File>().getAll()) box<File>().remove(f.id);
    // The file starts with a date, a label, a published ad and an agent, so an action that clears
    // or replaces one of them leaves a visible difference.
    const File base = addFile("f-1", [&](File& f) {
      f.date = 500;
      f.label = 1;
      f.adStatus = AdStatus::published;
      f.agent.setTargetId(agent2.id);
      if (c.contains("setup")) f.recycleBin = c["setup"].value("recycleBin", false);
    });
    // The flag stays set once an action has thrown. The later actions of the case still run, and
    // the checks below look at the file after all of them.
    bool threw = false;
    for (const auto& action : c.at("actions")) {
      try {
        EXPECT_TRUE(dao().applyAction(action.at("key").get<std::string>(), action.at("items")));
      } catch (const localdb::JsonTypeError&) {
        threw = true;
      }
    }
    EXPECT_EQ(threw, c.value("error", false));
    const auto after = box<File>().get(base.id);
    const Json& expect = c.at("expect");
    // For a removed file the remaining expectations have nothing to be read from, so the case ends
    // here.
    if (expect.value("removed", false)) {
      EXPECT_FALSE(after);
      continue;
    }
    // The checks below dereference `after`. A failed ASSERT leaves the whole test, so later cases
    // of the table are not run then.
    ASSERT_TRUE(after);
    if (expect.contains("pin")) {
      EXPECT_EQ(after->pin, expect["pin"].get<Strings>());
    }
    if (expect.contains("recycleBin")) {
      EXPECT_EQ(after->recycleBin, expect["recycleBin"].get<bool>());
    }
    if (expect.contains("ad")) {
      // The table holds the ad status as the integer that is stored, hence `dbAdStatus()` and not
      // the enum.
      EXPECT_EQ(after->dbAdStatus(), expect["ad"].get<int64_t>());
    }
    if (expect.contains("tradeType")) {
      EXPECT_EQ(after->tradeType, expect["tradeType"].get<int64_t>());
    }
    if (expect.contains("date")) {
      EXPECT_EQ(after->date, expect["date"].get<int64_t>());
    }
    if (expect.contains("label")) {
      EXPECT_EQ(after->label, expect["label"].get<int64_t>());
    }
    if (expect.contains("agent")) {
      const auto agent = after->agent.target();
      // A null in the table asks for a file with no agent. Any other value is the agent's server
      // id, as local ids are not known to the table.
      if (expect["agent"].is_null()) {
        EXPECT_FALSE(agent);
      } else {
        ASSERT_TRUE(agent);
        EXPECT_EQ(agent->serverId, expect["agent"].get<std::string>());
      }
    }
  }
}

// A batch reads its files together: unknown ids are passed over, the others all changed, and
// items naming one file twice apply in turn; a deleted file is removed, not written first.
TEST_F(FileBulkTest, BatchItemsOverSeveralFilesAndUnknownIds) {
  const File a = addFile("m-1", [](File& f) { f.label = 1; });
  const File b = addFile("m-2", [](File& f) { f.label = 1; });
  const File c = addFile("m-3", [](File& f) { f.label = 1; });
  // m-1 is named twice and ends with the later value: 1, then 2, then 3. m-2 is not named and
  // keeps 1, and the count of 3 below shows that the unknown id created no file.
  EXPECT_TRUE(dao().applyAction("label", Json::parse(R"([
      {"file_id": "m-3", "value": 4}, {"file_id": "nowhere", "value": 5},
      {"file_id": "m-1", "value": 2}, {"file_id": "m-1", "value": 3}])")));
  EXPECT_EQ(stored("m-1").label, 3);
  EXPECT_EQ(stored("m-2").label, 1);
  EXPECT_EQ(stored("m-3").label, 4);
  EXPECT_EQ(count<File>(), 3u);

  signIn(&agent1);
  // Each item has to see the result of the one before: pinned, unpinned, pinned again. The list
  // must end with the agent's id exactly once.
  EXPECT_TRUE(dao().applyAction("status.pin", Json::parse(R"([
      {"file_id": "m-2", "value": true}, {"file_id": "m-2", "value": false}, {"file_id": "m-2", "value": true}])")));
  EXPECT_EQ(stored("m-2").pin, Strings{*agent1.serverId});

  // The second item for m-1 meets a file that is already marked for removal. It must neither fail
  // nor bring the file back.
  EXPECT_TRUE(dao().applyAction("die", Json::parse(R"([
      {"file_id": "m-1", "value": true}, {"file_id": "m-3", "value": true}, {"file_id": "m-1", "value": true},
      {"file_id": "nowhere", "value": true}])")));
  EXPECT_FALSE(box<File>().get(a.id));
  EXPECT_TRUE(box<File>().get(b.id));
  EXPECT_FALSE(box<File>().get(c.id));
  // The removed files must be gone from the lookup by server id as well as from the lookup by
  // local id above.
  EXPECT_TRUE(dao().findByServerIds({"m-1", "m-3"}).empty());
}

// The files handed back are the ones stored, each once, as a fresh read gives them; a removal
// hands back none.
TEST_F(FileBulkTest, ActionHandsBackTheFilesAsStored) {
  signIn(&agent1);
  addFile("w-1", [](File& f) { f.label = 1; });
  addFile("w-2", [&](File& f) { f.pin = Strings{*agent1.serverId}; });
  addFile("w-3");
  // It starts with one blank file. If the call appended without clearing, the size checked below
  // would be 3 and not 2.
  std::vector<File> written(1);  // cleared first
  // Four items come down to two files: the unknown id drops out and w-1 counts once. w-2 is handed
  // back although it was pinned by this agent already, and its list must not gain a second copy of
  // the id.
  EXPECT_TRUE(dao().applyAction("status.pin", Json::parse(R"([
      {"file_id": "w-2", "value": true}, {"file_id": "nowhere", "value": true},
      {"file_id": "w-1", "value": true}, {"file_id": "w-1", "value": true}])"),
                                &written));
  ASSERT_EQ(written.size(), 2u);
  for (const File& f : written) {
    SCOPED_TRACE(*f.serverId);
    const File now = stored(*f.serverId);
    EXPECT_EQ(f.id, now.id);
    EXPECT_EQ(f.pin, Strings{*agent1.serverId});
    EXPECT_EQ(f.pin, now.pin);
    EXPECT_EQ(f.label, now.label);
  }

  // The vector still holds the two files of the previous call, so the size of 1 shows again that
  // it is emptied first.
  EXPECT_TRUE(dao().applyAction("assign_to", Json::parse(R"([{"file_id": "w-3", "agent_id": "a2"}])"), &written));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].agent.targetId(), agent2.id);
  // The returned file must lead to the agent's record, not just carry its id.
  ASSERT_TRUE(written[0].agent.target());
  EXPECT_EQ(written[0].agent.target()->serverId, agent2.serverId);
  EXPECT_EQ(stored("w-3").agent.targetId(), agent2.id);

  EXPECT_TRUE(dao().applyAction("die", Json::parse(R"([{"file_id": "w-3", "value": true}])"), &written));
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(dao().findByServerId("w-3"));
}

// "status.delete", "trade_ref" and "assign_to" change the stored records' integers and flags
// without reading them into files: each reads back as the same change written whole, whether
// the record held the field (overwritten in place) or lacked it (written while null).
TEST_F(FileBulkTest, InPlaceActionsReadBackAsTheFileWrittenWhole) {
  // `value` is the action item without its file id, and `change` makes the same change to a file
  // in memory. The loop below applies one to each of two equal files and compares them.
  struct Case {
    const char* key;
    Json value;
    std::function<void(File&)> change;
  };
  const int64_t agent = agent2.id;
  // The rows also fix the side effects. Binning a file and changing its trade both unpublish the
  // ad, while taking it out of the bin leaves the ad status alone. The date changes only when the
  // item brings one, and an agent id that is not known clears the agent.
  const Case cases[] = {
      {"status.delete", {{"value", true}},
       [](File& f) { f.recycleBin = true, f.adStatus = AdStatus::unpublished; }},
      {"status.delete", {{"value", false}}, [](File& f) { f.recycleBin = false; }},
      {"trade_ref", {{"value", 9}, {"date", 7}},
       [](File& f) { f.tradeType = 9, f.date = 7, f.adStatus = AdStatus::unpublished; }},
      {"trade_ref", {{"value", 2}}, [](File& f) { f.tradeType = 2, f.adStatus = AdStatus::unpublished; }},
      {"assign_to", {{"agent_id", "a2"}}, [agent](File& f) { f.agent.setTargetId(agent); }},
      {"assign_to", {{"agent_id", "nobody"}}, [](File& f) { f.agent.setTargetId(0); }},
  };
  // The first shape holds values in the fields the actions write, and the second has no ad status.
  // The address and the pin are touched by no action here, so they show whether a write in place
  // spoils its neighbours.
  const std::function<void(File&)> shapes[] = {
      [&](File& f) {
        f.adStatus = AdStatus::published, f.date = 500, f.recycleBin = true;
        f.agent.setTargetId(agent1.id);
        f.address = "خیابان ونک";
        f.pin = Strings{"x"};
      },
      [](File& f) { f.adStatus.reset(); },
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const auto& shape : shapes) {
      // The increment sits on the second name only, so both files of a pair share a number: p-0
      // with w-0, then p-1 with w-1, up to 11 for six cases in two shapes.
      const std::string acted = "p-" + std::to_string(n), whole = "w-" + std::to_string(n++);
      SCOPED_TRACE(std::string(c.key) + " " + c.value.dump() + " " + acted);
      addFile(acted, shape);
      addFile(whole, shape);
      Json item = c.value;
      item["file_id"] = acted;
      std::vector<File> written;
      ASSERT_TRUE(dao().applyAction(c.key, Json::array({item}), &written));
      // Reading the stored file gives `expected` its id, so the put below overwrites that record
      // and adds no new one.
      File expected = stored(whole);
      c.change(expected);
      box<File>().put(expected);
      // The pair are two separate files, so their ids differ by nature. They are erased to leave
      // only the content for the comparison.
      const auto json = [&](const std::string& serverId) {
        Json j = dao().toJson(stored(serverId));
        j.erase("id");
        j.erase("file_id");
        j.erase("_id");
        return j;
      };
      EXPECT_EQ(json(acted), json(whole));
      const File now = stored(acted);
      // Comparing the fields themselves does not depend on what `toJson` includes or how it
      // renders a null.
      EXPECT_EQ(now.recycleBin, expected.recycleBin);
      EXPECT_EQ(now.adStatus, expected.adStatus);
      EXPECT_EQ(now.tradeType, expected.tradeType);
      EXPECT_EQ(now.date, expected.date);
      EXPECT_EQ(now.agent.targetId(), expected.agent.targetId());
      EXPECT_EQ(now.address, expected.address);
      EXPECT_EQ(now.pin, expected.pin);
      // The files handed back must show the change too, although the action wrote the records
      // without reading them into files first.
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].id, now.id);
      EXPECT_EQ(written[0].adStatus, now.adStatus);
      EXPECT_EQ(written[0].tradeType, now.tradeType);
      EXPECT_EQ(written[0].agent.targetId(), now.agent.targetId());
    }
  }
  // The writes in place must have kept the file summary in step after all twelve pairs.
  EXPECT_TRUE(objectstore::summaryMatchesRecords<File>(db().obxStore()));
}

// Many server ids read together, in the one cursor's key order: every stored one found once,
// unknown ones passed over, a file whose id changed found by its new id only.
TEST_F(FileBulkTest, FindByManyServerIds) {
  for (int i = 0; i < 300; ++i) addFile("d-" + std::to_string(i));
  File moved = stored("d-10");
  moved.serverId = "moved-10";
  box<File>().put(moved);
  // 160 even names from d-0 to d-318 are asked for, and 150 of them lie below d-300. d-10 now has
  // another name, which leaves 149, and moved-10 makes 150 again. The ten from d-300 on and
  // "nowhere" match nothing.
  Strings wanted{"moved-10", "nowhere"};
  for (int i = 0; i < 320; i += 2) wanted.push_back("d-" + std::to_string(i));
  const std::set<std::string> asked(wanted.begin(), wanted.end());
  std::vector<int64_t> expected;
  for (const File& f : box<File>().getAll())
    if (asked.count(*f.serverId)) expected.push_back(f.id);
  std::vector<int64_t> found;
  for (const File& f : dao().findByServerIds(wanted)) found.push_back(f.id);
  // The order counts as well: the result must come as `getAll` gives the files, although the list
  // asks for moved-10 first.
  EXPECT_EQ(found, expected);
  EXPECT_EQ(found.size(), 150u);
}

TEST_F(FileBulkTest, PinWithoutASignedInUserOnlyCreatesTheList) {
  addFile("f-1");
  signIn(nullptr);
  dao().applyAction("status.pin", Json::parse(R"([{"file_id": "f-1", "value": true}])"));
  // An empty list differs from a missing one here: the optional has to hold a value for this
  // comparison to succeed.
  EXPECT_EQ(stored("f-1").pin, Strings{});
}

TEST_F(FileBulkTest, EmptyingTheBinRemovesItsFilesWithEverythingOfThem) {
  // Three files tell the conditions apart: one in the bin, one of the same kind outside it, and
  // one in the bin but of kind 51. Only the first fits the action below.
  const File binned = addFullFile("f-bin", [](File& f) { f.recycleBin = true; });
  const File kept = addFullFile("f-keep");
  const File otherKind = addFile("f-bin-51", [](File& f) {
    f.recycleBin = true;
    f.propertyType = 51;
  });
  // f-bin stands once on the offer side and once on the request side, and both tags must go with
  // it. The third tag names neither side as f-bin and stays.
  addTag("f-bin", "r-1");
  addTag("o-1", "f-bin");
  addTag("f-keep", "r-1");
  ASSERT_EQ(companions(), 14u);  // five parts and two notes each

  std::vector<FilterModel> filters;
  // This action does not name a file. The trade, the kind and the filters inside the value choose
  // which part of the bin is emptied.
  EXPECT_TRUE(dao().applyAction(
      "empty", Json::parse(R"([{"file_id": "", "value": {"trade_type": 1, "property_type": 50,
                                                         "filters": []}}])")));
  EXPECT_FALSE(box<File>().get(binned.id));
  EXPECT_TRUE(box<File>().get(kept.id));
  EXPECT_TRUE(box<File>().get(otherKind.id));
  EXPECT_EQ(companions(), 7u);
  ASSERT_EQ(count<MatchTag>(), 1u);
  EXPECT_EQ(box<MatchTag>().getAll()[0].propertyFileId, "f-keep");

  // The caller's filter list stays as it was handed in.
  filters.emplace_back("label", FilterValueModel(std::string("0")));
  // `before` is a copy taken ahead of the call. If the method added conditions of its own to the
  // caller's list, the comparison would show it.
  const auto before = filters;
  dao().emptyRecycleBinFiles(1, 51, filters);
  EXPECT_EQ(filters, before);
  EXPECT_FALSE(box<File>().get(otherKind.id));
}

TEST_F(FileBulkTest, EmptyingIsDoneAfterTheOtherItemsAreWritten) {
  const File binned = addFullFile("f-bin", [](File& f) { f.recycleBin = true; });
  // The first item names the very file that is to be removed. If the bin were emptied before the
  // batch wrote its files, that write could put f-bin back. The companions are counted too, so a
  // half-restored file would not pass.
  dao().applyAction("empty", Json::parse(R"([
      {"file_id": "f-bin", "value": {"trade_type": 1, "property_type": 50, "filters": []}},
      {"file_id": "", "value": {"trade_type": 1, "property_type": 50, "filters": []}}])"));
  EXPECT_FALSE(box<File>().get(binned.id));
  EXPECT_EQ(companions(), 0u);
}

TEST_F(FileBulkTest, ChangeHashtags) {
  db().getDao<localdb::HashtagDao>().saveHashtag(Json::parse(R"({"_id": "h-2", "title": "کوه"})"));
  addFile("f-1");
  // The arguments are the hashtags to add, the server id of the file and the hashtags to remove.
  dao().changeHashtags({"h-sea"}, "f-1", {});
  EXPECT_EQ(stored("f-1").hashtags, (Strings{"h-sea"}));
  // The names are kept as one text in which each name is followed by the separator, the last one
  // included.
  EXPECT_EQ(stored("f-1").hashtagNames, "دریا#,#,#,#");

  // Adding and removing happen in one call. The unknown id is left out of both the id list and the
  // names, so the two stay in step.
  dao().changeHashtags({"h-2", "h-unknown"}, "f-1", {"h-sea"});
  EXPECT_EQ(stored("f-1").hashtags, (Strings{"h-2"}));
  EXPECT_EQ(stored("f-1").hashtagNames, "کوه#,#,#,#");

  // The answer and the live notice of one change both arrive: the second changes nothing.
  for (int delivery = 0; delivery < 2; ++delivery) dao().changeHashtags({"h-sea", "h-sea"}, "f-1", {});
  // A new hashtag goes to the end. Ids and names keep the same order, and h-sea appears once
  // although it was passed four times over the two calls.
  EXPECT_EQ(stored("f-1").hashtags, (Strings{"h-2", "h-sea"}));
  EXPECT_EQ(stored("f-1").hashtagNames, "کوه#,#,#,#دریا#,#,#,#");
  // A file an earlier double delivery left with two copies loses both.
  addFile("f-2", [](File& f) {
    f.hashtags = Strings{"h-sea", "h-2", "h-sea"};
    f.hashtagNames = "دریا#,#,#,#کوه#,#,#,#دریا#,#,#,#";
  });
  // Each copy of the id is removed together with its name, so one name is left for the one id that
  // remains.
  dao().changeHashtags({}, "f-2", {"h-sea"});
  EXPECT_EQ(stored("f-2").hashtags, (Strings{"h-2"}));
  EXPECT_EQ(stored("f-2").hashtagNames, "کوه#,#,#,#");

  dao().changeHashtags({"h-sea"}, "f-unknown", {});  // no file: nothing
  EXPECT_EQ(count<File>(), 2u);
}

TEST_F(FileBulkTest, SetSeenRemovesTheSignedInUserFromTheNotSeenSet) {
  addFile("f-1", [](File& f) {
    f.autoCode = 11;
    f.notSeen = Strings{"m1", "a2", "m1"};
  });
  addFile("f-2", [](File& f) {
    f.autoCode = 12;
    f.notSeen = Strings{"a2"};
  });
  // The numbers are the files' `autoCode` values, not ids. Code 13 belongs to no file and is
  // passed over, and f-2 stays as it was because the manager is not in its set.
  dao().setSeen({11, 12, 13});
  // m1 stood in the list twice and both copies must go, while the agent's entry stays.
  EXPECT_EQ(stored("f-1").notSeen, (Strings{"a2"}));
  EXPECT_EQ(stored("f-2").notSeen, (Strings{"a2"}));
  signIn(nullptr);
  // Without a signed-in user there is nobody to take out of the set, so the call throws and does
  // not quietly do nothing.
  EXPECT_THROW(dao().setSeen({11}), std::runtime_error);
}

// A private file is found by the manager and by the agent it is assigned to, but not by another
// agent. A file that is not private is found by that other agent too.
TEST_F(FileBulkTest, FindByCodeForUnseenFollowsPrivacy) {
  addFile("f-private", [&](File& f) {
    f.autoCode = 21;
    f.isPrivate = true;
    f.agent.setTargetId(agent1.id);
  });
  addFile("f-public", [](File& f) { f.autoCode = 22; });
  EXPECT_TRUE(dao().findByCodeForUnseen(21));  // the manager sees everything
  signIn(&agent2);
  EXPECT_FALSE(dao().findByCodeForUnseen(21));
  EXPECT_TRUE(dao().findByCodeForUnseen(22));
  signIn(&agent1);
  EXPECT_TRUE(dao().findByCodeForUnseen(21));
}

TEST_F(FileBulkTest, RemoveFileDropsItsPartsButNotItsMatchTags) {
  addFullFile("f-1");
  addTag("f-1", "r-1");
  dao().removeFileByServerId("f-1");
  EXPECT_EQ(count<File>(), 0u);
  // A single removal drops the visit, info, meter, tenant and notes (the location stays).
  EXPECT_EQ(count<localdb::Visit>() + count<localdb::FileInfo>() + count<localdb::FileMeter>() +
                count<localdb::Tenant>() + count<FileNote>(),
            0u);
  // Unlike `removeBulk`, a single removal leaves the match tag behind, so callers cannot count on
  // both to clean up alike.
  EXPECT_EQ(count<MatchTag>(), 1u);
}

TEST_F(FileBulkTest, RemoveBulkLeavesNothingOfTheFiles) {
  const File a = addFullFile("f-1");
  const File b = addFullFile("f-2");
  const File keep = addFullFile("f-3");
  // The tags cover a pair that is removed on both sides, a removed file with an unknown partner,
  // and the kept file with an unknown partner. Only the last one may survive.
  addTag("f-1", "f-2");
  addTag("f-1", "r-9");
  addTag("o-9", "f-3");
  // The files are read again before they are handed over, so the method gets them with the
  // relations the store holds.
  dao().removeBulk({*box<File>().get(a.id), *box<File>().get(b.id)});
  EXPECT_EQ(count<File>(), 1u);
  EXPECT_EQ(companions(), 7u);  // the kept file's five parts and two notes
  EXPECT_EQ(count<MatchTag>(), 1u);
  EXPECT_TRUE(box<File>().get(keep.id));
}

// The return value tells the caller whether to call again. 600 files take two calls that return
// true and a third that returns false, after which only the file without this parent is left.
TEST_F(FileBulkTest, RemoveByParentWorksInBatches) {
  std::vector<File> files(600);
  for (auto& f : files) f.user.setTargetId(manager.id);
  box<File>().putMany(files);
  addFile("f-other", [](File& f) { f.user.setTargetId(0); });
  EXPECT_TRUE(dao().removeByParent(manager.id));
  EXPECT_TRUE(dao().removeByParent(manager.id));
  EXPECT_FALSE(dao().removeByParent(manager.id));
  EXPECT_EQ(count<File>(), 1u);
}

TEST_F(FileBulkTest, RemoveChannelFilesUnpublishesTheAccountsLiveFiles) {
  // The view count starts at 9 so that the reset to 0 can be seen. An untouched default might
  // already be 0.
  std::vector<File> files(230);
  for (auto& f : files) {
    f.user.setTargetId(manager.id);
    f.adStatus = AdStatus::published;
    f.viewCount = 9;
  }
  box<File>().putMany(files);
  // This file is published as well, but it lies in the bin and must keep its status.
  const File binned = addFile("f-bin", [](File& f) {
    f.adStatus = AdStatus::published;
    f.recycleBin = true;
  });
  dao().removeChannelFiles();
  for (const auto& f : box<File>().getAll()) {
    if (f.id == binned.id) {
      EXPECT_EQ(f.adStatus, AdStatus::published);
    } else {
      EXPECT_EQ(f.adStatus, AdStatus::unpublished);
      EXPECT_EQ(f.viewCount, 0);
    }
  }
}

TEST_F(FileBulkTest, RemoveMedia) {
  addFile("f-1", [](File& f) {
    // The two lists belong together by position: entry 0 of the metadata describes document "a".
    // Removing a document has to take its metadata along, or the later entries would describe the
    // wrong documents.
    f.documents = Strings{"a", "b"};
    f.documentsMetadata = Strings{R"({"src":"a"})", R"({"src":"b"})"};
  });
  dao().removeMedia("f-1", "zz");  // not there: nothing
  EXPECT_EQ(stored("f-1").documents, (Strings{"a", "b"}));
  dao().removeMedia("f-1", "a");
  EXPECT_EQ(stored("f-1").documents, (Strings{"b"}));
  EXPECT_EQ(stored("f-1").documentsMetadata, (Strings{R"({"src":"b"})"}));
  dao().removeMedia("f-1", "b");
  EXPECT_EQ(stored("f-1").documents, std::nullopt);  // missing, not empty
  EXPECT_EQ(stored("f-1").documentsMetadata, std::nullopt);
}

TEST_F(FileBulkTest, DraftOfAnAgentBelongsToTheAccountAndTheAgent) {
  signIn(&agent1);
  File draft;
  // An agent's draft gets two relations: the user is the manager the agent works under, and the
  // agent is the signed-in one. A manager's draft, checked below, gets no agent.
  const File saved = dao().saveDraft(draft);
  EXPECT_NE(saved.id, 0);
  const File s = *box<File>().get(saved.id);
  EXPECT_TRUE(s.draft);
  EXPECT_EQ(s.user.targetId(), manager.id);
  EXPECT_EQ(s.agent.targetId(), agent1.id);

  signIn(&manager);
  File own;
  EXPECT_FALSE(dao().saveDraft(own).agent.hasTarget());
}

// A batch over hundreds of files, with the file summary built, leaves every index and the summary
// as the records give them: what the queries answer through them equals a plain pass over the
// records, also when a file is looked up by its server id together with a broad condition.
TEST_F(FileBulkTest, BatchesLeaveIndexesAndSummaryExact) {
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) {
    addFile("b-" + std::to_string(i), [&](File& f) {
      // Even numbers get trade 1 and odd ones trade 2, which gives 200 of each. Every third file
      // has the street the text query looks for, and every fourth starts with agent2.
      f.tradeType = 1 + i % 2;
      f.address = i % 3 == 0 ? "خیابان ونک" : "خیابان آزادی";
      if (i % 4 == 0) f.agent.setTargetId(agent2.id);
    });
  }
  // The first count builds the summary; the writes after it keep it up to date.
  EXPECT_EQ(dao().getFileCount({}, 50, 1), kFiles / 2);

  // Reads all records once and holds each query against a count over that list. It is called after
  // each batch, so a failure names the batch that left an index or the summary behind.
  const auto expectExact = [&](const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(objectstore::summaryMatchesRecords<File>(db().obxStore()));
    const auto all = box<File>().getAll();
    const auto plain = [&](const std::function<bool(const File&)>& keep) {
      return uint64_t(std::count_if(all.begin(), all.end(), keep));
    };
    const auto counted = [&](objectstore::Condition<File> c) { return box<File>().query(c).build().count(); };
    EXPECT_EQ(counted(localdb::File_.recycleBin.equals(true)), plain([](const File& f) { return f.recycleBin; }));
    EXPECT_EQ(counted(localdb::File_.tradeType.equals(9)), plain([](const File& f) { return f.tradeType == 9; }));
    EXPECT_EQ(counted(localdb::File_.agent.equals(agent1.id)),
              plain([&](const File& f) { return f.agent.targetId() == agent1.id; }));
    EXPECT_EQ(counted(localdb::File_.address.contains("ونک")),
              plain([](const File& f) { return f.address && f.address->find("ونک") != std::string::npos; }));
    // Files in the bin and drafts do not count towards a binder, so the plain pass has to leave
    // them out too.
    EXPECT_EQ(dao().getFileCount({}, 50, 1), int64_t(plain([](const File& f) {
                return f.tradeType == 1 && !f.recycleBin && !f.draft;
              })));
    for (std::size_t at = 0; at < all.size(); at += 3) {
      const File& f = all[at];
      for (int64_t trade : {int64_t(1), int64_t(9)}) {
        const auto found = box<File>()
                               .query(localdb::File_.serverId.equals(*f.serverId) &
                                      localdb::File_.tradeType.equals(trade))
                               .build()
                               .findFirst();
        // The server id alone fits one file, so the trade decides: a file of trade 2 must be found
        // for neither 1 nor 9. ASSERT inside the lambda leaves only the lambda, and the batches
        // after it still run.
        ASSERT_EQ(found.has_value(), f.tradeType == trade) << *f.serverId;
      }
    }
  };
  expectExact("before");

  // Builds items for b-`from` up to, but not including, b-`to`. The callback adds the fields the
  // action reads.
  const auto itemsOf = [](int from, int to, const std::function<void(Json&)>& value) {
    Json items = Json::array();
    for (int i = from; i < to; ++i) {
      Json item{{"file_id", "b-" + std::to_string(i)}};
      value(item);
      items.push_back(std::move(item));
    }
    return items;
  };
  dao().applyAction("status.delete", itemsOf(0, 150, [](Json& item) { item["value"] = true; }));
  expectExact("binned");
  dao().applyAction("status.pin", itemsOf(100, 300, [](Json& item) { item["value"] = true; }));
  expectExact("pinned");
  // The range overlaps the earlier ones on purpose of coverage: 50 to 149 are in the bin, 100 to
  // 249 are pinned, and all of them move from trade 1 or 2 to 9.
  dao().applyAction("trade_ref", itemsOf(50, 250, [](Json& item) { item["value"] = 9, item["date"] = 7; }));
  expectExact("archived");
  dao().applyAction("assign_to", itemsOf(0, 300, [](Json& item) { item["agent_id"] = "a1"; }));
  expectExact("assigned");
  // Files 0 to 299 now belong to agent1, including those that started with agent2. The count is
  // exactly 300 because no file outside the range had this agent.
  EXPECT_EQ(box<File>().query(localdb::File_.agent.equals(agent1.id)).build().count(), 300u);
  // Files 200 to 349 go, half of them out of the range just assigned and half from beyond it up to
  // 349. That is 150 files, so 250 remain.
  dao().applyAction("die", itemsOf(200, 350, [](Json& item) { item["value"] = true; }));
  expectExact("deleted");
  EXPECT_EQ(count<File>(), uint64_t(kFiles - 150));
  // A text changed after the batches is still found by its new words only.
  File edited = stored("b-3");
  // b-3 had the street that `expectExact` searches for and was not among the deleted files. The
  // check after the put shows that the old words no longer find it, and the query below that the
  // new ones find it alone.
  edited.address = "خیابان پاسداران";
  box<File>().put(edited);
  expectExact("a text changed");
  EXPECT_EQ(box<File>().query(localdb::File_.address.contains("پاسداران")).build().findIds(),
            std::vector<int64_t>{edited.id});
}

}  // namespace
}  // namespace filerecords
