/*
 * Compares toggles by key and parent key alone, so differing attachments do not make them unequal.
 */
#include "local_database/entities/form_toggle.h"

namespace localdb {

bool FormToggle::hasAttachment() { return !attachedToggles.empty() || !attachedInputs.empty(); }

bool FormToggle::operator==(const FormToggle& other) const {
  return key == other.key && parentKey == other.parentKey;
}

}  // namespace localdb
