// Saving a shelf, a binder, a member's rights and the channel's settings while someone else
// works on the same record: two programs of one world of the server double (the manager's, the
// test's own `app`, and the vice-manager's), each its own root repository and data directory,
// editors open side by side, and what the double holds afterwards, read back. A program whose
// live notices are held still has the older record in its store when it saves.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "app/channel/view/channel_settings_page.h"
#include "app/folvan/folvan_bloc.h"
#include "app/my_agency/agent/agent_bloc.h"
#include "app/my_agency/agent/agent_open_model.h"
#include "app/shelves/shelves_bloc.h"
#include "app/shelves/shelves_open_model.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/enums/agent_access.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/channel_repository.h"
#include "repository/initial_repository.h"
#include "repository/shelves_repository.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

// Named: the test program is built in unity batches, beside other files' helpers.
namespace sharedsaves {

using repotest::await;
using repotest::Json;
using repotest::waitFor;

const std::string kShelf = repotest::kSaleShelf;
const char* const kOtherDevice = "shared-saves-vice-manager";

class SharedRecordSaves : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(await(app->initialRepository().runFirstDownload()).succeeded());
    vice = makeRoot(viceDir.path());
    Json viceDevice = device;
    viceDevice["deviceId"] = kOtherDevice;
    ASSERT_TRUE(await(vice->init(viceDevice)).succeeded());
    ASSERT_NO_FATAL_FAILURE(signIn(*vice, QStringLiteral("vice-manager")));
    ASSERT_TRUE(await(vice->initialRepository().runFirstDownload()).succeeded());
  }
  void TearDown() override {
    std::vector<QPointer<QObject>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(waitFor([&] { return g.isNull(); }));
    app::pageResultCallback() = nullptr;
    vice.reset();
    SignedInScreen::TearDown();
  }

  // 0 the manager's program, 1 the vice-manager's.
  repository::ApplicationRepository& member(int who) const { return who == 0 ? *app : *vice; }
  std::string token(int who) const { return member(who).folvanDatabase().currentUser()->accessToken.value_or(""); }
  std::string deviceOf(int who) const { return who == 0 ? device.at("deviceId").get<std::string>() : kOtherDevice; }

  // The live notices to that program wait at the double until released.
  void holdNotices(int who, bool hold = true) const {
    for (const QJsonValue& socket : world.get(QStringLiteral("sockets")).toArray()) {
      const QJsonObject info = socket.toObject();
      if (info[QStringLiteral("device")][QStringLiteral("deviceId")].toString().toStdString() == deviceOf(who))
        world.post(QStringLiteral("sockets/%1/%2").arg(info[QStringLiteral("id")].toString(), hold ? "hold" : "release"));
    }
  }
  void releaseNotices() const { world.post(QStringLiteral("sockets/*/release")); }

  // A record as the double holds it, read by the manager.
  Json held(const QString& path) const {
    const auto reply = world.call("GET", path, {}, QByteArray::fromStdString(token(0)));
    EXPECT_EQ(reply.status, 200) << path.toStdString();
    return repotest::toJson(reply.json())["data"];
  }

  template <class B, class... Args>
  B& keep(Args&&... args) {
    auto bloc = app::makeBloc<B>(std::forward<Args>(args)...);
    B& out = *bloc;
    blocs.push_back(std::move(bloc));
    return out;
  }
  // Both programs' stores hold the shelf and the member as the double does: a late notice of an
  // earlier round reaches no editor of the next.
  void settle() {
    const Json shelf = held(QString::fromStdString("v1/shelf/" + kShelf));
    const Json agent = held(QString::fromStdString("v1/agency/agent/" + repotest::kAgentNone));
    for (int who : {0, 1}) {
      EXPECT_TRUE(waitFor([&] {
        const auto stored = member(who).shelvesRepository().findByLocalId(localShelf(who));
        const auto user = member(who).accountRepository().findByServerId(repotest::kAgentNone);
        return stored && stored->title == shelf["name"].get<std::string>() &&
               stored->bannerColor == shelf["color"].get<std::int64_t>() && user && user->access == agent["access"].get<std::int64_t>();
      })) << "program " << who;
    }
  }
  std::int64_t localShelf(int who) const {
    for (const auto& shelf : localdb::ShelvesDbApi(member(who).folvanDatabase()).getShelves())
      if (shelf.serverId == kShelf) return shelf.id;
    ADD_FAILURE() << "no shelf " << kShelf;
    return 0;
  }
  template <class B>
  void runAll(B& bloc) {
    EXPECT_TRUE(waitFor([&] { return bloc.runningHandlers() == 0; }));
  }

  app::ShelvesBloc& shelfEditor(int who) {
    const std::int64_t localId = localShelf(who);
    auto& bloc = keep<app::ShelvesBloc>(member(who));
    bloc.add(app::ShelvesInitialEvent{app::ShelvesOpenModel{false, localId}.toJson()});
    EXPECT_EQ(bloc.state().status, app::ShelvesStatus::normal);
    return bloc;
  }

  app::AgentBloc& agentEditor(int who, const std::string& agentId) {
    const auto agent = member(who).accountRepository().findByServerId(agentId);
    EXPECT_TRUE(agent);
    auto& bloc = keep<app::AgentBloc>(member(who));
    bloc.add(app::AgentInitialEvent{app::AgentOpenModel::instance(agent.value_or(localdb::User{}), true).toJsonText()});
    EXPECT_EQ(bloc.state().status, app::AgentStatus::normal);
    return bloc;
  }

  testsupport::TempDir viceDir;
  std::unique_ptr<repository::ApplicationRepository> vice;
  std::vector<app::BlocPtr<app::BlocBase>> blocs;
};

