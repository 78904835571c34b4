#pragma once

// What the main screen's and the shelf editor's state holder tests share: a signed-in world of
// the server double (the repository test bed) with the small world's agents and shelves stored,
// and a shown single-window router that serves as the navigation context, whose pages are
// blank widgets so that only the routes pushed on it are looked at.

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app/bloc.h"
#include "app/navigation/owned_task.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/util/statics.h"
#include "app/common/dialog/bottom_sheets.h"
#include "broadcast/event_bus.h"
#include "folvan_test_fixture.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

namespace mainshelves {

// The shown notices under `root`: "<kind>|<text>", kind as ToastStatus.error and the like.
inline QStringList toasts(const QWidget* root) {
  QStringList shown;
  for (const QWidget* card : root->findChildren<QWidget*>(QStringLiteral("toast")))
    shown << card->accessibleDescription() + QLatin1Char('|') + card->accessibleName();
  return shown;
}

// The confirmation sheet shown now, if any (the one "no program opens it" offers its folder in).
inline QWidget* shownConfirmSheet() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(app::ConfirmBottomSheet::sheetName) && w->isVisible()) return w;
  return nullptr;
}

// Whether one of the labels under `w` holds `text`.
inline bool labelSays(const QWidget* w, const QString& text) {
  for (const auto* label : w->findChildren<QLabel*>())
    if (label->text().contains(text)) return true;
  return false;
}

// Records the events handed to state holders, by type name.
class EventLog : public app::BlocObserver {
 public:
  void onEvent(app::BlocBase&, const char* eventType) override { events.emplace_back(eventType); }
  int count(const char* typeName) const {
    int n = 0;
    for (const std::string& e : events)
      if (e.find(typeName) != std::string::npos) ++n;
    return n;
  }
  std::vector<std::string> events;
};

class SignedInScreen : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    // The agency's agents and shelves, as the first download stores them.
    static_cast<void>(repotest::await(app->initialRepository().getAgent(1)));
    repotest::storeSmallWorldFolvans(app->folvanDatabase());

    multiWindows = app::Statics::multiWindowsMode;
    app::Statics::multiWindowsMode = false;
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) route.build = [](const app::RouteMatch&) { return new QWidget; };
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    app::Router::animate = false;
    app::Statics::routerKey = router;
    window->show();

    log = std::make_shared<EventLog>();
    app::BlocBase::setObserver(log);
  }

  void TearDown() override {
    app::BlocBase::setObserver(nullptr);
    app::Statics::pendingShortcutCommand.reset();
    window.reset();
    app::Statics::multiWindowsMode = multiWindows;
    SignedInRepository::TearDown();
  }

  // The locations pushed above the home page, in order.
  QStringList pushed() const {
    QStringList locations = router->locations();
    locations.removeFirst();
    return locations;
  }
  QStringList shownToasts() const { return toasts(window.get()); }
  // Every notice posted on the bus so far has been handed out: it delivers in the order of
  // posting, so a marker posted now arrives after them.
  void busDelivered() {
    bool reached = false;
    QObject context;
    app->bus().registerHandler("test_marker", "test_marker", [&](const repotest::Json&) { reached = true; }, &context);
    app->bus().post("test_marker", repotest::Json::object());
    EXPECT_TRUE(repotest::waitFor([&] { return reached; }));
    app->bus().unregister("test_marker");
  }
  // Lets the answers the world holds through and waits until the owned coroutines started since
  // `runningBefore` was read have ended (those of a closed page end at their next resumption).
  void letHeldThrough(int runningBefore) {
    world.post(QStringLiteral("faults/release"));
    EXPECT_TRUE(repotest::waitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return app::ownedCoroutinesRunning() <= runningBefore;
    })) << app::ownedCoroutinesRunning() - runningBefore << " of its coroutines never ended";
  }
  // The signed-in user gets the first stored city (the small world's manager has none).
  void giveCity() {
    ASSERT_TRUE(repotest::await(app->accountRepository().initCities()));
    const auto cities = app->accountRepository().getCities();
    ASSERT_FALSE(cities.empty());
    localdb::User user = *app->accountRepository().getCurrentUser();
    user.city.setTarget(cities.front());
    app->folvanDatabase().getDao<localdb::UserDao>().save(user);
    app->folvanDatabase().setCurrentUser();
  }

  std::unique_ptr<QWidget> window;
  QPointer<app::Router> router;
  std::shared_ptr<EventLog> log;
  bool multiWindows = true;
};

}  // namespace mainshelves
