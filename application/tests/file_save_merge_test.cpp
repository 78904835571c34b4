// Saving an edited file while other members work on it: two members of the small world signed in
// side by side (each its own root repository and data directory, one world of the server double),
// editors open on one file, and what the double holds afterwards. Then what a member may not see
// of a file: neither asked for nor sent, and kept by the server as it was.

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <set>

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
#include "repository/district_repository.h"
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
// The manager reads this id back as customer_ref of kOwnFile, and serverContact uses it to fetch
// the owner's record before and after a save.
const std::string kOwnFileOwner = "5e0000000000000000002002";

using fileeditor::kForm;

// Fills in just what the tests name a field by. Fields of the price group are also marked as
// currency; whatever else a FormInput has keeps its default.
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
  // The order of these members matters, as C++ destroys them in reverse: the editors go first,
  // then the repository they were made with, then the directory that holds its data.
  testsupport::TempDir dir;
  std::unique_ptr<repository::ApplicationRepository> root;
  std::vector<app::BlocPtr<FileBloc>> blocs;

  localdb::FolvanDatabase& db() const { return root->folvanDatabase(); }
  // Needs a signed-in user, since currentUser() is dereferenced; a user without an access token
  // gives an empty string.
  std::string token() const { return db().currentUser()->accessToken.value_or(""); }
  // Reads this member's own store, not the double, so it may lag behind another member's save.
  // Empty once the file has been deleted there.
  std::optional<localdb::FileModel> stored(const std::string& serverId) const {
    return root->fileRepository().findByServerId(serverId);
  }
  // The editor of a stored file, loaded with its trade and property chosen.
  FileBloc& edit(const std::string& serverId) {
    // The bloc stays owned by the list until closeEditors. The reference handed out points at the
    // bloc itself, so it outlives a growing list but not closeEditors.
    blocs.push_back(app::makeBloc<FileBloc>(*root));
    FileBloc& bloc = *blocs.back();
    const auto file = stored(serverId);
    EXPECT_TRUE(file) << serverId;
    // The editor opens by the local row id, which differs from the server id the tests use. A file
    // that is not stored has already failed the check above; id 0 then keeps the empty optional
    // from being dereferenced.
    bloc.add(app::FileInitialEvent{FileOpenModel{FilePageType::fileEdit, file ? file->file()->id : 0}.toJson()});
    // Both conditions are needed: the status leaves open and a property type is chosen. Changes
    // typed before that would land in an editor that is still loading.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status != FileStatus::open && bloc.state().propertyType >= 1; }));
    return bloc;
  }
  // Lets go of the editors and waits until they are really destroyed, so that no bloc is still at
  // work when its repository or the test world goes down.
  void closeEditors() {
    // QPointer turns null when its QObject is destroyed. The pointers are taken before the clear,
    // because afterwards nothing would be left to tell when each bloc is gone.
    std::vector<QPointer<FileBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
  }
};

// The double lists its live channels by account id; socketOf finds the agent's channel with this
// one.
const std::string kAgentAccount = "5e0000000000000000000004";
// Index 0 is the manager's choice and index 1 the agent's where both add to the lists, so each
// side adds something the other has not.
const std::string kHashtags[] = {"5e000000000000000000a501", "5e000000000000000000a502"};
const std::string kDistricts[] = {"5e000000000000000000a401", "5e000000000000000000a402"};

// A toggle is named by its group and key, for example facilities 301.
localdb::FormToggle option(const std::string& group, std::int64_t key) {
  localdb::FormToggle toggle;
  toggle.parentKey = group;
  toggle.key = key;
  return toggle;
}

// A picture the media view has uploaded: the editor holds its address.
void addPicture(FileBloc& bloc, const std::string& address) {
  // The picture goes straight into the list the state points to, with no event sent to the bloc.
  // The save later sends its address among media_links.
  auto item = std::make_shared<app::MediaModel>(app::MediaType::image, std::nullopt, QString::fromStdString(address));
  item->uploadState = 1;
  bloc.state().media->push_back(std::move(item));
}

// Adds the hashtag and the districts to the editor's choice, as the choosers do.
void choose(FileBloc& bloc, const std::string& hashtag, const std::vector<std::string>& districts) {
  // The events carry the whole choice, not one addition, so the list starts from what is already
  // selected. Starting empty would read as removing the earlier choices.
  std::vector<localdb::Hashtag> tags = bloc.state().selectedHashtags;
  for (const auto& h : bloc.state().hashtags)
    if (h.serverId == hashtag) tags.push_back(h);
  std::vector<localdb::District> places = bloc.state().selectedDistricts;
  // A district without a server id cannot match and is skipped before the id is read.
  for (const auto& d : bloc.state().districts)
    if (d.serverId && std::find(districts.begin(), districts.end(), *d.serverId) != districts.end()) places.push_back(d);
  // Proves that the hashtag and the districts were among those the editor offers; a missing one
  // would otherwise just shorten the list. With nothing selected before, one hashtag must give
  // size 1. A failure leaves this function before either event is sent, while the calling test
  // runs on.
  ASSERT_EQ(tags.size(), bloc.state().selectedHashtags.size() + 1);
  ASSERT_EQ(places.size(), bloc.state().selectedDistricts.size() + districts.size());
  bloc.add(app::FileHashtagsSelectedEvent{tags});
  bloc.add(app::FileDistrictsSelectedEvent{places});
}

// The ids of a list of records (or of addresses), each once.
std::set<std::string> idsOf(const Json& list) {
  // Takes records with "_id", references with "id" and plain addresses alike. As a set it drops
  // order and repeats, so comparing its size with the list's shows whether something was sent
  // twice.
  std::set<std::string> out;
  for (const Json& item : list) out.insert(item.is_object() ? item.value("_id", item.value("id", std::string())) : item.get<std::string>());
  return out;
}

// An empty value is how the tests clear a field.
void type(FileBloc& bloc, const std::string& group, const std::string& key, const std::string& value) {
  bloc.add(app::FileInputChangedEvent{value, input(group, key)});
}

// Presses "ثبت" and waits until the save went out and the editor closed, or a question came.
void submit(FileBloc& bloc) {
  // Returns with the outcome still to be checked: closed means the save went out, a question means
  // it waits for an answer. A save that is refused with a toast gives neither, so a test that
  // expects one adds the event itself.
  bloc.add(app::FileSubmitEvent{});
  EXPECT_TRUE(repotest::waitFor([&] {
    return !bloc.state().loading && (bloc.state().status == FileStatus::close || bloc.state().question);
  }));
}

