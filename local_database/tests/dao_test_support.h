#pragma once

// A database object over a temporary directory with a signed-in account, for the DAO tests
// of forms, contacts, places and titles.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "database_test_support.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "testsupport/temp_dir.h"
#include "testsupport/paths.h"

namespace daotest {

// The text of a file under tests/fixtures/forms.
inline std::string formFixture(const std::string& name) {
  const auto path = std::filesystem::path(testsupport::sourceDir()) / "local_database" / "tests" / "fixtures" / "forms" / name;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Store {
 public:
  Store() : db_(std::make_unique<localdb::FolvanDatabase>(dir_.path())) { db_->init(); }

  localdb::FolvanDatabase& db() { return *db_; }
  localdb::UserDao& users() { return db_->getDao<localdb::UserDao>(); }

  // Stores an account owner with that server id and signs it in.
  localdb::User signIn(const std::string& serverId = "acc-1") {
    localdb::User account = dbtest::account(serverId);
    dbtest::signIn(users(), account);
    return account;
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<localdb::FolvanDatabase> db_;
};

}  // namespace daotest
