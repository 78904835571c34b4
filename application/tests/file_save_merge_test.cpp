// Saving an edited file while other members work on it: two members of the small world signed in
// side by side (each its own root repository and data directory, one world of the server double),
// editors open on one file, and what the double holds afterwards. Then what a member may not see
// of a file: neither asked for nor sent, and kept by the server as it was.

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "app/file/create/file_bloc.h"
#include "app/file/create/file_merge.h"
#include "app/file/create/file_page.h"
#include "broadcast/folvan_broadcast.h"
#include "file_editor_test_bed.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "platform/deployment.h"
#include "repository/auth_repository.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"
#include "repository/initial_repository.h"
#include "testsupport/temp_dir.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

// Named: the test program is built in unity batches, beside other files' helpers of these names.
namespace filesave {

using app::FileBloc;
using app::FileOpenModel;
using app::FilePageType;
using app::FileQuestionAnsweredEvent;
using app::FileStatus;
using app::MergeChoice;
using localdb::FormInput;
using repotest::Json;
using Answer = FileQuestionAnsweredEvent::Answer;

// The manager's flat for sale (owner 2001) and agent-no-rights' own (owner 2002).
const std::string kManagersFile = "5e0000000000000000001001";
const std::string kOwnFile = "5e0000000000000000001002";
const std::string kOwnFileOwner = "5e0000000000000000002002";

// The customer's inputs, the sale and its flat, and the flat's measures and prices.
const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "A", "single_select": 1,
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام", "input_type": 1, "max_length": 50, "filter": 0},
     {"id": 2, "key": "mobile_1", "parent_key": "customer", "title": "همراه", "request_title": "همراه", "input_type": 2, "max_length": 11, "filter": 0}],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"}]},
  {"trade_type": 1, "property_type": -1, "title": "B", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 3, "key": "home", "parent_key": "meter", "title": "زیربنا", "request_title": "زیربنا", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ زمین", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 8, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 200, "filter": 0},
     {"id": 6, "key": "price_2", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1}]}
])";

FormInput input(const std::string& group, const std::string& key) {
  FormInput in;
  in.parentKey = group;
  in.key = key;
  if (group == "price") in.currency = true;
  return in;
}

// One member's program: a root repository of its own over the world, signed in and with its
// first download stored.
struct Member {
  testsupport::TempDir dir;
  std::unique_ptr<repository::ApplicationRepository> root;
  std::vector<app::BlocPtr<FileBloc>> blocs;

  localdb::FolvanDatabase& db() const { return root->folvanDatabase(); }
  std::string token() const { return db().currentUser()->accessToken.value_or(""); }
  std::optional<localdb::FileModel> stored(const std::string& serverId) const {
    return root->fileRepository().findByServerId(serverId);
  }
  // The editor of a stored file, loaded with its trade and property chosen.
  FileBloc& edit(const std::string& serverId) {
    blocs.push_back(app::makeBloc<FileBloc>(*root));
    FileBloc& bloc = *blocs.back();
    const auto file = stored(serverId);
    EXPECT_TRUE(file) << serverId;
    bloc.add(app::FileInitialEvent{FileOpenModel{FilePageType::fileEdit, file ? file->file()->id : 0}.toJson()});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status != FileStatus::open && bloc.state().propertyType >= 1; }));
    return bloc;
  }
  void closeEditors() {
    std::vector<QPointer<FileBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
  }
};

void type(FileBloc& bloc, const std::string& group, const std::string& key, const std::string& value) {
  bloc.add(app::FileInputChangedEvent{value, input(group, key)});
}

// Presses "ثبت" and waits until the save went out and the editor closed, or a question came.
void submit(FileBloc& bloc) {
  bloc.add(app::FileSubmitEvent{});
  EXPECT_TRUE(repotest::waitFor([&] {
    return !bloc.state().loading && (bloc.state().status == FileStatus::close || bloc.state().question);
  }));
}