// Another member of the world signed in beside the test's own, as the sign-in page does it.
std::unique_ptr<Member> signInMember(const testsupport::DevServerWorld& world, Json device, const QString& role) {
  // Held by pointer, so references to the member stay good while the list of members grows.
  auto m = std::make_unique<Member>();
  platform::Deployment deployment;
  // The same server as the test's own program but a separate data directory: the two members share
  // what the double holds and nothing in their local stores.
  deployment.server = world.endpoint();
  deployment.dataDir = m->dir.path();
  repository::ApplicationRepository::Callbacks none{[] {}, [] {}, [] {}, [] {}, [](const localdb::Settings&) {}};
  m->root = std::make_unique<repository::ApplicationRepository>(std::move(none), std::move(deployment));
  // Changes a copy, as device is passed by value. The second sign-in therefore goes out under a
  // device id of its own, and the test's own device is left as it was.
  device["deviceId"] = "second-member-device";
  EXPECT_TRUE(repotest::await(m->root->init(device)).succeeded());
  // Accounts are found by role among the world's logins. A role that is not there leaves the
  // object empty, and the sign-in then goes on with an empty mobile.
  QJsonObject login;
  for (const QJsonValue& entry : world.get(QStringLiteral("logins")).toArray())
    if (entry[QStringLiteral("role")].toString() == role) login = entry.toObject();
  const std::string mobile = login[QStringLiteral("mobile")].toString().toStdString();
  const std::string code = world.smsCode().toStdString();
  const repository::AuthRepository auth = m->root->authRepository();
  // The steps build on one another: the code is requested for the mobile, verified, and then sent
  // once more in the login body with the user and agent ids.
  EXPECT_TRUE(repotest::await(auth.requestCode(mobile)).succeeded());
  const auto verified = repotest::await(auth.verifyCode(mobile, code));
  EXPECT_TRUE(verified && verified->succeeded());
  const Json body{{"user_id", login[QStringLiteral("user_id")].toString().toStdString()},
                  {"mobile", mobile},
                  {"device", device},
                  {"agent_id", login[QStringLiteral("agent_id")].toString().toStdString()},
                  {"code", code}};
  EXPECT_TRUE(repotest::await(auth.login(body, std::string(), std::string())).succeeded());
  // The live channel has to be joined, as storeShows relies on it to bring other members' saves.
  // Joining before the download leaves no gap between the two in which a change could be missed.
  EXPECT_TRUE(repotest::waitFor([&] { return m->root->folvanBroadcast().joined(); }));
  EXPECT_TRUE(repotest::await(m->root->initialRepository().runFirstDownload()).succeeded());
  EXPECT_TRUE(repository::FormRepository(m->db()).initDb(kForm));
  return m;
}

// The file as the double holds it, read by a member who sees everything.
Json serverFile(const testsupport::DevServerWorld& world, const Member& reader, const std::string& serverId) {
  // Asks the double directly with the reader's token, so no local store stands between the test
  // and the answer. Only the first page is read, so the file has to be on it.
  const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                QByteArray::fromStdString(reader.token()));
  EXPECT_EQ(reply.status, 200);
  const Json answer = repotest::toJson(reply.json());
  for (const Json& record : answer.at("data"))
    if (record.at("_id") == serverId) return record;
  // A missing file is recorded as a failure and answered with an empty object; the caller's next
  // at() on it then throws.
  ADD_FAILURE() << "the double holds no file " << serverId;
  return Json::object();
}

// Waits until the member's store holds the other member's save, as the live notice brings it.
bool storeShows(const Member& member, const std::string& serverId, const std::function<bool(const localdb::File&)>& check) {
  // Polls the store until the check holds. A file that is not stored counts as not yet, so this
  // cannot be used to wait for a deletion; the deletion test polls stored() itself.
  return repotest::waitFor([&] {
    const auto file = member.stored(serverId);
    return file && check(*file->file());
  });
}

