#pragma once

#include <optional>
#include <string>

#include "local_database/dao/collection_dao.h"
#include "local_database/entities/folvan.h"
#include "local_database/entities/folvan_filter.h"

namespace localdb {

// The Persian titles of filters and of binders without a name. References to hashtags,
// districts, cities and agents are looked up in the store; dates are written as Jalali
// yyyy/mm/dd, amounts with their magnitude words. Parts of a title are joined by one blank.
class FolvanFilterDao : public CollectionDao {
 public:
  FolvanFilterDao(FolvanDatabase& db, UserDao& userDao);

  // The title of one filter, worded for the trade type. With `nullIfMissing`, a reference
  // to a hashtag, district, city or agent that is not stored gives none; else an empty title.
  std::optional<std::string> getTitle(const FolvanFilter& filter, int64_t tradeType,
                                      bool nullIfMissing) const;
  // A named binder's name; otherwise its trade name, property name and filter titles.
  std::string getChronologicalTitle(const Folvan& folvan) const;
  // The titles of all the binder's filters, or none (and `broken` set) when one of them
  // names a missing record under `nullIfMissing`.
  std::optional<std::string> getFilterTitle(Folvan& folvan, bool nullIfMissing) const;

 private:
  std::string toggleOrInputTitle(const FolvanFilter& filter, int64_t tradeType) const;
};

}  // namespace localdb
