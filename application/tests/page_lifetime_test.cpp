// A page closed while its answers are on the way: whatever it was waiting for ends without
// asking the server again, and a root repository reset (a sign-out, or a test's end) before the
// answers come lets nothing reach the store, the server facade or the page that are gone.
#include <QApplication>
#include <QDir>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/navigation/owned_task.h"
#include "app/channel/view/channel_page.h"
#include "app/channel/view/channel_settings_page.h"
#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/colleague/colleague_page.h"
#include "app/common/overlay/modal_route.h"
#include "app/device/device_page.h"
#include "app/file/log/model/file_log_open_model.h"
#include "app/file/log/view/file_log_view.h"
#include "app/friend/friend_page.h"
#include "app/login/login.h"
#include "app/main/main_view.h"
#include "app/map/map_view.h"
#include "app/sms_provider/sms_provider_view.h"
#include "app/splash/splash_view.h"
#include "main_shelves_test_bed.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/chat_repository.h"

#include <gtest/gtest.h>

namespace {

// The small world's conversation of the manager with an agent.
const std::string kTalk = "5e0000000000000000008001";
// A file of the small world on sale.
const std::string kSaleFile = "5e0000000000000000001001";

class PageLifetime : public mainshelves::SignedInScreen {
 public:
  repository::ApplicationRepository& root() { return *app; }
  // The signed-in manager lives in a city, with no place of business: the map looks the city up,
  // at the world's place search.
  void liveInACity() {
    // A point of 0, 0 is none.
    app->folvanDatabase().getDao<localdb::UserDao>().editUser(
        repotest::Json{{"_id", repotest::kManager}, {"mobile", "09120000001"}, {"map", {{"lat", 0.0}, {"lng", 0.0}}}});
    app->folvanDatabase().setCurrentUser();
    giveCity();
    platform::Deployment d = platform::Deployment::current();
    saved = d;
    d.geocoder = world.geocoder();
    platform::Deployment::setCurrent(d);
  }
  // The open model of the conversation, as the conversation list hands it over.
  QString talk;

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    for (const api::ChatModel& c : repotest::await(app->chatRepository().getChatList()).value_or(std::vector<api::ChatModel>()))
      if (c.serverId == kTalk) talk = QString::fromStdString(c.toJson().dump());
    ASSERT_FALSE(talk.isEmpty());
  }
  void TearDown() override {
    if (saved) platform::Deployment::setCurrent(*saved);
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // Whatever the test held back goes out before the world's end.
    world.post(QStringLiteral("faults/release"));
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }

  std::optional<platform::Deployment> saved;
  std::size_t sent() const { return requests().size(); }

  // Opens the page, waits until its first question to the server is held there, and closes it
  // at once; answers the number of requests the world had seen at the close.
  std::size_t openAndClose(const std::function<QWidget*()>& build) {
    QPointer<QWidget> page = build();
    page->setParent(window.get());
    page->setGeometry(0, 0, window->width(), window->height());
    page->show();
    EXPECT_TRUE(repotest::waitFor([&] { return world.heldRequests() > 0; })) << "it asked the server nothing when it opened";
    delete page;
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sent();
  }
};

struct PageRow {
  const char* route;
  std::function<QWidget*(PageLifetime&)> build;
  // What the page finds in the store as it opens, made before the server holds its answers.
  std::function<void(PageLifetime&)> prepare = {};
};

// Every page that asks the server as it opens, built as its route builds it.
class EveryPageAsking : public PageLifetime, public ::testing::WithParamInterface<PageRow> {};

TEST_P(EveryPageAsking, ClosedWhileItsAnswersAreOnTheWay) {
  const PageRow& row = GetParam();
  if (row.prepare) ASSERT_NO_FATAL_FAILURE(row.prepare(*this));
  const auto build = [&] { return row.build(*this); };
  world.post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("*")},
                                                   {QStringLiteral("hold"), true}});

  // Closed, the root repository still there: its answers end what waited for them, and nothing
  // more is asked.
  int runningBefore = app::ownedCoroutinesRunning();
  std::size_t atClose = openAndClose(build);
  letHeldThrough(runningBefore);
  EXPECT_EQ(sent(), atClose) << "asked the server after it was closed";

  // Closed, then the root repository reset before the answers come: nothing is sent, and
  // nothing of what went is touched (the sanitizer build sees every access).
  runningBefore = app::ownedCoroutinesRunning();
  atClose = openAndClose(build);
  app.reset();
  letHeldThrough(runningBefore);
  EXPECT_EQ(sent(), atClose) << "asked the server after the reset";
}

using R = repository::ApplicationRepository;

// Pages that read only the store as they open (the binders, the editor, notes, settings, ...)
// are not here: nothing of theirs is on the way when they close. The sign-in page asks only to
// add an account, the map only for a user's city.
INSTANTIATE_TEST_SUITE_P(
    Routes, EveryPageAsking,
    ::testing::Values(
        PageRow{"splash", [](PageLifetime& t) { return new app::Splash(&t.root()); }},
        PageRow{"main", [](PageLifetime& t) { return new app::Main(t.root(), false); }},
        PageRow{"sms_provider", [](PageLifetime& t) { return new app::SmsProviderPage(t.root()); }},
        PageRow{"device_list", [](PageLifetime& t) { return new app::DevicePage(t.root(), QStringLiteral("{}")); }},
        PageRow{"friend", [](PageLifetime& t) { return new app::FriendPage(t.root(), QString()); }},
        PageRow{"channel", [](PageLifetime& t) { return new app::ChannelPage(t.root()); }},
        PageRow{"channel_settings", [](PageLifetime& t) { return new app::ChannelSettingsPage(t.root()); }},
        PageRow{"colleagues", [](PageLifetime& t) { return new app::ColleaguePage(t.root()); }},
        PageRow{"chat_list", [](PageLifetime& t) { return new app::ChatListPage(t.root()); }},
        PageRow{"message_list",
                [](PageLifetime& t) { return new app::MessageListPage(t.root(), t.talk); }},
        PageRow{"login_add_account", [](PageLifetime& t) { return new app::Login(t.root(), true); }},
        PageRow{"file_log",
                [](PageLifetime& t) {
                  app::FileLogOpenModel open;
                  open.fileId = kSaleFile;
                  return new app::FileLogPage(t.root(), open.toJsonText());
                }},
        PageRow{"map_with_a_city", [](PageLifetime& t) { return new app::MapPage(t.root(), QStringLiteral("{}")); },
                [](PageLifetime& t) { t.liveInACity(); }}),

    [](const ::testing::TestParamInfo<PageRow>& info) { return std::string(info.param.route); });

}  // namespace