// The test's own program plays the agent and is wrapped in a Member, so the helpers treat it like
// the members signed in beside it. Tests open both editors first, so both start from the same
// values, then save one after the other and read the result from the double.
class FileSaveTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure in the base only leaves the base's SetUp; the macro makes this one stop too,
    // before app is used.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
    // Two owners now hold the same repository, app and self.root. TearDown must release self.root,
    // or it would be deleted twice.
    self.root.reset(app.get());
    // Sign-in and download have made requests of their own; from here on the log holds what the
    // test causes.
    clearRequests();
  }
  void TearDown() override {
    // The order here is needed. The editors close while their repository still exists, then self
    // gives the borrowed repository back without deleting it, then the other members go, and last
    // the base takes down app and the world. If SetUp stopped early, self.root is null and the
    // release does nothing.
    self.closeEditors();
    static_cast<void>(self.root.release());
    for (auto& member : others) member->closeEditors();
    others.clear();
    // The callback is shared by the whole program, so one left set would still be called in the
    // next test.
    app::pageResultCallback() = nullptr;
    SignedInScreen::TearDown();
  }
  QString role() const override { return QStringLiteral("agent-all-rights"); }

  // The reference stays good when another member signs in later, because the list holds pointers
  // and not the members themselves.
  Member& signInOther(const QString& otherRole) {
    others.push_back(signInMember(world, device, otherRole));
    return *others.back();
  }

  Json serverFile(const Member& reader, const std::string& serverId) const {
    // The qualified name is required: inside the class the method hides the free function of the
    // same name, and an unqualified call would find only the method, which takes no world.
    return filesave::serverFile(world, reader, serverId);
  }
  // The contact counterpart of serverFile, read from the first page of contacts. Comparing the
  // whole record before and after a save shows that neither the name nor a phone was touched.
  Json serverContact(const Member& reader, const std::string& serverId) const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/contact?page=1"), {},
                                  QByteArray::fromStdString(reader.token()));
    const Json answer = repotest::toJson(reply.json());
    for (const Json& record : answer.at("data"))
      if (record.at("_id") == serverId) return record;
    ADD_FAILURE() << "the double holds no contact " << serverId;
    return Json::object();
  }
  // The Socket.IO id of a member's live channel, by account; empty when none is joined.
  QString socketOf(const std::string& accountId) const {
    for (const QJsonValue& entry : world.get(QStringLiteral("sockets")).toArray())
      if (entry[QStringLiteral("accountId")].toString().toStdString() == accountId && entry[QStringLiteral("joined")].toBool())
        return entry[QStringLiteral("id")].toString();
    return {};
  }
  // Counts the notices the double is keeping back from this channel. An unknown channel gives 0,
  // the same as a channel with nothing held.
  int heldEvents(const QString& socket) const {
    for (const QJsonValue& entry : world.get(QStringLiteral("sockets")).toArray())
      if (entry[QStringLiteral("id")].toString() == socket) return entry[QStringLiteral("held")].toInt();
    return 0;
  }
  // Back to the seeded file, and both stores told so.
  void resetFile() {
    // Written directly to the double, past any editor, so no merge takes part. It empties the four
    // lists that the adding test fills; prices and areas are left as they are.
    const auto reset = world.call("PUT", QString::fromStdString("v1/property/edit/" + kManagersFile),
                                  R"({"trade_ref": 1, "type": 50, "facilities": [], "hashtag": [], "district": [], "media_links": []})",
                                  QByteArray::fromStdString(self.token()));
    ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
    // An editor opened on an old store would start from the last round's lists, so each member's
    // store must show the change first. What is watched is the documents and the toggles. On the
    // first round they may be empty already, and the wait then ends at once.
    for (Member* member : members())
      ASSERT_TRUE(storeShows(*member, kManagersFile, [](const localdb::File& f) {
        return (!f.documents || f.documents->empty()) && (!f.toggles || f.toggles->empty());
      }));
  }
  // The test's own program comes first. The pointers are good until TearDown clears the others.
  std::vector<Member*> members() {
    std::vector<Member*> out{&self};
    for (auto& other : others) out.push_back(other.get());
    return out;
  }
  // Made over HTTP, so it reaches the members' stores only later. A test has to wait for it there
  // before opening an editor that should offer it.
  std::string addDistrict(const Member& by, const std::string& title) const {
    const auto made = world.call("POST", QStringLiteral("v1/district"), QByteArray::fromStdString(Json{{"title", title}}.dump()),
                                 QByteArray::fromStdString(by.token()));
    EXPECT_EQ(made.status, 200);
    return repotest::toJson(made.json()).at("data").at("_id").get<std::string>();
  }
  // The bodies of the edits sent since the last clearRequests. Requests to the same path with
  // another method are left out.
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
    // The manager signs in on the first round and is used again on the second.
    Member& manager = others.empty() ? signInOther(QStringLiteral("manager")) : *others.front();
    // Each round has values of its own: on the second, 5200000000 and 140 are already stored, and
    // a wait for them would pass before the new save had arrived.
    const std::string total = managerFirst ? "5200000000" : "6300000000";
    const std::string land = managerFirst ? "140" : "155";
    // Both editors are open before either saves, so each starts from the same file and the second
    // one's picture of it is out of date by the time it saves.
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
      // Watches the value the first member changed: the total if the manager saved first, else the
      // land area.
      return managerFirst ? f.price2 == std::stoll(total) : f.area == std::stod(land);
    }));
    submit(second);
    ASSERT_EQ(second.state().status, FileStatus::close);
    // Different fields were changed, so there is nothing to ask about.
    EXPECT_FALSE(second.state().question);

    const Json held = serverFile(manager, kManagersFile);
    EXPECT_EQ(held.at("price").at("price_2"), std::stoll(total));
    EXPECT_EQ(held.at("meter").at("area"), std::stod(land));
    // Neither save undid what it did not change.
    EXPECT_EQ(held.at("meter").at("home"), 91);
    EXPECT_EQ(held.at("info").at("address"), "تهران، خیابان نمونه 1");
    EXPECT_EQ(held.at("customer_ref"), "5e0000000000000000002001");
    // Ends the references taken above. The next round must open new editors to start from the
    // values just saved.
    manager.closeEditors();
    self.closeEditors();
  }
}

// Both change the built area: the second is asked before anything is sent, and his answer
// decides what the double holds; cancelling sends nothing and keeps his form.
TEST_F(FileSaveTest, BothChangingOneValueAsksTheSecondBeforeSending) {
  // Every round starts with a built area of 91; the manager saves 110 and the agent has typed 120.
  // Mine puts 120 on the server, theirs leaves 110, and cancel leaves 110 with the editor still
  // open in status normal.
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
    // Gives the land area a new value each round, 201, 202 and 203, so a value left from an
    // earlier round cannot pass for this one's.
    ++round;
    FileBloc& managers = manager.edit(kManagersFile);
    FileBloc& agents = self.edit(kManagersFile);
    type(managers, "meter", "home", "110");
    type(agents, "meter", "home", "120");
    // Changed by the agent alone, so it must not appear in the question and must go out whichever
    // of the two values he picks.
    type(agents, "meter", "area", std::to_string(200 + round));
    submit(managers);
    ASSERT_EQ(managers.state().status, FileStatus::close);
    ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.home == 110; }));
    // Drops the manager's own PUT from the log. Without this the check that nothing was sent would
    // find his edit to the same file.
    clearRequests();

    submit(agents);
    // Fatal, because the lines below look into the question.
    ASSERT_TRUE(agents.state().question);
    EXPECT_FALSE(agents.state().question->binned);
    EXPECT_TRUE(agents.state().question->fields.contains(QStringLiteral("زیربنا"))) << agents.state().question->fields.join(',').toStdString();
    EXPECT_FALSE(agents.state().question->fields.contains(QStringLiteral("متراژ زمین")));
    EXPECT_TRUE(edits(kManagersFile).empty()) << "nothing is sent before the answer";

    agents.add(FileQuestionAnsweredEvent{c.answer});
    // After a cancel the editor does not close, so the wait is for the status that belongs to the
    // answer and not for close.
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
    // Both stores must have caught up before the value is put back, or a late notice of this round
    // could reach the next one.
    ASSERT_TRUE(storeShows(self, kManagersFile, [&](const localdb::File& f) { return f.home == std::stod(c.held); }));
    // Goes back to 91 through an editor of the manager's, which is why blocs.back() is the one
    // submitted. Had 120 stayed, the agent's typing 120 on the next round would be no change and
    // no question would come.
    type(manager.edit(kManagersFile), "meter", "home", "91");
    submit(*manager.blocs.back());
    ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.home == 91; }));
    manager.closeEditors();
  }
}

