// The share text of a file over a real store holding a small form, the list item measures and
// the match-filter rewrite.

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/common/util/db_file_util.h"
#include "calendar/date_util.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/file.h"
#include "local_database/entities/personal_info.h"
#include "local_database/folvan_database.h"
#include "repository/form_repository.h"
#include "testsupport/temp_dir.h"

namespace {

using app::DbFileUtil;
using app::FileItemInfo;

// Apartment for sale: a main card, a card of options (one with an attached option and one
// attached tenant option) with a stepper, and a card that nothing on the file sets.
const char* const kForm = R"([
  {"trade_type": 1, "property_type": 50, "title": "مشخصات", "single_select": 0, "toggles": [],
   "stepper": {"id": 1, "key": "room", "parent_key": "info", "title": "اتاق", "request_title": "حداقل اتاق", "input_type": 1, "max_length": 2, "filter": 1},
   "inputs": [
     {"id": 1, "key": "room", "parent_key": "info", "title": "اتاق", "request_title": "حداقل اتاق", "input_type": 1, "max_length": 2, "filter": 1},
     {"id": 2, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "حداقل متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 3, "key": "home", "parent_key": "meter", "title": "زیربنا", "request_title": "زیربنا", "input_type": 2, "max_length": 6, "filter": 1},
     {"id": 4, "key": "build_year", "parent_key": "info", "title": "سال ساخت", "request_title": "سال ساخت", "input_type": 3, "max_length": 4, "filter": 1},
     {"id": 5, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 0, "max_length": 99, "filter": 0},
     {"id": 6, "key": "price_1", "parent_key": "price", "title": "قیمت", "request_title": "قیمت", "input_type": 3, "max_length": 12, "filter": 1},
     {"id": 7, "key": "manual", "parent_key": "code", "title": "شناسه", "request_title": "شناسه", "input_type": 0, "max_length": 9, "filter": 0}
   ]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "stepper": {"id": 8, "key": "num_parking", "parent_key": "info", "title": "پارکینگ", "request_title": "پارکینگ", "input_type": 1, "max_length": 2, "filter": 1},
   "toggles": [
     {"key": 101, "parent_key": "feature", "title": "آسانسور", "request_title": "آسانسور بخواهد"},
     {"key": 102, "parent_key": "feature", "title": "انباری", "request_title": "انباری",
      "attachedToggles": [{"key": 201, "parent_key": "extra", "title": "بزرگ", "request_title": "بزرگ"},
                          {"key": 202, "parent_key": "tenant", "title": "مستاجر دارد", "request_title": "مستاجر"}]},
     {"key": 103, "parent_key": "feature", "title": "استخر", "request_title": "استخر"}
   ]},
  {"trade_type": 1, "property_type": 50, "title": "نما", "single_select": 0, "inputs": [],
   "toggles": [{"key": 301, "parent_key": "view", "title": "سنگ", "request_title": "سنگ"}]}
])";

// Gives each test its own store in a temporary directory, already filled with the small form. The
// helpers build the user and the file that the share text is made from; tests change single values
// of them before calling share().
class DbFileUtilTest : public ::testing::Test {
 protected:
  // The store is initialised before the form is written into it. A form that cannot be stored ends
  // the test here, since the option and value lines of the share text come from its cards.
  void SetUp() override {
    database.init();
    ASSERT_TRUE(repository::FormRepository(database).initDb(kForm));
  }

  // Saves a user with the given contacts and hands back the object as it is after the save, so a
  // test can change it and save it again. Just one user per test is made the current one; an agent
  // is stored with current set to false.
  localdb::User storeUser(const std::string& name, localdb::PersonalInfo info, bool current) {
    localdb::User user;
    user.fullName = name;
    user.userType = localdb::UserType::user;
    user.info.setTarget(info);
    auto& users = database.getDao<localdb::UserDao>();
    if (current) users.setCurrent(user);
    users.save(user);
    return user;
  }

