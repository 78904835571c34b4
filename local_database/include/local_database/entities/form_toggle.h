#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/form_input.h"
#include "local_database/entities/relations.h"

namespace localdb {

// One option of the file form; choosing it shows its attached options and inputs.
struct FormToggle {
  int64_t id = 0;
  std::optional<int64_t> key;
  std::optional<std::string> parentKey;
  std::optional<std::string> title;
  std::optional<std::string> requestTitle;
  ToMany<FormToggle> attachedToggles;
  ToMany<FormInput> attachedInputs;

  bool hidden = false;  // display only: the signed-in user hides this option

  // At least one attached option or input (loads them from the store when needed).
  bool hasAttachment();

  // Equal when key and parentKey are equal.
  bool operator==(const FormToggle& other) const;
};

}  // namespace localdb
