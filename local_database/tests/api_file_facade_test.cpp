// The file facade over a real store: the action items it builds for each bulk operation
// reach the files as the action says, and its own translations (codes, resets, drafts).

#include "dao_file_records_fixture.h"

#include "local_database/api/file_db_api.h"

namespace filerecords {
namespace {

using localdb::AdStatus;
using localdb::FileDbApi;
using localdb::FilterModel;
using localdb::FilterValueModel;
using Strings = std::vector<std::string>;

class FileFacadeTest : public FileRecordsTest {
 protected:
  // Returns a new facade on each call, so successive calls in a test share nothing but the
  // database. A result seen by a later call must therefore have reached the store.
  FileDbApi api() { return FileDbApi(db()); }
  // Gives an empty optional for an unknown server id, which lets a test assert that a file does
  // not exist.
  std::optional<File> find(const std::string& serverId) { return dao().findByServerId(serverId); }
};

TEST_F(FileFacadeTest, PinAndUnpinKeepTheSignedInUserOnceAndSkipUnknownFiles) {
  addFile("f-1");
  addFile("f-2", [](File& f) { f.pin = Strings{"a1"}; });

  // An empty list is a completed action that stores nothing.
  EXPECT_TRUE(api().pinFiles({}, true));
  // The list is still absent here. An absent optional and an empty list are different results in
  // these tests; compare the last line of this test.
  EXPECT_FALSE(stored("f-1").pin);

  EXPECT_TRUE(api().pinFiles({"f-1", "missing", "f-2"}, true));
  EXPECT_EQ(stored("f-1").pin, Strings{"m1"});
  // The user's id m1 is appended after the a1 already there. The comparison covers order too, so a
  // rewritten or reordered list would fail.
  EXPECT_EQ(stored("f-2").pin, (Strings{"a1", "m1"}));
  // An unknown id in the middle of the list neither stops the action, since f-2 after it was
  // pinned, nor creates a record.
  EXPECT_FALSE(find("missing"));

  // Pinning again adds nothing; unpinning a file the user had not pinned changes nothing.
  EXPECT_TRUE(api().pinFiles({"f-1"}, true));
  EXPECT_EQ(stored("f-1").pin, Strings{"m1"});
  addFile("f-3", [](File& f) { f.pin = Strings{"a2"}; });
  EXPECT_TRUE(api().pinFiles({"f-3", "f-1"}, false));
  EXPECT_EQ(stored("f-3").pin, Strings{"a2"});
  // Taking out the last id leaves an empty list. The optional would not compare equal to it if it
  // had been reset to absent.
  EXPECT_EQ(stored("f-1").pin, Strings{});
}

// Each bulk operation of the facade, applied to the same starting file.
TEST_F(FileFacadeTest, BulkOperationsChangeTheirFilesAsTheActionSays) {
  // One row of the table: call runs the operation on a facade, and check receives the file as read
  // back from the store afterwards.
  struct Case {
    const char* name;
    std::function<bool(FileDbApi&)> call;
    std::function<void(const File&)> check;
  };
  const std::vector<Case> cases = {
      {"into the recycle bin", [](FileDbApi& a) { return a.binFiles({"f-1"}, true); },
       [](const File& f) {
         EXPECT_TRUE(f.recycleBin);
         // Moving a file into the bin also takes it off the channel. The reverse is not symmetric:
         // the next case shows that leaving the bin does not change the channel state.
         EXPECT_EQ(f.adStatus, AdStatus::unpublished);
       }},
      {"out of the recycle bin keeps the channel state",
       [](FileDbApi& a) { return a.binFiles({"f-1"}, false); },
       [](const File& f) {
         EXPECT_FALSE(f.recycleBin);
         EXPECT_EQ(f.adStatus, AdStatus::published);
       }},
      {"archive with a date", [](FileDbApi& a) { return a.archiveFiles(777, {"f-1"}, 9); },
       [](const File& f) {
         // The arguments are the date, the files and the trade type, so 777 lands in date and 9 in
         // tradeType. Archiving unpublishes the file as well.
         EXPECT_EQ(f.tradeType, 9);
         EXPECT_EQ(f.date, 777);
         EXPECT_EQ(f.adStatus, AdStatus::unpublished);
       }},
      {"assign to a stored agent", [](FileDbApi& a) { return a.assignToFiles({"f-1"}, "a1"); },
       [this](const File& f) { EXPECT_EQ(f.agent.targetId(), agent1.id); }},
      {"assign to an unknown agent clears the agent",
       [](FileDbApi& a) { return a.assignToFiles({"f-1"}, "nobody"); },
       [](const File& f) { EXPECT_EQ(f.agent.targetId(), 0); }},
      {"label", [](FileDbApi& a) { return a.labelFile("f-1", 4); },
       [](const File& f) { EXPECT_EQ(f.label, 4); }},
      {"register date", [](FileDbApi& a) { return a.dateFile("f-1", 999); },
       [](const File& f) { EXPECT_EQ(f.date, 999); }},
      {"channel status 0 unpublishes", [](FileDbApi& a) { return a.changeAdPublic("f-1", 0); },
       [](const File& f) { EXPECT_EQ(f.adStatus, AdStatus::unpublished); }},
      {"channel status 7 is unknown", [](FileDbApi& a) { return a.changeAdPublic("f-1", 7); },
       [](const File& f) { EXPECT_EQ(f.adStatus, AdStatus::unknown); }},
      // A server item without a date keeps the register date the file had.
      {"server items pass through unchanged",
       [](FileDbApi& a) {
         // The items are handed over in the server's own form together with the action key. This
         // item has a value but no date, so tradeType becomes 10 and the date stays at 500,
         // whereas archiveFiles above brings its own date.
         return a.actionOnFile(Json::parse(R"([{"file_id": "f-1", "value": 10}])"), "trade_ref");
       },
       [](const File& f) {
         EXPECT_EQ(f.tradeType, 10);
         EXPECT_EQ(f.date, 500);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the same starting file, so the f-1 changed by the case before is removed
    // first. Otherwise the look-up by server id could find the old one.
    for (const auto& f : box<File>().getAll()) box<File>().remove(f.id);
    // The starting values differ from the ones the cases expect to be written, such as date 500
    // against 777 and 999 or label 1 against 4, so an operation that did nothing could not pass
    // those checks.
    addFile("f-1", [&](File& f) {
      f.date = 500;
      f.label = 1;
      f.adStatus = AdStatus::published;
      f.agent.setTargetId(agent2.id);
    });
    // Needs a name because call takes the facade by non-const reference, which a temporary cannot
    // bind to.
    FileDbApi facade = api();
    EXPECT_TRUE(c.call(facade));
    c.check(stored("f-1"));
  }
}

TEST_F(FileFacadeTest, ArchivingAndAssigningApplyToEveryListedFile) {
  for (const char* id : {"f-1", "f-2", "f-3"}) addFile(id);
  EXPECT_TRUE(api().archiveFiles(1234, {"f-1", "gone", "f-3"}, 9));
  EXPECT_EQ(stored("f-1").tradeType, 9);
  EXPECT_EQ(stored("f-3").date, 1234);
  // f-2 was not in the list and keeps its trade type, so the action reached the listed files and
  // not the whole box.
  EXPECT_EQ(stored("f-2").tradeType, 1);

  EXPECT_TRUE(api().assignToFiles({"f-2", "f-3"}, "a2"));
  EXPECT_EQ(stored("f-2").agent.targetId(), agent2.id);
  EXPECT_EQ(stored("f-3").agent.targetId(), agent2.id);
  EXPECT_EQ(stored("f-1").agent.targetId(), 0);
}

TEST_F(FileFacadeTest, DeleteRemovesTheStoredListedFilesAndSkipsTheOthers) {
  addFile("f-1");
  addFile("f-2");
  addFile("f-3");
  // Deleting removes the records themselves, unlike binFiles, which only sets a flag on them. The
  // unknown id in the middle does not keep f-3 from being removed.
  EXPECT_TRUE(api().deleteFiles({"f-1", "missing", "f-3"}, Json(true)));
  EXPECT_FALSE(find("f-1"));
  EXPECT_FALSE(find("f-3"));
  EXPECT_TRUE(find("f-2"));
}

TEST_F(FileFacadeTest, EmptyRecycleBinCarriesTypesAndFiltersToTheRemoval) {
  // Nothing in the bin: still a completed action.
  addFile("kept");
  EXPECT_TRUE(api().emptyRecycleBin({}, 50, 1));
  EXPECT_TRUE(find("kept"));

  // This file meets all the conditions of the call below. The next three differ from it in one
  // respect each: bin-l2 in label, bin-rent in trade type and bin-51 in property type. A condition
  // lost on the way to the removal would delete one of them.
  addFile("bin-l1", [](File& f) {
    f.recycleBin = true;
    f.label = 1;
  });
  addFile("bin-l2", [](File& f) {
    f.recycleBin = true;
    f.label = 2;
  });
  addFile("bin-rent", [](File& f) {
    f.recycleBin = true;
    f.label = 1;
    f.tradeType = 2;
  });
  addFile("bin-51", [](File& f) {
    f.recycleBin = true;
    f.label = 1;
    f.propertyType = 51;
  });
  // The filter value is text although label is a number, so "1" has to match the stored 1.
  const std::vector<FilterModel> filters{FilterModel("label", FilterValueModel(std::string("1")))};
  EXPECT_TRUE(api().emptyRecycleBin(filters, 50, 1));
  EXPECT_FALSE(find("bin-l1"));
  for (const char* id : {"kept", "bin-l2", "bin-rent", "bin-51"}) EXPECT_TRUE(find(id)) << id;
}

// The whole text must be a number. "12a" finds nothing even though it begins with the code of a
// stored file, and "99" is a valid number that no file has.
TEST_F(FileFacadeTest, FindByCodeReadsTheTypedCode) {
  addFile("f-12", [](File& f) { f.autoCode = 12; });
  struct Case {
    const char* text;
    std::optional<std::string> found;
  };
  for (const Case& c : std::vector<Case>{{"12", "f-12"},
                                         {"۱۲", "f-12"},  // Persian digits
                                         {"12a", std::nullopt},
                                         {"a12", std::nullopt},
                                         {"", std::nullopt},
                                         {"99", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const auto file = api().findByCode(c.text);
    // No file and no expected id both become nullopt, so one comparison serves the found and the
    // not-found rows.
    EXPECT_EQ(file ? file->serverId : std::nullopt, c.found);
  }
}

TEST_F(FileFacadeTest, ResetDistrictKeepsItsRecordResetHashtagRemovesIt) {
  addFile("f-1", [](File& f) {
    f.districts = Strings{"d-north"};
    f.districtNames = "شمال#,#,#,#";
    f.hashtags = Strings{"h-sea"};
    f.hashtagNames = "دریا#,#,#,#";
  });

  api().resetDistrict("d-north");
  // File is a copy of the record, so it has to be read again after each reset.
  File file = stored("f-1");
  EXPECT_TRUE(!file.districts || file.districts->empty());
  // The name text goes together with the ids, separators included: an absent value passes as well
  // as an empty one, but "#,#,#,#" would not.
  EXPECT_EQ(file.districtNames.value_or(""), "");
  EXPECT_TRUE(db().getDao<localdb::DistrictDao>().findByServerId(std::string("d-north")));

  api().resetHashtag("h-sea");
  file = stored("f-1");
  EXPECT_TRUE(!file.hashtags || file.hashtags->empty());
  EXPECT_EQ(file.hashtagNames.value_or(""), "");
  // The difference between the two resets: the district record above is still there after its
  // files were cleared, the hashtag record is not.
  EXPECT_FALSE(db().getDao<localdb::HashtagDao>().findByServerId(std::string("h-sea")));
}

TEST_F(FileFacadeTest, RecordsDraftsAndLookUpsPassThrough) {
  // A published draft becomes the server record.
  File draft;
  draft.tradeType = 1;
  draft.propertyType = 50;
  const File saved = api().saveDraft(draft);
  EXPECT_TRUE(saved.draft);
  // Passing the draft's local id makes the server record overwrite the draft in place. The id
  // stays the same, so anything that refers to it still finds the file, now under the server id
  // f-min.
  const File published = api().saveFile(record("minimal"), saved.id);
  EXPECT_EQ(published.id, saved.id);
  EXPECT_FALSE(published.draft);
  EXPECT_EQ(api().findByLocalId(saved.id)->serverId, "f-min");
  EXPECT_EQ(api().getFileByServerId("f-min")->id, saved.id);

  EXPECT_TRUE(api().fileHashtag({"h-sea"}, "f-min", {}));
  EXPECT_EQ(stored("f-min").hashtags, Strings{"h-sea"});

  // notSeen reaches the count as its option.
  const int64_t before = api().getFileCount({});
  addFile("unseen", [](File& f) { f.notSeen = Strings{"m1"}; });
  addFile("seen");
  // True narrows the count to files whose notSeen list holds the signed-in user, here one. False
  // does not mean seen files only: it counts everything, just as leaving the option out does.
  EXPECT_EQ(api().getFileCount({}, true), 1);
  EXPECT_EQ(api().getFileCount({}, false), before + 2);
  EXPECT_EQ(api().getFileCount({}), before + 2);

  File another;
  const File second = api().saveDraft(another);
  EXPECT_TRUE(api().removeDraft(second));
  // The second removal finds nothing and answers false without throwing.
  EXPECT_FALSE(api().removeDraft(second));
  EXPECT_FALSE(api().getFileByLocalId(second.id));
}

TEST_F(FileFacadeTest, AMistypedItemStoresNothingOfTheList) {
  addFile("f-1");
  addFile("f-2");
  // The first item is valid and the second has text where a boolean belongs. f-1 must stay
  // unchanged, so the list is applied as a whole or not at all, and the valid items before the bad
  // one are not kept.
  EXPECT_THROW(api().actionOnFile(Json::parse(R"([{"file_id": "f-1", "value": true},
                                                  {"file_id": "f-2", "value": "yes"}])"),
                                  "status.delete"),
               localdb::JsonTypeError);
  EXPECT_FALSE(stored("f-1").recycleBin);
}

}  // namespace
}  // namespace filerecords
