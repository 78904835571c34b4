/*
 * Checks how contacts are read from server records, stored, searched, paged and removed, using a
 * real store. Most tests share a fixture that signs in an account first, because new contacts are
 * linked to it and the listings are limited to it. Contacts are normally made through the same
 * JSON route the server's records take, while files are written straight to their box and read
 * again to see what a contact change did to them. The final test works without the fixture, to
 * show what happens when nobody is signed in.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "dao_test_support.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/form_dao.h"
#include "local_database/entities/file.h"
#include "local_database/util/get_members.h"

namespace {

using localdb::Contact;
using localdb::ContactDao;
using localdb::File;
using Json = nlohmann::ordered_json;

// An absent list reads as an empty one, so tests using this do not tell the two apart.
std::vector<std::string> types(const Contact& c) { return c.typeList.value_or(std::vector<std::string>{}); }

// Keeps the order of the result, so comparing the names also checks the sorting; a contact without
// a name appears as an empty text.
std::vector<std::string> names(const std::vector<Contact>& contacts) {
  std::vector<std::string> out;
  for (const auto& c : contacts) out.push_back(c.fullName.value_or(""));
  return out;
}

class ContactDaoTest : public ::testing::Test {
 protected:
  void SetUp() override { account = store.signIn(); }
  ContactDao& dao() { return store.db().getDao<ContactDao>(); }

  // A mobile left at nullptr is omitted from the record, not sent as null. Saving an id a second
  // time updates that contact.
  Contact save(const std::string& id, const std::string& name, Json type, const char* mobile = nullptr,
               const char* mobile2 = nullptr) {
    Json json = {{"_id", id}, {"name_family", name}, {"type", std::move(type)}};
    if (mobile) json["mobile_1"] = mobile;
    if (mobile2) json["mobile_2"] = mobile2;
    return dao().saveContact(json);
  }
  // Copies the customer's name and mobile as they are at this moment, so a later change reaches
  // the file only if the DAO carries it over. The put fills in the id that reread needs.
  File fileOf(const Contact& customer, const std::string& serverId, int64_t propertyType = 50) {
    File file;
    file.serverId = serverId;
    file.propertyType = propertyType;
    file.customer.setTargetId(customer.id);
    file.customerName = customer.fullName;
    file.customerMobile = customer.mobile;
    dao().getBox<File>().put(file);
    return file;
  }
  File reread(const File& file) { return *dao().findById<File>(file.id); }

  daotest::Store store;
  localdb::User account;
};

TEST_F(ContactDaoTest, ReadsTheServerRecord) {
  Json json = Json::parse(R"({"_id": "c1", "gender": 1, "name_family": "رضا", "mobile_1": "09120000001",
      "mobile_2": null, "phone_1": "021", "phone_2": "022", "address": "تهران", "job": "معلم",
      "type": [9, 2, null, 17]})");
  Contact c = dao().saveContact(json);
  auto stored = dao().findByServerId("c1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id, c.id);
  // The roles are turned into text, null is skipped and 9 is stored as "1", so [9, 2, null, 17]
  // becomes "1", "2", "17".
  EXPECT_EQ(types(*stored), (std::vector<std::string>{"1", "2", "17"}));
  EXPECT_EQ(stored->user.targetId(), account.id);
  EXPECT_EQ(stored->gender, 1);
  EXPECT_EQ(stored->fullName, "رضا");
  EXPECT_EQ(stored->mobile, "09120000001");
  EXPECT_FALSE(stored->mobile2);
  EXPECT_EQ(stored->phone, "021");
  EXPECT_EQ(stored->phone2, "022");
  EXPECT_EQ(stored->address, "تهران");
  EXPECT_EQ(stored->job, "معلم");

  // Saved again without "type": same record, no roles left.
  Contact again = dao().saveContact(Json{{"_id", "c1"}});
  EXPECT_EQ(again.id, c.id);
  EXPECT_TRUE(types(*dao().findByServerId("c1")).empty());
  EXPECT_EQ(dao().getBox<Contact>().count(), 1u);

  Contact fresh = dao().initialSave(json);
  // initialSave only builds the object: its id is 0 although c1 is already stored.
  EXPECT_EQ(fresh.id, 0);
  EXPECT_EQ(types(fresh), (std::vector<std::string>{"1", "2", "17"}));
}

TEST_F(ContactDaoTest, AMistypedRecordStoresNothing) {
  // The id must be present and a text, and type must be a list of whole numbers; "1", 1.5 and a
  // bare 1 are all refused.
  const std::vector<const char*> records = {
      R"({"name_family": "x"})",
      R"({"_id": 5})",
      R"({"_id": "c9", "type": ["1"]})",
      R"({"_id": "c9", "type": [1.5]})",
      R"({"_id": "c9", "type": 1})",
      R"({"_id": "c9", "gender": "1"})",
      R"({"_id": "c9", "mobile_1": 912})",
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    EXPECT_THROW(dao().saveContact(Json::parse(record)), localdb::JsonTypeError);
  }
  save("c1", "old", Json::array({1}));
  // The new name is valid and just the role is wrong. That the old name survives shows that the
  // whole record is read before anything is written.
  EXPECT_THROW(dao().saveContact(Json::parse(R"({"_id": "c1", "name_family": "new", "type": [true]})")),
               localdb::JsonTypeError);
  EXPECT_EQ(dao().getBox<Contact>().count(), 1u);
  EXPECT_EQ(dao().findByServerId("c1")->fullName, "old");
}

TEST_F(ContactDaoTest, SavingRefreshesTheCustomerCopiesInFiles) {
  Contact c = save("c1", "old", Json::array({1}), "0911");
  Contact other = save("c2", "other", Json::array({1}), "0933");
  File mine = fileOf(c, "f1");
  File notMine = fileOf(other, "f2");

  save("c1", "new", Json::array({1}), "0912");
  EXPECT_EQ(reread(mine).customerName, "new");
  EXPECT_EQ(reread(mine).customerMobile, "0912");
  EXPECT_EQ(reread(notMine).customerName, "other");

  // The synchronising save refreshes the files before the contact itself is stored.
  Contact built = dao().saveContactSync(Json{{"_id", "c1"}, {"name_family", "newer"}, {"mobile_1", "0913"}});
  // The contact comes back with the id of the stored row, so a caller that puts it updates that
  // row. Until then the row keeps the name "new", as the check below shows.
  EXPECT_EQ(built.id, c.id);
  EXPECT_EQ(reread(mine).customerName, "newer");
  EXPECT_EQ(reread(mine).customerMobile, "0913");
  EXPECT_EQ(dao().findByServerId("c1")->fullName, "new");

  // An unknown contact gets id 0 and is not stored either; storing it is left to the caller.
  EXPECT_EQ(dao().saveContactSync(Json{{"_id", "c-new"}}).id, 0);
  EXPECT_FALSE(dao().findByServerId("c-new"));
}

TEST_F(ContactDaoTest, RemovingRolesRemovesTheContactWithItsLastOne) {
  save("c1", "a", Json::array({5, 6}));
  // Given a role, the call takes away that role alone: 5 goes and 6 stays. Removing 6 then leaves
  // no role, and the contact is deleted.
  EXPECT_TRUE(dao().removeContact("c1", 5));
  ASSERT_TRUE(dao().findByServerId("c1"));
  EXPECT_EQ(types(*dao().findByServerId("c1")), (std::vector<std::string>{"6"}));
  EXPECT_TRUE(dao().removeContact("c1", 6));
  EXPECT_FALSE(dao().findByServerId("c1"));

  save("c2", "b", Json::array({1, 2}));
  // Without a role the contact goes at once, however many roles it has.
  EXPECT_TRUE(dao().removeContact("c2"));
  EXPECT_FALSE(dao().findByServerId("c2"));

  // The answer is true for an unknown contact too, so it does not prove that something was
  // deleted.
  EXPECT_TRUE(dao().removeContact("unknown", 1));
}

TEST_F(ContactDaoTest, SearchByRoleAndText) {
  save("c1", "partner", Json::array({3}), "09121112222");
  save("c2", "landlord", Json::array({2}), "09351112222");
  save("c3", "archived buyer", Json::array({15}), "0900", "0912777");
  save("c4", "guard", Json::array({17}));

  struct Case {
    int64_t role;
    std::optional<std::string> text;
    std::vector<std::string> found;
  };
  // A searched role can cover several stored ones: the contact saved with 3 is found under both 1
  // and 3. Digits of other scripts are matched as plain ones, and letters are matched by case, so
  // "Part" finds nothing.
  const std::vector<Case> cases = {
      {1, std::nullopt, {"partner"}},
      {2, std::nullopt, {"landlord"}},
      {3, std::nullopt, {"partner"}},
      {5, std::nullopt, {"archived buyer"}},  // 15 is stored as 7, a buyer of a partnership
      {17, std::nullopt, {"guard"}},
      {1, "۰۹۱۲", {"partner"}},
      {2, "۰۹۱۲", {}},
      {5, "٠٩١٢", {"archived buyer"}},  // Arabic-Indic digits, second mobile
      {1, "part", {"partner"}},
      {1, "Part", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.role) + " " + c.text.value_or("-"));
    EXPECT_EQ(names(dao().search(c.role, c.text)), c.found);
  }
  // Unlike search, findByType compares the stored role itself, so the same contact is found under
  // 3 but not under 1.
  EXPECT_EQ(names(dao().findByType(3)), (std::vector<std::string>{"partner"}));
  EXPECT_TRUE(dao().findByType(1).empty());
}

TEST_F(ContactDaoTest, PagesFollowTheNameOrder) {
  // Saved out of order; names sort as their numbers.
  for (int i = 120; i >= 1; --i) {
    char name[16];
    // The zeros make text order agree with number order; without them "n10" would sort before
    // "n2".
    std::snprintf(name, sizeof name, "n%03d", i);
    save("c" + std::to_string(i), name, Json::array({1}));
  }
  // Pages are counted from 1 and hold 50 here, so page 2 runs from 51 to 100 and page 3 has the
  // remaining 20. Without a page the whole list is returned.
  auto page2 = dao().search(1, std::nullopt, 2);
  ASSERT_EQ(page2.size(), 50u);
  EXPECT_EQ(page2.front().fullName, "n051");
  EXPECT_EQ(page2.back().fullName, "n100");
  EXPECT_EQ(dao().search(1, std::nullopt, 3).size(), 20u);
  EXPECT_EQ(dao().search(1).size(), 120u);

  // Here the page size is given as well: with 20 to a page, page 2 holds 41 to 60.
  auto mine = dao().myContacts(20, 2);
  ASSERT_EQ(mine.size(), 20u);
  EXPECT_EQ(mine.front().fullName, "n041");
  EXPECT_EQ(mine.back().fullName, "n060");
  EXPECT_EQ(dao().myContacts().size(), 120u);
  EXPECT_EQ(dao().myContactsCount(), 120u);
}

TEST_F(ContactDaoTest, ListingsBelongToTheAccount) {
  save("c1", "mine", Json::array({1}), "0912");
  // A contact of another account, stored directly.
  localdb::User other = dbtest::account("acc-2");
  store.users().save(other);
  // Has the same mobile and role as the first contact, so the account is what keeps it out of the
  // results. It is put directly because saveContact would link it to the signed-in account.
  Contact foreign;
  foreign.serverId = "c2";
  foreign.fullName = "foreign";
  foreign.mobile = "0912";
  foreign.typeList = std::vector<std::string>{"1"};
  foreign.user.setTargetId(other.id);
  dao().getBox<Contact>().put(foreign);

  EXPECT_EQ(names(dao().search(1)), (std::vector<std::string>{"mine"}));
  EXPECT_EQ(dao().myContactsCount(), 1u);
  EXPECT_EQ(dao().findByMobile(std::string("0912"))->fullName, "mine");
  EXPECT_TRUE(dao().findByServerId("c2"));  // look-ups by server id are not limited

  dao().removeByUser(other.id);
  EXPECT_FALSE(dao().findByServerId("c2"));
  EXPECT_TRUE(dao().findByServerId("c1"));
}

TEST_F(ContactDaoTest, FindByMobile) {
  save("c1", "first", Json::array({1}), "0911", "0922");
  save("c2", "no mobile", Json::array({1}));
  EXPECT_EQ(dao().findByMobile(std::string("0922"))->fullName, "first");
  EXPECT_EQ(dao().findByMobile(std::string("0911"))->fullName, "first");
  // Asking for no mobile is a search of its own: it finds the contact that has none, and does not
  // return just any contact.
  EXPECT_EQ(dao().findByMobile(std::nullopt)->fullName, "no mobile");
  EXPECT_FALSE(dao().findByMobile(std::string("0999")));
}

TEST_F(ContactDaoTest, ContactPropertyIsTheKindOfItsFirstFile) {
  Contact c = save("c1", "a", Json::array({1}));
  EXPECT_EQ(dao().getContactProperty(c), "");
  // The names of the kinds come from the form structure, so it must be loaded before a file's
  // property type 50 can be turned into a title.
  store.db().getDao<localdb::FormDao>().initFormDb(daotest::formFixture("form_structure.json"));
  fileOf(c, "f1", 50);
  EXPECT_EQ(dao().getContactProperty(c), "آپارتمان");
  Contact d = save("c2", "b", Json::array({1}));
  fileOf(d, "f2", 68);  // no toggle of that kind
  EXPECT_EQ(dao().getContactProperty(d), "");
}

TEST(ContactDaoNoAccount, ListingsNeedAnAccount) {
  daotest::Store store;
  auto& dao = store.db().getDao<ContactDao>();
  EXPECT_THROW(dao.search(1), std::runtime_error);
  EXPECT_THROW(dao.myContacts(), std::runtime_error);
  EXPECT_THROW(dao.myContactsCount(), std::runtime_error);
  // Looking up a mobile without an account finds nothing, where the listings above throw.
  EXPECT_FALSE(dao.findByMobile(std::string("0912")));
}

}  // namespace
