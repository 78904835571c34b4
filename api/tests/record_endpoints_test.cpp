/*
 * Runs the record endpoint classes against the development server double and checks both
 * directions. The request tests hand tables of calls to expectRequests, which compares the method,
 * path and exact body the double logged; the other tests read the answers, the models built from
 * them and the messages collected in errors. The fixture signs in before each test, and the calls
 * of one test share one world, so rows that change a record must come before the row that deletes
 * it.
 */
#include "record_test_support.h"

#include <functional>

#include "api/contact_api.h"
#include "api/district_api.h"
#include "api/file_note_api.h"
#include "api/folvan_apis.h"
#include "api/hashtag_api.h"
#include "api/note_api.h"
#include "api/public_district_api.h"
#include "api/shelves_api.h"
#include "api/task_api.h"
#include "local_database/models/filter/filter_model.h"

namespace {

using api::FolvanOnShelf;
using api::Json;
using apitest::ApiWorld;
using apitest::await;

// Records of the small fixture's agency.
const std::string kShelf = "5e0000000000000000004001";
const std::string kFolvan = "5e0000000000000000003001";
const std::string kFile = "5e0000000000000000001001";
const std::string kNote = "5e000000000000000000a001";
const std::string kTask = "5e000000000000000000a101";
const std::string kFileNote = "5e000000000000000000a201";
const std::string kContact = "5e000000000000000000a301";
const std::string kDistrict = "5e000000000000000000a401";
// A second district, needed because merging takes two ids.
const std::string kDistrict2 = "5e000000000000000000a402";
const std::string kHashtag = "5e000000000000000000a501";
const std::string kAgent = "5e0000000000000000000004";
// The city of the public district test, which expects it to start with three districts.
const std::string kTehran = "5d0600000000000000000001";

// Signs in before each test and offers the table check that the request tests share.
class RecordEndpointsTest : public ApiWorld {
 protected:
  void SetUp() override {
    // The base set-up runs first because login() already talks to the world it prepares.
    ApiWorld::SetUp();
    std::tie(a, r) = login();
  }

  // One expected request and the call that should cause it. The call is held as a function, not as
  // a task, because a QCoro task starts running as soon as it is created: all rows would then send
  // their requests while the table was being built.
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    std::function<QCoro::Task<std::optional<Json>>()> call;
  };

  // Runs each call and compares the one request of its path with the expected method and body.
  void expectRequests(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      // Clearing the log for each row lets two rows use the same path, as the two shelf rows
      // ending in /folvan do, and still find exactly one entry each.
      world.del(QStringLiteral("requests"));
      (void)await(c.call());
      const auto log = apitest::orderedRequests(world, c.path);
      // A failed ASSERT leaves only this helper: the remaining rows are skipped, but the calling
      // test goes on after it.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].value("method", ""), c.method);
      // Comparing the dumped text makes key order and value types part of the check, so 1 and "1"
      // differ. A log entry without a body would read as null, not as the {} that most deletes
      // expect.
      EXPECT_EQ(log[0].value("body", Json()).dump(), c.body);
    }
  }

  // The access and refresh tokens, in the order login() returns them; the endpoint calls take them
  // as their first two arguments.
  std::string a, r;
};

