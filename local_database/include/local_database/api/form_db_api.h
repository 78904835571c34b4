#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"

namespace localdb {

class FolvanDatabase;
class FormDao;

// The store's entry for the downloadable definition of the file form, and for the first
// settings record made after the form is built.
//
// Made anew wherever needed; holds only the database object. Operations complete before
// they return. Nothing is caught: a malformed form document ends the call with its parse or
// JsonTypeError, a store failure with the store's error.
class FormDbApi {
 public:
  // The version of the form document this build reads; a stored form of another version
  // is built again.
  static constexpr int64_t kFormVersion = 1;

  explicit FormDbApi(FolvanDatabase& db) : db_(db) {}

  std::optional<FormCard> getFirstFormCard(int64_t tradeType, int64_t propertyType) const;
  // The cards of that pair without the toggles the signed-in user hides.
  std::vector<FormCard> findCards(int64_t tradeType, int64_t propertyType) const;
  std::vector<FormCard> getInputCards(int64_t propertyType) const;
  std::vector<FormToggle> getTogglesByParent(const std::string& parentKey) const;
  // The cards of the form customisation page.
  std::vector<FormCard> findSettingCards() const;
  std::optional<FormCard> findCardById(int64_t id) const;
  std::optional<FormInput> findInputById(int64_t id) const;
  // True when no card is stored or the stored form is not of kFormVersion; a form of another
  // version (or of none recorded) is removed before the answer.
  bool needToInitDb();
  // Replaces the stored form by the document (a JSON list of cards); a document that fails
  // to read leaves the stored form as it was.
  void initDb(const std::string& document);
  void clearForm();
  // Replaces the settings record by a new default one with a default file item template.
  void initSettings();

 private:
  FormDao& form() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