// Another member of the world signed in beside the test's own, as the sign-in page does it.
std::unique_ptr<Member> signInMember(const testsupport::DevServerWorld& world, Json device, const QString& role) {
  auto m = std::make_unique<Member>();
  platform::Deployment deployment;
  deployment.server = world.endpoint();
  deployment.dataDir = m->dir.path();
  repository::ApplicationRepository::Callbacks none{[] {}, [] {}, [] {}, [] {}, [](const localdb::Settings&) {}};
  m->root = std::make_unique<repository::ApplicationRepository>(std::move(none), std::move(deployment));
  device["deviceId"] = "second-member-device";
  EXPECT_TRUE(repotest::await(m->root->init(device)).succeeded());
  QJsonObject login;
  for (const QJsonValue& entry : world.get(QStringLiteral("logins")).toArray())
    if (entry[QStringLiteral("role")].toString() == role) login = entry.toObject();
  const std::string mobile = login[QStringLiteral("mobile")].toString().toStdString();
  const std::string code = world.smsCode().toStdString();
  const repository::AuthRepository auth = m->root->authRepository();
  EXPECT_TRUE(repotest::await(auth.requestCode(mobile)).succeeded());
  const auto verified = repotest::await(auth.verifyCode(mobile, code));
  EXPECT_TRUE(verified && verified->succeeded());
  const Json body{{"user_id", login[QStringLiteral("user_id")].toString().toStdString()},
                  {"mobile", mobile},
                  {"device", device},
                  {"agent_id", login[QStringLiteral("agent_id")].toString().toStdString()},
                  {"code", code}};
  EXPECT_TRUE(repotest::await(auth.login(body, std::string(), std::string())).succeeded());
  EXPECT_TRUE(repotest::waitFor([&] { return m->root->folvanBroadcast().joined(); }));
  EXPECT_TRUE(repotest::await(m->root->initialRepository().runFirstDownload()).succeeded());
  EXPECT_TRUE(repository::FormRepository(m->db()).initDb(kForm));
  return m;
}

// The file as the double holds it, read by a member who sees everything.
Json serverFile(const testsupport::DevServerWorld& world, const Member& reader, const std::string& serverId) {
  const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                QByteArray::fromStdString(reader.token()));
  EXPECT_EQ(reply.status, 200);
  const Json answer = repotest::toJson(reply.json());
  for (const Json& record : answer.at("data"))
    if (record.at("_id") == serverId) return record;
  ADD_FAILURE() << "the double holds no file " << serverId;
  return Json::object();
}

// Waits until the member's store holds the other member's save, as the live notice brings it.
bool storeShows(const Member& member, const std::string& serverId, const std::function<bool(const localdb::File&)>& check) {
  return repotest::waitFor([&] {
    const auto file = member.stored(serverId);
    return file && check(*file->file());
  });
}

class FileSaveTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
    self.root.reset(app.get());
    clearRequests();
  }
  void TearDown() override {
    self.closeEditors();
    static_cast<void>(self.root.release());
    for (auto& member : others) member->closeEditors();
    others.clear();
    app::pageResultCallback() = nullptr;
    SignedInScreen::TearDown();
  }
  QString role() const override { return QStringLiteral("agent-all-rights"); }

  Member& signInOther(const QString& otherRole) {
    others.push_back(signInMember(world, device, otherRole));
    return *others.back();
  }

  Json serverFile(const Member& reader, const std::string& serverId) const {
    return filesave::serverFile(world, reader, serverId);
  }
  Json serverContact(const Member& reader, const std::string& serverId) const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/contact?page=1"), {},
                                  QByteArray::fromStdString(reader.token()));
    const Json answer = repotest::toJson(reply.json());
    for (const Json& record : answer.at("data"))
      if (record.at("_id") == serverId) return record;
    ADD_FAILURE() << "the double holds no contact " << serverId;
    return Json::object();
  }
  std::vector<Json> edits(const std::string& serverId) const {
    std::vector<Json> out;
    for (const Json& entry : requests(QString::fromStdString("property/edit/" + serverId)))
      if (entry.at("method") == "PUT") out.push_back(entry.at("body"));
    return out;
  }
  Member self;  // the test's own signed-in program (`app`), lent for the test's length
  std::vector<std::unique_ptr<Member>> others;
};