TEST_F(RecordEndpointsTest, BinderAndShelfRequests) {
  const api::FolvanApis folvans = api->folvanApi();
  const api::ShelvesApi shelves = api->shelvesApi();
  // The upper bound is given in Persian digits and expected as "200" in the body, which shows that
  // digits are converted inside nested filters too.
  const localdb::FilterModel filter("price.price_1", localdb::FilterValueModel("100", "۲۰۰"));
  // Argument order often differs from the body or path, so read each row with care. createShelves
  // takes the colour before the type: 4, 1 is sent as type 1, color 4. changeAccess takes the
  // agents to add before the id and those to remove after it, and removeFolvanFromShelves takes
  // the folvan first although the shelf comes first in the path.
  expectRequests({
      {"POST", "/v1/folvan",
       R"({"shelf_id":")" + kShelf + R"(","name":"آپارتمان فروش","trade_id":1,"property_id":50,"access":[")" + kAgent +
           R"("],"color":3,"filter":[{"key":"price.price_1","value":{"value_1":"100","value_2":"200"}}]})",
       [&] { return folvans.createFolvan(a, r, kShelf, "آپارتمان فروش", 1, 50, {kAgent}, 3, {filter}); }},
      {"PUT", "/v1/folvan/" + kFolvan, R"({"color":5,"name":"نو"})",
       [&] { return folvans.editFolvan(a, r, 5, "نو", kFolvan); }},
      {"PUT", "/v1/folvan/" + kFolvan + "/access", R"({"agent_remove":[],"agent_add":[")" + kAgent + R"("]})",
       [&] { return folvans.changeAccess(a, r, {kAgent}, kFolvan, {}); }},
      {"PUT", "/v1/folvan/shelf/" + kShelf + "/folvan", R"({"folvan_remove":[],"folvan_add":[]})",
       [&] { return folvans.shelvesFolvans(a, r, kShelf, {}, {}); }},
      {"PUT", "/v1/folvan/shelf/" + kShelf + "/folvan",
       R"({"folvan_remove":[")" + kFolvan + R"("],"folvan_add":[{"folvan_id":"5e0000000000000000003002"},)"
       R"({"folvan":{"trade_ref":1,"property_ref":50,"color":3}}]})",
       [&] {
         // The two kinds of entry differ in the body: stored() sends just a folvan_id, while
         // proposed(1, 50, 3) sends a nested folvan object with trade_ref 1, property_ref 50 and
         // color 3.
         return folvans.shelvesFolvans(a, r, kShelf,
                                       {FolvanOnShelf::stored("5e0000000000000000003002"),
                                        FolvanOnShelf::proposed(1, 50, 3)},
                                       {kFolvan});
       }},
      {"DELETE", "/v1/folvan/shelf/" + kShelf + "/" + kFolvan, "{}",
       [&] { return folvans.removeFolvanFromShelves(a, r, kFolvan, kShelf); }},
      {"DELETE", "/v1/folvan/" + kFolvan, "{}", [&] { return folvans.removeFolvan(a, r, kFolvan); }},
      {"POST", "/v1/shelf", R"({"type":1,"color":4,"name":"قفسه","access":[]})",
       [&] { return shelves.createShelves(a, r, {}, 4, 1, "قفسه"); }},
      {"PUT", "/v1/shelf/" + kShelf, R"({"type":2,"color":6,"name":"ق"})",
       [&] { return shelves.editShelves(a, r, 6, 2, "ق", kShelf); }},
      {"PUT", "/v1/shelf/" + kShelf + "/access", R"({"agent_remove":[")" + kAgent + R"("],"agent_add":[]})",
       [&] { return shelves.changeAccess(a, r, {}, kShelf, {kAgent}); }},
      {"DELETE", "/v1/shelf/" + kShelf, "{}", [&] { return shelves.removeShelves(a, r, kShelf); }},
  });
}