  // Trade type 1 and property type 50 select the three cards of the form. The toggles are written
  // as parent key, dot, key: "feature.101" is the option with key 101 under "feature". The address
  // is set here but does not appear in the full text expected below.
  std::shared_ptr<localdb::File> apartment() {
    auto file = std::make_shared<localdb::File>();
    file->tradeType = 1;
    file->propertyType = 50;
    file->date = QDateTime(QDate(2023, 10, 1), QTime(12, 0)).toMSecsSinceEpoch();
    file->autoCode = 1042;
    // The names are separated by "#,#,#,#", with one more separator at the end. In the hashtag
    // they come out joined by spaces, and the closing separator adds no empty name.
    file->districtNames = "ونک#,#,#,#ملاصدرا#,#,#,#";
    file->room = 3;
    // Measures are written without decimals: 120.0 becomes "120" and 1250.75 becomes "1250", cut
    // and not rounded.
    file->area = 120.0;
    file->home = 1250.75;
    // The two prices fit together: 95,000,000 a metre times an area of 120 makes 11,400,000,000.
    // The first is written as the price per metre, the second as the total.
    file->price1 = 95000000;
    file->price2 = 11400000000;
    file->address = "خیابان یکم";
    file->toggles = std::vector<std::string>{"feature.101", "feature.102", "extra.201", "tenant.202"};
    return file;
  }

  QString share(const std::shared_ptr<localdb::File>& file, const localdb::User& user) {
    localdb::UserModel model(user, database.getDao<localdb::UserDao>());
    return DbFileUtil::fileShareText(localdb::FileModel(file), model, database);
  }

  // Declared before the database, so the directory exists when the store is constructed on its
  // path and outlasts it on destruction.
  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
};

TEST_F(DbFileUtilTest, ShareTextOfAFileWithFormValuesPricesAndContacts) {
  localdb::PersonalInfo info;
  info.mobile1 = "09121112233";
  info.phone2 = "02188776655";
  info.instagram = "agency.page";
  info.address = "میدان ونک";
  localdb::User me = storeUser("رضا کریمی", info, true);
  me.businessName = "املاک نمونه";
  me.description = "هر روز تا ساعت ۹";
  localdb::City city;
  city.title = "تهران";
  // The city was not part of the first save, so the user is saved a second time below with its
  // city, business name and description.
  me.city.setTarget(city);
  database.getDao<localdb::UserDao>().save(me);

  auto file = apartment();
  file->manualCode = "A-12";
  // Starts with the letters "null" on purpose of the check: the word has to come through whole in
  // the expected text.
  file->description = "nullable نورگیر";
  file->loan = 200000000;
  // The target is set before its members are written, because target() has nothing to point at on
  // a fresh file.
  file->info.setTarget(localdb::FileInfo{});
  file->info.target()->numberOfParking = 2;
  // A year of 0 counts as not given, so the expected text has no line for it, while the parking
  // count of 2 closes the options line.
  file->info.target()->buildYear = 0;

  // The date is formatted with the same helper the expected text relies on, so the test checks
  // where the date stands and leaves the calendar conversion itself out.
  const QString date = calendar::DateUtil::getDate(file->date);
  // The options line joins the chosen options, the attached option 201 and the stepper with
  // commas, but leaves out the attached tenant option 202. The card that nothing on the file sets
  // adds no line. The loan follows the description directly, without a line break between them,
  // and the contact block comes from the current user.
  const QString expected = QString::fromUtf8(
                               "#تهران_ونک ملاصدرا \n\n"
                               "#کد_فایل_1042\n"
                               "#شناسه_فایل_A-12\n"
                               "تاریخ:") +
                           date +
                           QString::fromUtf8(
                               "\n"
                               "#فروش_آپارتمان\n"
                               "اتاق 3\n"
                               "متراژ 120\n"
                               "زیربنا 1250\n"
                               "\nامکانات : آسانسور,انباری,بزرگ,پارکینگ 2"
                               "\n"
                               "nullable نورگیرمبلغ وام : 200,000,000"
                               "\n\n"
                               "مبلغ متری :95,000,000 تومان\n"
                               "مبلغ کل :11,400,000,000 تومان\n\n"
                               "\n\n"
                               "\nاملاک نمونه"
                               "\nکارشناس : رضا کریمی"
                               "\nتلفن همراه : 09121112233"
                               "\nتلفن ثابت : 02188776655"
                               "\nاینستاگرام : agency.page"
                               "\nآدرس دفتر : میدان ونک"
                               "\nهر روز تا ساعت ۹"
                               "\n");
  EXPECT_EQ(share(file, me), expected);
}