// Who saves first, and whether the later saver's live notices are held so that its store still
// has the shelf as it was when its editor opened.
struct Order {
  const char* name;
  int first;
  bool holdLater;
};
const Order kOrders[] = {
    {"the manager saves first", 0, false},
    {"the vice-manager saves first", 1, false},
    {"the manager saves first, the vice-manager's notices held", 0, true},
    {"the vice-manager saves first, the manager's notices held", 1, true},
};

TEST_F(SharedRecordSaves, TwoShelfEditorsEachKeepTheOthersChange) {
  int round = 0;
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    ++round;
    const int later = 1 - order.first;
    // The first saver renames the shelf, the later one changes its sign's colour.
    const std::string name = "کمد " + std::to_string(round);
    const int banner = 3 + round;
    settle();
    app::ShelvesBloc& renames = shelfEditor(order.first);
    app::ShelvesBloc& colours = shelfEditor(later);
    if (order.holdLater) holdNotices(later);

    renames.state().nameController->text = QString::fromStdString(name);
    renames.add(app::ShelvesSubmitEvent{});
    ASSERT_TRUE(waitFor([&] { return renames.state().status == app::ShelvesStatus::close; }));
    if (!order.holdLater) {
      // The open editor says so, and shows the new name it was not told to change.
      ASSERT_TRUE(waitFor([&] { return colours.state().changedElsewhere; }));
      EXPECT_EQ(colours.state().nameController->text.toStdString(), name);
      EXPECT_FALSE(shownToasts().filter(app::ShelvesBloc::kChangedElsewhere).isEmpty());
    }
    colours.add(app::ShelvesBannerColorEvent{banner});
    colours.add(app::ShelvesSubmitEvent{});
    ASSERT_TRUE(waitFor([&] { return colours.state().status == app::ShelvesStatus::close; }));
    releaseNotices();

    const Json shelf = held(QString::fromStdString("v1/shelf/" + kShelf));
    EXPECT_EQ(shelf["name"], name);
    EXPECT_EQ(shelf["color"], banner);
    EXPECT_EQ(shelf["type"], 0);
  }
}

TEST_F(SharedRecordSaves, ABindersColourAndNameFromTwoProgramsAreBothKept) {
  // Each program's binder list of the sale shelf; the later one's notices are held, so its list
  // still shows the binder as it was.
  int round = 0;
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    ++round;
    const int later = 1 - order.first;
    const std::string name = "آپارتمان " + std::to_string(round);
    const int colour = 10 + round;
    auto list = [&](int who) -> app::FolvanBloc& {
      auto& bloc = keep<app::FolvanBloc>(app::FolvanBloc::pageState(localShelf(who)), member(who));
      bloc.add(app::FolvanInitialEvent{});
      EXPECT_TRUE(waitFor([&] { return bloc.state().status == app::FolvanStatus::normal; }));
      return bloc;
    };
    auto binderId = [](const app::FolvanBloc& bloc) {
      for (const auto& model : bloc.state().folvans)
        if (model.folvan.serverId == repotest::kApartmentSale) return model.folvan.id;
      ADD_FAILURE() << "no apartment binder";
      return std::int64_t{0};
    };
    app::FolvanBloc& renames = list(order.first);
    app::FolvanBloc& colours = list(later);
    holdNotices(later, order.holdLater);

    renames.add(app::FolvanNameChangedEvent{binderId(renames), name});
    runAll(renames);
    colours.add(app::FolvanColorChooseEvent{binderId(colours)});
    colours.add(app::FolvanColorEvent{colour});
    runAll(colours);
    releaseNotices();

    const Json binder = held(QString::fromStdString("v1/folvan/" + repotest::kApartmentSale));
    EXPECT_EQ(binder["name"], name);
    EXPECT_EQ(binder["color"], colour);
  }
}

