#pragma once

// A real store in a temporary directory with a signed-in account (the manager "m1"), and
// helpers to lay out binders, shelves and their positions directly, so that each test
// states the shelf it starts from.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "local_database/dao/base_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/folvan_position_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/folvan_position.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "testsupport/temp_dir.h"

namespace bindertest {

using Json = nlohmann::ordered_json;
using localdb::AgentType;
using localdb::Folvan;
using localdb::FolvanPosition;
using localdb::Shelves;
using localdb::User;
using localdb::UserType;

class BinderStore : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<localdb::FolvanDatabase>(dir.path());
    db->init();
    manager.serverId = "m1";
    manager.userType = UserType::user;
    manager.loggedIn = true;
    users().save(manager);
    signInAs(manager);
  }

  // Plain store access for laying out and reading back records.
  localdb::BaseDao raw() { return localdb::BaseDao(*db); }
  localdb::UserDao& users() { return db->getDao<localdb::UserDao>(); }
  localdb::FolvanDao& folvans() { return db->getDao<localdb::FolvanDao>(); }
  localdb::ShelvesDao& shelves() { return db->getDao<localdb::ShelvesDao>(); }
  localdb::FolvanPositionDao& positions() { return db->getDao<localdb::FolvanPositionDao>(); }

  // An agent of the account, not signed in.
  User addAgent(const std::string& serverId, AgentType type = AgentType::agent) {
    User agent;
    agent.serverId = serverId;
    agent.userType = UserType::agent;
    agent.agentType = type;
    agent.parent.setTargetId(manager.id);
    users().save(agent);
    return agent;
  }
  void signInAs(User& user) {
    users().setCurrent(user);
    users().save(user);
  }
  void signOut() {
    for (auto& u : users().findAll<User>()) {
      u.current = false;
      users().save(u);
    }
  }

  // A stored binder of the account.
  Folvan binder(const std::string& serverId, std::optional<std::vector<std::string>> access = std::nullopt) {
    Folvan f;
    f.serverId = serverId;
    f.user.setTargetId(manager.id);
    f.access = std::move(access);
    raw().save(f);
    return f;
  }
  Shelves shelf(const std::string& serverId, std::optional<std::vector<std::string>> access = std::nullopt,
                int64_t position = 0) {
    Shelves s;
    s.serverId = serverId;
    s.user.setTargetId(manager.id);
    s.access = std::move(access);
    s.position = position;
    raw().save(s);
    return s;
  }
  // Puts the binder on the shelf (relation and position record) as a stored state to start from.
  void place(Shelves& s, const Folvan& f, int64_t position) {
    auto stored = *raw().findById<Shelves>(s.id);
    stored.folvans.add(f);
    raw().save(stored);
    FolvanPosition record;
    record.position = position;
    record.shelves.setTargetId(s.id);
    record.folvan.setTargetId(f.id);
    raw().save(record);
  }

  // Server ids of what orderByPosition lists.
  std::vector<std::string> listed(int64_t shelvesId) {
    std::vector<std::string> out;
    for (const auto& f : folvans().orderByPosition(shelvesId)) out.push_back(f.serverId.value_or("?"));
    return out;
  }
  // "serverId:position" of every record of the shelf, in shelf order.
  std::vector<std::string> records(int64_t shelvesId) {
    std::vector<std::string> out;
    for (const auto& r : positions().findByShelves<FolvanPosition>(shelvesId)) {
      auto f = raw().findById<Folvan>(r.folvan.targetId());
      out.push_back((f ? f->serverId.value_or("?") : std::string("gone")) + ":" + std::to_string(r.position));
    }
    return out;
  }
  // Server ids of the binders in the shelf's relation, sorted.
  std::vector<std::string> onShelf(int64_t shelvesId) {
    std::vector<std::string> out;
    auto s = raw().findById<Shelves>(shelvesId);
    if (!s) return out;
    for (const auto& f : s->folvans) out.push_back(f.serverId.value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
  }
  template <class T>
  uint64_t count() {
    return raw().getBox<T>().count();
  }

  testsupport::TempDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  User manager;
};

}  // namespace bindertest
