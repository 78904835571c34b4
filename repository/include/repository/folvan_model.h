#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/folvan.h"

namespace localdb {
class FolvanDatabase;
}

namespace repository {

// A binder as the pages show it: the stored or generated binder with its titles. Made by the
// binder and shelves repositories around every binder they return.
//
// It keeps the database rather than its binder DAO: the database rebuilds its DAOs when the
// store is reopened around the first full download, and a model may outlive that.
class FolvanModel {
 public:
  FolvanModel(localdb::Folvan folvan, localdb::FolvanDatabase& database)
      : folvan(std::move(folvan)), database_(&database) {}

  localdb::Folvan folvan;

  // The name; without one, the trade name, the property title and (for a stored binder with
  // filters) the filters' titles, joined by spaces.
  std::string getChronologicalTitle() const;
  std::string getPropertyTitle() const;
  // Archived trade types (9 to 16) carry the archive prefix.
  std::string getTradeTitle() const;
  // The filters' titles joined by spaces. With `strict`, none when a hashtag, district, city or
  // agent a filter names is no longer stored, and the binder is then marked broken.
  std::optional<std::string> getFilterTitle(bool strict);
  bool hasName() const;
  // Stored (local id not 0) and with at least one filter.
  bool hasFilter() const;
  bool isDefaultFolvan() const { return !hasFilter(); }

  // The Persian name of a property type code (50 to 68); empty for any other code.
  static std::string propertyTitle(std::int64_t propertyType);

 private:
  localdb::FolvanDatabase* database_;
};

}  // namespace repository