// The agent's live channel holds the manager's notice back: his store still has the old total
// when he saves, and the total the manager gave stays all the same, read from the server first.
TEST_F(FileSaveTest, ASaveWhoseStoreLagsTheOthersNoticeKeepsTheOthersValue) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& managers = manager.edit(kManagersFile);
  FileBloc& agents = self.edit(kManagersFile);
  // Found by account, since the double holds back one channel and not all: the manager's must keep
  // working.
  const QString mine = socketOf(kAgentAccount);
  ASSERT_FALSE(mine.isEmpty());
  world.post(QStringLiteral("sockets/%1/hold").arg(mine));
  type(managers, "price", "price_2", "5500000000");
  type(managers, "info", "room", "4");
  submit(managers);
  ASSERT_EQ(managers.state().status, FileStatus::close);
  // A held notice proves that the manager's save was announced and is being kept from the agent,
  // and is not merely slow.
  ASSERT_TRUE(repotest::waitFor([&] { return heldEvents(mine) > 0; }));
  // Checks the premise. If the notice had got through, the save could keep the total from the
  // local store and the look at the server would not be tested.
  ASSERT_NE(self.stored(kManagersFile)->file()->price2, 5500000000) << "the agent's store lags";

  type(agents, "meter", "area", "150");
  clearRequests();
  submit(agents);
  ASSERT_EQ(agents.state().status, FileStatus::close);
  EXPECT_FALSE(agents.state().question);
  const Json held = serverFile(manager, kManagersFile);
  EXPECT_EQ(held.at("price").at("price_2"), 5500000000LL);
  EXPECT_EQ(held.at("info").at("room"), 4);
  EXPECT_EQ(held.at("meter").at("area"), 150);
  // One look at the server's file, then the edit.
  const auto asked = requests(QString::fromStdString("property/" + kManagersFile));
  // The text searched for is "property/" followed directly by the id. The PUT goes to
  // "property/edit/" and the id, so it does not match, and the single request found is the look at
  // the server.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].at("method"), "GET");
  EXPECT_EQ(edits(kManagersFile).size(), 1u);
  // Lets the held notice through, so the channel is working again before the fixture closes down.
  world.post(QStringLiteral("sockets/%1/release").arg(mine));
}

// Both add a picture, a hashtag, a district and an option while the other's editor is open (the
// manager's district made after the agent's editor opened): whoever saves second keeps the
// first one's, with no question, each once.
TEST_F(FileSaveTest, EachAddingToAListKeepsBoth) {
  for (const bool managerFirst : {true, false}) {
    SCOPED_TRACE(managerFirst ? "the manager saves first" : "the agent saves first");
    resetFile();
    Member& manager = others.empty() ? signInOther(QStringLiteral("manager")) : *others.front();
    // Opened before the district below exists, so the agent's editor has no such entry in its
    // choices. A merge that looked districts up there would lose it.
    FileBloc& agents = self.edit(kManagersFile);
    const std::string made = addDistrict(manager, managerFirst ? "نیاوران" : "زعفرانیه");
    // The manager's editor lists the districts in his store, so it is opened only once the new one
    // is there; otherwise choose() would not find it.
    ASSERT_TRUE(repotest::waitFor([&] { return manager.root->districtRepository().findByServerId(made).has_value(); }));
    FileBloc& managers = manager.edit(kManagersFile);
    const std::string theirPicture = world.baseUrl().toStdString() + "files/uploads/manager.png";
    const std::string myPicture = world.baseUrl().toStdString() + "files/uploads/agent.png";
    addPicture(managers, theirPicture);
    choose(managers, kHashtags[0], {kDistricts[0], made});
    managers.add(app::FileToggleChangeEvent{true, option("facilities", 301)});
    addPicture(agents, myPicture);
    choose(agents, kHashtags[1], {kDistricts[1]});
    agents.add(app::FileToggleChangeEvent{true, option("facilities", 302)});

    FileBloc& first = managerFirst ? managers : agents;
    FileBloc& second = managerFirst ? agents : managers;
    submit(first);
    ASSERT_EQ(first.state().status, FileStatus::close);
    // There is no wait for the second member's store here: the save has to keep the first one's
    // additions whether or not the live notice has arrived.
    clearRequests();
    submit(second);
    ASSERT_EQ(second.state().status, FileStatus::close) << "no question: lists are merged";
    EXPECT_FALSE(second.state().question);

    const Json held = serverFile(manager, kManagersFile);
    // Compared as sets, because the order of pictures, hashtags and districts is not the point of
    // these checks.
    EXPECT_EQ(idsOf(held.at("media_links")), (std::set<std::string>{theirPicture, myPicture}));
    EXPECT_EQ(idsOf(held.at("hashtag")), (std::set<std::string>{kHashtags[0], kHashtags[1]}));
    EXPECT_EQ(idsOf(held.at("district")), (std::set<std::string>{kDistricts[0], kDistricts[1], made}));
    // The order does count here: what the server already holds comes first and the second save's
    // addition follows. With the manager first, 301 is held and 302 is added, giving [301, 302];
    // the other way round gives [302, 301].
    EXPECT_EQ(held.at("facilities"), (managerFirst ? Json{301, 302} : Json{302, 301}));
    EXPECT_EQ(held.at("cover"), managerFirst ? theirPicture : myPicture) << "the first picture is the cover";
    const std::vector<Json> sent = edits(kManagersFile);
    // The second save is one PUT that carries the merged lists. A list longer than its set of ids
    // would mean that an entry was sent twice.
    ASSERT_EQ(sent.size(), 1u);
    for (const char* list : {"district", "hashtag", "media_links"})
      EXPECT_EQ(idsOf(sent[0].at(list)).size(), sent[0].at(list).size()) << list << " sent each once: " << sent[0].dump();
    manager.closeEditors();
    self.closeEditors();
  }
}

