// The first full download in the running application: the demo agency's manager has signed in,
// and the next start (the account not yet downloaded) shows the first-download page in the
// splash page's place; everything is stored (the stored counts equal what the double serves)
// and "شروع" opens the main screen. Closing the program mid-download leaves the account to be
// downloaded again.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>
#include <QLabel>

#include <functional>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "api/initial_api.h"
#include "app/initial/initial.h"
#include "e2e_harness.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "objectstore/objectstore.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"

#include <gtest/gtest.h>

namespace {

app::Router* desktopRouter() { return app::WindowManagerTaskbar::instance().desktop()->router(); }

// Signs the demo manager in on a first start, then closes the program with the account not
// downloaded (the live channel's synchronisation at sign-in marks it downloaded: unmarked here,
// as when the program closes before its first download). The next start's own synchronisation
// is held back a while, so the splash screen decides on the unmarked account.
// `beforeRestart` gets the signed-in user's access token.
bool signedInNotDownloaded(e2e::E2eApp& app, const std::function<void(const std::string&)>& beforeRestart = {}) {
  if (!app.start()) return false;
  if (!app.waitFor([&] { return app.find("page_login") != nullptr; }, 60000)) return false;
  if (!app.signIn()) return false;
  QCoro::waitFor(app::rootRepository()->initialRepository().sync());
  const std::string bearer =
      app::rootRepository()->folvanDatabase().currentUser()->accessToken.value_or(std::string());
  app.stop();
  if (beforeRestart) beforeRestart(bearer);
  {
    localdb::FolvanDatabase db(app.dataDir());
    db.init();
    db.getDao<localdb::UserDao>().clearSyncData();
  }
  app.world().post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/sync")},
                                                         {QStringLiteral("delay"), 8000},
                                                         {QStringLiteral("times"), 1}});
  app.world().del(QStringLiteral("requests"));
  return app.start();
}

// The records the double serves the signed-in user on one first-download path, over all pages.
std::size_t served(e2e::E2eApp& app, const std::string& bearer, const QString& path) {
  std::size_t count = 0;
  for (int page = 1;; ++page) {
    const auto reply = app.world().call("GET", QStringLiteral("v1/initial/%1?page=%2").arg(path).arg(page), {},
                                        QByteArray::fromStdString(bearer));
    const std::size_t n = static_cast<std::size_t>(reply.json()[QStringLiteral("data")].toArray().size());
    count += n;
    if (n < 500) return count;
  }
}

template <class T>
std::size_t stored(localdb::FolvanDatabase& db) {
  return static_cast<std::size_t>(db.obxStore().box<T>().count());
}

}  // namespace

TEST(FirstDownloadE2e, TheDemoAgencyDownloadsWholeAndStartOpensTheMainScreen) {
  // The whole demo: several pages of files, as scripts/run serves it.
  e2e::E2eApp app(QStringLiteral("demo"), e2e::kWholeDemo);
  ASSERT_TRUE(signedInNotDownloaded(app));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_initial") != nullptr; }, 60000));
  app.shot("first_download_rain");
  ASSERT_TRUE(app.waitFor([&] { return app.find("initialStart") != nullptr; }, 120000));

  localdb::FolvanDatabase& db = app::rootRepository()->folvanDatabase();
  ASSERT_TRUE(db.isOpen());
  EXPECT_TRUE(db.getDao<localdb::UserDao>().user()->syncData);
  const std::string bearer = db.currentUser()->accessToken.value_or("");
  EXPECT_EQ(stored<localdb::File>(db), served(app, bearer, "property"));
  EXPECT_EQ(stored<localdb::Folvan>(db), served(app, bearer, "folvan"));
  EXPECT_EQ(stored<localdb::Shelves>(db), served(app, bearer, "shelf"));
  EXPECT_EQ(stored<localdb::Contact>(db), served(app, bearer, "contact"));
  EXPECT_EQ(stored<localdb::District>(db), served(app, bearer, "district"));
  EXPECT_EQ(stored<localdb::Hashtag>(db), served(app, bearer, "hashtag"));
  EXPECT_EQ(stored<localdb::Task>(db), served(app, bearer, "task"));
  EXPECT_EQ(stored<localdb::FileNote>(db), served(app, bearer, "property_activity"));

  // "شروع" once it has faded in.
  ASSERT_TRUE(app.waitForStartButton());
  app.shot("first_download_after_rain");
  ASSERT_TRUE(app.click("initialStart"));
  EXPECT_TRUE(app.waitFor([&] { return desktopRouter()->location() == QStringLiteral("/main?openDoor=false"); }));
  EXPECT_TRUE(app::WindowManagerTaskbar::instance().isTaskbarVisible());
  // The main screen loads its announcements and counts as it opens: let it finish before the
  // program closes.
  app.waitFor([&] { return !app.world().requests(0, QStringLiteral("announcement/latest")).isEmpty(); }, 10000);
  QTest::qWait(1500);
}

