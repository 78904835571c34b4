// Server file records into stored files: the full conversion, the total price of rent files,
// toggles, companions replaced on a second answer, drafts, the not-seen set, match tags, and
// type errors that leave the store as it was.

#include "dao_file_records_fixture.h"

#include <functional>

namespace filerecords {
namespace {

using localdb::AdStatus;
using localdb::JsonTypeError;
using localdb::MatchTag;
using localdb::MatchTagType;
using Strings = std::vector<std::string>;

// The returned file lends just its local id here. The values are read from a second copy fetched
// by server id, so a field that was converted but not stored would fail.
TEST_F(FileRecordsTest, FullRecordFillsTheFileAndItsCompanions) {
  const File f = dao().saveFile(record("full"));
  ASSERT_NE(f.id, 0);
  const File s = stored("f-full");
  EXPECT_EQ(s.id, f.id);
  EXPECT_EQ(s.propertyType, 51);
  EXPECT_EQ(s.label, 2);
  EXPECT_EQ(s.tradeType, 2);
  EXPECT_EQ(s.viewCount, 7);
  EXPECT_EQ(s.cover, "https://cdn.example/c.jpg");
  EXPECT_EQ(s.createDate, 1690000000000);
  EXPECT_FALSE(s.draft);
  EXPECT_EQ(s.user.targetId(), manager.id);
  ASSERT_TRUE(s.city.target());
  EXPECT_EQ(s.city.target()->serverId, "c-teh");
  // The owner's pin from the status first, then the record's pins.
  EXPECT_EQ(s.pin, (Strings{"m1", "a2"}));
  EXPECT_FALSE(s.recycleBin);
  EXPECT_TRUE(s.isPrivate);
  EXPECT_EQ(s.adStatus, AdStatus::edited);
  // The customer record is stored as a contact; its name and mobile copied for search.
  ASSERT_TRUE(s.customer.target());
  EXPECT_EQ(s.customer.target()->serverId, "k-owner");
  EXPECT_TRUE(contacts().findByServerId("k-owner"));
  EXPECT_EQ(s.customerName, "رضا احمدی");
  EXPECT_EQ(s.customerMobile, "09120000001");
  EXPECT_EQ(s.guard.targetId(), guard.id);
  ASSERT_TRUE(s.visit.target());
  EXPECT_EQ(s.visit.target()->days, 5);
  EXPECT_EQ(s.visit.target()->morningFrom, "09:00");
  EXPECT_EQ(s.visit.target()->eveningFrom, std::nullopt);
  EXPECT_EQ(s.visit.target()->free, false);
  EXPECT_EQ(s.agent.targetId(), agent1.id);
  EXPECT_EQ(s.date, 1690000001000);
  EXPECT_EQ(s.editDate, 1690000002000);
  // A district record is stored, an id is looked up, an unknown id is skipped.
  EXPECT_EQ(s.districts, (Strings{"d-new", "d-north"}));
  // The separator follows each title, the last one included, so two districts give two separators
  // and a single hashtag gives one.
  EXPECT_EQ(s.districtNames, "ونک#,#,#,#شمال#,#,#,#");
  EXPECT_EQ(s.hashtags, (Strings{"h-sea"}));
  EXPECT_EQ(s.hashtagNames, "دریا#,#,#,#");
  EXPECT_EQ(s.autoCode, 1204);
  EXPECT_EQ(s.manualCode, "A-12");
  EXPECT_EQ(s.description, "نوساز");
  EXPECT_EQ(s.address, "خیابان ولیعصر");
  EXPECT_EQ(s.room, 3);
  ASSERT_TRUE(s.info.target());
  EXPECT_EQ(s.info.target()->floor, 4);
  EXPECT_EQ(s.info.target()->totalFloors, 6);
  EXPECT_EQ(s.info.target()->percentageFromArea, 12.5);
  EXPECT_EQ(s.info.target()->numberOfParking, 1);
  // area and home are fields of the file itself, while crossing is kept in the linked meter
  // companion.
  EXPECT_EQ(s.area, 120.0);
  EXPECT_EQ(s.home, 95.5);
  ASSERT_TRUE(s.meter.target());
  EXPECT_EQ(s.meter.target()->crossing, 8.0);
  EXPECT_EQ(s.price1, 100000000);
  EXPECT_EQ(s.price2, 5000000);
  EXPECT_EQ(s.price3, 7);
  EXPECT_EQ(s.loan, 0);
  // Price 2 plus three percent of price 1: 5000000 + 3000000 = 8000000.
  EXPECT_EQ(s.totalPrice, 8000000);
  ASSERT_TRUE(s.tenant.target());
  EXPECT_EQ(s.tenant.target()->name, "مستاجر");
  EXPECT_EQ(s.tenant.target()->rent, 4000000);
  EXPECT_EQ(s.tenant.target()->dueDate, 1700000000000);
  // Toggle groups in their fixed order, not the record's.
  EXPECT_EQ(s.toggles, (Strings{"condition.701", "condition.702", "wc.1001"}));
  ASSERT_TRUE(s.location.target());
  EXPECT_EQ(s.location.target()->lat, 35.7);
  EXPECT_EQ(s.location.target()->lng, 51.0);
  EXPECT_EQ(s.documents, (Strings{"https://cdn.example/a.mp4", "https://cdn.example/b.png"}));
  ASSERT_TRUE(s.documentsMetadata);
  EXPECT_EQ(s.documentsMetadata->size(), 1u);
  // A rent offer is the property side of its pair.
  const auto tags = box<MatchTag>().getAll();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].propertyFileId, "f-full");
  EXPECT_EQ(tags[0].requestFileId, "r-1");
  EXPECT_EQ(tags[0].propertyType, 51);
  EXPECT_EQ(tags[0].tag, MatchTagType::visited);
}