// Each member changes a value of his own while both editors are open; whoever saves second
// keeps the first one's value, in either order.
TEST_F(FileSaveTest, TwoEditorsSavingDifferentValuesKeepBoth) {
  for (const bool managerFirst : {true, false}) {
    SCOPED_TRACE(managerFirst ? "the manager saves first" : "the agent saves first");
    Member& manager = others.empty() ? signInOther(QStringLiteral("manager")) : *others.front();
    const std::string total = managerFirst ? "5200000000" : "6300000000";
    const std::string land = managerFirst ? "140" : "155";
    FileBloc& managers = manager.edit(kManagersFile);
    FileBloc& agents = self.edit(kManagersFile);
    type(managers, "price", "price_2", total);
    type(agents, "meter", "area", land);

    FileBloc& first = managerFirst ? managers : agents;
    FileBloc& second = managerFirst ? agents : managers;
    Member& secondMember = managerFirst ? self : manager;
    submit(first);
    ASSERT_EQ(first.state().status, FileStatus::close);
    // The second program has the first save, live; its open editor still shows the old value.
    ASSERT_TRUE(storeShows(secondMember, kManagersFile, [&](const localdb::File& f) {
      return managerFirst ? f.price2 == std::stoll(total) : f.area == std::stod(land);
    }));
    submit(second);
    ASSERT_EQ(second.state().status, FileStatus::close);
    EXPECT_FALSE(second.state().question);

    const Json held = serverFile(manager, kManagersFile);
    EXPECT_EQ(held.at("price").at("price_2"), std::stoll(total));
    EXPECT_EQ(held.at("meter").at("area"), std::stod(land));
    // Neither save undid what it did not change.
    EXPECT_EQ(held.at("meter").at("home"), 91);
    EXPECT_EQ(held.at("info").at("address"), "تهران، خیابان نمونه 1");
    EXPECT_EQ(held.at("customer_ref"), "5e0000000000000000002001");
    manager.closeEditors();
    self.closeEditors();
  }
}

// Both change the built area: the second is asked before anything is sent, and his answer
// decides what the double holds; cancelling sends nothing and keeps his form.
TEST_F(FileSaveTest, BothChangingOneValueAsksTheSecondBeforeSending) {
  const struct {
    Answer answer;
    const char* held;  // the built area the double holds afterwards
    FileStatus status;
  } cases[] = {
      {Answer::mine, "120", FileStatus::close},
      {Answer::theirs, "110", FileStatus::close},
      {Answer::cancel, "110", FileStatus::normal},
  };
  Member& manager = signInOther(QStringLiteral("manager"));
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    ++round;
    FileBloc& managers = manager.edit(kManagersFile);
    FileBloc& agents = self.edit(kManagersFile);
    type(managers, "meter", "home", "110");
    type(agents, "meter", "home", "120");
    type(agents, "meter", "area", std::to_string(200 + round));
    submit(managers);
    ASSERT_EQ(managers.state().status, FileStatus::close);
    ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.home == 110; }));
    clearRequests();

    submit(agents);
    ASSERT_TRUE(agents.state().question);
    EXPECT_FALSE(agents.state().question->binned);
    EXPECT_TRUE(agents.state().question->fields.contains(QStringLiteral("زیربنا"))) << agents.state().question->fields.join(',').toStdString();
    EXPECT_FALSE(agents.state().question->fields.contains(QStringLiteral("متراژ زمین")));
    EXPECT_TRUE(edits(kManagersFile).empty()) << "nothing is sent before the answer";

    agents.add(FileQuestionAnsweredEvent{c.answer});
    ASSERT_TRUE(repotest::waitFor([&] { return !agents.state().loading && agents.state().status == c.status; }));
    const Json held = serverFile(manager, kManagersFile);
    EXPECT_EQ(held.at("meter").at("home"), std::stoi(c.held));
    if (c.answer == Answer::cancel) {
      EXPECT_TRUE(edits(kManagersFile).empty());
      EXPECT_EQ(agents.inputValue(input("meter", "home")), "120") << "the form keeps what was typed";
    } else {
      EXPECT_EQ(held.at("meter").at("area"), 200 + round) << "the value only the agent changed goes out either way";
    }
    manager.closeEditors();
    self.closeEditors();
    // The next round starts from the double's value.
    ASSERT_TRUE(storeShows(manager, kManagersFile, [&](const localdb::File& f) { return f.home == std::stod(c.held); }));
    ASSERT_TRUE(storeShows(self, kManagersFile, [&](const localdb::File& f) { return f.home == std::stod(c.held); }));
    type(manager.edit(kManagersFile), "meter", "home", "91");
    submit(*manager.blocs.back());
    ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.home == 91; }));
    manager.closeEditors();
  }
}

