// Two programs over one world of the server double, each with an editor open on the same record:
// two members of the agency (a task, a contact) or two devices of one member (a note, the
// profile, the saved match conditions). Each saves a different value while the other's editor is
// still open on the record as it was, in both orders, with the live notices flowing or held back
// (then only asking the server at save time knows of the other's save). The double holds both.

#include <QJsonArray>

#include "api/contact_api.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/contact_repository.h"
#include "repository/initial_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

namespace sharededits {

using repotest::await;
using repotest::Json;

const std::string kNote = "5e000000000000000000a001";  // the manager's, with a reminder
const std::string kTask = "5e000000000000000000a101";  // given to agent-all-rights
const std::string kContact = "5e000000000000000000a301";
const std::string kSecretary = "5e0000000000000000000003";
const std::string kAgentNone = repotest::kAgentNone;

// Which program saves first; whether the live notices reach the other before it saves.
struct Order {
  bool secondFirst;
  bool held;
};

std::string orderName(const ::testing::TestParamInfo<Order>& info) {
  return std::string(info.param.secondFirst ? "TheOtherSavesFirst" : "ThisSavesFirst") +
         (info.param.held ? "_NoticesHeld" : "_NoticesFlowing");
}

const std::vector<Order> kOrders = {{false, false}, {true, false}, {false, true}, {true, true}};

// `app` and `other`: the two programs, signed in and downloaded. Same member on two devices, or
// the manager beside `otherRole()`.
class SharedEdits : public repotest::RepositoryWorld, public ::testing::WithParamInterface<Order> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("manager")));
    ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
    other = makeRoot(otherDir.path());
    Json otherDevice = device;
    otherDevice["deviceId"] = "shared-edits-other-device";
    ASSERT_TRUE(await(other->init(otherDevice)).succeeded());
    const Json own = device;
    device = otherDevice;
    ASSERT_NO_FATAL_FAILURE(signIn(*other, otherRole()));
    device = own;
    ASSERT_TRUE(await(other->initialRepository().runFirstDownload()).succeeded());
  }
  void TearDown() override {
    world.post(QStringLiteral("sockets/*/release"));
    other.reset();
    RepositoryWorld::TearDown();
  }
  virtual QString otherRole() const { return QStringLiteral("manager"); }

  // Both editors are open; the first saves, then the second, each with its own change.
  template <class Save>
  void saveBoth(Save&& first, Save&& second) {
    if (GetParam().held) world.post(QStringLiteral("sockets/*/hold"));
    if (GetParam().secondFirst) {
      second();
      first();
    } else {
      first();
      second();
    }
  }

  // The record of `kind` the double holds, as `reader` sees it.
  Json held(const repository::ApplicationRepository& reader, const char* kind, const std::string& id) const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/%1?page=1").arg(QLatin1String(kind)), {},
                                  QByteArray::fromStdString(tokenOf(reader)));
    EXPECT_EQ(reply.status, 200);
    const Json answer = repotest::toJson(reply.json());
    for (const Json& record : answer.at("data"))
      if (record.at("_id") == id) return record;
    ADD_FAILURE() << "the double holds no " << kind << " " << id;
    return Json::object();
  }
  // The reader's account as the double holds it.
  Json heldAccount(const repository::ApplicationRepository& reader) const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/sync?timestamp=0"), {},
                                  QByteArray::fromStdString(tokenOf(reader)));
    EXPECT_EQ(reply.status, 200);
    return repotest::toJson(reply.json()).at("data").value("account", Json::object());
  }
  static std::string tokenOf(const repository::ApplicationRepository& root) {
    return root.folvanDatabase().currentUser()->accessToken.value_or("");
  }

  testsupport::TempDir otherDir;
  std::unique_ptr<repository::ApplicationRepository> other;
};

// ---- a note: two devices of its writer ----

using NoteEdits = SharedEdits;

repository::NoteFields openedNote(const repository::ApplicationRepository& root, std::int64_t& localId) {
  const auto note = root.noteRepository().findByServerId(kNote);
  EXPECT_TRUE(note);
  if (!note) return {};
  localId = note->id;
  return {note->title.value_or(""), note->body.value_or(""), note->color.value_or(""), note->alarmDate.value_or(0)};
}