TEST(FirstDownloadE2e, ClosingMidDownloadStopsTheWorkerAndLeavesTheAccountToDownloadAgain) {
  e2e::E2eApp app;
  app.world().post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/property")},
                                                         {QStringLiteral("delay"), 1500}});
  ASSERT_TRUE(signedInNotDownloaded(app));
  ASSERT_TRUE(app.waitFor([&] { return app.find("page_initial") != nullptr; }, 60000));
  ASSERT_TRUE(app.waitFor(
      [&] { return !app.world().requests(0, QStringLiteral("initial/property")).isEmpty(); }, 60000));
  app.stop();  // the worker ends after its page and is joined before the store is closed

  // Nothing holds the store now: it opens here, and the account is still to be downloaded.
  localdb::FolvanDatabase again(app.dataDir());
  ASSERT_NO_THROW(again.init());
  ASSERT_TRUE(again.currentUser().has_value());
  EXPECT_FALSE(again.getDao<localdb::UserDao>().user()->syncData);
  EXPECT_TRUE(app.world().requests(0, QStringLiteral("initial/property_seen")).isEmpty());
}

TEST(FirstDownloadE2e, AFailedPageIsShownWithTheStoreBackAndTryingAgainCompletes) {
  e2e::E2eApp app;
  ASSERT_TRUE(signedInNotDownloaded(app, [&](const std::string& bearer) {
    // A full first page of contacts, so a second is asked for; the double refuses it once.
    const QJsonArray contacts =
        app.world().call("GET", QStringLiteral("v1/initial/contact?page=1"), {}, QByteArray::fromStdString(bearer))
            .json()[QStringLiteral("data")]
            .toArray();
    ASSERT_FALSE(contacts.isEmpty());
    QJsonArray full;
    for (int i = 0; i < 500; ++i) full.append(contacts[0]);
    app.world().post(QStringLiteral("faults"),
                     QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/contact")},
                                 {QStringLiteral("method"), QStringLiteral("GET")},
                                 {QStringLiteral("status"), 200},
                                 {QStringLiteral("times"), 1},
                                 {QStringLiteral("body"), QJsonObject{{QStringLiteral("statusCode"), 200},
                                                                      {QStringLiteral("data"), full},
                                                                      {QStringLiteral("timestamp"), 1}}}});
    app.world().post(QStringLiteral("initial/page-faults"),
                     QJsonObject{{QStringLiteral("kind"), QStringLiteral("contact")},
                                 {QStringLiteral("page"), 2},
                                 {QStringLiteral("status"), 503},
                                 {QStringLiteral("times"), 1}});
  }));
  ASSERT_TRUE(app.waitFor([&] { return app.find("initialRetry") != nullptr; }, 60000));
  const QString failure = QString::fromUtf8(api::InitialApi::kPageError);
  EXPECT_TRUE(app.waitFor([&] {
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->accessibleName() == failure) return true;
    return false;
  }));
  EXPECT_EQ(app.find<QLabel>("initialError")->text(), failure);
  app.shot("first_download_failed");

  localdb::FolvanDatabase& db = app::rootRepository()->folvanDatabase();
  ASSERT_TRUE(db.isOpen());
  EXPECT_FALSE(db.getDao<localdb::UserDao>().user()->syncData);
  const QJsonArray sent = app.world().requests(0, QStringLiteral("initial/district"));
  EXPECT_TRUE(sent.isEmpty()) << "no page after the failed one";

  ASSERT_TRUE(app.click("initialRetry"));
  ASSERT_TRUE(app.waitFor([&] { return app.find("initialStart") != nullptr; }, 120000));
  EXPECT_TRUE(db.isOpen());
  EXPECT_TRUE(db.getDao<localdb::UserDao>().user()->syncData);
}
