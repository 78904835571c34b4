/*
 * Reaches the object store through the database behind the DAO.
 */
#include "local_database/dao/base_dao.h"

#include "local_database/folvan_database.h"

namespace localdb {

objectstore::Store& BaseDao::store() const { return db_->obxStore(); }

}  // namespace localdb