TEST_F(RecordEndpointsTest, SmallRecordRequests) {
  const api::NoteApi notes = api->noteApi();
  const api::TaskApi tasks = api->taskApi();
  const api::FileNoteApi fileNotes = api->fileNoteApi();
  const api::ContactApi contacts = api->contactApi();
  const api::DistrictApi districts = api->districtApi();
  const api::HashtagApi hashtags = api->hashtagApi();
  // The fields are positional: name, two mobiles, two phones, address, job. Empty ones are still
  // sent as empty texts, and the Persian digits of the mobile arrive as 09121112222.
  const api::ContactFields person{"سارا رحیمی", "۰۹۱۲۱۱۱۲۲۲۲", "", "02100000000", "", "تهران", "معلم"};
  // Left without its closing brace on purpose: the create row appends "type":18 before closing it,
  // and the edit row closes it at once because an edit sends no type.
  const std::string personBody =
      R"({"name_family":"سارا رحیمی","mobile_1":"09121112222","mobile_2":"","phone_1":"02100000000",)"
      R"("phone_2":"","address":"تهران","job":"معلم")";
  // Edits stand before deletes of the same record, and the merge uses kDistrict2 before that
  // district is removed. doneTask takes the description before the task id. Leaving out the last
  // argument of the file note edit still sends replied_to, as null. Removing a contact is the one
  // delete here with a body, since it names the type to take away.
  expectRequests({
      {"POST", "/v1/note", R"({"title":"تماس","body":"متن","color":"#ff0000","alarm":1717300000000})",
       [&] { return notes.createNote(a, r, "تماس", "متن", "#ff0000", 1717300000000); }},
      {"PUT", "/v1/note/" + kNote, R"({"title":"ت","body":"","color":"#00ff00","alarm":0})",
       [&] { return notes.editNote(a, r, kNote, "ت", "", "#00ff00", 0); }},
      {"POST", "/v1/task", R"({"title":"عکاسی","body":"","color":"#90caf9","assigned_to":[")" + kAgent + R"("]})",
       [&] { return tasks.createTask(a, r, "عکاسی", "", "#90caf9", {kAgent}); }},
      {"PUT", "/v1/task/" + kTask, R"({"title":"ع","body":"ب","color":"#000000","assigned_to":[]})",
       [&] { return tasks.editTask(a, r, kTask, "ع", "ب", "#000000", {}); }},
      {"PUT", "/v1/task/done", R"({"task_id":")" + kTask + R"(","description":"انجام شد"})",
       [&] { return tasks.doneTask(a, r, "انجام شد", kTask); }},
      {"POST", "/v1/propertyNote",
       R"({"property_type":50,"property_id":")" + kFile + R"(","type":1,"message":"سلام","media_links":[],"replied_to":")" +
           kFileNote + R"("})",
       [&] { return fileNotes.create(a, r, 50, kFile, 1, "سلام", {}, kFileNote); }},
      {"PUT", "/v1/propertyNote/" + kFileNote,
       R"({"property_type":50,"property_id":")" + kFile +
           R"(","type":3,"message":"","media_links":["https://x/1.jpg"],"replied_to":null})",
       [&] { return fileNotes.edit(a, r, kFileNote, 50, kFile, 3, "", {"https://x/1.jpg"}); }},
      {"POST", "/v1/contact", personBody + R"(,"type":18})", [&] { return contacts.createContact(a, r, person); }},
      {"PUT", "/v1/contact/" + kContact, personBody + "}", [&] { return contacts.editContact(a, r, kContact, person); }},
      {"DELETE", "/v1/contact/" + kContact, R"({"type":18})", [&] { return contacts.removeContact(a, r, kContact, 18); }},
      {"POST", "/v1/district", R"({"title":"ونک"})", [&] { return districts.createDistrict(a, r, "ونک"); }},
      {"PUT", "/v1/district/" + kDistrict, R"({"title":"ونک بالا"})",
       [&] { return districts.editDistrict(a, r, kDistrict, "ونک بالا"); }},
      {"PUT", "/v1/property/merge_district", R"({"id_1":")" + kDistrict + R"(","id_2":")" + kDistrict2 + R"("})",
       [&] { return districts.mergeDistrict(a, r, kDistrict, kDistrict2); }},
      {"DELETE", "/v1/district/" + kDistrict2, "{}", [&] { return districts.removeDistrict(a, r, kDistrict2); }},
      // Names no other hashtag of the agency has: a taken one is refused.
      {"POST", "/v1/hashtag", R"({"title":"فوری تر"})", [&] { return hashtags.createHashtag(a, r, "فوری تر"); }},
      {"PUT", "/v1/hashtag/" + kHashtag, R"({"title":"نوساز لوکس"})",
       [&] { return hashtags.editHashtag(a, r, kHashtag, "نوساز لوکس"); }},
      {"DELETE", "/v1/hashtag/" + kHashtag, "{}", [&] { return hashtags.removeHashtag(a, r, kHashtag); }},
      {"DELETE", "/v1/propertyNote/" + kFileNote, "{}", [&] { return fileNotes.remove(a, r, kFileNote); }},
      {"DELETE", "/v1/task/" + kTask, "{}", [&] { return tasks.removeTask(a, r, kTask); }},
      {"DELETE", "/v1/note/" + kNote, "{}", [&] { return notes.removeNote(a, r, kNote); }},
  });
  // expectRequests ignores the results, so this is what shows that the double accepted the calls.
  // The message is evaluated only on failure, so front() is not reached on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The answers carry the stored records in the forms the local store reads.