// The manager moves the file into the bin while the agent edits it: the agent's save says so
// first and goes out only when he wants it to; a file gone altogether is not saved.
TEST_F(FileSaveTest, AFileBinnedMeanwhileSaysSoBeforeSaving) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& agents = self.edit(kManagersFile);
  type(agents, "meter", "area", "171");
  ASSERT_TRUE(repotest::await(manager.root->fileRepository().binFiles({kManagersFile}, true)));
  ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.recycleBin; }));
  clearRequests();

  submit(agents);
  ASSERT_TRUE(agents.state().question);
  EXPECT_TRUE(agents.state().question->binned);
  EXPECT_TRUE(edits(kManagersFile).empty());
  agents.add(FileQuestionAnsweredEvent{Answer::cancel});
  EXPECT_FALSE(agents.state().question);
  EXPECT_TRUE(edits(kManagersFile).empty());

  submit(agents);
  ASSERT_TRUE(agents.state().question);
  agents.add(FileQuestionAnsweredEvent{Answer::mine});
  ASSERT_TRUE(repotest::waitFor([&] { return agents.state().status == FileStatus::close; }));
  EXPECT_EQ(serverFile(manager, kManagersFile).at("meter").at("area"), 171);
}

TEST_F(FileSaveTest, AFileDeletedMeanwhileIsNotSaved) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& agents = self.edit(kManagersFile);
  type(agents, "meter", "area", "171");
  ASSERT_TRUE(repotest::await(manager.root->fileRepository().deleteFiles({kManagersFile}, true)));
  ASSERT_TRUE(repotest::waitFor([&] { return !self.stored(kManagersFile); }));
  clearRequests();
  agents.add(app::FileSubmitEvent{});
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(' ').contains(FileBloc::kFileGone); }));
  EXPECT_FALSE(agents.state().loading);
  EXPECT_NE(agents.state().status, FileStatus::close);
  EXPECT_TRUE(edits(kManagersFile).empty());
}

// A member without the sensitive-information and phone-book rights on her own file: the owner is
// a server id she has no contact for.
class RestrictedFileSaveTest : public FileSaveTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(RestrictedFileSaveTest, AHiddenOwnerIsNeitherAskedForNorSentAndTheServerKeepsIt) {
  Member& manager = signInOther(QStringLiteral("manager"));
  const Json ownerBefore = serverContact(manager, kOwnFileOwner);
  FileBloc& hers = self.edit(kOwnFile);
  EXPECT_TRUE(hers.isHidden(input("customer", "name_family")));
  EXPECT_TRUE(hers.isHidden(input("customer", "mobile_1")));
  EXPECT_FALSE(hers.isHidden(input("info", "address"))) << "her own file's address is hers to see";
  EXPECT_FALSE(hers.submitRefusal()) << "nothing hidden is required";
  type(hers, "meter", "area", "133");
  submit(hers);
  ASSERT_EQ(hers.state().status, FileStatus::close);

  const std::vector<Json> sent = edits(kOwnFile);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].contains("customer_ref")) << sent[0].dump();
  EXPECT_FALSE(sent[0].contains("guard"));
  const Json held = serverFile(manager, kOwnFile);
  EXPECT_EQ(held.at("meter").at("area"), 133);
  EXPECT_EQ(held.at("customer_ref"), kOwnFileOwner);
  EXPECT_EQ(held.at("info").at("address"), "تهران، خیابان نمونه 2");
  EXPECT_EQ(held.at("map").at("lng"), 51.42);
  EXPECT_EQ(serverContact(manager, kOwnFileOwner), ownerBefore) << "the owner's name and phones stay";
}

