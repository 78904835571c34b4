/*
 * Binds the JSON keys of a geocoded address to its fields and builds short labels from whichever
 * parts came. The two key tables feed the API_JSON_MODEL lines at the end. listLabel() joins an
 * area and a place and falls back on the full name, while getDisplayName() works from the address
 * parts alone.
 */
#include "api/models/map.h"

#include "models/json_fields.h"

#include <algorithm>
#include <initializer_list>

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kAddress{
    Field{"hamlet", &Address::hamlet},   Field{"village", &Address::village},
    Field{"road", &Address::road},       Field{"neighbourhood", &Address::neighbourhood},
    Field{"quarter", &Address::quarter}, Field{"suburb", &Address::suburb},
    Field{"city", &Address::city},       Field{"district", &Address::district},
    Field{"county", &Address::county},   Field{"state", &Address::state},
    Field{"country", &Address::country}, Field{"country_code", &Address::countryCode},
};

constexpr std::tuple kAddressModel{
    Field{"lat", &AddressModel::lat},
    Field{"lon", &AddressModel::lng},
    Field{"display_name", &AddressModel::displayName},
    Field{"address", &AddressModel::address},
};

// The first part given with some text, or null.
const std::string* firstNamed(std::initializer_list<const std::optional<std::string>*> parts) {
  // The pointer leads into the caller's own optional, so it holds only while that address lives
  // unchanged.
  for (const std::optional<std::string>* part : parts)
    if (*part && !(*part)->empty()) return &**part;
  return nullptr;
}

}  // namespace

std::string AddressModel::listLabel() const {
  const Address& a = address;
  const std::string* area =
      firstNamed({&a.neighbourhood, &a.district, &a.suburb, &a.quarter, &a.city, &a.county, &a.state});
  const std::string* place = firstNamed({&a.road, &a.hamlet, &a.village});
  // Equal names are given once: neighbourhood "Vanak" with road "Vanak" gives "Vanak".
  if (area && place && *area != *place) return *area + " - " + *place;
  if (area) return *area;
  if (place) return *place;
  // The geocoder's full name runs from the place outwards, its parts parted by commas (Arabic
  // or Latin).
  static const std::string kArabicComma = "\u060C";
  // A missing comma gives npos, the largest size, so min() picks the earlier comma found, and with
  // neither the whole name is kept. "Vanak , Tehran" is cut at 6 and trimmed to "Vanak".
  const std::size_t end = std::min(displayName.find(','), displayName.find(kArabicComma));
  std::string first = displayName.substr(0, end);
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
  while (!first.empty() && blank(first.back())) first.pop_back();
  first.erase(first.begin(), std::find_if_not(first.begin(), first.end(), blank));
  return first;
}

std::string Address::getDisplayName() const {
  std::string label = neighbourhood ? *neighbourhood : district.value_or(std::string());
  // Road goes before hamlet, and hamlet before village.
  const std::optional<std::string>& place = road ? road : hamlet ? hamlet : village;
  if (place) label += " - " + *place;
  return label;
}

API_JSON_MODEL(Address, kAddress)
API_JSON_MODEL(AddressModel, kAddressModel)

}  // namespace api
