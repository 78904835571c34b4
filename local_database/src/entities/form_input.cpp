/*
 * Chooses the label of a form input by trade type: fixed texts for some price fields, otherwise
 * the input's own title or request title.
 */
#include "local_database/entities/form_input.h"

namespace localdb {

std::string FormInput::getTitle(int64_t tradeType) const {
  // Values above 8 share the labels of the value 8 lower: 10 is treated as 2 and 14 as 6, while 8
  // itself stays 8.
  const int64_t trade = tradeType > 8 ? tradeType - 8 : tradeType;
  const std::string keyText = key.value_or("");
  const bool priceGroup = parentKey && *parentKey == "price";
  if (trade == 2 && priceGroup) {
    if (keyText == "price_1") return "مبلغ رهن";
    if (keyText == "price_2") return "مبلغ اجاره";
    if (keyText == "total_price") return "اجاره کل";
  }
  if (trade == 6 && priceGroup) {
    if (keyText == "price_1") return "سقف مبلغ رهن";
    if (keyText == "price_2") return "سقف مبلغ اجاره";
    if (keyText == "total_price") return "اجاره کل";
  }
  // Unlike the cases above, this one does not look at parentKey.
  if (trade == 7 && keyText == "price_2") return "سقف مبلغ مشارکت";
  // Trades 5 and up take requestTitle; an absent one gives an empty string, with no fallback to
  // title.
  return (trade > 4 ? requestTitle : title).value_or("");
}

std::string FormInput::toString() const {
  return parentKey.value_or("null") + "." + key.value_or("null") + " ==> " + title.value_or("null");
}

}  // namespace localdb