// A member who may edit others' files but not see their contacts, on the manager's file: the
// owner, the address and the map are not hers to see, and stay as the server holds them.
TEST_F(FileSaveTest, EditingOthersFilesWithoutTheContactsRightLeavesThemAsTheyWere) {
  const QByteArray managerToken = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  // agent-no-rights is given the edit right alone (with the desktop sign-in).
  const auto granted = world.call("PUT", QStringLiteral("v1/agency/edit/5e0000000000000000000105"),
                                  R"({"access": 68, "type": 0})", managerToken);
  ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
  Member& restricted = signInOther(QStringLiteral("agent-no-rights"));
  Member& manager = signInOther(QStringLiteral("manager"));
  const Json before = serverFile(manager, kManagersFile);
  const Json ownerBefore = serverContact(manager, before.at("customer_ref").get<std::string>());

  FileBloc& hers = restricted.edit(kManagersFile);
  for (const auto& [group, key] : {std::pair{"customer", "name_family"}, {"customer", "mobile_1"}, {"info", "address"}})
    EXPECT_TRUE(hers.isHidden(input(group, key))) << group << "." << key;
  EXPECT_FALSE(hers.isHidden(input("meter", "area")));
  EXPECT_FALSE(hers.submitRefusal());
  type(hers, "meter", "area", "144");
  submit(hers);
  ASSERT_EQ(hers.state().status, FileStatus::close);

  const std::vector<Json> sent = edits(kManagersFile);
  ASSERT_EQ(sent.size(), 1u);
  for (const char* hidden : {"customer_ref", "guard", "map"}) EXPECT_FALSE(sent[0].contains(hidden)) << sent[0].dump();
  EXPECT_FALSE(sent[0].value("info", Json::object()).contains("address")) << sent[0].dump();
  const Json held = serverFile(manager, kManagersFile);
  EXPECT_EQ(held.at("meter").at("area"), 144);
  for (const char* kept : {"customer_ref", "map"}) EXPECT_EQ(held.at(kept), before.at(kept)) << kept;
  EXPECT_EQ(held.at("info").at("address"), before.at("info").at("address"));
  EXPECT_EQ(serverContact(manager, before.at("customer_ref").get<std::string>()), ownerBefore);
}

// Contacts left in the store from before the phone-book right went are not offered.
TEST_F(RestrictedFileSaveTest, OwnerSuggestionsComeOnlyFromAPhoneBookTheUserMayOpen) {
  app->folvanDatabase().getDao<localdb::ContactDao>().saveContact(
      Json{{"_id", "5e00000000000000000029ff"}, {"name_family", "مخاطب دفترچه"}, {"mobile_1", "09351119999"}});
  ASSERT_FALSE(app->contactRepository().getMyContacts().empty());
  auto bloc = app::makeBloc<FileBloc>(*app);
  bloc->add(app::FileInitialEvent{FileOpenModel::newFile(false).toJson()});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status != FileStatus::open; }));
  EXPECT_TRUE(bloc->state().contacts.empty());
}

// The agent-all-rights member has the phone book: its contacts are offered.
TEST_F(FileSaveTest, OwnerSuggestionsListThePhoneBookForAUserWithIt) {
  auto bloc = app::makeBloc<FileBloc>(*app);
  bloc->add(app::FileInitialEvent{FileOpenModel::newFile(false).toJson()});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status != FileStatus::open; }));
  EXPECT_FALSE(bloc->state().contacts.empty());
}