TEST_F(RecordEndpointsTest, AnswersCarryTheRecords) {
  const auto note = await(api->noteApi().createNote(a, r, "تماس", "متن", "#ff0000", 1717300000000));
  ASSERT_TRUE(note);
  // The alarm is sent at the top level of the body but comes back under date. The value does not
  // fit in 32 bits, so it also shows that nothing on the way narrows it.
  EXPECT_EQ(note->at("data").at("date").at("alarm"), 1717300000000);

  const auto task = await(api->taskApi().createTask(a, r, "عکاسی", "", "#90caf9", {kAgent}));
  ASSERT_TRUE(task);
  // Sent as assigned_to, answered as assignedTo.
  EXPECT_EQ(task->at("data").at("assignedTo"), Json::array({kAgent}));
  const auto done = await(api->taskApi().doneTask(a, r, "انجام شد", task->at("data").at("_id").get<std::string>()));
  ASSERT_TRUE(done);
  // The request carries only the task id and the description, so the server fills in who did it.
  EXPECT_EQ(done->at("data").at("doneBy"), "5e0000000000000000000001");

  // The reply link survives an edit, which always sends null.
  const auto reply = await(api->fileNoteApi().create(a, r, 50, kFile, 1, "پاسخ", {}, kFileNote));
  ASSERT_TRUE(reply);
  const std::string replyId = reply->at("data").at("_id").get<std::string>();
  const auto edited = await(api->fileNoteApi().edit(a, r, replyId, 50, kFile, 1, "پاسخ ۲", {}));
  ASSERT_TRUE(edited);
  // The edit above left out the reply id, yet the stored link still points to the first note.
  EXPECT_EQ(edited->at("data").at("replied_to"), kFileNote);
  EXPECT_EQ(edited->at("data").at("message"), "پاسخ 2");

  // A contact held as a file owner too stays after leaving the phone book.
  const auto kept = await(api->contactApi().removeContact(a, r, "5e000000000000000000a302", 18));
  ASSERT_TRUE(kept);
  // Type 18 was taken away and type 1 remains, so the record itself is kept.
  EXPECT_EQ(kept->at("data").at("type"), Json::array({1}));
  const auto made = await(api->contactApi().createContact(a, r, {"سارا", "09121112222", "", "", "", "", ""}));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->at("data").at("type"), Json::array({18}));

  const auto shelf = await(api->folvanApi().shelvesFolvans(a, r, kShelf, {FolvanOnShelf::proposed(1, 50, 3)}, {}));
  ASSERT_TRUE(shelf);
  ASSERT_TRUE(shelf->at("data").at("folvans").is_array());
  // Must stay ahead of the refused call below, which adds the one message expected at the end.
  EXPECT_TRUE(errors.empty());

  // Records of another agency are missing, and the double's message is shown.
  EXPECT_FALSE(await(api->districtApi().editDistrict(a, r, "5e000000000000000000a481", "x")));
  EXPECT_EQ(errors, std::vector<std::string>{"موردی یافت نشد."});
}

