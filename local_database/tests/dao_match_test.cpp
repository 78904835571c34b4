// Matching offers with requests (FileDao.getMatchCount) and the marks on matched pairs.

#include "dao_file_query_fixture.h"

#include "local_database/dao/match_tag_dao.h"
#include "local_database/entities/match_tag.h"

namespace filetest {
namespace {

using localdb::MatchTag;
using localdb::MatchTagType;

class MatchTest : public FileDaoTest {
 protected:
  // A missing file fails the test through EXPECT and gives back an empty File, so nothing
  // dereferences an empty optional. ASSERT cannot be used in a method that returns a value.
  File stored(const std::string& name) {
    auto f = dao().findByServerId(name);
    EXPECT_TRUE(f) << name;
    return f ? *f : File{};
  }
  // Builds a file that is never stored: counting works from the fields of the object it is given.
  static File unsaved(int64_t trade, int64_t kind, std::optional<int64_t> price1,
                      std::optional<int64_t> price2, std::optional<int64_t> total = std::nullopt) {
    File f;
    f.tradeType = trade;
    f.propertyType = kind;
    f.price1 = price1;
    f.price2 = price2;
    f.totalPrice = total;
    return f;
  }
};

TEST_F(MatchTest, CounterpartsBySideKindPriceAndDistrict) {
  // Buyer requests of kind 52 around a price of 15 (14 to 17 inclusive).
  for (auto price : {13, 14, 17, 18}) {
    // Ten percent around 15 is 13.5 to 16.5. The request at 17 still counts while 18 does not, so
    // the upper bound is rounded up; 14 and 17 make the two expected matches.
    addFile("buy52_" + std::to_string(price), [&](File& f) {
      f.tradeType = 5;
      f.propertyType = 52;
      f.price2 = price;
    });
  }
  addFile("buy52_unpriced", [](File& f) {
    f.tradeType = 5;
    f.propertyType = 52;
  });
  addFile("buy52_zero", [](File& f) {
    f.tradeType = 5;
    f.propertyType = 52;
    f.price2 = 0;
  });
  // Its prices fit the rent cases exactly, so only its trade type can keep it out of the count.
  addFile("rent_request_archived", [](File& f) {
    f.tradeType = 14;
    f.propertyType = 51;
    f.price1 = 100;
    f.price2 = 10;
  });
  signIn(&manager);

  struct Case {
    const char* name;
    File file;
    int64_t expected;
  };
  const Case cases[] = {
      {"sale in a district: requests within 10 % there", stored("sale_a1"), 1},
      {"sale priced 15: requests from 14 to 17", unsaved(1, 52, std::nullopt, 15), 2},
      {"sale without price 2: requests with price 2 zero or missing", unsaved(1, 52, 20, std::nullopt), 2},
      {"buyer request: sales within 10 % in its district", stored("buy_request"), 2},
      {"rent request: offers with both prices within 10 %", stored("rent_request"), 1},
      {"rent request with a total: or offers whose total fits", unsaved(6, 51, 100, 10, 100), 2},
      {"archived rent: live rent requests only", unsaved(10, 51, 100, 10), 1},
      {"no prices: no matches", unsaved(1, 50, std::nullopt, std::nullopt), 0},
  };
  // Takes each case by value, because getMatchCount() writes the count into the file and the table
  // is const.
  for (auto c : cases) {
    EXPECT_EQ(dao().getMatchCount(c.file), c.expected) << c.name;
  }
}

TEST_F(MatchTest, CountIsCachedOnTheObjectOnly) {
  signIn(&manager);
  File sale = stored("sale_a1");
  ASSERT_EQ(dao().getMatchCount(sale), 1);
  addFile("late_request", [](File& f) {
    f.tradeType = 5;
    f.price2 = 1000;
    f.districts = std::vector<std::string>{"d1"};
  });
  // The new request fits, but the object already carries its count of 1. A fresh read of the same
  // file carries none and counts 2.
  EXPECT_EQ(dao().getMatchCount(sale), 1);
  File again = stored("sale_a1");
  EXPECT_EQ(dao().getMatchCount(again), 2);

  File unpriced = unsaved(1, 50, std::nullopt, std::nullopt);
  EXPECT_EQ(dao().getMatchCount(unpriced), 0);
  // The zero for a file without prices is returned but not kept on the object.
  EXPECT_FALSE(unpriced.matchCount);
}

TEST_F(MatchTest, TagsArePlacedByTheFilesSides) {
  signIn(&agent1);
  const File offer = stored("sale_a1");
  const File request = stored("buy_request");
  const auto tagCount = [&] { return box<MatchTag>().count(); };

  // Called from the request's side, yet the record names each file by its role, so both sides find
  // the same tag.
  dao().addTag(request, "sale_a1", 2);
  ASSERT_EQ(tagCount(), 1u);
  const MatchTag tag = box<MatchTag>().getAll().front();
  EXPECT_EQ(tag.requestFileId, "buy_request");
  EXPECT_EQ(tag.propertyFileId, "sale_a1");
  EXPECT_EQ(tag.propertyType, 50);
  EXPECT_EQ(dao().getTag(offer, "buy_request"), MatchTagType::visited);
  EXPECT_EQ(dao().getTag(request, "sale_a1"), MatchTagType::visited);
  EXPECT_EQ(localdb::MatchTagDao(db(), db().getDao<localdb::UserDao>())
                .getFileMatchTag("sale_a1", "buy_request", 50),
            MatchTagType::visited);

  dao().addTag(offer, "buy_request", 1);  // the same pair: replaced, not added
  EXPECT_EQ(tagCount(), 1u);
  EXPECT_EQ(dao().getTag(request, "sale_a1"), MatchTagType::notSuitable);

  // The value -1 deletes the pair's record, and a second call finds nothing to delete and does
  // nothing.
  dao().addTag(offer, "buy_request", -1);
  EXPECT_EQ(tagCount(), 0u);
  EXPECT_EQ(dao().getTag(offer, "buy_request"), MatchTagType::unknown);
  dao().addTag(offer, "buy_request", -1);
  EXPECT_EQ(tagCount(), 0u);

  dao().addTag(offer, "buy_request", 0);  // stored, shown as no tag
  // The count is needed here, since getTag() answers the same for a stored 0 as for no record.
  EXPECT_EQ(tagCount(), 1u);
  EXPECT_EQ(dao().getTag(offer, "buy_request"), MatchTagType::unknown);
}

TEST_F(MatchTest, TagByServerIdNeedsAStoredFile) {
  signIn(&manager);
  // The first id must belong to a stored file; otherwise the call ends without a tag or an
  // exception.
  dao().addTagById("missing", "buy_request", 3);
  EXPECT_EQ(box<MatchTag>().count(), 0u);
  dao().addTagById("sale_b", "buy_request_far", 3);
  EXPECT_EQ(dao().getTag(stored("sale_b"), "buy_request_far"), MatchTagType::partPaid);
}

}  // namespace
}  // namespace filetest