TEST_P(NoteEdits, EachDevicesChangeIsKept) {
  std::int64_t thisId = 0;
  std::int64_t otherId = 0;
  const repository::NoteFields thisOpened = openedNote(*app, thisId);
  const repository::NoteFields otherOpened = openedNote(*other, otherId);
  const std::function<void()> thisSave = [&] {
    repository::NoteFields edited = thisOpened;
    edited.body = "ساعت 11 صبح، با کلید";
    ASSERT_TRUE(await(app->noteRepository().editNote(thisId, thisOpened, edited)));
  };
  const std::function<void()> otherSave = [&] {
    repository::NoteFields edited = otherOpened;
    edited.title = "تماس دوباره با مالک";
    edited.alarm = 1717500000000;
    ASSERT_TRUE(await(other->noteRepository().editNote(otherId, otherOpened, edited)));
  };
  saveBoth(thisSave, otherSave);
  const Json note = held(*app, "note", kNote);
  EXPECT_EQ(note.at("body"), "ساعت 11 صبح، با کلید");
  EXPECT_EQ(note.at("title"), "تماس دوباره با مالک");
  EXPECT_EQ(note.at("date").at("alarm"), 1717500000000);
  EXPECT_EQ(note.at("color"), "#fff59d");
}

INSTANTIATE_TEST_SUITE_P(Orders, NoteEdits, ::testing::ValuesIn(kOrders), orderName);

// ---- a task: the manager and the vice-manager ----

class TaskEdits : public SharedEdits {
  QString otherRole() const override { return QStringLiteral("vice-manager"); }
};

repository::TaskFields openedTask(const repository::ApplicationRepository& root, std::int64_t& localId) {
  const auto task = root.taskRepository().findByServerId(kTask);
  EXPECT_TRUE(task);
  if (!task) return {};
  localId = task->id;
  std::vector<std::string> assignees;
  for (const localdb::User& user : task->assignedTo.toVector()) assignees.push_back(user.serverId.value_or(""));
  return {task->title.value_or(""), task->body.value_or(""), task->color.value_or(""), assignees};
}

// One adds the secretary and writes the text; the other gives the task to agent-no-rights instead
// of agent-all-rights and renames it: the assignees merge as a set.
TEST_P(TaskEdits, EachMembersChangeIsKeptAndTheAssigneesMergeAsASet) {
  std::int64_t thisId = 0;
  std::int64_t otherId = 0;
  const repository::TaskFields thisOpened = openedTask(*app, thisId);
  const repository::TaskFields otherOpened = openedTask(*other, otherId);
  ASSERT_EQ(thisOpened.assignees, std::vector<std::string>{repotest::kAgentAll});
  const std::function<void()> thisSave = [&] {
    repository::TaskFields edited = thisOpened;
    edited.body = "فایل های این هفته";
    edited.assignees.push_back(kSecretary);
    ASSERT_TRUE(await(app->taskRepository().editTask(thisId, thisOpened, edited)));
  };
  const std::function<void()> otherSave = [&] {
    repository::TaskFields edited = otherOpened;
    edited.title = "پیگیری فایل های تازه";
    edited.assignees = {kAgentNone};
    ASSERT_TRUE(await(other->taskRepository().editTask(otherId, otherOpened, edited)));
  };
  saveBoth(thisSave, otherSave);
  const Json task = held(*app, "task", kTask);
  EXPECT_EQ(task.at("body"), "فایل های این هفته");
  EXPECT_EQ(task.at("title"), "پیگیری فایل های تازه");
  EXPECT_EQ(task.at("color"), "#90caf9");
  std::vector<std::string> assigned = task.at("assignedTo").get<std::vector<std::string>>();
  std::sort(assigned.begin(), assigned.end());
  EXPECT_EQ(assigned, (std::vector<std::string>{kSecretary, kAgentNone}));
}

INSTANTIATE_TEST_SUITE_P(Orders, TaskEdits, ::testing::ValuesIn(kOrders), orderName);

// ---- a contact: the manager and the agent with the phone-book right ----

class ContactEdits : public SharedEdits {
  QString otherRole() const override { return QStringLiteral("agent-all-rights"); }
};

api::ContactFields openedContact(const repository::ApplicationRepository& root) {
  const auto c = root.contactRepository().findByServerId(kContact);
  EXPECT_TRUE(c);
  if (!c) return {};
  const auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
  return {text(c->fullName), text(c->mobile), text(c->mobile2), text(c->phone),
          text(c->phone2),   text(c->address), text(c->job)};
}

// One moves the address (the dialog, whose landlines are the snapshot's); the other gives the
// contact a second landline and a new first one, as a file's owner form may.
TEST_P(ContactEdits, EachMembersChangeIsKeptWithTheLandlines) {
  const api::ContactFields thisOpened = openedContact(*app);
  const api::ContactFields otherOpened = openedContact(*other);
  const std::function<void()> thisSave = [&] {
    api::ContactFields edited = thisOpened;
    edited.address = "تهران، ونک، خیابان ملاصدرا";
    ASSERT_TRUE(await(app->contactRepository().edit(kContact, thisOpened, edited)));
  };
  const std::function<void()> otherSave = [&] {
    api::ContactFields edited = otherOpened;
    edited.phone1 = "۰۲۱۸۸۰۰۰۰۰۹";
    edited.phone2 = "02188000002";
    ASSERT_TRUE(await(other->contactRepository().edit(kContact, otherOpened, edited)));
  };
  saveBoth(thisSave, otherSave);
  const Json contact = held(*app, "contact", kContact);
  EXPECT_EQ(contact.at("address"), "تهران، ونک، خیابان ملاصدرا");
  EXPECT_EQ(contact.at("phone_1"), "02188000009");
  EXPECT_EQ(contact.at("phone_2"), "02188000002");
  EXPECT_EQ(contact.at("name_family"), "علی احمدی");
  EXPECT_EQ(contact.at("job"), "مهندس");
}

