// A page of files read into shared storage (as the list's models hold them) against the same page
// read as plain files: every field the same, odd and absent values included.

#include <cmath>
#include <limits>
#include <thread>

#include "dao_file_query_fixture.h"
#include "model_test_support.h"

namespace filetest {
namespace {

using modeltest::recordOf;

class FileSharedPagesTest : public FileDaoTest {
 protected:
  // Files of trade 4 (the fixture has none), newest edit first in the order added.
  File add(const std::string& name, const std::function<void(File&)>& edit) {
    return addFile(name, [&](File& f) {
      f.tradeType = 4;
      f.editDate = 90'000 - static_cast<int64_t>(added_++);
      edit(f);
    });
  }
  std::vector<std::shared_ptr<File>> sharedPage(int64_t page) {
    return dao().getSharedFiles({}, std::nullopt, std::nullopt, std::nullopt, page, std::nullopt, 4);
  }
  std::vector<File> plainPage(int64_t page) {
    return dao().getFiles({}, std::nullopt, std::nullopt, std::nullopt, page, std::nullopt, 4);
  }

 private:
  std::size_t added_ = 0;
};

TEST_F(FileSharedPagesTest, EveryFieldReadsAsWrittenSetAbsentOrOdd) {
  localdb::FileInfo info;
  info.floor = 7;
  box<localdb::FileInfo>().put(info);
  const std::string longText(300, 'x');
  const std::string withNul("a\0b", 3);
  std::vector<File> put;
  put.push_back(add("every", [&](File& f) {
    f.agent.setTargetId(agent1.id);
    f.createDate = kNow;
    f.viewCount = 12;
    f.isPrivate = true;
    f.label = 3;
    f.pin = std::vector<std::string>{"a1", "m1"};
    f.notSeen = std::vector<std::string>{"a2"};
    f.documents = std::vector<std::string>{"https://x/1.jpg", longText};
    f.customer.setTargetId(41);
    f.guard.setTargetId(42);
    f.location.setTargetId(43);
    f.hashtags = std::vector<std::string>{"h1"};
    f.districts = std::vector<std::string>{"d1", "d2", "d3"};
    f.districtNames = "منطقه یک#,#,#,#منطقه دو#,#,#,#";
    f.hashtagNames = "نوساز#,#,#,#";
    f.autoCode = 5001;
    f.manualCode = "K-12";
    f.description = "آپارتمان نوساز، نورگیر و دنج در طبقه سوم با آسانسور";
    f.address = "تهران، خیابان ولیعصر، کوچه ۱۲";
    f.cover = "https://x/cover.jpg";
    f.area = 120.5;
    f.home = 98.25;
    f.price1 = 1;
    f.price2 = 2;
    f.price3 = 3;
    f.price4 = 4;
    f.loan = 5;
    f.room = 3;
    f.customerName = "رضا احمدی";
    f.customerMobile = "09120000000";
    f.info.setTargetId(info.id);
    f.meter.setTargetId(44);
    f.tenant.setTargetId(45);
    f.visit.setTargetId(46);
    f.city.setTargetId(47);
    f.toggles = std::vector<std::string>{"parking.1", "elevator.1"};
    f.adStatus = localdb::AdStatus::published;
    f.totalPrice = 6;
    f.documentsMetadata = std::vector<std::string>{R"({"a":"b"})"};
  }));
  put.push_back(add("absent", [](File&) {}));
  put.push_back(add("odd", [&](File& f) {
    f.pin = std::vector<std::string>{};
    f.districts = std::vector<std::string>{"", longText, withNul};
    f.districtNames = "";
    f.manualCode = withNul;
    f.description = longText;
    f.area = -0.0;
    f.home = std::numeric_limits<double>::max();
    f.price1 = std::numeric_limits<int64_t>::min();
    f.price2 = std::numeric_limits<int64_t>::max();
    f.room = 0;
    f.viewCount = -1;
    f.autoCode = std::numeric_limits<int64_t>::max();
  }));
  signIn(&manager);
  const auto shared = sharedPage(1);
  const auto plain = plainPage(1);
  ASSERT_EQ(shared.size(), put.size());
  ASSERT_EQ(plain.size(), put.size());
  for (std::size_t i = 0; i < put.size(); ++i) {
    SCOPED_TRACE(*put[i].serverId);
    EXPECT_EQ(shared[i]->id, put[i].id);
    EXPECT_EQ(recordOf(*shared[i]), recordOf(put[i]));
    EXPECT_EQ(recordOf(*shared[i]), recordOf(plain[i]));
  }
  // Members read in place hold their values, not the defaults they were built with.
  const File& every = *shared[0];
  EXPECT_EQ(every.documents->at(1), longText);
  EXPECT_EQ(every.adStatus, localdb::AdStatus::published);
  const File& absent = *shared[1];
  EXPECT_FALSE(absent.pin || absent.description || absent.area || absent.adStatus || absent.documentsMetadata);
  EXPECT_FALSE(absent.agent.hasTarget());
  const File& odd = *shared[2];
  EXPECT_TRUE(odd.pin && odd.pin->empty());
  EXPECT_EQ(*odd.districts, (std::vector<std::string>{"", longText, withNul}));
  EXPECT_EQ(*odd.manualCode, withNul);
  EXPECT_TRUE(odd.districtNames && odd.districtNames->empty());
  EXPECT_TRUE(std::signbit(*odd.area));
  // The files are attached to the store: their links load on demand.
  ASSERT_NE(every.info.target(), nullptr);
  EXPECT_EQ(every.info.target()->floor, 7);
  EXPECT_TRUE(sharedPage(0).empty());
  EXPECT_TRUE(sharedPage(2).empty());
}

TEST_F(FileSharedPagesTest, PagesMatchThePlainPagesAndOutliveTheirThread) {
  for (int i = 0; i < 130; ++i) add("n" + std::to_string(i), [&](File& f) { f.room = i % 6; });
  signIn(&manager);
  for (int64_t page : {1, 2}) {
    const auto shared = sharedPage(page);
    const auto plain = plainPage(page);
    ASSERT_EQ(shared.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(recordOf(*shared[i]), recordOf(plain[i]));
  }
  // Files read on one thread are freed on another, and their blocks serve the next page.
  auto first = sharedPage(1);
  std::thread([files = std::move(first)]() mutable { files.clear(); }).join();
  std::vector<std::shared_ptr<File>> again;
  std::thread([&] { again = sharedPage(1); }).join();
  ASSERT_EQ(again.size(), 100u);
  EXPECT_EQ(again.front()->serverId, "n0");
  EXPECT_EQ(again.back()->serverId, "n99");
}

// For every order a list may ask for, the page after the place of a page's last file (as the
// list keeps it) is the next page by number, for one query and for parts joined by "or": the
// place is read from the member the order sorts by.
TEST_F(FileSharedPagesTest, ThePageAfterAFilesPlaceIsTheNextPageInEveryOrder) {
  // Few values, absent ones and ties in every sortable member, so that the place needs the id too.
  for (int i = 0; i < 230; ++i) {
    add("c" + std::to_string(i), [&](File& f) {
      f.date = 1'000 + i % 7;
      f.autoCode = 500 - i % 11;
      if (i % 5) f.home = (i % 9) / 2.0;
      if (i % 4) f.area = (i % 13) * 1.5;
      if (i % 3) f.room = i % 4;
      if (i % 6) f.price1 = (i % 8) * 1'000;
      if (i % 7) f.price2 = (i % 10) * 250;
      if (i % 50 == 0) f.editDate = 90'000 - 3;  // ties with the file added third
    });
  }
  signIn(&manager);
  using Order = std::pair<std::optional<std::string>, std::optional<std::string>>;
  std::vector<Order> orders{{std::nullopt, std::nullopt}, {"meter.area", std::nullopt}, {"unknown.field", "desc"}};
  for (const char* field :
       {"_id", "date.register", "code.auto", "meter.home", "meter.area", "info.room", "price.price_2", "price.price_1"})
    for (const char* direction : {"desc", "asc"}) orders.emplace_back(field, direction);
  for (const Order& order : orders) {
    // Named, not bound: the page reader below captures them.
    const std::optional<std::string>& field = order.first;
    const std::optional<std::string>& direction = order.second;
    SCOPED_TRACE(field.value_or("(none)") + ", " + direction.value_or("(none)"));
    const auto pageOf = [&](int64_t page) {
      return dao().getSharedFiles({}, std::nullopt, field, direction, page, std::nullopt, 4);
    };
    std::vector<std::shared_ptr<File>> page = pageOf(1);
    for (int64_t next = 2; !page.empty(); ++next) {
      const objectstore::PageCursor after = localdb::FileDao::listCursorOf(*page.back(), field, direction);
      const auto afterIt = dao().getSharedFilesAfter({}, std::nullopt, field, direction, after, std::nullopt, 4);
      const auto byNumber = pageOf(next);
      std::vector<int64_t> afterIds, numberIds;
      for (const auto& f : afterIt) afterIds.push_back(f->id);
      for (const auto& f : byNumber) numberIds.push_back(f->id);
      EXPECT_EQ(afterIds, numberIds) << "page " << next;
      // The same over parts joined by "or" (the second adds nothing the first does not hold).
      const auto ofAny = dao().getFilesOfAnyAfter({{{}, std::nullopt, 4}, {{}, 50, 4}}, std::nullopt, field, direction,
                                                  after, localdb::FileDao::kPageSize);
      ASSERT_TRUE(ofAny.has_value());
      std::vector<int64_t> anyIds;
      for (const auto& f : *ofAny) anyIds.push_back(f->id);
      EXPECT_EQ(anyIds, numberIds) << "page " << next << " of parts";
      page = byNumber;
    }
  }
}

}  // namespace
}  // namespace filetest
