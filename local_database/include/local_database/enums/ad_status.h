#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Publication state of a file on the user's public channel.
enum class AdStatus { unpublished, published, edited, suspended, unknown };

int64_t code(AdStatus value);
AdStatus adStatusFromCode(int64_t code);  // any code no value has gives `unknown`
std::string toString(AdStatus value);     // "AdStatus.published"

}  // namespace localdb