// Defaults differ by field: notSeen becomes an empty list, while toggles and documents stay
// without a value. Code that reads those two has to allow for both states.
TEST_F(FileRecordsTest, MinimalRecordTakesTheDefaults) {
  dao().saveFile(record("minimal"));
  const File s = stored("f-min");
  EXPECT_EQ(s.label, 3);
  EXPECT_EQ(s.viewCount, 0);
  EXPECT_EQ(s.createDate, std::nullopt);
  EXPECT_EQ(s.user.targetId(), 0);  // no user_ref: no owner
  EXPECT_EQ(s.notSeen, Strings{});
  EXPECT_FALSE(s.customer.hasTarget());
  EXPECT_EQ(s.toggles, std::nullopt);
  EXPECT_EQ(s.documents, std::nullopt);
  // No value at all, unlike an empty status object, which StatusAdCodes shows to mean unpublished.
  EXPECT_EQ(s.adStatus, std::nullopt);
}

// A price without a value is left out of the record altogether. A total without a value means that
// the file must hold none, which is different from 0.
struct PriceCase {
  const char* name;
  int64_t trade;
  std::optional<int64_t> price1, price2;
  std::optional<int64_t> total;
};

// The total is price_2 plus three percent of price_1, with a missing price counted as 0 and the
// fraction cut off: 33333333 gives 999999.99 and is stored as 999999. For 1000 and 10 it is 30 +
// 10 = 40. Trade codes 2, 6, 10 and 14 get a total, and two zero prices give 0, not an absent
// value.
TEST_F(FileRecordsTest, TotalPriceOfRentFiles) {
  const PriceCase cases[] = {
      {"rent both", 2, 100000000, 5000000, 8000000},
      {"rent only price_2", 2, std::nullopt, 5000000, 5000000},
      {"sale keeps none", 1, 100000000, 5000000, std::nullopt},
      {"rent request only price_1", 6, 33333333, std::nullopt, 999999},
      {"archived rent", 10, 1000, 10, 40},
      {"archived rent request", 14, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json r = record("minimal");
    // The loop variable is a reference into the array, so the subtraction gives the case's index.
    // Ids run from p-0 to p-5, and no case updates the file of another.
    r["_id"] = "p-" + std::to_string(&c - cases);  // a server id: no blanks
    r["trade_ref"] = c.trade;
    r["price"] = Json::object();
    if (c.price1) r["price"]["price_1"] = *c.price1;
    if (c.price2) r["price"]["price_2"] = *c.price2;
    dao().saveFile(r);
    EXPECT_EQ(stored(r["_id"].get<std::string>()).totalPrice, c.total);
  }
}

// price_2 is read first here, because the JSON type keeps this order. The total must still include
// price_1, so it cannot be settled when price_2 arrives.
TEST_F(FileRecordsTest, PriceKeysInEitherOrderGiveTheSameTotal) {
  Json r = record("minimal");
  r["trade_ref"] = 2;
  r["price"] = Json::parse(R"({"price_2": 5000000, "price_1": 100000000})");
  EXPECT_EQ(dao().saveFile(r).totalPrice, 8000000);
}

// Within a group nothing is sorted and repeats are kept, so 701 appears twice. An empty list and a
// null group both add nothing and are not type errors.
TEST_F(FileRecordsTest, TogglesKeepTheRecordsOrderWithinAGroup) {
  Json r = record("minimal");
  r["condition"] = Json::parse("[702, 701, 701]");
  r["parking"] = Json::parse("[]");
  r["wc"] = nullptr;
  EXPECT_EQ(dao().saveFile(r).toggles, (Strings{"condition.702", "condition.701", "condition.701"}));
}

// desc, address, room and area belong to the file itself, so a record with just these needs no
// companion, and a null address is accepted too.
TEST_F(FileRecordsTest, InfoAndMeterLinkCompanionsOnlyWhenNeeded) {
  Json r = record("minimal");
  r["info"] = Json::parse(R"({"desc": "x", "address": null, "room": 2})");
  r["meter"] = Json::parse(R"({"area": 120})");
  File f = dao().saveFile(r);
  EXPECT_FALSE(f.info.hasTarget());
  EXPECT_FALSE(f.meter.hasTarget());
  EXPECT_EQ(f.area, 120.0);

  // A key that is not one of the file's own fields is enough to create and link an info companion,
  // even though its name is unknown.
  r["info"] = Json::parse(R"({"not_a_field": 1})");
  f = dao().saveFile(r);
  EXPECT_TRUE(f.info.hasTarget());
  EXPECT_EQ(count<localdb::FileInfo>(), 1u);
}

// Text in code.auto is tolerated: the save succeeds and the code stays 0. This differs from the
// fields in TypeErrorsAreRefusedAndChangeNothing, where a wrong type refuses the whole record.
TEST_F(FileRecordsTest, CodeAutoThatIsNotAnIntegerIsPassedOver) {
  Json r = record("minimal");
  r["code"] = Json::parse(R"({"auto": "12"})");
  EXPECT_EQ(dao().saveFile(r).autoCode, 0);
  r["code"] = Json::parse(R"({"auto": 12})");
  EXPECT_EQ(dao().saveFile(r).autoCode, 12);
}

// The counts cover the whole store, so a companion that was merely unlinked and left behind would
// show up as a second row.
TEST_F(FileRecordsTest, SavingTheSameIdAgainLeavesOnlyTheNewCompanions) {
  const File first = dao().saveFile(record("companions_a"));
  const File second = dao().saveFile(record("companions_b"));
  // The server id finds the stored file, and its local id is kept, so links that other objects
  // hold to the file stay valid.
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(count<File>(), 1u);
  EXPECT_EQ(count<localdb::FileInfo>(), 1u);
  EXPECT_EQ(count<localdb::FileMeter>(), 1u);
  EXPECT_EQ(count<localdb::Tenant>(), 1u);
  EXPECT_EQ(count<localdb::Visit>(), 1u);
  EXPECT_EQ(count<localdb::Location>(), 1u);
  const File s = stored("f-comp");
  EXPECT_EQ(s.info.target()->floor, 9);
  EXPECT_EQ(s.meter.target()->crossing, 8.0);
  EXPECT_EQ(s.tenant.target()->name, "B");
  EXPECT_EQ(s.visit.target()->days, 2);
  EXPECT_EQ(s.location.target()->lat, 3.0);
  // Toggles are replaced, not merged: condition.701 from the first record is gone.
  EXPECT_EQ(s.toggles, (Strings{"wc.1"}));
}

// A missing map means no news about the place, not its removal. The latitude stays 1.0 from the
// first record, where the second record's own map would have made it 3.0.
TEST_F(FileRecordsTest, ARecordWithoutMapKeepsTheLocation) {
  dao().saveFile(record("companions_a"));
  Json r = record("companions_b");
  r.erase("map");
  dao().saveFile(r);
  EXPECT_EQ(stored("f-comp").location.target()->lat, 1.0);
}

// The server answers a draft with an id that no stored file has yet, so the local id is what ties
// the answer to the draft. Without it the draft would remain beside a second file.
TEST_F(FileRecordsTest, ADraftPromotedByANewIdStaysOneFile) {
  File draft;
  draft.toggles = Strings{"parking.5"};
  draft.hashtags = Strings{"h-old"};
  draft.hashtagNames = "old#,#,#,#";
  // saveDraft fills in the object it is given: the draft flag and the local id are both read from
  // it below.
  dao().saveDraft(draft);
  ASSERT_TRUE(draft.draft);
  ASSERT_EQ(count<File>(), 1u);

  Json r = record("companions_a");
  r["_id"] = "f-promoted";
  const File f = dao().saveFile(r, draft.id);
  EXPECT_EQ(f.id, draft.id);
  EXPECT_EQ(count<File>(), 1u);
  const File s = stored("f-promoted");
  EXPECT_EQ(s.id, draft.id);
  EXPECT_FALSE(s.draft);
  EXPECT_EQ(s.toggles, (Strings{"condition.701"}));
  // Lists that the record does not carry are cleared, so the draft's old hashtags do not survive
  // the promotion.
  EXPECT_EQ(s.hashtags, std::nullopt);
  EXPECT_EQ(s.hashtagNames, std::nullopt);
}

// A local id counts just for a file without a server id. Otherwise the record for f-min would
// overwrite f-other; instead a second file is created and the address stays.
TEST_F(FileRecordsTest, ALocalIdOfAFileTheServerKnowsIsIgnored) {
  const File other = addFile("f-other", [](File& f) { f.address = "keep"; });
  Json r = record("minimal");
  const File f = dao().saveFile(r, other.id);
  EXPECT_NE(f.id, other.id);
  EXPECT_EQ(count<File>(), 2u);
  EXPECT_EQ(stored("f-other").address, "keep");
}

TEST_F(FileRecordsTest, NotSeenHoldsEachUserOnce) {
  // Uses the server id of the minimal record, so the saves below update this file. The manager m1
  // is signed in and is the user that seen speaks of.
  addFile("f-min", [](File& f) { f.notSeen = Strings{"a2"}; });
  Json r = record("minimal");
  r["seen"] = false;
  dao().saveFile(r);
  dao().saveFile(r);
  EXPECT_EQ(stored("f-min").notSeen, (Strings{"a2", "m1"}));

  // A file that somehow holds the user twice is seen in one go.
  File twice = stored("f-min");
  twice.notSeen = Strings{"m1", "a2", "m1"};
  box<File>().put(twice);
  r["seen"] = true;
  // Both entries of m1 go, not just the first. saveFileSync returns the changed file without
  // storing it, so the stored list still holds m1 twice for the next check.
  EXPECT_EQ(dao().saveFileSync(r).notSeen, (Strings{"a2"}));

  // saveFile does not read a true seen; saveFileSync does not read a false one.
  EXPECT_EQ(dao().saveFile(r).notSeen, (Strings{"m1", "a2", "m1"}));
  r["seen"] = false;
  // The duplicates remain, since a seen value that a call does not read leaves the list exactly as
  // stored.
  EXPECT_EQ(dao().saveFileSync(r).notSeen, (Strings{"m1", "a2", "m1"}));
}

// The stored file starts with an agent and a customer, so empty links afterwards show that they
// were cleared and not just never set. An unknown customer id is no error; it simply leaves the
// file without a customer.
TEST_F(FileRecordsTest, ReferencesThatFindNothing) {
  const File before = addFile("f-min", [&](File& f) {
    f.agent.setTargetId(agent1.id);
    f.customer.setTargetId(guard.id);
  });
  Json r = record("minimal");
  r["customer_ref"] = "k-unknown";
  const File f = dao().saveFile(r);
  EXPECT_EQ(f.id, before.id);
  EXPECT_FALSE(f.customer.hasTarget());
  EXPECT_EQ(f.customerName, std::nullopt);
  EXPECT_EQ(f.customerMobile, std::nullopt);
  EXPECT_EQ(f.agent.targetId(), 0);  // no agent_ref clears the agent
  EXPECT_TRUE(contacts().findByServerId("k-guard"));  // the contact itself stays
}

// An empty status counts as unpublished. A code outside the known range, such as 4 or -1, becomes
// unknown and does not refuse the record. The cases save over the same file, so each new status
// must replace the previous one.
TEST_F(FileRecordsTest, StatusAdCodes) {
  const std::pair<Json, AdStatus> cases[] = {
      {Json::parse(R"({})"), AdStatus::unpublished},
      {Json::parse(R"({"ad": 1})"), AdStatus::published},
      {Json::parse(R"({"ad": 3})"), AdStatus::suspended},
      {Json::parse(R"({"ad": 4})"), AdStatus::unknown},
      {Json::parse(R"({"ad": -1})"), AdStatus::unknown},
  };
  for (const auto& [status, expected] : cases) {
    SCOPED_TRACE(status.dump());
    Json r = record("minimal");
    r["status"] = status;
    EXPECT_EQ(dao().saveFile(r).adStatus, expected);
  }
}

// The pin in the status stands for the owner's server id, which is the empty text when the file
// has no owner. It still takes the first place, before the entries of pins.
TEST_F(FileRecordsTest, PinOfAFileWithoutOwnerIsTheEmptyText) {
  Json r = record("minimal");
  r["status"] = Json::parse(R"({"pin": true})");
  r["pins"] = Json::parse(R"(["a1"])");
  EXPECT_EQ(dao().saveFile(r).pin, (Strings{"", "a1"}));
}

// A tag is identified by its offer, its request and its property type. With trade code 5 the saved
// file is a request, so it is looked up on the request side.
TEST_F(FileRecordsTest, MatchTagsFollowTheRecord) {
  auto tag = [](const char* offer, const char* request, int64_t type) {
    MatchTag t;
    t.propertyFileId = offer;
    t.requestFileId = request;
    t.propertyType = type;
    t.tag = MatchTagType::notSuitable;
    return t;
  };
  // A request file: its id is the request side.
  auto t1 = tag("o-1", "f-min", 50), t2 = tag("o-2", "f-min", 50), t3 = tag("o-3", "f-min", 51);
  // put gives each tag the local id by which the checks below fetch it again.
  box<MatchTag>().put(t1);
  box<MatchTag>().put(t2);
  box<MatchTag>().put(t3);
  Json r = record("minimal");
  r["trade_ref"] = 5;

  dao().saveFile(r);  // no tag_file: all stay
  EXPECT_EQ(count<MatchTag>(), 3u);

  // A filled list is merged: o-1 is updated in place, o-9 is added even without a status, and o-2
  // stays although the list does not name it. Three tags become four.
  r["tag_file"] = Json::parse(R"([{"file_ref": "o-1", "status": 3}, {"file_ref": "o-9"}])");
  dao().saveFile(r);
  EXPECT_EQ(count<MatchTag>(), 4u);
  EXPECT_EQ(box<MatchTag>().get(t1.id)->tag, MatchTagType::partPaid);
  EXPECT_EQ(box<MatchTag>().get(t2.id)->tag, MatchTagType::notSuitable);

  // An empty list, unlike a missing one, clears. The tags for o-1, o-2 and o-9 go, and o-3 stays
  // because its property type is 51 and the file's is not.
  r["tag_file"] = Json::array();  // removes this file's tags of its own kind only
  dao().saveFile(r);
  ASSERT_EQ(count<MatchTag>(), 1u);
  EXPECT_EQ(box<MatchTag>().getAll()[0].propertyFileId, "o-3");
}

// The two paths differ for the same empty list: saveFile leaves districts without a value,
// saveFileSync returns an empty list. The joined names are the empty text in both, so a test for
// missing districts has to accept either form.
TEST_F(FileRecordsTest, EmptyDistrictListIsNoneWhenSavedAndEmptyWhenSynced) {
  Json r = record("minimal");
  r["district"] = Json::array();
  const File saved = dao().saveFile(r);
  EXPECT_EQ(stored("f-min").districts, std::nullopt);
  EXPECT_EQ(stored("f-min").districtNames, "");
  EXPECT_EQ(saved.districts, std::nullopt);
  const File synced = dao().saveFileSync(r);
  EXPECT_EQ(synced.districts, Strings{});
  EXPECT_EQ(synced.districtNames, "");
}

TEST_F(FileRecordsTest, SyncBuildsWithoutStoringTheFile) {
  // Not const, because the later put writes the new local id into this object, and the second sync
  // is compared with it.
  File synced = dao().saveFileSync(record("full"));
  EXPECT_EQ(synced.id, 0);
  EXPECT_EQ(count<File>(), 0u);
  // The companions exist just in memory, attached to the returned file. The put below stores them
  // with it.
  EXPECT_EQ(count<localdb::Visit>(), 0u);
  // Contacts, districts and match tags are in the store already.
  EXPECT_TRUE(contacts().findByServerId("k-owner"));
  EXPECT_EQ(count<MatchTag>(), 1u);
  // The caller stores the file and with it the new companions.
  box<File>().put(synced);
  EXPECT_EQ(count<localdb::Visit>(), 1u);
  EXPECT_EQ(stored("f-full").info.target()->floor, 4);

  // Synced again: the same record, its old companions dropped.
  File again = dao().saveFileSync(record("full"));
  // The second sync finds the stored file by its server id and takes over its local id, so the put
  // updates that file instead of adding one.
  EXPECT_EQ(again.id, synced.id);
  box<File>().put(again);
  EXPECT_EQ(count<File>(), 1u);
  EXPECT_EQ(count<localdb::Visit>(), 1u);
  EXPECT_EQ(count<localdb::FileInfo>(), 1u);
}

// Each case breaks one value of an otherwise good record for a stored file with companions.
struct TypeErrorCase {
  const char* name;
  // Changes the record in place, after the test has added its own new references.
  std::function<void(Json&)> spoil;
};

// Both ways of saving must throw and leave no trace, even when the bad value is reached after
// other objects were written. The file is stored in full beforehand, so the test also covers the
// loss of old companions, not just the arrival of new rows.
TEST_F(FileRecordsTest, TypeErrorsAreRefusedAndChangeNothing) {
  const TypeErrorCase cases[] = {
      {"view as text", [](Json& r) { r["view"] = "3"; }},
      {"fractional toggle", [](Json& r) { r["condition"] = Json::parse("[701.5]"); }},
      {"seen null", [](Json& r) { r["seen"] = nullptr; }},
      {"missing _id", [](Json& r) { r.erase("_id"); }},
      {"missing type", [](Json& r) { r.erase("type"); }},
      {"trade_ref as text", [](Json& r) { r["trade_ref"] = "2"; }},
      {"price as text", [](Json& r) { r["price"] = Json::parse(R"({"price_1": "5"})"); }},
      {"fractional room", [](Json& r) { r["info"] = Json::parse(R"({"room": 2.5})"); }},
      {"null floor", [](Json& r) { r["info"] = Json::parse(R"({"floor_one": null})"); }},
      {"null meter", [](Json& r) { r["meter"] = Json::parse(R"({"crossing": null})"); }},
      {"group not an object", [](Json& r) { r["info"] = Json::array(); }},
      {"toggles not a list", [](Json& r) { r["wc"] = 1; }},
      {"status not an object", [](Json& r) { r["status"] = true; }},
      {"pins not texts", [](Json& r) { r["pins"] = Json::parse("[1]"); }},
      // Late in the conversion, after contacts, districts and tags were written.
      {"late toggle", [](Json& r) { r["wc"] = Json::parse(R"(["x"])"); }},
  };
  dao().saveFile(record("full"));
  const File before = stored("f-full");
  const auto files = count<File>(), infos = count<localdb::FileInfo>(),
             visits = count<localdb::Visit>(), tags = count<MatchTag>(),
             contactCount = count<localdb::Contact>(), districts = count<localdb::District>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json r = record("full");
    // The new contact, district and tag are there to be written before the bad value is met. If
    // the failed save did not undo them, the counts below would rise.
    r["customer_ref"]["_id"] = "k-new";
    r["district"] = Json::parse(R"([{"_id": "d-new2", "title": "x"}])");
    r["tag_file"] = Json::parse(R"([{"file_ref": "r-2"}])");
    // Comes last, so a case can overwrite or erase whatever the lines above have set.
    c.spoil(r);
    EXPECT_THROW(dao().saveFile(r), JsonTypeError);
    EXPECT_THROW(dao().saveFileSync(r), JsonTypeError);
    EXPECT_EQ(count<File>(), files);
    EXPECT_EQ(count<localdb::FileInfo>(), infos);
    EXPECT_EQ(count<localdb::Visit>(), visits);
    EXPECT_EQ(count<MatchTag>(), tags);
    EXPECT_EQ(count<localdb::Contact>(), contactCount);
    EXPECT_EQ(count<localdb::District>(), districts);
    const File after = stored("f-full");
    EXPECT_EQ(after.info.targetId(), before.info.targetId());
    EXPECT_EQ(after.toggles, before.toggles);
    // A successful save drops the old companions. The link alone could still hold the id of a
    // deleted row, so the row itself is fetched as well.
    EXPECT_TRUE(box<localdb::FileInfo>().get(before.info.targetId()));
  }
}

