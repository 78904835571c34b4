#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/relations.h"

namespace localdb {

// A group of inputs and options of the file form for one trade and property type.
struct FormCard {
  int64_t id = 0;
  std::optional<std::string> title;
  ToOne<FormInput> stepper;
  std::optional<int64_t> tradeType;
  std::optional<int64_t> propertyType;
  bool singleSelect = false;
  ToMany<FormInput> inputs;
  ToMany<FormToggle> toggles;

  std::vector<std::string> values;  // display only: texts of a card built for a detail page or print
};

}  // namespace localdb
