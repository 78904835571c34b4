/*
 * Checks hashtags, districts and cities, above all how files follow when a hashtag or district is
 * renamed, removed or merged. A file keeps the ids in one list and the titles in one text, in the
 * same order, and the DAOs have to change both together. The place tests therefore store files
 * directly, change a hashtag or district through its DAO and read the files again. The city tests
 * at the end import lists of provinces and cities, which are told apart by whether a record refers
 * to a province.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "dao_test_support.h"
#include "local_database/dao/city_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/province.h"
#include "local_database/util/get_members.h"

namespace {

using localdb::City;
using localdb::CityDao;
using localdb::District;
using localdb::DistrictDao;
using localdb::File;
using localdb::Hashtag;
using localdb::HashtagDao;
using localdb::Province;
using Json = nlohmann::ordered_json;

// Ends each name in a file's names text, the last one too, so two names read "A" + S + "C" + S.
const std::string S = "#,#,#,#";

class PlaceDaoTest : public ::testing::Test {
 protected:
  void SetUp() override { account = store.signIn(); }
  HashtagDao& hashtags() { return store.db().getDao<HashtagDao>(); }
  DistrictDao& districts() { return store.db().getDao<DistrictDao>(); }
  CityDao& cities() { return store.db().getDao<CityDao>(); }

  // A file naming the references by id, with the names text as given.
  File hashtagFile(std::vector<std::string> ids, std::string names) {
    File file;
    // Ids and names are set separately, with no check against stored hashtags, so a test can also
    // build files whose two parts disagree.
    file.hashtags = std::move(ids);
    file.hashtagNames = std::move(names);
    // Storing gives the file the id that reread() looks up later.
    hashtags().getBox<File>().put(file);
    return file;
  }
  File districtFile(std::vector<std::string> ids, std::string names) {
    File file;
    file.districts = std::move(ids);
    file.districtNames = std::move(names);
    districts().getBox<File>().put(file);
    return file;
  }
  // The tests' own File objects do not follow changes in the store, so results must be read
  // afresh. The file has to exist, as the result is dereferenced unchecked.
  File reread(const File& f) { return *hashtags().findById<File>(f.id); }

  daotest::Store store;
  localdb::User account;
};

TEST_F(PlaceDaoTest, RenamingAHashtagRewritesItsEntriesInFiles) {
  hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "A"}});
  hashtags().saveHashtag(Json{{"_id", "h3"}, {"title", "C"}});
  File both = hashtagFile({"h1", "h3"}, "A" + S + "C" + S);
  // "XA" ends in the old title. Replacing plain text would turn it into "XB", so entries have to
  // be compared whole.
  File lookalike = hashtagFile({"h1", "h9"}, "XA" + S + "A" + S);
  File other = hashtagFile({"h3"}, "A" + S);  // does not carry h1: not touched

  // Saving a known id under a new title is what sets off the rewriting, and it touches only files
  // whose id list holds h1.
  Hashtag renamed = hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "B"}});
  EXPECT_EQ(renamed.title, "B");
  EXPECT_EQ(hashtags().findByServerId(std::string("h1"))->title, "B");
  EXPECT_EQ(reread(both).hashtagNames, "B" + S + "C" + S);
  EXPECT_EQ(reread(lookalike).hashtagNames, "XA" + S + "B" + S);  // whole entries only
  EXPECT_EQ(reread(other).hashtagNames, "A" + S);
  EXPECT_EQ(hashtags().getBox<Hashtag>().count(), 2u);

  // Same title: no file text changes.
  hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "B"}});
  EXPECT_EQ(reread(both).hashtagNames, "B" + S + "C" + S);

  // A new hashtag titled like an entry touches no file.
  hashtags().saveHashtag(Json{{"_id", "h4"}, {"title", "C"}});
  EXPECT_EQ(reread(both).hashtagNames, "B" + S + "C" + S);
}

TEST_F(PlaceDaoTest, RemovingAHashtagDropsItsEntryItsIdAndItsRecord) {
  hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "A"}});
  hashtags().saveHashtag(Json{{"_id", "h3"}, {"title", "C"}});
  File both = hashtagFile({"h1", "h3"}, "A" + S + "C" + S);
  // With true as the last argument the hashtag is taken out: its entry, its id and, unlike with
  // resetDistrict(), its record too.
  hashtags().resetHashtag("h3", "", true);
  EXPECT_EQ(reread(both).hashtagNames, "A" + S);
  EXPECT_EQ(reread(both).hashtags, (std::vector<std::string>{"h1"}));
  EXPECT_FALSE(hashtags().findByServerId(std::string("h3")));
  hashtags().resetHashtag("unknown", "x", true);  // nothing to do
  EXPECT_EQ(reread(both).hashtagNames, "A" + S);
}

// A live removal or a synchronisation may have deleted the record before the files are reset:
// the id and the entry at its place still leave every file.
TEST_F(PlaceDaoTest, RemovingAHashtagWhoseRecordIsGoneStillTakesItOffTheFiles) {
  struct Case {
    std::vector<std::string> ids;
    std::string names;
    std::vector<std::string> idsAfter;
    std::string namesAfter;
  };
  // With the record gone its title is unknown, so the id's index picks the entry: h2 is second in
  // the first case, and the second entry, "B", goes. In the case with two ids and one entry the
  // index cannot be relied on, and the text is left as it is.
  const std::vector<Case> cases = {
      {{"h1", "h2", "h3"}, "A" + S + "B" + S + "C" + S, {"h1", "h3"}, "A" + S + "C" + S},
      {{"h2"}, "B" + S, {}, ""},
      {{"h2", "h1"}, "B" + S + "A" + S, {"h1"}, "A" + S},
      // Another hashtag titled like the gone one keeps its entry: the place decides.
      {{"h1", "h2"}, "B" + S + "B" + S, {"h1"}, "B" + S},
      // Names out of step with the ids: the id goes, the text stays.
      {{"h1", "h2"}, "A" + S, {"h1"}, "A" + S},
      {{"h1"}, "A" + S, {"h1"}, "A" + S},  // does not carry it
  };
  hashtags().saveHashtag(Json{{"_id", "h2"}, {"title", "B"}});
  std::vector<File> files;
  for (const Case& c : cases) files.push_back(hashtagFile(c.ids, c.names));
  // The record goes before resetHashtag() runs, which is the order of events this test is about.
  ASSERT_TRUE(hashtags().removeByServerId("h2"));

  hashtags().resetHashtag("h2", "", true);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const File after = reread(files[i]);
    // A list that lost its last id may read back as empty or as missing; both count as the same
    // here.
    EXPECT_EQ(after.hashtags.value_or(std::vector<std::string>{}), cases[i].idsAfter) << i;
    EXPECT_EQ(after.hashtagNames.value_or(""), cases[i].namesAfter) << i;
  }
  // A rename of a hashtag that is not stored changes nothing.
  hashtags().resetHashtag("h1", "Z", false);
  EXPECT_EQ(reread(files[0]).hashtagNames, "A" + S + "C" + S);
}

TEST_F(PlaceDaoTest, HashtagRecordsThatFailChangeNothing) {
  hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "A"}});
  File file = hashtagFile({"h1"}, "A" + S);
  // The id is missing, then of the wrong type, then the title is of the wrong type. The checks
  // come before any write, so neither the hashtag nor the file changes.
  const std::vector<Json> bad = {
      Json{{"title", "B"}},
      Json{{"_id", 1}, {"title", "B"}},
      Json{{"_id", "h1"}, {"title", 3}},
  };
  for (const auto& json : bad) {
    SCOPED_TRACE(json.dump());
    EXPECT_THROW(hashtags().saveHashtag(json), localdb::JsonTypeError);
    EXPECT_EQ(reread(file).hashtagNames, "A" + S);
    EXPECT_EQ(hashtags().findByServerId(std::string("h1"))->title, "A");
  }
  // A hashtag may come without a title, new or stored alike: a record saved once
  // saves again the same way (the files then show it with an empty title).
  EXPECT_FALSE(hashtags().saveHashtag(Json{{"_id", "h2"}}).title);
  EXPECT_FALSE(hashtags().saveHashtag(Json{{"_id", "h2"}}).title);
  EXPECT_FALSE(hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", nullptr}}).title);
  // The entry becomes empty but its separator stays, so the names still line up with the ids.
  EXPECT_EQ(reread(file).hashtagNames, S);
}

TEST_F(PlaceDaoTest, HashtagAndDistrictQueries) {
  hashtags().saveHashtag(Json{{"_id", "h1"}, {"title", "North"}});
  districts().saveDistrict(Json{{"_id", "d1"}, {"title", "North"}});
  EXPECT_TRUE(hashtags().findMatch("North"));
  // Matching is exact: case counts, and so does a trailing blank.
  EXPECT_FALSE(hashtags().findMatch("north"));
  EXPECT_FALSE(hashtags().findMatch("North "));
  EXPECT_TRUE(districts().findMatch("North"));
  EXPECT_FALSE(districts().findMatch("North "));
  EXPECT_FALSE(hashtags().findByServerId(std::nullopt));
  EXPECT_FALSE(districts().findByServerId(std::nullopt));
  EXPECT_EQ(hashtags().myHashtags().size(), 1u);
  EXPECT_EQ(districts().myDistricts().size(), 1u);
  // The record names no owner; the signed-in account is set as one.
  EXPECT_EQ(districts().findByServerId(std::string("d1"))->user.targetId(), account.id);

  EXPECT_FALSE(hashtags().removeByServerId("unknown"));
  EXPECT_TRUE(hashtags().removeByServerId("h1"));
  EXPECT_FALSE(districts().removeByServerId("unknown"));
  districts().removeByUser(account.id);
  EXPECT_TRUE(districts().myDistricts().empty());

  // The synchronising saves build without storing.
  Hashtag built = hashtags().saveHashtagSync(Json{{"_id", "h5"}, {"title", "T"}});
  // An id of 0 marks an object that has not been stored.
  EXPECT_EQ(built.id, 0);
  EXPECT_FALSE(hashtags().findByServerId(std::string("h5")));
}

TEST_F(PlaceDaoTest, ADistrictRenamedToNullIsEmptyInFiles) {
  districts().saveDistrict(Json{{"_id", "d1"}, {"title", "Centre"}});
  districts().saveDistrict(Json{{"_id", "d2"}, {"title", "North"}});
  File file = districtFile({"d2", "d1"}, "North" + S + "Centre" + S);

  District renamed = districts().saveDistrict(Json{{"_id", "d1"}, {"title", nullptr}});
  EXPECT_FALSE(renamed.title);
  EXPECT_FALSE(districts().findByServerId(std::string("d1"))->title);
  // The second entry is now empty, which leaves two separators in a row: two ids, two entries.
  EXPECT_EQ(reread(file).districtNames, "North" + S + S);
  EXPECT_EQ(reread(file).districts, (std::vector<std::string>{"d2", "d1"}));

  // The sync form rewrites the files too, and stores no district.
  districts().saveDistrictSync(Json{{"_id", "d2"}, {"title", "South"}});
  EXPECT_EQ(reread(file).districtNames, "South" + S + S);
  EXPECT_EQ(districts().findByServerId(std::string("d2"))->title, "North");

  // Removed: the entry of its stored (empty) title and its id go; the record stays for its
  // caller to remove.
  districts().resetDistrict("d1", "", true);
  EXPECT_EQ(reread(file).districtNames, "South" + S);
  EXPECT_EQ(reread(file).districts, (std::vector<std::string>{"d2"}));
  EXPECT_TRUE(districts().findByServerId(std::string("d1")));
}

TEST_F(PlaceDaoTest, ReplacingADistrict) {
  districts().saveDistrict(Json{{"_id", "d1"}, {"title", "Old"}});
  districts().saveDistrict(Json{{"_id", "d2"}, {"title", "New"}});
  // d3 has no record. A merge must carry such entries along unchanged.
  File file = districtFile({"d3", "d1"}, "Other" + S + "Old" + S);
  File untouched = districtFile({"d3"}, "Other" + S);

  // An unknown id on either side changes nothing.
  for (auto [gone, kept] : std::vector<std::pair<std::string, std::string>>{{"d1", "zz"}, {"zz", "d2"}}) {
    districts().replaceDistrict(gone, kept);
    EXPECT_EQ(reread(file).districtNames, "Other" + S + "Old" + S);
    EXPECT_EQ(reread(file).districts, (std::vector<std::string>{"d3", "d1"}));
    EXPECT_TRUE(districts().findByServerId(std::string("d1")));
    EXPECT_TRUE(districts().findByServerId(std::string("d2")));
  }
  // Merging a district into itself keeps it.
  districts().replaceDistrict("d1", "d1");
  EXPECT_TRUE(districts().findByServerId(std::string("d1")));

  // The new id and title take the place of the old ones, so the order of the other entries holds,
  // and then the record of d1 is removed.
  districts().replaceDistrict("d1", "d2");
  EXPECT_EQ(reread(file).districtNames, "Other" + S + "New" + S);
  EXPECT_EQ(reread(file).districts, (std::vector<std::string>{"d3", "d2"}));
  EXPECT_EQ(reread(untouched).districtNames, "Other" + S);
  EXPECT_FALSE(districts().findByServerId(std::string("d1")));
  EXPECT_TRUE(districts().findByServerId(std::string("d2")));
}

// A file naming both districts names the kept one once, at the merged one's place.
TEST_F(PlaceDaoTest, MergingIntoADistrictTheFileAlreadyNames) {
  districts().saveDistrict(Json{{"_id", "d1"}, {"title", "Old"}});
  districts().saveDistrict(Json{{"_id", "d2"}, {"title", "New"}});
  struct Case {
    std::vector<std::string> ids;
    std::string names;
    std::vector<std::string> mergedIds;
    std::string mergedNames;
  };
  // In the first case d1 turns into d2 at index 0 and the later d2 with its "New" is dropped,
  // leaving d2, d3. In the second the earlier d2 is dropped and d1's place at the end is kept,
  // leaving d3, d2.
  const std::vector<Case> cases = {
      {{"d1", "d3", "d2"}, "Old" + S + "Other" + S + "New" + S, {"d2", "d3"}, "New" + S + "Other" + S},
      {{"d2", "d3", "d1"}, "New" + S + "Other" + S + "Old" + S, {"d3", "d2"}, "Other" + S + "New" + S},
      // Names out of step with the ids: the entries follow by title.
      {{"d1", "d2"}, "Old" + S, {"d2"}, "New" + S},
  };
  std::vector<File> files;
  for (const Case& c : cases) files.push_back(districtFile(c.ids, c.names));
  districts().replaceDistrict("d1", "d2");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reread(files[i]).districts, cases[i].mergedIds) << i;
    EXPECT_EQ(reread(files[i]).districtNames, cases[i].mergedNames) << i;
  }
}

TEST(PlaceDaoNoAccount, ListsNeedAnAccount) {
  daotest::Store store;
  // The lists belong to an account and throw without one, while findMatch() simply finds nothing.
  EXPECT_THROW(store.db().getDao<HashtagDao>().myHashtags(), std::runtime_error);
  EXPECT_THROW(store.db().getDao<DistrictDao>().myDistricts(), std::runtime_error);
  EXPECT_FALSE(store.db().getDao<HashtagDao>().findMatch("x"));
}

class CityDaoTest : public ::testing::Test {
 protected:
  CityDao& dao() { return store.db().getDao<CityDao>(); }
  // Tells a city that is not stored ("no city") from one stored without a province ("none").
  std::string provinceOf(const std::string& city) {
    auto c = dao().findByServerId(city);
    if (!c) return "no city";
    auto p = c->province.target();
    return p ? p->serverId.value_or("") : "none";
  }
  daotest::Store store;
};

TEST_F(CityDaoTest, ProvincesThenCities) {
  // A record without a province_ref, or with null there, is a province. c1 comes before its
  // province p1, so the provinces must be stored first whatever the order of the list. c3 names an
  // unknown province and is stored without one.
  const Json list = Json::parse(R"({"data": [
      {"_id": "c1", "name": "تهران", "province_ref": "p1"},
      {"_id": "p1", "name": "استان تهران"},
      {"_id": "p2", "name": "استان فارس", "province_ref": null},
      {"_id": "c2", "name": "شیراز", "province_ref": "p2"},
      {"_id": "c3", "name": "جایی", "province_ref": "p9"}
  ]})");
  EXPECT_TRUE(dao().initCities(list));
  EXPECT_EQ(dao().count(), 3u);
  EXPECT_EQ(dao().getBox<Province>().count(), 2u);
  EXPECT_EQ(provinceOf("c1"), "p1");
  EXPECT_EQ(provinceOf("c2"), "p2");
  EXPECT_EQ(provinceOf("c3"), "none");
  EXPECT_EQ(dao().findByServerId("c2")->title, "شیراز");
  auto tehran = dao().getQuery<Province>().build().findFirst();
  ASSERT_TRUE(tehran);
  // The province's list of cities comes from the cities' own links: only c1 points at p1.
  EXPECT_EQ(tehran->cities.size(), 1u);

  // A repeated import, with a renamed city and one more, updates in place.
  const Json again = Json::parse(R"({"data": [
      {"_id": "p1", "name": "استان تهران"},
      {"_id": "c1", "name": "تهران بزرگ", "province_ref": "p1"},
      {"_id": "c4", "name": "ری", "province_ref": "p1"},
      {"_id": "c4", "name": "تکراری", "province_ref": "p2"}
  ]})");
  // Taken before the second import, to prove that the city is updated and not replaced by a new
  // record.
  const int64_t c1 = dao().findByServerId("c1")->id;
  EXPECT_TRUE(dao().initCities(again));
  // c2 and c3 are absent from the second list and stay, so an import adds and updates but does not
  // remove.
  EXPECT_EQ(dao().count(), 4u);
  EXPECT_EQ(dao().getBox<Province>().count(), 2u);
  EXPECT_EQ(dao().findByServerId("c1")->id, c1);
  EXPECT_EQ(dao().findByServerId("c1")->title, "تهران بزرگ");
  EXPECT_EQ(dao().findByServerId("c4")->title, "ری");  // the first of a repeated id
  EXPECT_EQ(provinceOf("c4"), "p1");
  EXPECT_EQ(provinceOf("c2"), "p2");  // a province stored earlier still resolves
}

TEST_F(CityDaoTest, ABadListStoresNothingAndDoesNotBlockTheNext) {
  // The faults are a missing "data" key, a city without a name, a province whose name is a number
  // and a reference that is a number. In the second list the province itself is good, yet it must
  // not be stored either.
  const std::vector<const char*> bad = {
      R"({"rows": []})",
      R"({"data": [{"_id": "p1", "name": "x"}, {"_id": "c1", "province_ref": "p1"}]})",
      R"({"data": [{"_id": "p1", "name": 5}]})",
      R"({"data": [{"_id": "c1", "name": "x", "province_ref": 7}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(dao().initCities(Json::parse(text)), localdb::JsonTypeError);
    EXPECT_EQ(dao().count(), 0u);
    EXPECT_EQ(dao().getBox<Province>().count(), 0u);
  }
  // The corrected list uses the same ids as the failed ones and must go in as if they had never
  // been tried.
  EXPECT_TRUE(dao().initCities(Json::parse(R"({"data": [{"_id": "p1", "name": "x"},
      {"_id": "c1", "name": "y", "province_ref": "p1"}]})")));
  EXPECT_EQ(dao().count(), 1u);
}

}  // namespace
