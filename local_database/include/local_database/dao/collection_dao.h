#pragma once

#include "local_database/dao/base_dao.h"

namespace localdb {

class UserDao;

// The base of the DAOs whose records belong to an account (files, binders,
// shelves, contacts, ...): adds the database's UserDao, which tells who is
// signed in and which account owns the records (userDao().user()).
class CollectionDao : public BaseDao {
 public:
  CollectionDao(FolvanDatabase& db, UserDao& userDao) : BaseDao(db), userDao_(&userDao) {}

  UserDao& userDao() const { return *userDao_; }

 private:
  UserDao* userDao_;
};

}  // namespace localdb