// The file holds a value of each kind; the agent clears them while the manager changes the
// total: the double holds them cleared, and the manager's total.
TEST_F(FileSaveTest, AClearedValueOfEachGroupIsCleared) {
  Member& manager = signInOther(QStringLiteral("manager"));
  const std::string picture = world.baseUrl().toStdString() + "files/uploads/held.png";
  // Fills the file directly on the double, so that there is a value of each kind to clear; the
  // crossing is one that nobody touches later.
  const auto filled = world.call("PUT", QString::fromStdString("v1/property/edit/" + kManagersFile),
                                 QByteArray::fromStdString(Json{{"trade_ref", 1}, {"type", 50},
                                   {"code", {{"manual", "M-17"}}}, {"facilities", {301, 302}},
                                   {"hashtag", {{{"id", kHashtags[0]}}}}, {"district", {{{"id", kDistricts[0]}}}},
                                   {"media_links", {picture}}, {"info", {{"floor_one", 3}}}, {"meter", {{"crossing", 12}}}}.dump()),
                                 QByteArray::fromStdString(manager.token()));
  ASSERT_EQ(filled.status, 200) << filled.body.toStdString();
  // The agent's editor must open with these values in place: a field that was empty from the start
  // would not count as cleared.
  ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.manualCode == "M-17"; }));
  FileBloc& agents = self.edit(kManagersFile);
  FileBloc& managers = manager.edit(kManagersFile);
  type(managers, "price", "price_2", "6100000000");
  type(agents, "code", "manual", "");
  type(agents, "meter", "area", "");
  // Single values are cleared by typing nothing, options by switching them off, and a picture by
  // its address.
  type(agents, "info", "floor_one", "");
  agents.add(app::FileToggleChangeEvent{false, option("facilities", 301)});
  agents.add(app::FileToggleChangeEvent{false, option("facilities", 302)});
  agents.add(app::FileHashtagsSelectedEvent{{}});
  agents.add(app::FileDistrictsSelectedEvent{std::nullopt});
  agents.add(app::FileMediaRemovedEvent{picture});
  // The manager saves first, so the agent's clearing has to get through a merge with a file that
  // has changed meanwhile.
  submit(managers);
  ASSERT_EQ(managers.state().status, FileStatus::close);
  submit(agents);
  ASSERT_EQ(agents.state().status, FileStatus::close);

  const Json held = serverFile(manager, kManagersFile);
  // Cleared values end up in two ways: the manual code stays as a key holding null, while the area
  // and the floor are gone from their groups.
  EXPECT_TRUE(held.at("code").at("manual").is_null()) << held.at("code").dump();
  EXPECT_FALSE(held.at("meter").contains("area")) << held.at("meter").dump();
  EXPECT_FALSE(held.at("info").contains("floor_one")) << held.at("info").dump();
  // A list that is absent, null or empty passes alike.
  for (const char* list : {"facilities", "hashtag", "district", "media_links"})
    EXPECT_TRUE(held.value(list, Json::array()).empty()) << list << ": " << held.value(list, Json()).dump();
  EXPECT_TRUE(held.at("cover").is_null());
  EXPECT_EQ(held.at("price").at("price_2"), 6100000000LL);
  EXPECT_EQ(held.at("meter").at("home"), 91) << "what nobody cleared stays";
  EXPECT_EQ(held.at("meter").at("crossing"), 12) << "a value of the file's companion records too";
}

// The price per metre is worked out from the total and the built area: a total the agent typed
// over an area another member changed meanwhile gives the per-metre price of the new area.
TEST_F(FileSaveTest, ThePricePerMetreFollowsTheMergedTotalAndArea) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& agents = self.edit(kManagersFile);
  type(agents, "price", "price_2", "182000000000");
  // 182000000000 divided by the built area of 91 is 2000000000 per metre, worked out in the editor
  // before the area changes elsewhere.
  ASSERT_EQ(agents.state().fileModel->file()->price1, 2000000000) << "the editor's own working";
  // Changed directly on the double with the agent's editor left open, which still counts with 91.
  const auto moved = world.call("PUT", QString::fromStdString("v1/property/edit/" + kManagersFile),
                                R"({"trade_ref": 1, "type": 50, "meter": {"home": 100}})",
                                QByteArray::fromStdString(manager.token()));
  ASSERT_EQ(moved.status, 200);
  submit(agents);
  ASSERT_EQ(agents.state().status, FileStatus::close);
  const Json held = serverFile(manager, kManagersFile);
  EXPECT_EQ(held.at("meter").at("home"), 100);
  EXPECT_EQ(held.at("price").at("price_2"), 182000000000LL);
  // 182000000000 / 100 = 1820000000. Sending the editor's own 2000000000 would leave a price that
  // does not fit the total and the area stored beside it.
  EXPECT_EQ(held.at("price").at("price_1"), 1820000000LL);
  ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.price1 == 1820000000; }));
}

// The manager moves the file into the bin while the agent edits it: the agent's save says so
// first and goes out only when he wants it to; a file gone altogether is not saved.
TEST_F(FileSaveTest, AFileBinnedMeanwhileSaysSoBeforeSaving) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& agents = self.edit(kManagersFile);
  type(agents, "meter", "area", "171");
  // Binned through the manager's repository after the agent has typed, so his form holds an
  // unsaved change.
  ASSERT_TRUE(repotest::await(manager.root->fileRepository().binFiles({kManagersFile}, true)));
  ASSERT_TRUE(storeShows(self, kManagersFile, [](const localdb::File& f) { return f.recycleBin; }));
  clearRequests();

  submit(agents);
  ASSERT_TRUE(agents.state().question);
  EXPECT_TRUE(agents.state().question->binned);
  EXPECT_TRUE(edits(kManagersFile).empty());
  agents.add(FileQuestionAnsweredEvent{Answer::cancel});
  // Read directly after the event with no wait in between, so the cancel has to clear the question
  // at once.
  EXPECT_FALSE(agents.state().question);
  EXPECT_TRUE(edits(kManagersFile).empty());

  // An earlier cancel is not remembered: a new submit asks again.
  submit(agents);
  ASSERT_TRUE(agents.state().question);
  // No values compete here, so mine simply means to save all the same.
  agents.add(FileQuestionAnsweredEvent{Answer::mine});
  ASSERT_TRUE(repotest::waitFor([&] { return agents.state().status == FileStatus::close; }));
  EXPECT_EQ(serverFile(manager, kManagersFile).at("meter").at("area"), 171);
}

