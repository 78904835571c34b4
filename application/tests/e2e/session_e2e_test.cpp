// Sessions on one data directory: the program closed in the middle of its first download ends at
// once with its store closed cleanly, and a start that meets it closing waits for it and opens;
// a second account signed in on the same directory downloads and sees its own data, and the
// first gets its own back.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app/bootstrap.h"
#include "e2e_harness.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan.h"
#include "local_database/folvan_database.h"
#include "objectstore/objectstore.h"
#include "platform/single_instance.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<std::string>;

// The demo manager signed in on a first start, the program then closed before its download
// (the account left to be downloaded).
bool signedInNotDownloaded(e2e::E2eApp& app) {
  if (!app.start()) return false;
  if (!app.waitFor([&] { return app.find("page_login") != nullptr; }, 60000)) return false;
  if (!app.signIn()) return false;
  app.stop();
  localdb::FolvanDatabase db(app.dataDir());
  db.init();
  db.getDao<localdb::UserDao>().clearSyncData();
  return true;
}

int requestCount(e2e::E2eApp& app, const QString& path) {
  return static_cast<int>(app.world().requests(0, path).size());
}

// The first-download pages of `path` that the double was asked for, as their page numbers.
std::vector<int> pagesAsked(e2e::E2eApp& app, const QString& path) {
  std::vector<int> pages;
  for (const QJsonValue& r : app.world().requests(0, path))
    pages.push_back(r[QStringLiteral("query")][QStringLiteral("page")].toString().toInt());
  return pages;
}

// What the double serves the signed-in user of the running application on a first-download path.
Ids served(e2e::E2eApp& app, const QString& path) {
  const auto bearer = QByteArray::fromStdString(
      app::rootRepository()->folvanDatabase().currentUser()->accessToken.value_or(std::string()));
  Ids ids;
  for (int page = 1;; ++page) {
    const QJsonArray data =
        app.world().call("GET", QStringLiteral("v1/initial/%1?page=%2").arg(path).arg(page), {}, bearer)
            .json()[QStringLiteral("data")]
            .toArray();
    for (const QJsonValue& record : data) ids.push_back(record[QStringLiteral("_id")].toString().toStdString());
    if (data.size() < 500) break;
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

template <class T>
Ids stored() {
  localdb::FolvanDatabase& db = app::rootRepository()->folvanDatabase();
  Ids ids;
  for (const T& record : db.obxStore().box<T>().getAll()) ids.push_back(record.serverId.value_or(""));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Starts the application again and lets it go through its first download to the start button.
bool startAndDownload(e2e::E2eApp& app) {
  if (!app.start()) return false;
  if (!app.waitFor([&] { return app.find("page_initial") != nullptr; }, 60000)) return false;
  return app.waitFor([&] { return app.find("initialStart") != nullptr; }, 120000);
}

}  // namespace

TEST(SessionE2e, AWindowClosedMidDownloadLeavesNoProcessAfterOneSecondAndTheNextStartOpens) {
  e2e::E2eApp app;
  ASSERT_TRUE(signedInNotDownloaded(app));
  // The files' first page never comes: the download is under way when the program closes.
  app.world().post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("initial/property")},
                                                         {QStringLiteral("delay"), 120000}});
  app.world().del(QStringLiteral("requests"));

  auto first = app.runProgram({});
  ASSERT_TRUE(first->waitForStarted());
  ASSERT_TRUE(app.waitFor([&] { return requestCount(app, QStringLiteral("initial/property")) == 1; }, 60000))
      << "the program did not reach the files";

  // Closed (the session ends), and started again while it closes: once it no longer answers
  // starts, it is closing.
  first->terminate();
  QElapsedTimer closing;
  closing.start();
  const QString name = platform::SingleInstance::serverName(app.dataDir());
  ASSERT_TRUE(app.waitFor([&] {
    QLocalSocket probe;
    probe.connectToServer(name);
    return !probe.waitForConnected(100);
  }, 1000));
  auto second = app.runProgram({});
  ASSERT_TRUE(second->waitForStarted());
  // Within a second on a quiet machine; the bound leaves room for a loaded one while still
  // failing the old way of finishing the page under way (5.5 s).
  ASSERT_TRUE(first->waitForFinished(3000)) << "still running after " << closing.elapsed() << " ms";
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_TRUE(QFile::exists(app.dataDir() + QStringLiteral("/obx/clean.mark"))) << "the store was not closed cleanly";
  EXPECT_EQ(pagesAsked(app, QStringLiteral("initial/property")), std::vector<int>{1}) << "a page after the stop";
  EXPECT_EQ(requestCount(app, QStringLiteral("initial/property_seen")), 0);

  // The second start waited for the first instead of leaving: it opens and downloads in its turn.
  ASSERT_TRUE(app.waitFor([&] { return requestCount(app, QStringLiteral("initial/property")) == 2; }, 60000))
      << "the second start did not open (state " << second->state() << ", exit " << second->exitCode() << ")";
  EXPECT_EQ(second->state(), QProcess::Running);
  second->terminate();
  ASSERT_TRUE(second->waitForFinished(3000));
  EXPECT_EQ(second->exitCode(), 0);

  // Nothing holds the store now, and the account is still to be downloaded.
  localdb::FolvanDatabase again(app.dataDir());
  ASSERT_NO_THROW(again.init());
  ASSERT_TRUE(again.currentUser().has_value());
  EXPECT_FALSE(again.getDao<localdb::UserDao>().isDownloaded());
}

TEST(SessionE2e, ASecondAccountDownloadsAndSeesItsOwnDataAndTheFirstGetsItsOwnBack) {
  e2e::E2eApp app;
  ASSERT_TRUE(signedInNotDownloaded(app));
  ASSERT_TRUE(startAndDownload(app));
  const Ids managerFiles = stored<localdb::File>();
  const Ids managerBinders = stored<localdb::Folvan>();
  EXPECT_EQ(managerFiles, served(app, QStringLiteral("property")));

  // An agent of the same agency signs in on this directory: the next start is its own first
  // download, not the main screen over the manager's files.
  ASSERT_TRUE(app.signIn(QStringLiteral("agent")));
  app.stop();
  ASSERT_TRUE(startAndDownload(app));
  const Ids agentFiles = stored<localdb::File>();
  EXPECT_EQ(agentFiles, served(app, QStringLiteral("property")));
  EXPECT_EQ(stored<localdb::Folvan>(), served(app, QStringLiteral("folvan")));
  EXPECT_NE(agentFiles, managerFiles) << "the demo's agent sees fewer files than its manager";
  for (const std::string& id : agentFiles)
    EXPECT_TRUE(std::binary_search(managerFiles.begin(), managerFiles.end(), id)) << id;

  // The agent signs out: the manager is current again and gets its own data back.
  app::rootRepository()->accountRepository().logout();
  app.stop();
  ASSERT_TRUE(startAndDownload(app));
  EXPECT_EQ(stored<localdb::File>(), managerFiles);
  EXPECT_EQ(stored<localdb::Folvan>(), managerBinders);
}