// --- the first download ---

class InitialSaveTest : public FileRecordsTest {
 protected:
  // Hands over the lookup tables as a page of the download would. The city table can gain entries
  // during the call; tests read it afterwards.
  localdb::FileDao::FileBatchInsertResult convert(const Json& r) {
    return dao().initialSave(r, owner, agentIds, districtsById, hashtagsById, contactsById,
                             citiesById);
  }
  void SetUp() override {
    // Must run first: the tables below are filled with the ids and objects that the base set-up
    // stores.
    FileRecordsTest::SetUp();
    owner = manager;
    // Just a1 is listed and citiesById starts empty, so tests can tell an answer from the table
    // from one that came from the store.
    agentIds = {{"a1", agent1.id}};
    districtsById = {{"d-north", *db().getDao<localdb::DistrictDao>().findByServerId("d-north")}};
    hashtagsById = {{"h-sea", *db().getDao<localdb::HashtagDao>().findByServerId("h-sea")}};
    contactsById = {{"k-guard", guard}};
  }
  std::optional<User> owner;
  std::map<std::string, int64_t> agentIds;
  std::map<std::string, localdb::District> districtsById;
  std::map<std::string, localdb::Hashtag> hashtagsById;
  std::map<std::string, localdb::Contact> contactsById;
  std::map<std::string, localdb::City> citiesById;
};

