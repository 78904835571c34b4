#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/dao/base_dao.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"

namespace localdb {

// The downloadable definition of the file form: cards of inputs and options per trade
// and property type, imported from the form structure document and queried by the file
// editor, the filters, the binder titles, the contacts and the settings pages.
class FormDao : public BaseDao {
 public:
  explicit FormDao(FolvanDatabase& db);

  // Replaces the stored form by the document (a JSON array of cards). The whole document
  // is read and checked first; only then is the old form removed and the new one stored,
  // in one write transaction. A document that is not JSON, not an array, or has a missing
  // or mistyped key throws (nlohmann::json::parse_error or JsonTypeError) and leaves the
  // stored form as it was.
  void initFormDb(const std::string& document);
  // Removes every card, input and toggle in one transaction.
  void removeAll();
  uint64_t cardSize() const;

  // The cards of that pair for the file editor: detached copies whose toggles leave out the
  // ones the signed-in user hides; a titled card with no stepper and no visible toggle is dropped.
  std::vector<FormCard> findCards(int64_t tradeType, int64_t propertyType) const;
  // The form customisation page: the property-kind card "نوع ملک", then one card per distinct
  // title (toggles of same-titled cards merged once each), toggles marked `hidden` for the
  // signed-in user. Empty when nobody is signed in. Nothing is stored.
  std::vector<FormCard> getSettingsCards() const;
  // The untitled cards of that property type, any trade type.
  std::vector<FormCard> getInputCards(int64_t propertyType) const;
  std::optional<FormCard> getFirstFormCard(int64_t tradeType, int64_t propertyType) const;
  std::optional<FormInput> findInputByKeys(const std::string& key, const std::string& parentKey) const;
  std::optional<FormToggle> findToggleByKeys(int64_t key, const std::string& parentKey) const;
  std::vector<FormToggle> findTogglesByParentKey(const std::string& parentKey) const;

  // The input's wording for a file of that trade code (archived codes count as live ones);
  // rent and request prices have their own wording. Never null.
  static std::string getInputTitle(const FormInput& input, int64_t tradeType);
};

}  // namespace localdb
