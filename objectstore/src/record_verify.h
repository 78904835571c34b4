#pragma once

#include <cstddef>
#include <cstdint>

#include "objectstore/model.h"

namespace objectstore::detail {

// Verifies the table of a record and the fields of the given properties only.
bool verifyProperties(const uint8_t* data, std::size_t size, const ModelProperty* const* props,
                      std::size_t count);

}  // namespace objectstore::detail
