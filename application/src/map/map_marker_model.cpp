/*
 * Turns a stored file record into the flat values that a map pin and its card show. fromFile reads
 * the linked customer, info and location once, formats prices through priceText and takes the pin
 * colour from colorOf.
 */
#include "app/map/map_marker_model.h"

#include "local_database/entities/file.h"
#include "local_database/entities/file_info.h"
#include "local_database/util/util.h"

namespace app {

QString MapMarkerModel::priceText(std::optional<std::int64_t> price) {
  // A missing or negative price gives an empty text, while zero is still formatted.
  if (!price || *price < 0) return {};
  return QString::fromStdString(localdb::Util::putComma(price));
}

QColor MapMarkerModel::colorOf(std::int64_t tradeType) {
  switch (tradeType) {
    case 1:
      return QColor(0x9C, 0x27, 0xB0);
    case 2:
      return QColor(0xFF, 0x57, 0x22);
    case 3:
      return QColor(0x00, 0xBC, 0xD4);
    case 4:
      return QColor(0xFF, 0xEB, 0x3B);
    default:
      return QColor(0xF4, 0x43, 0x36);
  }
}

MapMarkerModel MapMarkerModel::fromFile(const localdb::File& file, bool showOwner) {
  MapMarkerModel m;
  m.id = file.id;
  m.tradeType = file.tradeType;
  m.propertyType = file.propertyType;
  if (showOwner)
    if (const auto customer = file.customer.target(); customer && customer->fullName)
      m.ownerName = QString::fromStdString(*customer->fullName);
  m.totalPrice = priceText(file.price2);
  if (isPartnershipTrade(file.tradeType)) {
    // A partnership trade shows its interest amount instead of price2, or an empty text without
    // linked info.
    const auto info = file.info.target();
    m.totalPrice = priceText(info ? info->amountOfInterest : std::nullopt);
  }
  m.rentPrice = priceText(file.price2);
  m.mortgagePrice = priceText(file.price1);
  // Without a linked location the position keeps its default; a single missing coordinate becomes
  // 0.
  if (const auto location = file.location.target())
    m.position = LatLng{location->lat.value_or(0), location->lng.value_or(0)};
  m.color = colorOf(file.tradeType);
  return m;
}

QString MapMarkerModel::title() const {
  return QString::fromStdString(localdb::Util::getTradeName(tradeType)) + QLatin1Char(' ') +
         QString::fromStdString(localdb::Util::getPropertyName(propertyType));
}

}  // namespace app
