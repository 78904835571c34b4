// The view models over a real store: titles of filters, match tags and the notes of a file.

#include "dao_test_support.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"
#include "local_database/models/filter/filter_model.h"

#include <objectstore/box.h>
#include <objectstore/store.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace localdb {
namespace {

// Gives each test its own store with a signed-in account, since GoogleTest builds a new fixture
// object per test.
class ModelsOverStore : public ::testing::Test {
 protected:
  void SetUp() override { account = store.signIn(); }

  daotest::Store store;
  User account;
};

TEST_F(ModelsOverStore, FilterTitleComesFromTheStoredReference) {
  store.db().getDao<DistrictDao>().saveDistrict(nlohmann::ordered_json{{"_id", "d1"}, {"title", "ونک"}});

  // For a reference filter the value is the server id of the district, so "d1" leads to the title
  // saved above.
  FilterModel stored("district_ref", FilterValueModel("d1"));
  stored.setTitle(1, store.db());
  EXPECT_EQ(stored.title(), "ونک");

  // Starts with a title so that a failed lookup can be seen to clear it; a stale title would
  // otherwise stay beside a reference that no longer resolves.
  FilterModel missing("district_ref", FilterValueModel("nowhere"), "کهنه");
  missing.setTitle(1, store.db());
  EXPECT_EQ(missing.title(), std::nullopt);
}

TEST_F(ModelsOverStore, MatchTagIsFetchedOnceThenKept) {
  auto offer = std::make_shared<File>();
  offer->serverId = "offer";
  offer->tradeType = 1;
  offer->propertyType = 50;
  auto& files = store.db().getDao<FileDao>();
  files.addTag(*offer, "request", 2);

  FileModel model(offer);
  // No tag before `setTag` means it has not been looked up yet, which differs from the `unknown`
  // that a lookup without a result leaves at the end of this test.
  EXPECT_FALSE(model.matchTag());
  model.setTag("request", store.db());
  EXPECT_EQ(model.matchTag(), MatchTagType::visited);
  // Changes the stored tag behind the model. The second `setTag` must still answer `visited`, so a
  // caller who needs the new tag has to build a new `FileModel`.
  files.addTag(*offer, "request", 1);
  model.setTag("request", store.db());
  EXPECT_EQ(model.matchTag(), MatchTagType::visited);

  FileModel untagged(offer);
  untagged.setTag("someone-else", store.db());
  EXPECT_EQ(untagged.matchTag(), MatchTagType::unknown);
}

TEST_F(ModelsOverStore, RequestJsonIsWhatTheFileStoreSends) {
  // The model shares this file, so the attributes added through the model are also seen by
  // `FileDao::toJson(*file)` below.
  auto file = std::make_shared<File>();
  file->tradeType = 2;
  file->propertyType = 51;
  FileModel model(file);
  model.addInputAttributeByKeys("room", "info", "3");
  model.addInputAttributeByKeys("price_1", "price", "1500000000");
  const auto body = model.toRequestJson(store.db());
  // Compares with the DAO's own output so the two ways of building the body cannot drift apart.
  // The checks after it guard against both being wrong alike: the room entered as the text "3"
  // must leave as the number 3.
  EXPECT_EQ(body, store.db().getDao<FileDao>().toJson(*file));
  EXPECT_EQ(body.at("trade_ref"), 2);
  EXPECT_EQ(body.at("info").at("room"), 3);
}

TEST_F(ModelsOverStore, ActivityIsReadFromTheStoredNotes) {
  auto box = store.db().obxStore().box<File>();
  File quiet;
  quiet.serverId = "quiet";
  File busy;
  busy.serverId = "busy";
  FileNote note;
  note.message = "تماس گرفته شد";
  // The note is only attached to the file; putting the file stores it along with its owner.
  busy.notes.add(note);
  box.put(quiet);
  box.put(busy);

  // Both files are read back by the ids that `put` assigned, so the notes come through the stored
  // relation and not from the objects built above.
  EXPECT_FALSE(FileModel(std::make_shared<File>(*box.get(quiet.id))).hasActivity());
  const auto reread = std::make_shared<File>(*box.get(busy.id));
  EXPECT_TRUE(FileModel(reread).hasActivity());
  const auto json = FileModel(reread).toJson();
  ASSERT_TRUE(json.contains("notes"));
  EXPECT_EQ(json["notes"][0]["message"], "تماس گرفته شد");
}

}  // namespace
}  // namespace localdb
