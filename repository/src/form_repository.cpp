/*
 * Gives the pages read access to the stored forms and starts, fills or clears the form tables.
 * Each method is one call on `formDbApi_` inside `guarded`, with a fallback that fits its result:
 * an empty list, nothing, or a yes or no.
 */
#include "repository/form_repository.h"

#include "repository_support.h"

namespace repository {

using localdb::FormCard;
using localdb::FormToggle;
using support::guarded;

// Trades 9 to 16 map to 1 to 8, so 12 looks up the cards of 4. Values outside that range, such as
// 17, are passed on unchanged.
std::vector<FormCard> FormRepository::findCards(std::int64_t tradeType, std::int64_t propertyType) const {
  // An archived file keeps the form of its live trade.
  const std::int64_t trade = tradeType >= 9 && tradeType <= 16 ? tradeType - 8 : tradeType;
  return guarded("findCards", std::vector<FormCard>(), [&] { return formDbApi_.findCards(trade, propertyType); });
}

std::vector<FormToggle> FormRepository::getTradeTypes() const {
  return guarded("getTradeTypes", std::vector<FormToggle>(), [&] { return formDbApi_.getTogglesByParent("trade"); });
}

std::vector<FormToggle> FormRepository::getPropertyTypes() const {
  return guarded("getPropertyTypes", std::vector<FormToggle>(),
                 [&] { return formDbApi_.getTogglesByParent("property"); });
}

std::vector<FormCard> FormRepository::findSettingCards() const {
  return guarded("findSettingCards", std::vector<FormCard>(), [&] { return formDbApi_.findSettingCards(); });
}

std::vector<FormCard> FormRepository::getInputCards(std::int64_t propertyType) const {
  return guarded("getInputCards", std::vector<FormCard>(), [&] { return formDbApi_.getInputCards(propertyType); });
}

std::optional<FormCard> FormRepository::findCardById(std::int64_t id) const {
  return guarded("findCardById", std::optional<FormCard>(), [&] { return formDbApi_.findCardById(id); });
}

std::optional<localdb::FormInput> FormRepository::findInputBy(std::int64_t id) const {
  return guarded("findInputBy", std::optional<localdb::FormInput>(), [&] { return formDbApi_.findInputById(id); });
}

// The fallback is true here, while the other yes-or-no methods use false: a check that fails
// counts as a form still to be set up.
bool FormRepository::needToInitDb() const {
  return guarded("needToInitDb", true, [&] { return formDbApi_.needToInitDb(); });
}

bool FormRepository::initDb(const std::string& document) const {
  // True only says that `initDb` ended without throwing, as the lambda reads no result from it.
  // The two methods below work the same way.
  return guarded("initDb", false, [&] {
    formDbApi_.initDb(document);
    return true;
  });
}

bool FormRepository::initSettings() const {
  return guarded("initSettings", false, [&] {
    formDbApi_.initSettings();
    return true;
  });
}

bool FormRepository::clearFormDb() const {
  return guarded("clearFormDb", false, [&] {
    formDbApi_.clearForm();
    return true;
  });
}

}  // namespace repository
