/*
 * Exercises FileModel, which wraps a shared File and gives form code text access to it by a group
 * and a key, such as "info" and "room". Depending on the pair, a value sits on the File itself or
 * on an attached FileInfo, FileMeter, Tenant or Contact, and the tests check that reads and writes
 * reach the right one. The read tests also cover what is derived from trade kind and property
 * type, and the toggle cache held with the file. The write tests cover parsing, clearing and
 * attaching records on demand, and the last one fixes the JSON keys and their order.
 */
#include "local_database/entities/file.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/models/file_model.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace localdb {
namespace {

using Json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

// The group comes first here, while getAttribute() takes the key first; the loops swap the two
// when they call it.
struct AttributeCase {
  std::string group, key, expected;
};

// A file with info, meter and tenant attached and amounts that differ from field to field, so a
// test can tell which one was read. Some fields are left unset on purpose, such as the unit, the
// crossing and the tenant's phone, to be read as empty.
std::shared_ptr<File> fullFile() {
  auto file = std::make_shared<File>();
  file->autoCode = 1042;
  file->manualCode = "A-7";
  file->description = "نورگیر";
  file->address = "خیابان ۱";
  file->room = 3;
  file->area = 120.5;
  file->home = 95.0;
  file->price1 = 2500000;
  file->price2 = 30000;
  // Zero and set, unlike price 3, which is never set: the loan reads as "0" and price 3 as "".
  file->loan = 0;
  auto info = std::make_shared<FileInfo>();
  // Three decimals, to show that reading rounds to two: the expected text is "12.35".
  info->percentageFromArea = 12.345;
  info->floor = 4;
  info->totalFloors = 6;
  info->floorSpace = 40.25;
  info->frontOfStore = 6.0;
  info->grantAmount = 700;
  info->amountOfInterest = 900;
  info->numberOfPersons = 2;
  file->info.setTarget(info);
  auto meter = std::make_shared<FileMeter>();
  meter->afterCorrective = 10.5;
  file->meter.setTarget(meter);
  auto tenant = std::make_shared<Tenant>();
  tenant->name = "مستاجر";
  tenant->rent = 5000;
  // Too large for 32 bits, so it shows that the date stays a 64-bit value when read and written.
  tenant->dueDate = 1700000000000;
  file->tenant.setTarget(tenant);
  return file;
}

TEST(FileModelRead, KeyPathsReadTheRecordThatHoldsTheValue) {
  const FileModel model(fullFile());
  // The group does not tell which record holds a value: info.room and meter.area sit on the File,
  // info.floor_one on FileInfo and meter.after_corrective on FileMeter. Numbers lose trailing
  // zeros, so 95.0 reads "95" and 120.5 stays "120.5". An unknown key or group gives an empty
  // text, even for nowhere.area, whose key exists elsewhere.
  const AttributeCase cases[] = {
      {"code", "auto", "1042"},         {"code", "manual", "A-7"},        {"code", "other", ""},
      {"info", "desc", "نورگیر"},       {"info", "address", "خیابان ۱"},  {"info", "room", "3"},
      {"info", "sahm", "12.35"},        {"info", "floor_one", "4"},       {"info", "floor_all", "6"},
      {"info", "unit_one", ""},         {"info", "floor_space", "40.25"}, {"info", "dahane", "6"},
      {"info", "grant_amount", "700"},  {"info", "amount_of_interest", "900"},
      {"info", "num_person", "2"},      {"info", "unknown", ""},          {"meter", "area", "120.5"},
      {"meter", "home", "95"},          {"meter", "crossing", ""},        {"meter", "after_corrective", "10.5"},
      {"price", "price_1", "2500000"},  {"price", "price_2", "30000"},    {"price", "price_3", ""},
      {"price", "loan", "0"},           {"tenant", "name", "مستاجر"},     {"tenant", "phone", ""},
      {"tenant", "rent", "5000"},       {"tenant", "due_date", "1700000000000"},
      {"nowhere", "area", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(model.getAttribute(c.key, c.group), c.expected) << c.group << "." << c.key;
  EXPECT_EQ(model.getFloor(), "4");
  EXPECT_EQ(model.getTenantDueDate(), 1700000000000);
}

// With no info, meter or tenant attached, values on the File still read normally and the rest come
// back empty instead of failing. The automatic code has no unset state and reads "0", while the
// optional manual code reads "".
TEST(FileModelRead, RecordsThatAreNotAttachedReadAsEmpty) {
  auto file = std::make_shared<File>();
  file->room = 2;
  file->area = 80;
  const FileModel model(file);
  const AttributeCase cases[] = {
      {"info", "room", "2"},     {"info", "floor_one", ""}, {"info", "sahm", ""},  {"meter", "area", "80"},
      {"meter", "crossing", ""}, {"tenant", "name", ""},    {"code", "auto", "0"}, {"code", "manual", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(model.getAttribute(c.key, c.group), c.expected) << c.group << "." << c.key;
  EXPECT_EQ(model.getTenantDueDate(), 0);
  EXPECT_EQ(model.getCustomerName(), "");
  EXPECT_EQ(model.getCityName(), "");
}

TEST(FileModelRead, TogglesAreLookedUpOnceThenRemembered) {
  auto file = std::make_shared<File>();
  // Each entry is the group and the key joined by a dot, and its presence in the list means on.
  file->toggles = Texts{"facilities.12", "condition.705"};
  const FileModel model(file);
  EXPECT_EQ(model.getAttribute("12", "facilities"), "true");
  // A toggle that is off reads as an empty text, not as "false". The question also stores the
  // answer, which matters below.
  EXPECT_EQ(model.getAttribute("13", "facilities"), "");
  EXPECT_TRUE(model.isDocumented());
  EXPECT_FALSE(model.isChangeable());
  // The answers now come from the file's cache, not from the list.
  file->toggles = Texts{"facilities.13"};
  // Both kinds of answer are remembered: 12 stays on after leaving the list, and 13 stays off
  // although it is now in it. Changes should therefore go through addToggleAttribute(), which
  // keeps the remembered answers in step, and not through the list directly.
  EXPECT_EQ(model.getAttribute("12", "facilities"), "true");
  EXPECT_EQ(model.getAttribute("13", "facilities"), "");

  FormToggle toggle;
  toggle.key = 12;
  toggle.parentKey = "facilities";
  // The numeric key 12 is looked up as the text "12" in the toggle's group.
  EXPECT_EQ(model.get(nullptr, &toggle), "true");
  FormInput input;
  input.key = "room";
  input.parentKey = "info";
  file->room = 5;
  // When both are given the input wins over the toggle. The new room count shows at once, since
  // plain values are not cached as toggles are.
  EXPECT_EQ(model.get(&input, &toggle), "5");
  EXPECT_EQ(model.get(), "");

  auto bare = std::make_shared<File>();
  const FileModel noList(bare);
  // The order of these two calls matters. With no list the first has no answer, but asking is
  // enough to record the toggle as off for the second.
  EXPECT_EQ(noList.hasToggle("705", "condition"), std::nullopt);
  EXPECT_EQ(noList.hasToggle("705", "condition"), false);  // remembered as off
}

TEST(FileModelRead, PriceLabelsFollowTheTradeKind) {
  struct Case {
    std::int64_t trade;
    std::string partLabel, wholeLabel, part, whole;
  };
  // Kinds above 8 are archived forms of the kind 8 lower: 10 stands for 2 and 15 for 7. Kinds 2
  // and 6 share one pair of labels, 3 and 7 another, and the other kinds listed a third. For 3 and
  // 7 the amounts also come from a different place, the grant and interest amounts on FileInfo
  // (700 and 900), not the two prices on the File.
  const Case cases[] = {
      {1, "متری", "کل", "2500000", "30000"},      {2, "رهن", "اجاره", "2500000", "30000"},
      {3, "بلاعوض", "مبلغ", "700", "900"},        {4, "متری", "کل", "2500000", "30000"},
      {5, "متری", "کل", "2500000", "30000"},      {6, "رهن", "اجاره", "2500000", "30000"},
      {7, "بلاعوض", "مبلغ", "700", "900"},              {8, "متری", "کل", "2500000", "30000"},
      {9, "متری", "کل", "2500000", "30000"},      {10, "رهن", "اجاره", "2500000", "30000"},
      {11, "بلاعوض", "مبلغ", "700", "900"},       {14, "رهن", "اجاره", "2500000", "30000"},
      {15, "بلاعوض", "مبلغ", "700", "900"},             {16, "متری", "کل", "2500000", "30000"},
  };
  for (const auto& c : cases) {
    auto file = fullFile();
    file->tradeType = c.trade;
    const FileModel model(file);
    EXPECT_EQ(model.getPartPriceText(), c.partLabel) << c.trade;
    EXPECT_EQ(model.getWholePriceText(), c.wholeLabel) << c.trade;
    EXPECT_EQ(model.getPartPrice(), c.part) << c.trade;
    EXPECT_EQ(model.getWholePrice(), c.whole) << c.trade;
    EXPECT_EQ(model.isArchive(), c.trade > 8);
    EXPECT_EQ(model.tradeType(), c.trade > 8 ? c.trade - 8 : c.trade);
  }
  auto archivedRent = fullFile();
  archivedRent->tradeType = 10;
  archivedRent->propertyType = 55;
  // An archived kind is named with the archive word in front of the name of its base kind, here 10
  // - 8 = 2.
  EXPECT_EQ(FileModel(archivedRent).getTradeName(), "بایگانی اجاره");
  EXPECT_EQ(FileModel(archivedRent).getPropertyName(), "مغازه");
}

TEST(FileModelRead, LengthAndFloorByPropertyType) {
  struct Case {
    std::int64_t property, trade;
    std::string length;
    bool hasFloor;
  };
  // The length comes from one of three fields: home (95) for types 50 and 54, the floor space on
  // FileInfo (40.25) for 55, and area (120.5) for 51 and 53. Whether there is a floor also depends
  // on the trade: type 50 has one in trade 1 but not in trade 5. Trade 9 counts as 9 - 8 = 1 and
  // has one again.
  const Case cases[] = {
      {50, 1, "95", true},     {54, 4, "95", true},     {50, 5, "95", false}, {50, 9, "95", true},
      {55, 1, "40.25", false}, {51, 1, "120.5", false}, {53, 2, "120.5", false},
  };
  for (const auto& c : cases) {
    auto file = fullFile();
    file->propertyType = c.property;
    file->tradeType = c.trade;
    const FileModel model(file);
    EXPECT_EQ(model.getLength(), c.length) << c.property;
    EXPECT_EQ(model.hasFloor(), c.hasFloor) << c.property << " " << c.trade;
  }
}

TEST(FileModelRead, DetailedAddress) {
  struct Case {
    std::int64_t trade;
    std::optional<std::string> districts, address;
    bool allow;
    std::string expected;
  };
  // District names are stored joined by "#,#,#,#" and shown with spaces. The street address
  // follows after " - " only if it is allowed, and the dash appears only when both parts have
  // text. Trade 5 and its archived form 13 show the districts alone even when the address is
  // allowed. A missing text and an empty one act alike.
  const Case cases[] = {
      {5, "ونک", "کوچه ۲", true, "ونک"},
      {1, "ونک#,#,#,#جردن", "کوچه ۲", true, "ونک جردن - کوچه ۲"},
      {1, "ونک#,#,#,#جردن", "کوچه ۲", false, "ونک جردن"},
      {1, "", "کوچه ۲", true, "کوچه ۲"},
      {1, std::nullopt, std::nullopt, true, ""},
      {1, "ونک", "", true, "ونک"},
      {13, "ونک", "کوچه ۲", true, "ونک"},
  };
  for (const auto& c : cases) {
    auto file = std::make_shared<File>();
    file->tradeType = c.trade;
    file->districtNames = c.districts;
    file->address = c.address;
    EXPECT_EQ(FileModel(file).getAddressDetailed(c.allow), c.expected) << c.trade;
  }
}

TEST(FileModelRead, ThumbnailAndDocumentNames) {
  struct Case {
    std::optional<Texts> documents;
    std::optional<std::string> cover;
    std::string expected;
  };
  // A cover that is not empty wins, but only when the file has documents; without them the result
  // is empty even if a cover is set. Otherwise the first image in the list is taken, so v.mp4 is
  // passed over for p.jpg, and a list without an image gives an empty text.
  const Case cases[] = {
      {Texts{"v.mp4", "p.jpg"}, std::nullopt, "p.jpg"},
      {std::nullopt, "c.jpg", ""},
      {Texts{}, "c.jpg", ""},
      {Texts{"v.mp4", "p.jpg"}, "c.jpg", "c.jpg"},
      {Texts{"v.mp4", "p.jpg"}, "", "p.jpg"},
      {Texts{"v.mp4", "d.pdf", "a.aac"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto file = std::make_shared<File>();
    file->documents = c.documents;
    file->cover = c.cover;
    EXPECT_EQ(FileModel(file).getThumbnail(), c.expected);
  }

  auto file = std::make_shared<File>();
  // Each entry is a JSON object held as text, with src as the document's file name and name as the
  // title shown for it.
  file->documentsMetadata = Texts{R"({"src":"p.jpg","name":"سند"})"};
  const FileModel model(file);
  EXPECT_EQ(model.getDocumentName("p.jpg"), "سند");
  EXPECT_EQ(model.getDocumentName("q.jpg"), std::nullopt);
  // Replacing the list is noticed.
  file->documentsMetadata = Texts{R"({"src":"q.jpg","name":"نقشه"})"};
  // Unlike the toggles, the titles follow the list when it is replaced: the old entry is gone and
  // the new one is found through the same model object.
  EXPECT_EQ(model.getDocumentName("p.jpg"), std::nullopt);
  EXPECT_EQ(model.getDocumentName("q.jpg"), "نقشه");
  file->documentsMetadata.reset();
  EXPECT_TRUE(model.documentsMetadataMap().empty());
}

// Walks the lists through their three states: unset, present without the user, and present with
// the user. The last one puts "u1" second in the pins, so more than the first entry has to be
// compared.
TEST(FileModelRead, PinsNotSeenAndEquality) {
  auto file = std::make_shared<File>();
  const FileModel model(file);
  User user;
  user.serverId = "u1";
  EXPECT_FALSE(model.isPinned("u1"));
  EXPECT_FALSE(model.notSeen(&user));
  file->pin = Texts{};
  file->notSeen = Texts{"u2"};
  EXPECT_FALSE(model.isPinned("u1"));
  EXPECT_FALSE(model.notSeen(&user));
  file->pin = Texts{"u2", "u1"};
  file->notSeen = Texts{"u1"};
  EXPECT_TRUE(model.isPinned("u1"));
  EXPECT_TRUE(model.notSeen(&user));
  // No user means nothing is marked as not seen, even though the list has entries by now.
  EXPECT_FALSE(model.notSeen(nullptr));

  auto a = std::make_shared<File>();
  auto b = std::make_shared<File>();
  EXPECT_EQ(FileModel(a), FileModel(b));  // neither has a server id
  a->serverId = "s1";
  EXPECT_NE(FileModel(a), FileModel(b));
  b->serverId = "s1";
  // Equality looks at the server id alone. The local id of 99 does not separate the two files, and
  // two files without a server id count as equal although they are different objects.
  b->id = 99;
  EXPECT_EQ(FileModel(a), FileModel(b));
}

TEST(FileModelRead, ContactsAndRegisteringAgent) {
  auto file = std::make_shared<File>();
  // An attached but empty tenant must not be mistaken for one of the contacts.
  file->tenant.setTarget(std::make_shared<Tenant>());
  auto customer = std::make_shared<Contact>();
  customer->fullName = "مالک";
  customer->mobile2 = "0912";
  file->customer.setTarget(customer);
  auto owner = std::make_shared<User>();
  owner->serverId = "agency";
  owner->image = "owner.png";
  file->user.setTarget(owner);
  const FileModel model(file);

  struct Case {
    std::string group, key, expected;
  };
  // For the customer and guard groups the value is read from the attached Contact, and for other
  // groups it falls back to getAttribute(). A contact field that is not set, such as phone_1 here,
  // gives an empty text.
  const Case cases[] = {
      {"customer", "name_family", "مالک"}, {"customer", "mobile_2", "0912"}, {"customer", "phone_1", ""},
      {"guard", "name_family", ""},  // no guard: read as an attribute, which is empty
      {"info", "room", ""},
  };
  for (const auto& c : cases) {
    FormInput input;
    input.key = c.key;
    input.parentKey = c.group;
    EXPECT_EQ(model.getWithContacts(input), c.expected) << c.group << "." << c.key;
  }
  EXPECT_EQ(model.getCustomerName(), "مالک");
  EXPECT_EQ(model.getGuardName(), "");

  // Until an agent is attached the image is that of the file's owner; afterwards the agent's image
  // takes precedence.
  EXPECT_EQ(model.getRegisterImage(), "owner.png");
  auto agent = std::make_shared<User>();
  agent->image = "agent.png";
  file->agent.setTarget(agent);
  EXPECT_EQ(model.getRegisterImage(), "agent.png");

  // The image is shown when the flag is true and the user is either the owner or has the owner as
  // parent. Manager, owner and the copy set as parent are three separate objects that share the
  // server id "agency", so the match is by that id and not by address.
  User manager;
  manager.serverId = "agency";
  User ownAgent;
  ownAgent.serverId = "someone";
  ownAgent.parent.setTarget(std::make_shared<User>(manager));
  User stranger;
  stranger.serverId = "other";
  EXPECT_TRUE(model.showRegisterImage(true, &manager));
  EXPECT_FALSE(model.showRegisterImage(false, &manager));
  EXPECT_TRUE(model.showRegisterImage(true, &ownAgent));
  EXPECT_FALSE(model.showRegisterImage(true, &stranger));
  EXPECT_FALSE(model.showRegisterImage(true, nullptr));
}

TEST(FileModelWrite, InputsParseOrClearTheirValues) {
  struct Case {
    std::string group, key, text, readBack;
  };
  // Text that does not parse clears the value instead of keeping the old one: "12a" leaves price 1
  // empty although the file started with 2500000. Surrounding spaces are dropped and a minus sign
  // is accepted. The automatic code cannot be unset and falls back to 0 for "abc".
  const Case cases[] = {
      {"price", "price_1", "2500000", "2500000"},
      {"price", "price_1", "", ""},
      {"price", "price_1", "12a", ""},
      {"price", "price_2", " 42 ", "42"},
      {"price", "loan", "-5", "-5"},
      {"price", "price_3", "۱۲", ""},  // digits must be normalised before
      {"code", "auto", "abc", "0"},
      {"code", "auto", "77", "77"},
      {"code", "manual", "M1", "M1"},
      {"info", "room", "4", "4"},
      {"info", "desc", "", ""},
      {"info", "floor_space", "12.5", "12.5"},
      {"info", "sahm", "x", ""},
      {"meter", "home", "80", "80"},
      {"meter", "building", "3.25", "3.25"},
      {"tenant", "due_date", "1700000000000", "1700000000000"},
      {"tenant", "phone", "021", "021"},
  };
  for (const auto& c : cases) {
    // A fresh, filled file for each case, so a cleared value is seen to replace an earlier one and
    // no case affects the next.
    FileModel model(fullFile());
    model.addInputAttributeByKeys(c.key, c.group, c.text);
    EXPECT_EQ(model.getAttribute(c.key, c.group), c.readBack) << c.group << "." << c.key << " <- " << c.text;
  }
}

TEST(FileModelWrite, RecordsAreAttachedWhenMissing) {
  auto file = std::make_shared<File>();
  FileModel model(file);
  // The file starts without a FileInfo. Writing to a value that lives there creates one and sets
  // that value only, so the floor is still unset.
  model.addInputAttributeByKeys("sahm", "info", "25");
  ASSERT_TRUE(file->info.target());
  EXPECT_EQ(file->info.target()->percentageFromArea, 25.0);
  EXPECT_FALSE(file->info.target()->floor);
  const auto info = file->info.target();
  model.addInputAttributeByKeys("floor_one", "info", "3");
  EXPECT_EQ(file->info.target(), info);  // the same record, not a new one
  EXPECT_EQ(info->floor, 3);

  auto other = std::make_shared<File>();
  FileModel unknownKey(other);
  // The group decides whether a record is attached, so even an unknown info key leaves an empty
  // FileInfo behind, with id 0 since it was not stored. An unknown price key or an unknown group
  // changes nothing.
  unknownKey.addInputAttributeByKeys("no_such_key", "info", "1");
  ASSERT_TRUE(other->info.target());
  EXPECT_EQ(other->info.target()->id, 0);
  unknownKey.addInputAttributeByKeys("no_such_key", "price", "1");
  unknownKey.addInputAttributeByKeys("x", "nowhere", "1");
  unknownKey.addInputAttributeByKeys("area", "meter", "1");
  EXPECT_FALSE(other->meter.hasTarget());  // area and home live on the file itself
  // The exact size also proves that the unknown keys written above left no field behind.
  EXPECT_EQ(unknownKey.toJson().size(), 14u);  // eleven fields, area, info_id, ad_status

  FormInput guardName;
  guardName.key = "name_family";
  guardName.parentKey = "guard";
  unknownKey.addInputAttribute(guardName, "نگهبان");
  // Goes to the contact created one line earlier, since its full name is still there afterwards.
  // The guard and the customer are separate relations, and writing one does not create the other.
  unknownKey.addInputAttributeByKeys("phone_2", "guard", "021");
  ASSERT_TRUE(other->guard.target());
  EXPECT_EQ(other->guard.target()->fullName, "نگهبان");
  EXPECT_EQ(other->guard.target()->phone2, "021");
  EXPECT_FALSE(other->customer.hasTarget());
  EXPECT_EQ(unknownKey.getWithContacts(guardName), "نگهبان");

  auto contact = std::make_shared<Contact>();
  contact->fullName = "خریدار";
  // Attaches a finished contact as the customer, where the guard above was built up field by
  // field.
  unknownKey.addCustomer(contact);
  EXPECT_EQ(unknownKey.getCustomerName(), "خریدار");
}

TEST(FileModelWrite, TogglesOnAndOff) {
  auto file = std::make_shared<File>();
  FileModel model(file);
  FormToggle toggle;
  toggle.key = 705;
  toggle.parentKey = "condition";
  model.addToggleAttribute(toggle, true);
  // Turning the same toggle on twice leaves a single entry, so one call to turn it off is enough
  // to remove it.
  model.addToggleAttribute(toggle, true);
  EXPECT_EQ(file->toggles, Texts{"condition.705"});
  EXPECT_TRUE(model.isDocumented());
  model.addToggleAttribute(toggle, false);
  // The list remains but is empty; it does not go back to being unset. The remembered answer is
  // updated too, so the checks below read the toggle as off.
  EXPECT_EQ(file->toggles, Texts{});
  EXPECT_FALSE(model.isDocumented());
  EXPECT_EQ(model.getAttribute("705", "condition"), "");

  auto off = std::make_shared<File>();
  // The temporary model shares the File with the test, so the change remains visible through the
  // pointer after the model is gone.
  FileModel(off).addToggleAttribute(toggle, false);
  EXPECT_EQ(off->toggles, Texts{});  // the file gets a list even when turning off
}

TEST(FileModelJson, AlwaysPresentFieldsThenTheSetOnesInOrder) {
  auto bare = std::make_shared<File>();
  // Compares the whole text, so both the default values and the position of ad_status at the end
  // are fixed. Optional fields that were never set do not appear at all, not even as null.
  EXPECT_EQ(FileModel(bare).toJson().dump(),
            R"({"id":0,"trade_type":0,"property_type":0,"date":0,"edit_date":0,"view_count":0,)"
            R"("is_private":false,"draft":false,"recycle_bin":false,"label":0,"auto_code":0,"ad_status":0})");

  auto file = fullFile();
  file->id = 5;
  file->tradeType = 2;
  file->serverId = "srv";
  file->pin = Texts{"u1"};
  file->documents = Texts{"p.jpg"};
  // The second entry is not valid JSON. It is left out of the metadata array without spoiling the
  // entry before it.
  file->documentsMetadata = Texts{R"({"src":"p.jpg","name":"سند"})", "broken"};
  file->districtNames = "ونک#,#,#,#";
  file->setDbAdStatus(1);
  file->toggles = Texts{"condition.705"};
  file->matchCount = 3;
  auto customer = std::make_shared<Contact>();
  customer->id = 8;
  file->customer.setTarget(customer);
  const Json json = FileModel(file).toJson();
  std::vector<std::string> keys;
  // The order can be compared because Json is the ordered variant, which keeps keys as they were
  // inserted; the default type of the library would sort them.
  for (const auto& item : json.items()) keys.push_back(item.key());
  // A field appears when it is set, not when it differs from zero, so loan is listed although it
  // is 0. Attached records are represented by their ids only, and price 3, which was never set, is
  // missing.
  const std::vector<std::string> expected = {
      "id", "trade_type", "property_type", "date", "edit_date", "view_count", "is_private", "draft",
      "recycle_bin", "label", "auto_code", "server_id", "pin", "documents", "metadata", "customer_id",
      "district_names", "manual_code", "description", "address", "area", "home", "price_1", "price_2",
      "loan", "room", "info_id", "meter_id", "tenant_id", "ad_status", "toggles", "match_count"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(json["metadata"].dump(), R"([{"src":"p.jpg","name":"سند"}])");
  EXPECT_EQ(json["customer_id"], 8);
  EXPECT_EQ(json["info_id"], 0);  // attached but not stored yet
  EXPECT_EQ(json["ad_status"], 1);
  EXPECT_EQ(json["area"], 120.5);
}

}  // namespace
}  // namespace localdb
