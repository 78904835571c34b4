// What one member does to the agency's files reaches the server and every device alike: the
// recycle bin emptied from one binder leaves the same bin on the server and on each member's
// device, and a removed member's files pass to the manager on the server and on the devices
// (live, and on a device that was closed).

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "local_database/api/file_db_api.h"
#include "local_database/folvan_database.h"
#include "local_database/models/filter/filter_model.h"
#include "repository/account_repository.h"
#include "repository/agent_repository.h"
#include "repository/file_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"
#include "testsupport/temp_dir.h"

using namespace repotest;

namespace {

using BinIds = std::set<std::string>;

const std::string kBinSecretary = "5e0000000000000000000003";

// Members' programs over one world, each on a data directory of its own, signed in and
// downloaded.
class AgencyPrograms : public RepositoryWorld {
 protected:
  repository::ApplicationRepository& open(const QString& role) {
    auto& dir = dirs.emplace_back(std::make_unique<testsupport::TempDir>());
    auto root = makeRoot(dir->path());
    Json own = device;
    own["deviceId"] = "repository-test-" + role.toStdString();
    EXPECT_TRUE(await(root->init(own)).succeeded());
    signIn(*root, role);
    EXPECT_TRUE(await(root->initialRepository().runFirstDownload()).succeeded());
    return *programs.emplace(role, std::move(root)).first->second;
  }

  // Runs the program of `role` again over its data directory (a restart).
  repository::ApplicationRepository& reopen(const QString& role, const QString& dataDir) {
    auto root = makeRoot(dataDir);
    Json own = device;
    own["deviceId"] = "repository-test-" + role.toStdString();
    EXPECT_TRUE(await(root->init(own)).succeeded());
    return *(programs[role] = std::move(root));
  }

  // The manager's token, for reading and changing what the double holds as a client would.
  QByteArray managerToken() const {
    return world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  }

  // Every file of the agency as the double holds it (the manager sees them all), by id.
  std::map<std::string, Json> serverFiles() const {
    std::map<std::string, Json> files;
    const QByteArray bearer = managerToken();
    for (int page = 1;; ++page) {
      const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=%1").arg(page), {}, bearer);
      EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
      const Json data = toJson(reply.json())["data"];
      if (!data.is_array() || data.empty()) break;
      for (const Json& f : data) files[f.at("_id").get<std::string>()] = f;
    }
    return files;
  }

  // The agency's files added on the double, answering their ids.
  std::vector<std::string> addFiles(Json options) const {
    std::vector<std::string> ids;
    options["owner"] = kManager;
    for (const Json& id : toJson(world.post(QStringLiteral("files"), toQt(options)))) ids.push_back(id.get<std::string>());
    return ids;
  }

  void TearDown() override {
    programs.clear();
    RepositoryWorld::TearDown();
  }

