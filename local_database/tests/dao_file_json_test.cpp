// A file back into the request body: keys and their order, the input groups, contacts with
// their own ids, districts and hashtags, location, media and cover.

#include "dao_file_records_fixture.h"

namespace filerecords {
namespace {

using Strings = std::vector<std::string>;

// Returns keys in the order Json iterates them. The tests rely on insertion order; a type that
// sorts its keys would put "code" before "trade_ref" and fail them.
Strings keysOf(const Json& object) {
  Strings keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class FileJsonTest : public FileRecordsTest {};

// Dates, status and label are sent even when nothing but the types and the date was set, while
// groups such as info, meter and price stay out until they have a value.
TEST_F(FileJsonTest, BareFileGivesTheFixedKeysInOrder) {
  File f;
  f.tradeType = 1;
  f.propertyType = 50;
  f.date = 1234;
  const Json json = dao().toJson(f);
  EXPECT_EQ(json.dump(),
            R"({"trade_ref":1,"type":50,"dates":{"register":1234},"status":{"is_private":false},"label":0})");
}

// A group is built from fields that are set, not from fields that are non-zero, and info mixes
// values of the File itself (room, description) with those of its FileInfo (floor, percentage).
TEST_F(FileJsonTest, InputGroupsSendWhatIsSet) {
  File f;
  f.room = 0;
  f.price1 = 0;
  f.manualCode.emplace("M");
  f.autoCode = 99;
  // Set to show that it is not sent: the price group below holds price_1 alone.
  f.totalPrice = 5;
  f.area = 120;
  // Makes the description present but empty, which is sent as an empty "desc" and not dropped.
  f.description.emplace();
  localdb::FileInfo info;
  info.floor = 2;
  info.percentageFromArea = 6.5;
  f.info.setTarget(info);
  const Json json = dao().toJson(f);
  EXPECT_EQ(keysOf(json), (Strings{"trade_ref", "type", "dates", "status", "info", "meter", "price",
                                   "code", "label"}));
  EXPECT_EQ(json["info"].dump(), R"({"room":0,"sahm":6.5,"floor_one":2,"desc":""})");  // room 0 is a count
  EXPECT_EQ(json["meter"].dump(), R"({"area":120.0})");
  EXPECT_EQ(json["price"].dump(), R"({"price_1":0})");  // price_1 0 is sent
  EXPECT_EQ(json["code"].dump(), R"({"manual":"M"})");  // never the automatic code
}

// Having a tenant is not enough; the toggle condition.701 must be there too, and 702 does not do.
TEST_F(FileJsonTest, TenantGoesOnlyWithTheRentedOutToggle) {
  File f;
  localdb::Tenant tenant;
  tenant.name = "T";
  tenant.rent = 10;
  f.tenant.setTarget(tenant);
  f.toggles = Strings{"condition.702"};
  EXPECT_FALSE(dao().toJson(f).contains("tenant"));
  f.toggles = Strings{"condition.701"};
  // Unset tenant fields are left out, unlike those of contacts and visits, which are sent as null.
  EXPECT_EQ(dao().toJson(f)["tenant"].dump(), R"({"name":"T","rent":10})");
}

// A toggle is split at the dot into a group key and a number. Groups keep the place of their first
// entry even when entries alternate, repeats are kept, and a part that is not a number becomes 0,
// so wc.3, wc.x, wc.3 gives [3,0,3].
TEST_F(FileJsonTest, TogglesAreGroupedInTheOrderOfFirstEntry) {
  File f;
  f.toggles = Strings{"condition.701", "wc.3", "condition.702", "wc.x", "wc.3"};
  const Json json = dao().toJson(f);
  EXPECT_EQ(keysOf(json), (Strings{"trade_ref", "type", "dates", "status", "condition", "wc", "label"}));
  EXPECT_EQ(json["condition"].dump(), "[701,702]");
  EXPECT_EQ(json["wc"].dump(), "[3,0,3]");
}

// The location stays on the file throughout and just the trade type changes, so that alone decides
// whether "map" is sent. A missing coordinate goes out as null and does not suppress the map.
TEST_F(FileJsonTest, MapOnlyForOffers) {
  File f;
  localdb::Location location;
  location.lat = 35.5;
  f.location.setTarget(location);
  for (int64_t trade : {1, 4, 9, 12}) {
    f.tradeType = trade;
    EXPECT_EQ(dao().toJson(f)["map"].dump(), R"({"lat":35.5,"lng":null})") << trade;
  }
  for (int64_t trade : {5, 8, 13, 16}) {
    f.tradeType = trade;
    EXPECT_FALSE(dao().toJson(f).contains("map")) << trade;
  }
}

// Ids with no stored record are dropped and the rest keep the file's order. A district can be
// found and still be sent with its title alone.
TEST_F(FileJsonTest, DistrictsAndHashtagsAreLookedUp) {
  localdb::District noId;
  noId.title = "بی‌شناسه";
  noId.serverId = "";
  box<localdb::District>().put(noId);
  File f;
  f.districts = Strings{"d-missing", "d-north", ""};
  f.hashtags = Strings{"h-missing"};
  const Json json = dao().toJson(f);
  EXPECT_EQ(json["district"].dump(), R"([{"title":"شمال","id":"d-north"},{"title":"بی‌شناسه"}])");
  EXPECT_EQ(json["hashtag"].dump(), "[]");  // added even when nothing was found
  f.districts = Strings{};
  // An empty list gives no key at all, unlike a list whose ids were all unknown, which gives an
  // empty array.
  EXPECT_FALSE(dao().toJson(f).contains("district"));
}

// A case that expects a cover must also set documents, because the check dereferences them to
// compare media_links.
struct CoverCase {
  const char* name;
  std::optional<Strings> documents;
  std::optional<std::string> cover;
  std::optional<std::string> expected;  // none: no "cover" key
};

// Without documents a cover is not sent, even if the file has one. With documents, the file's own
// cover wins although it is not among them; otherwise the first picture in document order is used,
// so v.mp4 is passed over for b.jpeg. With no picture the key is still written.
TEST_F(FileJsonTest, CoverOfAFileWithDocuments) {
  const CoverCase cases[] = {
      {"no documents", std::nullopt, "c.jpg", std::nullopt},
      {"empty documents", Strings{}, "c.jpg", std::nullopt},
      {"own cover", Strings{"a.png"}, "c.jpg", "c.jpg"},
      {"first image", Strings{"v.mp4", "b.jpeg", "a.png"}, std::nullopt, "b.jpeg"},
      // One rule of what a picture is: a picture reduced on its way up (.webp), a GIF, capitals.
      {"a picture of any kind", Strings{"v.mp4", "A.WEBP", "b.jpg"}, std::nullopt, "A.WEBP"},
      {"a GIF", Strings{"d.pdf", "g.gif"}, std::nullopt, "g.gif"},
      {"no picture", Strings{"v.mp4", "d.pdf"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.documents = c.documents;
    f.cover = c.cover;
    const Json json = dao().toJson(f);
    if (c.expected) {
      // The default makes a missing key show up as a readable mismatch instead of an exception
      // from value().
      EXPECT_EQ(json.value("cover", std::string("<none>")), *c.expected);
      EXPECT_EQ(json["media_links"], Json(*c.documents));
    } else {
      EXPECT_FALSE(json.contains("cover"));
      EXPECT_FALSE(json.contains("media_links"));
    }
  }
}

// Entries that fail to parse are skipped, and so are valid ones of another kind, such as the array
// [1]. When none is left the key is omitted, whereas hashtags would leave an empty array.
TEST_F(FileJsonTest, MetadataKeepsTheEntriesThatAreObjects) {
  File f;
  f.documentsMetadata = Strings{R"({"src":"a","name":"x"})", "not json", "[1]"};
  EXPECT_EQ(dao().toJson(f)["metadata"].dump(), R"([{"src":"a","name":"x"}])");
  f.documentsMetadata = Strings{"not json"};
  EXPECT_FALSE(dao().toJson(f).contains("metadata"));
}

// A contact's own server id wins over the one found by mobile: all three contacts share 0912, yet
// k-same must not appear in the output.
TEST_F(FileJsonTest, ContactsKeepTheirOwnServerIds) {
  // A stored contact of the account that shares the mobile of both.
  contacts().saveContact(Json::parse(R"({"_id": "k-same", "mobile_1": "0912"})"));
  localdb::Contact customer;
  customer.serverId = "k-own";
  customer.mobile = "0912";
  customer.fullName = "C";
  localdb::Contact guardContact;
  guardContact.serverId = "k-guard-own";
  guardContact.mobile = "0912";
  File f;
  f.tradeType = 2;
  f.customer.setTarget(customer);
  f.guard.setTarget(guardContact);
  const Json json = dao().toJson(f);
  // Unset names and numbers are sent as null. The customer carries a gender even though none was
  // set here, while the guard has an address instead and puts its type first.
  EXPECT_EQ(json["customer_ref"].dump(),
            R"({"name_family":"C","mobile_1":"0912","mobile_2":null,"phone_1":null,"phone_2":null,"type":2,"gender":1,"id":"k-own"})");
  EXPECT_EQ(json["guard"].dump(),
            R"({"type":17,"name_family":null,"mobile_1":"0912","mobile_2":null,"phone_1":null,"phone_2":null,"address":null,"id":"k-guard-own"})");
  // Nothing in memory changes.
  EXPECT_EQ(f.customer.target()->serverId, "k-own");
  EXPECT_EQ(f.guard.target()->serverId, "k-guard-own");
}

// The mobile is looked up among the account's stored contacts when the file's contact has no id of
// its own. Customer and guard follow the same rule, so one contact is set as both and checked
// under both keys.
TEST_F(FileJsonTest, AContactWithoutServerIdIsSentAsTheAccountsContactOfItsMobile) {
  contacts().saveContact(Json::parse(R"({"_id": "k-same", "mobile_1": "0912"})"));
  struct Case {
    const char* name;
    std::optional<std::string> serverId, mobile;
    std::optional<std::string> sent;  // none: no "id"
  };
  const Case cases[] = {
      {"no id, known mobile", std::nullopt, "0912", "k-same"},
      {"empty id, known mobile", "", "0912", "k-same"},
      {"no id, unknown mobile", std::nullopt, "0999", std::nullopt},
      {"empty id, unknown mobile", "", "0999", ""},
      {"no id, no mobile", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    localdb::Contact contact;
    contact.serverId = c.serverId;
    contact.mobile = c.mobile;
    File f;
    f.customer.setTarget(contact);
    f.guard.setTarget(contact);
    const Json json = dao().toJson(f);
    for (const char* key : {"customer_ref", "guard"}) {
      if (c.sent) EXPECT_EQ(json[key].value("id", std::string("<none>")), *c.sent) << key;
      else EXPECT_FALSE(json[key].contains("id")) << key;
    }
    // The id found by mobile goes into the request body alone; the contact on the file keeps what
    // it had.
    EXPECT_EQ(f.customer.target()->serverId, c.serverId);
  }
}

TEST_F(FileJsonTest, VisitAgentAndCity) {
  File f;
  localdb::Visit visit;
  visit.days = 3;
  visit.morningFrom = "8";
  f.visit.setTarget(visit);
  f.agent.setTargetId(agent1.id);
  // Dereferenced without a check, so the fixture must have stored a city with this server id.
  f.city.setTarget(*db().getDao<localdb::CityDao>().findByServerId("c-teh"));
  // The agent was set by local id alone, so the file is stored and read back to let its relations
  // resolve. The body then carries the agent's server id "a1", not the local one. put also fills
  // in f.id for the lookup below.
  box<File>().put(f);
  const Json json = dao().toJson(*dao().findById<File>(f.id));
  EXPECT_EQ(json["visit_hour"].dump(),
            R"({"free":null,"morning_from":"8","morning_to":null,"evening_from":null,"evening_to":null,"days":3})");
  EXPECT_EQ(json["agent_ref"], "a1");
  EXPECT_EQ(json["city_ref"], "c-teh");
}

// Values that should return unchanged are compared with the input record; the others are checked
// against literals, since the body differs from the record in form or holds less, as with code,
// where just the manual one is sent.
TEST_F(FileJsonTest, AStoredRecordComesBackWithTheSameFormValues) {
  const Json in = record("full");
  const File f = dao().saveFile(in);
  // Converts the file as read from the store, not the one saveFile returned, so a field lost in
  // storage would show up.
  const Json out = dao().toJson(*dao().findById<File>(f.id));
  EXPECT_EQ(out["trade_ref"], in["trade_ref"]);
  EXPECT_EQ(out["type"], in["type"]);
  EXPECT_EQ(out["dates"]["register"], in["dates"]["register"]);
  EXPECT_EQ(out["status"]["is_private"], true);
  EXPECT_EQ(out["condition"], in["condition"]);
  EXPECT_EQ(out["wc"], in["wc"]);
  EXPECT_EQ(out["price"], in["price"]);
  // Depends on the record carrying condition 701, without which toJson leaves the tenant out. The
  // map below likewise needs a trade type that is an offer.
  EXPECT_EQ(out["tenant"], in["tenant"]);
  EXPECT_EQ(out["code"].dump(), R"({"manual":"A-12"})");
  EXPECT_EQ(out["info"]["floor_one"], 4);
  EXPECT_EQ(out["info"]["sahm"], 12.5);
  EXPECT_EQ(out["meter"]["area"], 120.0);
  EXPECT_EQ(out["customer_ref"]["id"], "k-owner");
  EXPECT_EQ(out["guard"]["id"], "k-guard");
  EXPECT_EQ(out["district"].dump(), R"([{"title":"ونک","id":"d-new"},{"title":"شمال","id":"d-north"}])");
  EXPECT_EQ(out["agent_ref"], "a1");
  EXPECT_EQ(out["city_ref"], "c-teh");
  EXPECT_EQ(out["map"].dump(), R"({"lat":35.7,"lng":51.0})");
  EXPECT_EQ(out["label"], 2);
  EXPECT_EQ(out["cover"], "https://cdn.example/c.jpg");
}

}  // namespace
}  // namespace filerecords
