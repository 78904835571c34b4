#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// Role of a contact; `Contact.typeList` holds the decimal texts of these codes.
enum class ContactType { owner, buyer, landlord, tenant, guard, other, unknown };

int64_t code(ContactType value);
ContactType contactTypeFromCode(int64_t code);
// A `typeList` entry: the decimal text of a code; text that is no number gives `unknown`.
ContactType contactTypeFromText(const std::string& text);
std::string toString(ContactType value);

}  // namespace localdb
