#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/api/form_db_api.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"

namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The downloaded definition of the file form (cards, inputs, toggles) over a database, which
// must outlive it. No request. A store failure is logged and gives nothing, an empty list or
// false.
class FormRepository {
 public:
  explicit FormRepository(localdb::FolvanDatabase& database) : formDbApi_(database) {}

  // Archived trade types (9 to 16) use the form of their live type.
  std::vector<localdb::FormCard> findCards(std::int64_t tradeType, std::int64_t propertyType) const;
  std::vector<localdb::FormToggle> getTradeTypes() const;
  std::vector<localdb::FormToggle> getPropertyTypes() const;
  std::vector<localdb::FormCard> findSettingCards() const;
  std::vector<localdb::FormCard> getInputCards(std::int64_t propertyType) const;
  std::optional<localdb::FormCard> findCardById(std::int64_t id) const;
  std::optional<localdb::FormInput> findInputBy(std::int64_t id) const;
  // True unless a form of the version this build reads is stored; another version is removed.
  bool needToInitDb() const;
  // Fills the form from the document (the JSON text of the form structure); false when it does
  // not read, and the stored form is then as it was.
  bool initDb(const std::string& document) const;
  // A new default settings record made from the form.
  bool initSettings() const;
  bool clearFormDb() const;

 private:
  mutable localdb::FormDbApi formDbApi_;
};

}  // namespace repository
