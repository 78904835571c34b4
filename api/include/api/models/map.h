#pragma once

#include "api/models/json_model.h"

#include <optional>
#include <string>

namespace api {

// The parts of a geocoder hit's address.
struct Address {
  std::optional<std::string> hamlet;
  std::optional<std::string> village;
  std::optional<std::string> road;
  std::optional<std::string> neighbourhood;
  std::optional<std::string> quarter;
  std::optional<std::string> suburb;
  std::optional<std::string> city;
  std::optional<std::string> district;
  std::optional<std::string> county;
  std::optional<std::string> state;
  std::optional<std::string> country;
  std::optional<std::string> countryCode;  // country_code

  // The short label of a hit: the neighbourhood (else the district, else empty), then " - " and
  // the road (else the hamlet, else the village) when there is one.
  std::string getDisplayName() const;

  [[nodiscard]] static Address fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Address&) const = default;
};

// One geocoder hit; every key is required.
struct AddressModel {
  std::string lat;  // decimal text
  std::string lng;  // "lon", decimal text
  std::string displayName;
  Address address;

  // The name under which the map's search lists the hit: the short label of its address when
  // that names an area; otherwise the nearest area the address has (suburb, quarter, city,
  // county, state) with the road, hamlet or village, or that place alone; and, when the address
  // holds none of these, the first part of the full name.
  std::string listLabel() const;

  [[nodiscard]] static AddressModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AddressModel&) const = default;
};

}  // namespace api
