/*
 * Gives each test its own database in a temporary directory, filled through the same DAOs that the
 * tests exercise. Tests take a JSON record, change their copy, pass it to the file DAO and then
 * read the result back through stored() or a box, so that they check what the store holds and not
 * just what a call returned. Users come first in the set-up, since the agents need the manager's
 * local id as their parent.
 */
#pragma once

// An agency over a real store for the file record tests: a signed-in manager "m1" with the
// agents "a1" and "a2", a city, a guard contact, a district and a hashtag; and the named
// JSON records of tests/fixtures/files.

#include <gtest/gtest.h>

#include "database_test_support.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/city_dao.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/get_members.h"
#include "testsupport/temp_dir.h"
#include "testsupport/paths.h"

namespace filerecords {

using Json = nlohmann::ordered_json;
using localdb::File;
using localdb::User;

// A file of tests/fixtures/files, parsed.
inline Json fixture(const std::string& name) {
  const auto path = std::filesystem::path(testsupport::sourceDir()) / "local_database" / "tests" / "fixtures" / "files" / name;
  std::ifstream in(path);
  // Without this check a missing file would surface as a JSON syntax error on empty input, with no
  // hint of the path.
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  // The ordered JSON type keeps keys in the order of the text, which lets tests vary the order of
  // a record's fields.
  return Json::parse(in);
}

// One named record of records.json.
inline Json record(const std::string& name) { return fixture("records.json").at(name); }

class FileRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<localdb::FolvanDatabase>(dir_.path());
    db_->init();
    manager = addUser("m1", localdb::UserType::user, 0);
    agent1 = addUser("a1", localdb::UserType::agent, manager.id);
    agent2 = addUser("a2", localdb::UserType::agent, manager.id);
    signIn(&manager);
    db_->getDao<localdb::CityDao>().initCities(Json::parse(
        R"({"data": [{"_id": "p-teh", "name": "تهران"},
                     {"_id": "c-teh", "name": "تهران", "province_ref": "p-teh"}]})"));
    guard = contacts().saveContact(Json::parse(
        R"({"_id": "k-guard", "name_family": "نگهبان", "mobile_1": "09120000009"})"));
    db_->getDao<localdb::DistrictDao>().saveDistrict(
        Json::parse(R"({"_id": "d-north", "title": "شمال"})"));
    db_->getDao<localdb::HashtagDao>().saveHashtag(
        Json::parse(R"({"_id": "h-sea", "title": "دریا"})"));
  }

  localdb::FolvanDatabase& db() { return *db_; }
  localdb::FileDao& dao() { return db_->getDao<localdb::FileDao>(); }
  localdb::ContactDao& contacts() { return db_->getDao<localdb::ContactDao>(); }
  template <class T>
  objectstore::Box<T> box() {
    return db_->obxStore().box<T>();
  }
  template <class T>
  uint64_t count() {
    return box<T>().count();
  }

  User addUser(const std::string& serverId, localdb::UserType type, int64_t parent,
               localdb::AgentType agentType = localdb::AgentType::agent) {
    // The agent type is passed on for agents alone; for another kind of user the argument is
    // ignored and no type is stored.
    return dbtest::storeUser(*db_, serverId, type, parent,
                             type == localdb::UserType::agent ? std::optional(agentType) : std::nullopt);
  }

  // Makes `u` the signed-in user; nullptr signs everybody out.
  void signIn(const User* u) { dbtest::makeCurrent(*db_, u); }

  // A stored file of the manager's account; `edit` sets the rest.
  File addFile(const std::string& serverId, const std::function<void(File&)>& edit = {}) {
    File f;
    f.serverId = serverId;
    f.user.setTargetId(manager.id);
    f.tradeType = 1;
    f.propertyType = 50;
    // Runs after the defaults and before the put, so it can override any of them and its changes
    // are stored.
    if (edit) edit(f);
    box<File>().put(f);
    return f;
  }

  File stored(const std::string& serverId) {
    auto f = dao().findByServerId(serverId);
    // Throwing ends the test with the missing id in the message, so callers can use the returned
    // copy without a check.
    if (!f) throw std::runtime_error("no stored file " + serverId);
    return *f;
  }

  User manager, agent1, agent2;
  localdb::Contact guard;

 private:
  // Declared before db_ and therefore destroyed after it: the database closes while its directory
  // object is still alive.
  testsupport::TempDir dir_;
  std::unique_ptr<localdb::FolvanDatabase> db_;
};

}  // namespace filerecords
