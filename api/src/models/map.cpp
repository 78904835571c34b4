#include "api/models/map.h"

#include "models/json_fields.h"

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

}  // namespace

std::string Address::getDisplayName() const {
  std::string label = neighbourhood ? *neighbourhood : district.value_or(std::string());
  const std::optional<std::string>& place = road ? road : hamlet ? hamlet : village;
  if (place) label += " - " + *place;
  return label;
}

API_JSON_MODEL(Address, kAddress)
API_JSON_MODEL(AddressModel, kAddressModel)

}  // namespace api
