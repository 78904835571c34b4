#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// The current tenant of a rented property.
struct Tenant {
  int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> phone;
  std::optional<int64_t> rent;
  std::optional<int64_t> mortgage;  // the deposit
  std::optional<int64_t> dueDate;   // when the lease comes due (ms since the epoch)
};

}  // namespace localdb
