/*
 * Answers title and filter questions about a binder by passing its folvan record to FolvanDao
 * through database_, or just its type numbers to Util, and keeps no result between calls.
 */
#include "repository/folvan_model.h"

#include "local_database/dao/folvan_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/util/util.h"

namespace repository {

std::string FolvanModel::getChronologicalTitle() const {
  return database_->getDao<localdb::FolvanDao>().getChronologicalTitle(folvan);
}

std::string FolvanModel::getPropertyTitle() const { return propertyTitle(folvan.propertyType); }

std::string FolvanModel::getTradeTitle() const { return localdb::Util::getTradeName(folvan.tradeType); }

std::optional<std::string> FolvanModel::getFilterTitle(bool strict) {
  return database_->getDao<localdb::FolvanDao>().getFilterTitle(folvan, strict);
}

// An absent name and an empty one both count as no name; the presence test must come first, since
// it guards the dereference.
bool FolvanModel::hasName() const { return folvan.name && !folvan.name->empty(); }

bool FolvanModel::hasFilter() const { return database_->getDao<localdb::FolvanDao>().hasFilter(folvan); }

// Works from the type number alone, reading neither folvan nor database_.
std::string FolvanModel::propertyTitle(std::int64_t propertyType) {
  return localdb::Util::getPropertyName(propertyType);
}

}  // namespace repository
