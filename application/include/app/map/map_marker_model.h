#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"
#include "app/map/map_types.h"

namespace localdb {
struct File;
}

namespace app {

// A file's pin: what its card shows and where it stands, in the colour of its trade type.
struct FOLVAN_APP_EXPORT MapMarkerModel {
  std::int64_t id = 0;
  std::int64_t tradeType = 0;
  std::int64_t propertyType = 0;
  QString ownerName;
  QString totalPrice;
  // The title of the one amount a card shows outside rent: the total price's, or for a
  // partnership its partnership amount's as the file's form names it.
  QString totalTitle = QStringLiteral("مبلغ کل");
  QString rentPrice;
  QString mortgagePrice;
  LatLng position;
  QColor color;

  // From a stored file with its customer and location. The owner's name only when the user may
  // see owners (`showOwner`).
  static MapMarkerModel fromFile(const localdb::File& file, bool showOwner = true);
  // Empty when missing or negative, else the digits grouped by three with commas.
  static QString priceText(std::optional<std::int64_t> price);
  static QColor colorOf(std::int64_t tradeType);
  // Rent and rent requests show a mortgage and a rent; every other code one total.
  static bool isRentTrade(std::int64_t tradeType) { return tradeType == 2 || tradeType == 6; }
  // A partnership and its request keep their amount in the partnership amount, not a price.
  static bool isPartnershipTrade(std::int64_t tradeType) { return tradeType == 3 || tradeType == 7; }
  // The form's key of that amount.
  static constexpr const char* partnershipAmountKey = "amount_of_interest";
  // The card's title: the trade's name and the property type's name.
  QString title() const;

  bool operator==(const MapMarkerModel&) const = default;
};

}  // namespace app