// Unlike a binned file, a deleted one brings no question: the user is told, the editor stays open
// and no edit is sent.
TEST_F(FileSaveTest, AFileDeletedMeanwhileIsNotSaved) {
  Member& manager = signInOther(QStringLiteral("manager"));
  FileBloc& agents = self.edit(kManagersFile);
  type(agents, "meter", "area", "171");
  ASSERT_TRUE(repotest::await(manager.root->fileRepository().deleteFiles({kManagersFile}, true)));
  ASSERT_TRUE(repotest::waitFor([&] { return !self.stored(kManagersFile); }));
  clearRequests();
  // Adds the event itself, because submit() would wait for a close or a question and neither comes
  // here.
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
  // Taken before her save, so the comparison at the end covers the whole contact record.
  const Json ownerBefore = serverContact(manager, kOwnFileOwner);
  FileBloc& hers = self.edit(kOwnFile);
  // Hidden goes by field and by file: the owner's name and mobile are hidden from her, while the
  // address of the same file is not.
  EXPECT_TRUE(hers.isHidden(input("customer", "name_family")));
  EXPECT_TRUE(hers.isHidden(input("customer", "mobile_1")));
  EXPECT_FALSE(hers.isHidden(input("info", "address"))) << "her own file's address is hers to see";
  // submitRefusal gives the reason a save would be turned down. It must be empty although the
  // owner's fields are, since she has no way to fill them.
  EXPECT_FALSE(hers.submitRefusal()) << "nothing hidden is required";
  type(hers, "meter", "area", "133");
  submit(hers);
  ASSERT_EQ(hers.state().status, FileStatus::close);

  const std::vector<Json> sent = edits(kOwnFile);
  ASSERT_EQ(sent.size(), 1u);
  // The key must be missing altogether. Null is how a cleared value goes out, so sending null
  // would tell the server to drop the owner.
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
  // A sign-in over HTTP for the token alone; the manager's full program starts further down, after
  // the right has been granted.
  const QByteArray managerToken = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  // agent-no-rights is given the edit right alone (with the desktop sign-in).
  const auto granted = world.call("PUT", QStringLiteral("v1/agency/edit/5e0000000000000000000105"),
                                  R"({"access": 68, "type": 0})", managerToken);
  // The grant comes before her program signs in, so her user record and her first download already
  // go by the new rights.
  ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
  Member& restricted = signInOther(QStringLiteral("agent-no-rights"));
  Member& manager = signInOther(QStringLiteral("manager"));
  const Json before = serverFile(manager, kManagersFile);
  // The manager sees the owner as a plain id; get<std::string>() would throw on a record.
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
  // Neither the owner, the guard nor the map may be in the body, not even as null, since the
  // server takes a value it is sent as a change.
  for (const char* hidden : {"customer_ref", "guard", "map"}) EXPECT_FALSE(sent[0].contains(hidden)) << sent[0].dump();
  // The info group may be missing or may hold other fields; only the address must not be in it.
  EXPECT_FALSE(sent[0].value("info", Json::object()).contains("address")) << sent[0].dump();
  const Json held = serverFile(manager, kManagersFile);
  EXPECT_EQ(held.at("meter").at("area"), 144);
  // Compared with what the double held before her save and not with fixed values, so the check
  // covers whatever the map contains.
  for (const char* kept : {"customer_ref", "map"}) EXPECT_EQ(held.at(kept), before.at(kept)) << kept;
  EXPECT_EQ(held.at("info").at("address"), before.at("info").at("address"));
  EXPECT_EQ(serverContact(manager, before.at("customer_ref").get<std::string>()), ownerBefore);
}

// Contacts left in the store from before the phone-book right went are not offered.
TEST_F(RestrictedFileSaveTest, OwnerSuggestionsComeOnlyFromAPhoneBookTheUserMayOpen) {
  // Written straight into the local store, as if left over from an earlier download; the server
  // knows nothing of it.
  app->folvanDatabase().getDao<localdb::ContactDao>().saveContact(
      Json{{"_id", "5e00000000000000000029ff"}, {"name_family", "مخاطب دفترچه"}, {"mobile_1", "09351119999"}});
  // Shows that there is something to offer. Without this, an empty list of suggestions could just
  // mean an empty store.
  ASSERT_FALSE(app->contactRepository().getMyContacts().empty());
  auto bloc = app::makeBloc<FileBloc>(*app);
  bloc->add(app::FileInitialEvent{FileOpenModel::newFile(false).toJson()});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status != FileStatus::open; }));
  EXPECT_TRUE(bloc->state().contacts.empty());
}

// The agent-all-rights member has the phone book: its contacts are offered.
TEST_F(FileSaveTest, OwnerSuggestionsListThePhoneBookForAUserWithIt) {
  // The counterpart of the restricted test: an editor that offered no contacts to anyone would
  // pass that one and fail here.
  auto bloc = app::makeBloc<FileBloc>(*app);
  bloc->add(app::FileInitialEvent{FileOpenModel::newFile(false).toJson()});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status != FileStatus::open; }));
  EXPECT_FALSE(bloc->state().contacts.empty());
}