TEST_F(SharedRecordSaves, AMembersRightsChangeOnlyByTheBitsEachManagerToggled) {
  using localdb::AgentAccess;
  const std::int64_t desktop = localdb::code(AgentAccess::loginWithDesktop);
  const std::int64_t phoneBook = localdb::code(AgentAccess::phoneBook);
  const std::int64_t add = localdb::code(AgentAccess::add);
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    // agent-no-rights holds the phone book; both managers' lists know it.
    setAccess(repotest::kAgentNone, int(desktop | phoneBook));
    for (int who : {0, 1}) {
      ASSERT_TRUE(waitFor([&] {
        const auto agent = member(who).accountRepository().findByServerId(repotest::kAgentNone);
        return agent && agent->access == (desktop | phoneBook);
      }));
    }
    settle();
    // The vice-manager takes the phone book; the manager ticks "add". `first` saves first.
    app::AgentBloc& managers = agentEditor(0, repotest::kAgentNone);
    app::AgentBloc& vices = agentEditor(1, repotest::kAgentNone);
    const int later = 1 - order.first;
    holdNotices(later, order.holdLater);
    app::AgentBloc& firstEditor = order.first == 0 ? managers : vices;
    app::AgentBloc& laterEditor = order.first == 0 ? vices : managers;
    managers.add(app::AgentAccessChangeEvent{AgentAccess::add, true});
    vices.add(app::AgentAccessChangeEvent{AgentAccess::phoneBook, false});

    firstEditor.add(app::AgentSubmitEvent{});
    ASSERT_TRUE(waitFor([&] { return firstEditor.state().status == app::AgentStatus::close; }));
    if (!order.holdLater) {
      ASSERT_TRUE(waitFor([&] { return laterEditor.state().changedElsewhere; }));
      // The tick the other manager changed shows; the user's own tick stays.
      EXPECT_EQ(laterEditor.state().access, desktop | add);
    }
    laterEditor.add(app::AgentSubmitEvent{});
    ASSERT_TRUE(waitFor([&] { return laterEditor.state().status == app::AgentStatus::close; }));
    releaseNotices();

    EXPECT_EQ(held(QString::fromStdString("v1/agency/agent/" + repotest::kAgentNone))["access"], desktop | add);
  }
}

// The channel is the manager's own: another device of hers (here a plain session of the double)
// sets its agents and another option bit while this program's settings page is open.
TEST_F(SharedRecordSaves, TheChannelSettingsKeepWhatAnotherDeviceSetMeanwhile) {
  const QByteArray bearer = QByteArray::fromStdString(token(0));
  const auto made = world.call("POST", QStringLiteral("v1/channel"),
                               R"({"title": "کانال", "link": "shared_saves", "description": "", "image": ""})", bearer);
  ASSERT_EQ(made.status, 200);
  const std::string channelId = repotest::toJson(made.json())["data"]["_id"];
  const QString settingPath = QString::fromStdString("v1/channel/setting/" + channelId);
  const std::int64_t nearby = api::ChannelModel::kColleaguesNearby;
  struct Case {
    const char* name;
    bool otherDeviceSaves;
  };
  for (const Case& c : {Case{"nothing changed elsewhere", false}, Case{"another device set agents and bit 1", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(world.call("PUT", settingPath, R"({"permission": 0, "agents": []})", bearer).status, 200);
    app->setChannelModel(std::nullopt);
    auto& page = keep<app::ChannelSettingsBloc>(*app);
    page.add(app::ChannelSettingsInitialEvent{});
    ASSERT_TRUE(waitFor([&] { return page.state().status == app::ChannelSettingsStatus::normal; }));
    if (c.otherDeviceSaves) {
      const QByteArray body = QByteArray::fromStdString(Json{{"permission", 1}, {"agents", {repotest::kAgentAll}}}.dump());
      ASSERT_EQ(world.call("PUT", settingPath, body, bearer).status, 200);
    }
    page.add(app::ChannelSettingsPermissionEvent{true, nearby});
    page.add(app::ChannelSettingsSubmitEvent{});
    ASSERT_TRUE(waitFor([&] { return page.state().status == app::ChannelSettingsStatus::close; }));

    const Json channel = held(QStringLiteral("v1/channel/"));
    EXPECT_EQ(channel["permission"], nearby | (c.otherDeviceSaves ? 1 : 0));
    EXPECT_EQ(channel["agents"], c.otherDeviceSaves ? Json::array({repotest::kAgentAll}) : Json::array());
    EXPECT_EQ(page.state().changedElsewhere, c.otherDeviceSaves);
  }
}

}  // namespace sharedsaves