TEST_F(DbFileUtilTest, ShareTextEdges) {
  localdb::PersonalInfo mine;
  mine.mobile1 = "09120000001";
  mine.mobile2 = "09120000002";
  mine.phone1 = "02100000001";
  mine.phone2 = "02100000002";
  const localdb::User me = storeUser("مدیر", mine, true);
  localdb::PersonalInfo agentInfo;
  agentInfo.mobile1 = "09350000001";  // no second mobile, no phones
  agentInfo.phone2 = "02199999999";   // the agent's second phone is never written
  const localdb::User agent = storeUser("مشاور", agentInfo, false);

  auto file = apartment();
  // With an agent on the file the contact block mixes two people: the name and first mobile come
  // from the agent, the second mobile and both phones from the user.
  file->agent.setTarget(agent);
  file->toggles = std::vector<std::string>{"tenant.202"};  // an attached tenant option alone writes nothing
  // A missing room, an area of 0.0 and a missing home each drop their line, which leaves the main
  // card empty.
  file->room.reset();
  file->area = 0.0;
  file->home.reset();
  const QString text = share(file, me);

  // Without a city the location hashtag starts with the districts; no manual code line.
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("#ونک ملاصدرا \n\n#کد_فایل_1042\nتاریخ:"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("#شناسه_فایل_")));
  // The main card has nothing left and no option card has a line.
  EXPECT_TRUE(text.contains(QString::fromUtf8("#فروش_آپارتمان\n\n\n\nمبلغ متری")));
  // The agent's values where it has them, the user's where it has none.
  EXPECT_TRUE(text.contains(QString::fromUtf8("\nکارشناس : مشاور"
                                              "\nتلفن همراه : 09350000001"
                                              "\nتلفن همراه : 09120000002"
                                              "\nتلفن ثابت : 02100000001"
                                              "\nتلفن ثابت : 02100000002\n")))
      << text.toStdString();
}

TEST_F(DbFileUtilTest, AFormWithoutCardsGoesFromTheTradeLineToTheDescription) {
  const localdb::User me = storeUser("مدیر", {}, true);
  auto file = apartment();
  // The form's cards are all for property type 50, so none matches 51 and the description has to
  // appear without any card before it.
  file->propertyType = 51;
  file->description = "ویلایی";
  EXPECT_TRUE(share(file, me).contains(QString::fromUtf8("\nویلایی\n\n")));
}

TEST(DbFileUtilLayout, RowsAndGrids) {
  struct Case {
    double width;
    bool row;
    FileItemInfo expected;
  };
  // Each expected value reads column count, item width, item height, width by height. The count is
  // the width divided by 200, rounded down and at least 1: 1599 gives 7 columns, 1700 gives 8 of
  // 212.5, and 150 still gives one. In row mode there is one column of height 64, so 640 wide
  // gives a ratio of 10.
  const Case cases[] = {
      {1000, false, {5, 200, 372, 200.0 / 372}},
      {1700, false, {8, 212.5, 372, 212.5 / 372}},
      {1599, false, {7, 1599.0 / 7, 372, 1599.0 / 7 / 372}},
      {150, false, {1, 150, 372, 150.0 / 372}},
      {640, true, {1, 640, 64, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DbFileUtil::fileItemInfo(c.width, c.row), c.expected) << c.width;
  }
}

TEST(DbFileUtilFilters, OnlyTheFirstDistrictListBecomesAMatchList) {
  const localdb::FilterValueModel districts = localdb::FilterValueModel::fromJson({{"value_1", "d1"}});
  const std::vector<localdb::FilterModel> filters = {
      localdb::FilterModel("trade", districts),
      localdb::FilterModel("district_array", districts, std::string("محله"), true, false),
      localdb::FilterModel("district_array", districts),
  };
  // The list keeps its length and order. The first "district_array" comes out as "district_match"
  // with its value kept, and a second one under the same key stays as it is.
  const auto out = DbFileUtil::checkMatchFilters(filters);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].key(), "trade");
  EXPECT_EQ(out[1].key(), "district_match");
  EXPECT_TRUE(out[1].enabled());
  // Compared as JSON, so the whole value is covered and not one field of it.
  EXPECT_EQ(out[1].value().toJson(), districts.toJson());
  EXPECT_EQ(out[2].key(), "district_array");
  EXPECT_EQ(filters[1].key(), "district_array") << "the given list is left as it was";
}

}  // namespace
