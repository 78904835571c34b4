/*
 * Plain record of building details that a File links to through its `info` relation, kept apart
 * from the file's own columns.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace localdb {

// Building details of a file; every member but the id may be absent.
struct FileInfo {
  int64_t id = 0;
  std::optional<double> percentageFromArea;
  // An optional holding 0 is a real value: floor 0 differs from no floor given, so test for
  // presence, not for zero.
  std::optional<int64_t> floor;
  std::optional<int64_t> totalFloors;
  std::optional<int64_t> unit;
  std::optional<int64_t> totalUnits;
  std::optional<int64_t> buildYear;
  std::optional<double> floorSpace;
  std::optional<double> frontOfStore;
  std::optional<double> balcony;
  std::optional<double> warehouse;
  std::optional<int64_t> numberOfOwners;
  std::optional<double> manufacturerShare;
  std::optional<int64_t> grantAmount;
  std::optional<int64_t> amountOfInterest;
  std::optional<int64_t> deliveryPeriod;
  std::optional<int64_t> numberOfPersons;
  std::optional<int64_t> numberOfParking;
};

}  // namespace localdb