// The values of the three bodies, merged without a server.
TEST(FileMerge, TakesTheStoresValuesWithTheUsersChanges) {
  const Json base = Json::parse(R"({"trade_ref":1,"meter":{"home":91,"area":101},
                                   "condition":[701],"district":[{"id":"d1"}],"info":{"address":"a","desc":""},
                                   "customer_ref":{"name_family":"x"}})");
  const struct {
    const char* name;
    const char* mine;
    const char* theirs;
    MergeChoice choice;
    const char* sent;
    std::vector<std::string> conflicts;
  } cases[] = {
      {"untouched: the store's", R"({"trade_ref":1,"meter":{"home":91,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":95,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::ask, R"({"trade_ref":1,"meter":{"home":95,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"}})", {}},
      {"each his own", R"({"trade_ref":1,"meter":{"home":91,"area":120},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":95,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::ask, R"({"trade_ref":1,"meter":{"home":95,"area":120},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"}})", {}},
      {"emptied: said so", R"({"trade_ref":1,"meter":{"home":91},"district":[{"id":"d1"}],"info":{},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":91,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::ask, R"({"trade_ref":1,"meter":{"home":91,"area":null},"condition":[],"district":[{"id":"d1"}],"info":{"address":null}})", {}},
      {"both alike: no question", R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::ask, R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701],"district":[{"id":"d1"}],"info":{"address":"a"}})", {}},
      {"both apart, mine", R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701,702],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":98,"area":101},"condition":[703],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::mine, R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701,702],"district":[{"id":"d1"}],"info":{"address":"a"}})", {"condition", "meter/home"}},
      {"both apart, theirs", R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701,702],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":98,"area":101},"condition":[703],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::theirs, R"({"trade_ref":1,"meter":{"home":98,"area":101},"condition":[703],"district":[{"id":"d1"}],"info":{"address":"a"}})", {"condition", "meter/home"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const app::FileMerge merge = app::mergeFileBodies(base, Json::parse(c.mine), Json::parse(c.theirs), c.choice, {"customer_ref"});
    // Compared without regard to the order of keys.
    EXPECT_EQ(nlohmann::json::parse(merge.body.dump()), nlohmann::json::parse(c.sent)) << merge.body.dump();
    std::vector<std::string> conflicts = merge.conflicts;
    std::sort(conflicts.begin(), conflicts.end());
    EXPECT_EQ(conflicts, c.conflicts);
  }
}

// The question on the page: the manager's editor open on his file while an agent saves the same
// value; the sheet names the value, by day and by night, and its answers decide what goes out.
class FileSavePageTest : public fileeditor::FilePageWorld {
 protected:
  void TearDown() override {
    if (agent) agent->closeEditors();
    agent.reset();
    fileeditor::FilePageWorld::TearDown();
  }
  std::unique_ptr<Member> agent;
};

TEST_F(FileSavePageTest, TheQuestionSheetNamesTheValueBothChangedAndItsAnswersDecide) {
  agent = signInMember(world, device, QStringLiteral("agent-all-rights"));
  const auto mine = app->fileRepository().findByServerId(kManagersFile);
  ASSERT_TRUE(mine);
  app::FilePage* page = openWith(FileOpenModel{FilePageType::fileEdit, mine->file()->id});
  ASSERT_TRUE(page);
  FileBloc& theirs = agent->edit(kManagersFile);
  type(theirs, "price", "price_2", "7000000000");
  submit(theirs);
  ASSERT_EQ(theirs.state().status, FileStatus::close);
  Member self;
  self.root.reset(app.get());
  const bool shown = storeShows(self, kManagersFile, [](const localdb::File& f) { return f.price2 == 7000000000; });
  static_cast<void>(self.root.release());
  ASSERT_TRUE(shown);
  type(page->bloc(), "price", "price_2", "8000000000");
  clearRequests();

  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  QWidget* sheet = nullptr;
  const auto press = [&] {
    QTest::mouseClick(page->submitButton(), Qt::LeftButton, {}, page->submitButton()->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return (sheet = mainshelves::shownConfirmSheet()) != nullptr; }));
    EXPECT_TRUE(mainshelves::labelSays(sheet, QStringLiteral("قیمت کل")));
  };
  const auto tap = [&](const char* button) {
    auto* b = sheet->findChild<QWidget*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return mainshelves::shownConfirmSheet() == nullptr; }));
  };
  press();
  QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QStringLiteral("%1/file_save_conflict_day.png").arg(testshots::shotsDir())));
  tap(app::ConfirmBottomSheet::cancelName);
  EXPECT_TRUE(requests(QString::fromStdString("property/edit/" + kManagersFile)).empty());

  app::FColors::nightMode = true;
  app::FColors::setColors();
  press();
  QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QStringLiteral("%1/file_save_conflict_night.png").arg(testshots::shotsDir())));
  tap(app::ConfirmBottomSheet::thirdName);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FileStatus::close; }));
  EXPECT_EQ(filesave::serverFile(world, *agent, kManagersFile).at("price").at("price_2"), 7000000000LL)
      << "the other member's value stays";
}

