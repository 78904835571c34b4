/*
 * Turns the stored text entries of a contact into enum values; an absent list gives an empty
 * vector.
 */
#include "local_database/entities/contact.h"

namespace localdb {

std::vector<ContactType> Contact::types() const {
  std::vector<ContactType> result;
  if (!typeList) return result;
  result.reserve(typeList->size());
  // An unreadable entry becomes unknown instead of being dropped, so result and typeList keep
  // equal length.
  for (const auto& entry : *typeList) result.push_back(contactTypeFromText(entry));
  return result;
}

}  // namespace localdb