TEST_F(RecordEndpointsTest, PublicDistrictsAreReadIntoModels) {
  const api::PublicDistrictApi publicDistricts = api->publicDistrictApi();
  const auto list = await(publicDistricts.getDistricts(a, r, kTehran));
  // Both the answer and its data may be absent; stopping here keeps the lines below from reading
  // through an empty one.
  ASSERT_TRUE(list && list->data);
  ASSERT_EQ(list->data->size(), 3u);
  EXPECT_EQ(list->data->front().title, "ونک");
  EXPECT_EQ(list->data->front().cityRef, kTehran);

  const auto made = await(publicDistricts.createDistrict(a, r, "تجریش", kTehran));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->title, "تجریش");
  EXPECT_EQ(made->status, 1);
  // The log is not cleared in this test and already holds the list request, so back() picks the
  // creation, the latest entry.
  EXPECT_EQ(apitest::orderedRequests(world, "public_district").back().at("body").dump(),
            R"({"title":"تجریش","city_ref":")" + kTehran + R"("})");
  // Three districts at the start plus the one just made, so the creation was stored and not merely
  // echoed.
  EXPECT_EQ(await(publicDistricts.getDistricts(a, r, kTehran))->data->size(), 4u);

  // No answer: nothing; an answer that cannot be read: the reading error reaches the caller.
  fault({{"path", "public_district"}, {"cutAfter", 5}, {"times", 1}});
  EXPECT_FALSE(await(publicDistricts.createDistrict(a, r, "x", kTehran)));
  // A successful status with an entry that has only an id and a title, so the failure must come
  // from reading the model and not from the status.
  const QJsonObject lacking{{"statusCode", 200}, {"data", QJsonArray{QJsonObject{{"_id", "x"}, {"title", "y"}}}}};
  fault({{"path", QString::fromStdString("public_district/" + kTehran)}, {"status", 200}, {"body", lacking}});
  EXPECT_TRUE(apitest::failsReading(publicDistricts.getDistricts(a, r, kTehran)));
  // This id is refused before sending, so the result is empty instead of the reading error the
  // fault above produces for kTehran.
  EXPECT_FALSE(await(publicDistricts.getDistricts(a, r, "x?y")));
}

// Every getter hands out a new object over the one connection; ids that are no server ids
// send nothing from any class.
TEST_F(RecordEndpointsTest, RefusedIdsSendNothing) {
  // Drops the requests made by signing in, so that the empty log at the end speaks only of the
  // calls below.
  world.del(QStringLiteral("requests"));
  const std::string bad = "x?y";
  // The rows span the eight record classes that return plain JSON. The removeFolvanFromShelves row
  // pairs a good folvan id with a bad shelf id, so checking only the first id would not be enough,
  // and the last row puts a path step in front of a real id.
  const std::function<QCoro::Task<std::optional<Json>>()> calls[] = {
      [&] { return api->noteApi().removeNote(a, r, bad); },
      [&] { return api->taskApi().editTask(a, r, bad, "", "", "", {}); },
      [&] { return api->fileNoteApi().remove(a, r, bad); },
      [&] { return api->contactApi().editContact(a, r, bad, {}); },
      [&] { return api->districtApi().removeDistrict(a, r, bad); },
      [&] { return api->hashtagApi().editHashtag(a, r, bad, "x"); },
      [&] { return api->shelvesApi().removeShelves(a, r, bad); },
      [&] { return api->folvanApi().removeFolvanFromShelves(a, r, kFolvan, bad); },
      [&] { return api->folvanApi().changeAccess(a, r, {}, "../" + kFolvan, {}); },
  };
  for (const auto& call : calls) EXPECT_FALSE(await(call()));
  // Each refusal must report exactly one message: nine calls, nine errors.
  EXPECT_EQ(errors.size(), std::size(calls));
  EXPECT_TRUE(world.requests().isEmpty());
}

}  // namespace