// The values of the three bodies, merged without a server.
TEST(FileMerge, TakesTheStoresValuesWithTheUsersChanges) {
  // The file as it was when the editor opened, against which both sides are measured. A value only
  // one side changed is taken from that side; a value both changed alike is taken as it is; one
  // changed in two ways is a conflict. The empty desc here is missing from the other bodies and
  // from what is sent, so an empty value that goes missing does not count as cleared.
  const Json base = Json::parse(R"({"trade_ref":1,"meter":{"home":91,"area":101},
                                   "condition":[701],"district":[{"id":"d1"}],"info":{"address":"a","desc":""},
                                   "customer_ref":{"name_family":"x"}})");
  // Worked through for "both apart": home is 91 in the base, 99 in mine and 98 in theirs, so it is
  // a conflict and the choice decides. The condition list is not: theirs dropped 701 and added
  // 703, mine added 702, which gives [703, 702] under either choice.
  const struct {
    const char* name;
    const char* mine;
    const char* theirs;
    MergeChoice choice;
    // The whole merged body is compared, so a key too many fails as well. In the emptied case the
    // missing area and address go out as null and the missing condition list as [].
    const char* sent;
    // Conflicts are named by group and key, such as meter/home. They are listed even when a choice
    // has already settled them.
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
       MergeChoice::mine, R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[703,702],"district":[{"id":"d1"}],"info":{"address":"a"}})", {"meter/home"}},
      {"both apart, theirs", R"({"trade_ref":1,"meter":{"home":99,"area":101},"condition":[701,702],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       R"({"trade_ref":1,"meter":{"home":98,"area":101},"condition":[703],"district":[{"id":"d1"}],"info":{"address":"a"},"customer_ref":{"name_family":"x"}})",
       MergeChoice::theirs, R"({"trade_ref":1,"meter":{"home":98,"area":101},"condition":[703,702],"district":[{"id":"d1"}],"info":{"address":"a"}})", {"meter/home"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument names the keys to leave out. All three bodies hold customer_ref, yet no
    // expected body does.
    const app::FileMerge merge = app::mergeFileBodies(base, Json::parse(c.mine), Json::parse(c.theirs), c.choice, {"customer_ref"});
    // Compared without regard to the order of keys.
    EXPECT_EQ(nlohmann::json::parse(merge.body.dump()), nlohmann::json::parse(c.sent)) << merge.body.dump();
    // Sorted on a copy, so that the order in which conflicts are found is not part of what is
    // tested.
    std::vector<std::string> conflicts = merge.conflicts;
    std::sort(conflicts.begin(), conflicts.end());
    EXPECT_EQ(conflicts, c.conflicts);
  }
}

