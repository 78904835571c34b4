/*
 * Serves form cards, toggles and inputs from FormDao, and decides whether the stored form must be
 * built again. needToInitDb comes before initDb, since it may empty the form that initDb then
 * fills from a document.
 */
#include "local_database/api/form_db_api.h"

#include "local_database/dao/form_dao.h"
#include "local_database/dao/settings_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

FormDao& FormDbApi::form() const { return db_.getDao<FormDao>(); }

std::optional<FormCard> FormDbApi::getFirstFormCard(int64_t tradeType, int64_t propertyType) const {
  return form().getFirstFormCard(tradeType, propertyType);
}

std::vector<FormCard> FormDbApi::findCards(int64_t tradeType, int64_t propertyType) const {
  return form().findCards(tradeType, propertyType);
}

std::vector<FormCard> FormDbApi::getInputCards(int64_t propertyType) const {
  return form().getInputCards(propertyType);
}

std::vector<FormToggle> FormDbApi::getTogglesByParent(const std::string& parentKey) const {
  return form().findTogglesByParentKey(parentKey);
}

std::vector<FormCard> FormDbApi::findSettingCards() const { return form().getSettingsCards(); }

// The template argument alone decides whether the id is looked up among cards or, as in
// findInputById, among inputs.
std::optional<FormCard> FormDbApi::findCardById(int64_t id) const { return form().findById<FormCard>(id); }

std::optional<FormInput> FormDbApi::findInputById(int64_t id) const { return form().findById<FormInput>(id); }

// Not a pure query: a stored version other than kFormVersion wipes the form before true is
// returned. With a matching version, 0 cards gives true and 12 cards gives false.
bool FormDbApi::needToInitDb() {
  const uint64_t cards = form().cardSize();
  const int64_t version = db_.config().getFormVersion();
  if (version != kFormVersion) {
    form().removeAll();
    return true;
  }
  return cards == 0;
}

void FormDbApi::initDb(const std::string& document) { form().initFormDb(document); }

void FormDbApi::clearForm() { form().removeAll(); }

void FormDbApi::initSettings() { db_.getDao<SettingsDao>().init(); }

}  // namespace localdb