INSTANTIATE_TEST_SUITE_P(Orders, ContactEdits, ::testing::ValuesIn(kOrders), orderName);

// ---- the profile: two devices of the manager ----

using ProfileEdits = SharedEdits;

localdb::User storedUser(const repository::ApplicationRepository& root) {
  return *localdb::AccountDbApi(root.folvanDatabase()).getCurrentUser(false);
}

localdb::PersonalInfo& infoOf(localdb::User& user) {
  if (!user.info.target()) user.info.setTarget(std::make_shared<localdb::PersonalInfo>());
  return *user.info.target();
}

// One device gives the second landline and the agency's name; the other, opened before, writes a
// description and empties nothing it did not touch.
TEST_P(ProfileEdits, EachDevicesChangeIsKeptAndWhatItLeftEmptyClearsNothing) {
  const Json thisOpened = repository::AccountRepository::profileOf(storedUser(*app));
  const Json otherOpened = repository::AccountRepository::profileOf(storedUser(*other));
  const std::function<void()> thisSave = [&] {
    localdb::User edited = storedUser(*app);
    edited.fullName = "مدیر آژانس";
    edited.businessName = "املاک نمونه";
    infoOf(edited).phone2 = "02177000002";
    ASSERT_TRUE(await(app->accountRepository().editUser(thisOpened, edited)));
  };
  const std::function<void()> otherSave = [&] {
    localdb::User edited = storedUser(*other);
    edited.fullName = "مدیر آژانس";
    edited.description = "از 9 تا 18";
    infoOf(edited).phone1 = "02177000001";
    ASSERT_TRUE(await(other->accountRepository().editUser(otherOpened, edited)));
  };
  saveBoth(thisSave, otherSave);
  const Json account = heldAccount(*app);
  EXPECT_EQ(account.value("business_name", Json()), "املاک نمونه");
  EXPECT_EQ(account.value("desc", Json()), "از 9 تا 18");
  ASSERT_TRUE(account.contains("info") && account.at("info").is_object()) << account.dump();
  EXPECT_EQ(account.at("info").value("phone_2", Json()), "02177000002");
  EXPECT_EQ(account.at("info").value("phone_1", Json()), "02177000001");
}

INSTANTIATE_TEST_SUITE_P(Orders, ProfileEdits, ::testing::ValuesIn(kOrders), orderName);

// ---- the saved match conditions: two devices of the manager, each saving another file's ----

using MatchFilterEdits = SharedEdits;

TEST_P(MatchFilterEdits, EachDevicesFilesConditionsAreKept) {
  const std::string requestFile = "5e0000000000000000001005";
  const std::string saleFile = "5e0000000000000000001001";
  using localdb::FilterModel;
  using localdb::FilterValueModel;
  const std::function<void()> thisSave = [&] {
    ASSERT_TRUE(await(app->accountRepository().saveMatchFilter(
        requestFile, std::vector<FilterModel>{FilterModel("price.price_2", FilterValueModel("500", "6000"))})));
  };
  const std::function<void()> otherSave = [&] {
    ASSERT_TRUE(await(other->accountRepository().saveMatchFilter(
        saleFile, std::vector<FilterModel>{FilterModel("meter.home", FilterValueModel("80", "120"))})));
  };
  saveBoth(thisSave, otherSave);
  const Json account = heldAccount(*app);
  const Json map = Json::parse(account.at("setting").at("match_filter").get<std::string>());
  EXPECT_TRUE(map.contains(requestFile)) << map.dump();
  EXPECT_TRUE(map.contains(saleFile)) << map.dump();
  // Both devices come to hold both.
  for (const repository::ApplicationRepository* root : {app.get(), other.get()}) {
    world.post(QStringLiteral("sockets/*/release"));
    EXPECT_TRUE(repotest::waitFor([&] {
      return root->accountRepository().savedMatchFilter(requestFile) && root->accountRepository().savedMatchFilter(saleFile);
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, MatchFilterEdits, ::testing::ValuesIn(kOrders), orderName);

}  // namespace sharededits