// Lists are sets, the cover follows the pictures, a cleared value goes out as null and the price
// per metre follows the merged total and measure.
TEST(FileMerge, ListsAreSetsAndDerivedValuesFollow) {
  const Json base = Json::parse(R"({"trade_ref":1,"type":50,"meter":{"home":100},"price":{"price_1":10,"price_2":1000},
                                   "code":{"manual":"M-1"},"facilities":[301],"district":[{"id":"d1","title":"ونک"}],
                                   "hashtag":[{"id":"h1","title":"فوری"}],"media_links":["a.png","a.pdf"],
                                   "metadata":[{"src":"a.pdf","name":"سند"}],"cover":"a.png"})");
  const struct {
    const char* name;
    // Laid over whole top-level keys: a price given here replaces the base's price object and does
    // not mix with it, so both prices have to be written out.
    Json mine;    // changes laid over the base
    // A cover counts as chosen by hand when it is not the first picture of its own list. In the
    // third case c.png stands behind a.png, so it was chosen; b.png comes right after a.pdf, which
    // is no picture, so it merely followed. The chosen one wins without a question. Two covers
    // chosen by hand are a conflict.
    Json theirs;  // the same
    MergeChoice choice;
    // The price case: the base has 1000 over 100 metres, 10 per metre. Mine sets the total to 2000
    // with 20 per metre, theirs changes the area to 80, so 2000 / 80 = 25 is sent. Prices of 7 and
    // 700 over the unchanged 100 metres already agree and stay.
    Json sent;    // what the merged body holds at these keys
    std::vector<std::string> conflicts;
  } cases[] = {
      {"each adds one of each",
       {{"facilities", {301, 302}}, {"district", {{{"id", "d1"}}, {{"id", "d2"}}}}, {"hashtag", {{{"id", "h1"}}, {{"id", "h2"}}}}, {"media_links", {"a.png", "a.pdf", "b.png"}}},
       {{"facilities", {301, 303}}, {"district", {{{"id", "d1"}, {"title", "ونک"}}, {{"id", "d3"}, {"title", "جردن"}}}}, {"hashtag", {{{"id", "h1"}}, {{"id", "h3"}}}}, {"media_links", {"a.png", "a.pdf", "c.png"}}},
       MergeChoice::ask,
       {{"facilities", {301, 303, 302}}, {"district", {{{"id", "d1"}, {"title", "ونک"}}, {{"id", "d3"}, {"title", "جردن"}}, {{"id", "d2"}}}},
        {"hashtag", {{{"id", "h1"}}, {{"id", "h3"}}, {{"id", "h2"}}}}, {"media_links", {"a.png", "a.pdf", "c.png", "b.png"}}, {"cover", "a.png"}},
       {}},
      {"one removes what the other keeps, the other adds the same twice",
       {{"facilities", Json::array()}, {"district", Json::array()}, {"media_links", {"a.png"}}, {"metadata", Json::array()}},
       {{"district", {{{"id", "d1"}}, {{"id", "d2"}}, {{"id", "d2"}, {"title", "x"}}}}},
       MergeChoice::ask,
       {{"facilities", Json::array()}, {"district", {{{"id", "d2"}}}}, {"media_links", {"a.png"}}, {"metadata", Json::array()}}, {}},
      {"a cover chosen by hand stays over one the pictures gave",
       {{"cover", "b.png"}, {"media_links", {"a.pdf", "b.png"}}}, {{"cover", "c.png"}, {"media_links", {"a.png", "a.pdf", "c.png"}}},
       MergeChoice::ask, {{"media_links", {"a.pdf", "c.png", "b.png"}}, {"cover", "c.png"}}, {}},
      {"both choose a cover by hand", {{"media_links", {"a.png", "a.pdf", "b.png"}}, {"cover", "b.png"}},
       {{"media_links", {"a.png", "a.pdf", "c.png"}}, {"cover", "c.png"}},
       MergeChoice::theirs, {{"cover", "c.png"}}, {"cover"}},
      {"the first pictures of both: the first of the merged", {{"media_links", {"b.png"}}, {"cover", "b.png"}},
       {{"media_links", {"c.png", "a.png"}}, {"cover", "c.png"}}, MergeChoice::ask,
       {{"media_links", {"c.png", "b.png"}}, {"cover", "c.png"}}, {}},
      {"a cleared code", {{"code", Json::object()}}, Json::object(), MergeChoice::ask, {{"code", {{"manual", nullptr}}}}, {}},
      {"a total over a changed area: per metre follows", {{"price", {{"price_1", 20}, {"price_2", 2000}}}},
       {{"meter", {{"home", 80}}}}, MergeChoice::ask, {{"price", {{"price_1", 25}, {"price_2", 2000}}}, {"meter", {{"home", 80}}}}, {}},
      {"prices that agree stay", {{"price", {{"price_1", 7}, {"price_2", 700}}}}, Json::object(), MergeChoice::ask,
       {{"price", {{"price_1", 7}, {"price_2", 700}}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides start as copies of the base, so a case lists only what differs, and an empty
    // object means that this side changed nothing.
    Json mine = base;
    Json theirs = base;
    mine.update(c.mine);
    theirs.update(c.theirs);
    const app::FileMerge merge = app::mergeFileBodies(base, mine, theirs, c.choice, {});
    // Only the keys the case lists are looked at. A key missing from the merged body reads as null
    // and fails against any expected value that is not null.
    for (const auto& [key, value] : c.sent.items())
      EXPECT_EQ(nlohmann::json::parse(merge.body.value(key, Json()).dump()), nlohmann::json::parse(value.dump())) << key << " in " << merge.body.dump();
    EXPECT_EQ(merge.conflicts, c.conflicts);
  }
}

// The question on the page: the manager's editor open on his file while an agent saves the same
// value; the sheet names the value, by day and by night, and its answers decide what goes out.
class FileSavePageTest : public fileeditor::FilePageWorld {
 protected:
  // The agent's program talks to the same world, so its editors and then the program itself have
  // to go before the base takes the world down. The pointer is null when the test stopped before
  // the sign-in.
  void TearDown() override {
    if (agent) agent->closeEditors();
    agent.reset();
    fileeditor::FilePageWorld::TearDown();
  }
  std::unique_ptr<Member> agent;
};

TEST_F(FileSavePageTest, TheQuestionSheetNamesTheValueBothChangedAndItsAnswersDecide) {
  agent = signInMember(world, device, QStringLiteral("agent-all-rights"));
  // The page opens by the local row id, which is looked up in the manager's own store.
  const auto mine = app->fileRepository().findByServerId(kManagersFile);
  ASSERT_TRUE(mine);
  app::FilePage* page = openWith(FileOpenModel{FilePageType::fileEdit, mine->file()->id});
  ASSERT_TRUE(page);
  FileBloc& theirs = agent->edit(kManagersFile);
  type(theirs, "price", "price_2", "7000000000");
  submit(theirs);
  ASSERT_EQ(theirs.state().status, FileStatus::close);
  // A wrapper made just to use storeShows on the test's own program. It owns app only in name, so
  // it has to let go before anything can leave the test: the result is kept in a variable and
  // asserted after the release, as a failing ASSERT before it would delete app twice.
  Member self;
  self.root.reset(app.get());
  const bool shown = storeShows(self, kManagersFile, [](const localdb::File& f) { return f.price2 == 7000000000; });
  static_cast<void>(self.root.release());
  ASSERT_TRUE(shown);
  // Typed after the other save has arrived, into a page that was opened before it, so both sides
  // have changed the total since the page's base.
  type(page->bloc(), "price", "price_2", "8000000000");
  clearRequests();

  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  QWidget* sheet = nullptr;
  // An ASSERT inside a lambda leaves only the lambda. The sheet found here is kept for tap, which
  // looks for its buttons in it, so press has to come first each time.
  const auto press = [&] {
    QTest::mouseClick(page->submitButton(), Qt::LeftButton, {}, page->submitButton()->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return (sheet = mainshelves::shownConfirmSheet()) != nullptr; }));
    EXPECT_TRUE(mainshelves::labelSays(sheet, QStringLiteral("قیمت کل")));
  };
  const auto tap = [&](const char* button) {
    auto* b = sheet->findChild<QWidget*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    // Waits until the sheet is gone; otherwise the next press could find the old one and take it
    // for a new question.
    ASSERT_TRUE(repotest::waitFor([&] { return mainshelves::shownConfirmSheet() == nullptr; }));
  };
  press();
  QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QStringLiteral("%1/file_save_conflict_day.png").arg(testshots::shotsDir())));
  tap(app::ConfirmBottomSheet::cancelName);
  // Cancelling sends nothing, and it leaves the page open with its values, so the same question
  // can be brought up again for the night picture.
  EXPECT_TRUE(requests(QString::fromStdString("property/edit/" + kManagersFile)).empty());

  app::FColors::nightMode = true;
  // The colours are set anew after the flag is changed, so the second picture is taken in the
  // night palette.
  app::FColors::setColors();
  press();
  QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QStringLiteral("%1/file_save_conflict_night.png").arg(testshots::shotsDir())));
  // The third button takes the other member's value: the manager typed 8000000000, and the
  // 7000000000 saved by the agent stays.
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
  // Typed before the file is binned, so the save carries a change that must wait for the answer.
  type(page->bloc(), "price", "price_2", "8100000000");
  ASSERT_TRUE(repotest::await(agent->root->fileRepository().binFiles({kManagersFile}, true)));
  // The page's own program must know of the bin before the button is pressed; the agent's call
  // returning says nothing about this store.
  ASSERT_TRUE(repotest::waitFor([&] {
    const auto file = app->fileRepository().findByServerId(kManagersFile);
    return file && file->file()->recycleBin;
  }));
  clearRequests();

  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  QWidget* sheet = nullptr;
  // Takes the picture while the sheet is still open; the mode goes into the file name, so the
  // night picture does not overwrite the day one.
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
  // Confirming sends the edit though the file is in the bin, and the double then holds the typed
  // total of 8100000000.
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
  // The counterpart of the check above: the total's field is visible, so the owner's fields are
  // not missing merely because no form was built. One visible field is enough, as hidden ones of
  // earlier cards may still be there.
  const auto totals = page->findChildren<QWidget*>(QStringLiteral("formInput_price_price_2"));
  EXPECT_TRUE(std::any_of(totals.begin(), totals.end(), [](QWidget* w) { return w->isVisible(); }));
  type(page->bloc(), "price", "price_2", "9100000000");
  QTest::mouseClick(page->submitButton(), Qt::LeftButton, {}, page->submitButton()->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FileStatus::close; }));
  // The page closed without the demand for an owner's name, so the hidden field was not treated as
  // one left blank.
  EXPECT_FALSE(shownToasts().join(' ').contains(FileBloc::kNameRequired));
  const auto sent = requests(QString::fromStdString("property/edit/" + kOwnFile));
  // Exactly one request, checked before its body is read; an empty list would otherwise be
  // indexed.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].at("body").contains("customer_ref"));
}

}  // namespace filesave