  std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
  std::map<QString, std::unique_ptr<repository::ApplicationRepository>> programs;
};

// ---- the recycle bin emptied from one binder ----

struct BinCase {
  const char* name;
  const char* emptier;
  const char* other;
  std::int64_t propertyType;
  std::vector<localdb::FilterModel> filters;  // the binder's
  // A member whose files alone the page lists, by this device's local id of her (the private
  // files' mode does so), or none.
  std::string agent;
};

void PrintTo(const BinCase& c, std::ostream* out) { *out << c.name; }

class BinEmptied : public AgencyPrograms, public ::testing::WithParamInterface<BinCase> {};

// The binned files of one kind and trade that a program holds.
BinIds binOn(repository::ApplicationRepository& program, std::int64_t propertyType) {
  const std::vector<localdb::FilterModel> bin = {localdb::FilterModel("status.delete", localdb::FilterValueModel("true"))};
  BinIds ids;
  localdb::FileDbApi files(program.folvanDatabase());
  for (std::int64_t page = 1;; ++page) {
    const auto found = files.getFiles(bin, std::nullopt, std::nullopt, std::nullopt, page, propertyType, 1);
    for (const auto& f : found) ids.insert(f.serverId.value_or(std::string()));
    if (found.size() < 100) break;
  }
  return ids;
}

TEST_P(BinEmptied, TheServerAndEveryDeviceEndWithTheSameBin) {
  const BinCase& c = GetParam();
  // In the bin before anyone signs in: the manager's files and the secretary's, of the case's kind
  // (villas of 150 and of 500 metres, which the villa binder's 100 to 300 tells apart), and a
  // file of another kind that no emptying of this one touches.
  BinIds binned;
  for (const Json& options : {Json{{"count", 2}, {"area", 150}}, Json{{"count", 1}, {"area", 500}},
                              Json{{"count", 2}, {"area", 150}, {"agent_ref", kBinSecretary}}}) {
    Json o = options;
    o["type"] = c.propertyType;
    o["binned"] = true;
    for (const auto& id : addFiles(o)) binned.insert(id);
  }
  const std::int64_t otherKind = c.propertyType == 50 ? 51 : 50;
  const auto untouched = addFiles({{"count", 1}, {"type", otherKind}, {"binned", true}});

  repository::ApplicationRepository& emptier = open(QString::fromLatin1(c.emptier));
  repository::ApplicationRepository& other = open(QString::fromLatin1(c.other));
  ASSERT_EQ(binOn(emptier, c.propertyType), binned);
  ASSERT_EQ(binOn(other, c.propertyType), binned);

  std::vector<localdb::FilterModel> filters = c.filters;
  if (!c.agent.empty()) {
    const auto agent = emptier.accountRepository().findByServerId(c.agent);
    ASSERT_TRUE(agent);
    filters.emplace_back("agent_id", localdb::FilterValueModel(std::to_string(agent->id)));
  }
  ASSERT_TRUE(await(emptier.fileRepository().emptyRecycleBin(filters, c.propertyType, 1)));

  BinIds serverBin;
  for (const auto& [id, f] : serverFiles())
    if (f.at("type") == c.propertyType && f.at("status").value("delete", false)) serverBin.insert(id);
  EXPECT_LT(serverBin.size(), binned.size()) << "the emptying removed nothing";
  EXPECT_GT(serverBin.size(), 0u) << "the case keeps files that the emptier's rights or filters leave";
  EXPECT_EQ(binOn(emptier, c.propertyType), serverBin) << "the emptier's device";
  EXPECT_TRUE(waitFor([&] { return binOn(other, c.propertyType) == serverBin; }))
      << "the other member's device holds " << ::testing::PrintToString(binOn(other, c.propertyType))
      << ", the server " << ::testing::PrintToString(serverBin);
  EXPECT_EQ(binOn(other, otherKind), BinIds(untouched.begin(), untouched.end()));
}

INSTANTIATE_TEST_SUITE_P(
    FromOneBinder, BinEmptied,
    ::testing::Values(
        // She may delete only her own files: the manager's stay in the bin, on every device.
        BinCase{"TheSecretaryEmptiesTheApartmentBinder", "secretary", "manager", 50, {}},
        // The binder's filter keeps the 500-metre villa in the bin, on every device.
        BinCase{"TheManagerEmptiesTheVillaBinderOfAFilter", "manager", "agent-all-rights", 51,
                {localdb::FilterModel("meter.area", localdb::FilterValueModel("100", "300"))}},
        // The secretary's files alone, named on the emptier's device by its own id of her.
        BinCase{"TheManagerEmptiesTheSecretarysFilesOfTheBin", "manager", "secretary", 50, {}, kBinSecretary}),
    [](const ::testing::TestParamInfo<BinCase>& info) { return std::string(info.param.name); });

// ---- a member removed ----

using MemberRemoved = AgencyPrograms;

TEST_F(MemberRemoved, HerFilesPassToTheManagerOnTheServerAndOnEveryDevice) {
  // Her own files: the small world's private one (1003) and two more.
  std::vector<std::string> hers = addFiles({{"count", 2}, {"agent_ref", kAgentAll}});
  hers.push_back("5e0000000000000000001003");
  repository::ApplicationRepository& manager = open(QStringLiteral("manager"));
  open(QStringLiteral("vice-manager"));
  // A device that is closed while she is removed.
  const QString closedDir = dirs.back()->path();
  programs.erase(QStringLiteral("vice-manager"));
  repository::ApplicationRepository& live = open(QStringLiteral("secretary"));

  const auto agentOn = [](repository::ApplicationRepository& program, const std::string& id) -> std::int64_t {
    const auto file = localdb::FileDbApi(program.folvanDatabase()).findByServerId(id);
    return file ? file->agent.targetId() : -1;
  };
  ASSERT_GT(agentOn(manager, hers.front()), 0) << "assigned to her before";

  ASSERT_TRUE(await(manager.agentRepository().removeAgent(kAgentAll)));

  const auto server = serverFiles();
  for (const auto& id : hers) {
    ASSERT_TRUE(server.count(id)) << id;
    const Json agent = server.at(id).value("agent_ref", Json());
    EXPECT_TRUE(agent.is_null()) << id << " on the server: " << agent;
  }
  // The secretary's device sees her public files; the manager's device every one.
  EXPECT_TRUE(waitFor([&] { return agentOn(live, hers.front()) == 0; })) << "the secretary's device";
  for (const auto& id : hers) EXPECT_EQ(agentOn(manager, id), 0) << id << " on the manager's device";
  repository::ApplicationRepository& restarted = reopen(QStringLiteral("vice-manager"), closedDir);
  EXPECT_TRUE(waitFor([&] {
    return std::all_of(hers.begin(), hers.end(), [&](const std::string& id) { return agentOn(restarted, id) == 0; });
  })) << "the device closed meanwhile";
}

}  // namespace