// The file goes to the bin while the manager's editor is open: the save says so first, by day
// and by night, and goes out only when he wants it to.
TEST_F(FileSavePageTest, AFileBinnedMeanwhileIsSaidOnThePageBeforeSaving) {
  agent = signInMember(world, device, QStringLiteral("agent-all-rights"));
  const auto mine = app->fileRepository().findByServerId(kManagersFile);
  ASSERT_TRUE(mine);
  app::FilePage* page = openWith(FileOpenModel{FilePageType::fileEdit, mine->file()->id});
  ASSERT_TRUE(page);
  type(page->bloc(), "price", "price_2", "8100000000");
  ASSERT_TRUE(repotest::await(agent->root->fileRepository().binFiles({kManagersFile}, true)));
  ASSERT_TRUE(repotest::waitFor([&] {
    const auto file = app->fileRepository().findByServerId(kManagersFile);
    return file && file->file()->recycleBin;
  }));
  clearRequests();

  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  QWidget* sheet = nullptr;
  const auto pressAndShoot = [&](const char* mode) {
    QTest::mouseClick(page->submitButton(), Qt::LeftButton, {}, page->submitButton()->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return (sheet = mainshelves::shownConfirmSheet()) != nullptr; }));
    EXPECT_TRUE(mainshelves::labelSays(sheet, app::FilePage::binnedMessage()));
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QStringLiteral("%1/file_save_binned_%2.png").arg(testshots::shotsDir(), QLatin1String(mode))));
  };
  const auto tap = [&](const char* button) {
    auto* b = sheet->findChild<QWidget*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return mainshelves::shownConfirmSheet() == nullptr; }));
  };
  pressAndShoot("day");
  tap(app::ConfirmBottomSheet::cancelName);
  EXPECT_TRUE(requests(QString::fromStdString("property/edit/" + kManagersFile)).empty());

  app::FColors::nightMode = true;
  app::FColors::setColors();
  pressAndShoot("night");
  tap(app::ConfirmBottomSheet::confirmName);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FileStatus::close; }));
  EXPECT_EQ(filesave::serverFile(world, *agent, kManagersFile).at("price").at("price_2"), 8100000000LL);
}

// On her own file, the owner she has no contact for is not shown as a blank field to fill: the
// page saves without it.
class RestrictedFileSavePageTest : public fileeditor::FilePageWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(RestrictedFileSavePageTest, AHiddenOwnerIsNotShownAndTheSaveGoesOutWithoutIt) {
  const auto hers = app->fileRepository().findByServerId(kOwnFile);
  ASSERT_TRUE(hers);
  app::FilePage* page = openWith(FileOpenModel{FilePageType::fileEdit, hers->file()->id});
  ASSERT_TRUE(page);
  QApplication::processEvents();
  // Cards of the choices before may still wait for their deletion, hidden: none of them shows.
  for (const char* name : {"formInput_customer_name_family", "formInput_customer_mobile_1"})
    for (auto* field : page->findChildren<QWidget*>(QString::fromLatin1(name))) EXPECT_FALSE(field->isVisible()) << name;
  const auto totals = page->findChildren<QWidget*>(QStringLiteral("formInput_price_price_2"));
  EXPECT_TRUE(std::any_of(totals.begin(), totals.end(), [](QWidget* w) { return w->isVisible(); }));
  type(page->bloc(), "price", "price_2", "9100000000");
  QTest::mouseClick(page->submitButton(), Qt::LeftButton, {}, page->submitButton()->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FileStatus::close; }));
  EXPECT_FALSE(shownToasts().join(' ').contains(FileBloc::kNameRequired));
  const auto sent = requests(QString::fromStdString("property/edit/" + kOwnFile));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].at("body").contains("customer_ref"));
}

}  // namespace filesave