// Names that the tables do not hold are passed over without an error: d-missing is left out of the
// list and the unknown guard leaves no link. The counts are taken first because the set-up has
// already stored objects of its own.
TEST_F(InitialSaveTest, ResolvesReferencesThroughTheTablesAndStoresNothing) {
  Json r = record("full");
  r["customer_ref"] = "k-guard";
  r["guard"] = "k-unknown";
  r["agent_ref"] = "a1";
  r["district"] = Json::parse(R"(["d-north", "d-missing"])");
  r["seen"] = false;
  const auto files = count<File>(), tags = count<MatchTag>(), contactCount = count<localdb::Contact>();
  auto result = convert(r);
  EXPECT_EQ(count<File>(), files);
  EXPECT_EQ(count<MatchTag>(), tags);
  EXPECT_EQ(count<localdb::Contact>(), contactCount);
  const File& f = result.file;
  EXPECT_EQ(f.id, 0);
  EXPECT_EQ(f.user.targetId(), manager.id);
  EXPECT_EQ(f.agent.targetId(), agent1.id);
  EXPECT_EQ(f.customer.targetId(), guard.id);
  EXPECT_EQ(f.customerName, "نگهبان");
  EXPECT_FALSE(f.guard.hasTarget());
  EXPECT_EQ(f.districts, (Strings{"d-north"}));
  EXPECT_EQ(f.districtNames, "شمال#,#,#,#");
  EXPECT_EQ(f.notSeen, Strings{});  // seen is not read
  // The tags come back beside the file with local id 0, so storing them is left to the caller.
  ASSERT_EQ(result.matchTags.size(), 1u);
  EXPECT_EQ(result.matchTags[0].id, 0);
  EXPECT_EQ(result.matchTags[0].requestFileId, "r-1");
  // The table was empty before: the city came from the store and was then entered, which saves the
  // lookup for later files of the page.
  EXPECT_EQ(citiesById.count("c-teh"), 1u);
}

