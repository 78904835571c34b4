// Growing a world of the server double for a benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "local_database/api/account_db_api.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "testsupport/dev_server_world.h"

namespace bench {

// Adds `count` plain files to the world's first agency, outside its change log (as seeded files
// are), in batches that each answer well within the test client's time-out.
inline void addQuietFiles(const testsupport::DevServerWorld& world, int count) {
  constexpr int kBatch = 50'000;
  for (int added = 0; added < count; added += kBatch) {
    world.post(QStringLiteral("files"), QJsonObject{{QStringLiteral("count"), std::min(kBatch, count - added)},
                                                    {QStringLiteral("log"), false}});
  }
}

// The small fixture's agency signed in as its manager, its files grown to `files`.
struct Agency {
  std::unique_ptr<testsupport::DevServerWorld> world;
  std::string accountId;
  std::string accessToken;
  std::string refreshToken;

  // False (with the reason on stderr) when the double could not be started.
  bool start(int files) {
    world = std::make_unique<testsupport::DevServerWorld>();
    if (!world->ok()) {
      std::fprintf(stderr, "no world of the server double: %s\n", qPrintable(world->error()));
      return false;
    }
    const QJsonObject login = world->login(QStringLiteral("manager"));
    accountId = login[QStringLiteral("account")][QStringLiteral("_id")].toString().toStdString();
    accessToken = login[QStringLiteral("access_token")].toString().toStdString();
    refreshToken = login[QStringLiteral("refresh_token")].toString().toStdString();
    const int seeded = world->call("GET", "v1/initial/property?page=1", {}, QByteArray::fromStdString(accessToken))
                           .json()[QStringLiteral("data")].toArray().size();
    addQuietFiles(*world, files - seeded);
    return true;
  }

  // A data directory whose store holds the signed-in manager and nothing else.
  std::unique_ptr<QTemporaryDir> signedInDirectory() const {
    auto dir = std::make_unique<QTemporaryDir>();
    localdb::FolvanDatabase db(dir->path());
    db.init();
    localdb::User manager;
    manager.serverId = accountId;
    manager.userType = localdb::UserType::user;
    manager.current = true;
    manager.loggedIn = true;
    manager.accessToken = accessToken;
    manager.refreshToken = refreshToken;
    localdb::AccountDbApi(db).saveUser(manager);
    return dir;
  }
};

// Prints the usual output and keeps the mean real time of each case, by its name up to the first
// '/', for the ratio lines.
class MeanTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      means_[name.substr(0, name.find('/'))] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }
  // Seconds, or 0 for a case that did not run.
  double of(const std::string& name) const {
    const auto it = means_.find(name);
    return it == means_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> means_;
};

}  // namespace bench
