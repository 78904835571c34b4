// Answers the server accepted but that cannot be used: a write's record that is a text, null, a
// number or a list, and records under ids that could never name them in a request again. Each
// is refused, leaves the store as it was, and is shown through the error callback with the
// connection's general text, as a failed request is.

#include <functional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/folvan_apis.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/shelves.h"
#include "local_database/folvan_database.h"
#include "objectstore/store.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/channel_repository.h"
#include "repository/chat_repository.h"
#include "repository/contact_repository.h"
#include "repository/district_repository.h"
#include "repository/file_note_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/hashtag_repository.h"
#include "repository/note_repository.h"
#include "repository/public_district_repository.h"
#include "repository/shelves_repository.h"
#include "repository/sms_provider_repository.h"
#include "repository/task_repository.h"
#include "server_repository_fixture.h"

using namespace repotest;

namespace {

const std::string kFile = "5e0000000000000000001001";
const std::string kShelf = "5e0000000000000000004001";
const std::string kAgentMembership = "5e0000000000000000000104";

using RefusedAnswers = ServerRepositoryTest;

TEST_F(RefusedAnswers, AWriteWhoseAnswerCannotBeUsedIsReported) {
  using Call = std::function<bool(repository::ApplicationRepository&)>;
  struct Write {
    const char* name;
    const char* method;
    std::string path;
    Call call;  // true when the operation counts as done
  };
  const std::vector<Write> writes = {
      {"contact", "POST", "contact",
       [](auto& a) {
         return await(a.contactRepository().save("", "نام", "", "09121112233", "", "", "", {})).has_value();
       }},
      {"district", "POST", "district",
       [](auto& a) { return await(a.districtRepository().saveDistrict("ناحیه")).has_value(); }},
      {"hashtag", "POST", "hashtag",
       [](auto& a) { return await(a.hashtagRepository().saveHashtag("برچسب")).has_value(); }},
      {"note", "POST", "note",
       [](auto& a) { return await(a.noteRepository().saveNote(1, "متن", "#000000", {}, "عنوان")).has_value(); }},
      {"task", "POST", "task",
       [](auto& a) { return await(a.taskRepository().saveTask({}, "متن", "#000000", {}, "کار")).has_value(); }},
      {"file note", "POST", "propertyNote",
       [](auto& a) {
         return await(a.fileNoteRepository().saveFileNote(kFile, 50, {}, 1, {}, {}, "یادداشت")).has_value();
       }},
      {"agent", "PUT", "agency/edit/" + kAgentMembership,
       [](auto& a) { return await(a.agentRepository().saveAgent(64, kAgentMembership, true, {}, 0, {})).has_value(); }},
      {"binder", "POST", "folvan",
       [](auto& a) { return await(a.folvanRepository().createFolvan({}, 1, {}, "دفتر", 50, kShelf, 1)).has_value(); }},
      {"binders on a shelf", "PUT", "folvan/shelf/" + kShelf + "/folvan",
       [](auto& a) {
         return await(a.folvanRepository().manageFolvans({api::FolvanOnShelf{std::nullopt, 1, 50, 1}}, {}, kShelf));
       }},
      {"shelf", "POST", "shelf",
       [](auto& a) { return await(a.shelvesRepository().saveShelves({}, 1, 1, {}, "قفسه")).has_value(); }},
      {"file", "POST", "property",
       [](auto& a) {
         return await(a.fileRepository().saveFile(Json{{"type", 50}, {"trade_ref", 1}})).has_value();
       }},
      {"file copy", "POST", "property/copy/" + kFile,
       [](auto& a) { return await(a.fileRepository().copyFile(kFile)).has_value(); }},
      {"profile picture", "PUT", "account/profile",
       [](auto& a) { return await(a.accountRepository().editProfileImage("a.jpg")).has_value(); }},
      {"national code", "PUT", "jibit/set_national_code",
       [](auto& a) { return await(a.accountRepository().setNationalCode("09120000001", "0012345678")) != -1; }},
      {"message", "POST", "conversation/message/5e00000000000000000c0001",
       [](auto& a) {
         return await(a.chatRepository().saveMessage("5e00000000000000000c0001", {}, 1, {}, "سلام")).has_value();
       }},
      {"private link", "PUT", "property/private/generate_link/" + kFile,
       [](auto& a) { return await(a.channelRepository().privateLink(kFile)).has_value(); }},
      {"sms panel", "POST", "sms-provider/config",
       [](auto& a) {
         return await(a.smsProviderRepository().saveSmsProviderConfigWithToken("3000", 1, "t")).has_value();
       }},
      {"sms", "POST", "sms-provider/send",
       [](auto& a) { return await(a.smsProviderRepository().sendSMS("متن", {"09120000002"}, 1)).has_value(); }},
      {"sms template", "POST", "sms-provider/config/template",
       [](auto& a) { return await(a.smsProviderRepository().saveSMSTemplate("متن", "موضوع")).has_value(); }},
      {"sms template edit", "PUT", "sms-provider/config/template/5e00000000000000000d0001",
       [](auto& a) {
         return await(a.smsProviderRepository().editSMSTemplate("متن", "5e00000000000000000d0001", "موضوع", 1))
             .has_value();
       }},
      {"sms template removal", "DELETE", "sms-provider/config/template/5e00000000000000000d0001",
       [](auto& a) {
         return await(a.smsProviderRepository().deleteSMSTemplate("5e00000000000000000d0001")).has_value();
       }},
      {"public district", "POST", "public_district",
       [](auto& a) {
         return await(a.publicDistrictRepository().createDistrict("5e0000000000000000000c01", "محله")).has_value();
       }},
  };
  const Json refused[] = {"a text", nullptr, 7, Json::array({1})};
  for (const Write& write : writes) {
    for (const Json& data : refused) {
      SCOPED_TRACE(std::string(write.name) + " answered " + data.dump());
      errors.clear();
      answerOnce(write.method, write.path, data);
      EXPECT_FALSE(write.call(*app));
      EXPECT_EQ(errors, std::vector<std::string>{api::Connection::kServerError});
      EXPECT_TRUE(sent(write.method, QString::fromStdString(write.path)).size() >= 1u) << "not sent where expected";
      clearRequests();
    }
  }
}

// A record answered under an id no request could carry ("../../x") is not stored: it could
// never be edited or removed again.
TEST_F(RefusedAnswers, ARecordUnderAnIdNoRequestCouldCarryIsNotStored) {
  const std::string bad = "../../x";
  struct Case {
    const char* name;
    const char* path;
    Json record;
    std::function<bool()> save;
    std::function<std::size_t()> stored;
  };
  const auto count = [this](auto box) { return box.getAll().size(); };
  const std::vector<Case> cases = {
      {"contact",
       "contact",
       {{"name_family", "نام"}, {"type", {18}}},
       [&] { return await(app->contactRepository().save("", "نام", "", "", "", "", "", {})).has_value(); },
       [&] { return count(db().obxStore().box<localdb::Contact>()); }},
      {"district",
       "district",
       {{"title", "ناحیه"}},
       [&] { return await(app->districtRepository().saveDistrict("ناحیه")).has_value(); },
       [&] { return count(db().obxStore().box<localdb::District>()); }},
      {"hashtag",
       "hashtag",
       {{"title", "برچسب"}},
       [&] { return await(app->hashtagRepository().saveHashtag("برچسب")).has_value(); },
       [&] { return count(db().obxStore().box<localdb::Hashtag>()); }},
      {"shelf",
       "shelf",
       {{"name", "قفسه"}, {"type", 1}, {"color", 1}},
       [&] { return await(app->shelvesRepository().saveShelves({}, 1, 1, {}, "قفسه")).has_value(); },
       [&] { return count(db().obxStore().box<localdb::Shelves>()); }},
  };
  for (const Case& c : cases) {
    const std::size_t before = c.stored();
    for (const std::string& id : {bad, std::string(), std::string(65, 'a'), std::string("a b"), std::string("آ")}) {
      SCOPED_TRACE(std::string(c.name) + " under \"" + id + "\"");
      errors.clear();
      Json record = c.record;
      record["_id"] = id;
      answerOnce("POST", c.path, record);
      EXPECT_FALSE(c.save());
      EXPECT_EQ(errors, std::vector<std::string>{api::Connection::kServerError});
    }
    EXPECT_EQ(c.stored(), before) << c.name;
  }
}

}  // namespace