// No city with the id 4242 is stored, so this answer can come from the table alone. A city that is
// found nowhere leaves the link empty and is not entered in the table.
TEST_F(InitialSaveTest, ACityOfThePageTableIsNotLookedUpAgain) {
  localdb::City cached;
  cached.id = 4242;
  cached.serverId = "c-cached";
  citiesById.emplace("c-cached", cached);
  Json r = record("minimal");
  r["city_ref"] = "c-cached";  // not stored: only the table knows it
  EXPECT_EQ(convert(r).file.city.targetId(), 4242);
  r["city_ref"] = "c-nowhere";
  EXPECT_FALSE(convert(r).file.city.hasTarget());
  EXPECT_EQ(citiesById.count("c-nowhere"), 0u);
}

// m2 is in none of the tables passed in, so naming it makes the conversion look in the store. With
// neither a download owner nor a user_ref the file simply has no owner.
TEST_F(InitialSaveTest, OwnerIsTheDownloadsUnlessTheRecordNamesAnother) {
  Json r = record("minimal");
  EXPECT_EQ(convert(r).file.user.targetId(), manager.id);
  r["user_ref"] = "m1";
  EXPECT_EQ(convert(r).file.user.targetId(), manager.id);
  const User other = addUser("m2", localdb::UserType::user, 0);
  r["user_ref"] = "m2";
  EXPECT_EQ(convert(r).file.user.targetId(), other.id);
  owner.reset();
  r.erase("user_ref");
  EXPECT_FALSE(convert(r).file.user.hasTarget());
}

// The first download expects plain ids. Whole records for a district or a customer, which saveFile
// accepts, are refused here, and so is a hashtag given as a number.
TEST_F(InitialSaveTest, ReferencesOfAnotherShapeFail) {
  for (const char* spoiled : {R"({"district": [{"_id": "d-north"}]})", R"({"hashtag": [1]})",
                              R"({"customer_ref": {"_id": "k-guard"}})", R"({"agent_ref": {"_id": "a1"}})"}) {
    SCOPED_TRACE(spoiled);
    Json r = record("minimal");
    // Merges the bad key into an otherwise good record, so the failure can come from that key
    // alone.
    r.update(Json::parse(spoiled));
    EXPECT_THROW(convert(r), JsonTypeError);
  }
}

}  // namespace
}  // namespace filerecords
