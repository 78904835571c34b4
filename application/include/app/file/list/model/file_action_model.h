#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/common/common_export.h"

namespace app {

// The value of an action: a flag ("bin", "pin", "delete"), a number ("archive", "label",
// "date.register") or a text ("assignTo").
using FileActionValue = std::variant<std::monostate, bool, std::int64_t, std::string>;

// One action on one file, as the file list and the details page carry it to their state holder.
struct FOLVAN_APP_EXPORT FileActionModel {
  std::string action;
  std::string id;  // the file's server id; empty when it has none
  FileActionValue value;
  std::optional<std::int64_t> date;  // milliseconds since the epoch ("archive")

  // {"action", "id", "value", "date"}; the date is null when absent.
  nlohmann::ordered_json toJson() const;

  // The value read as the action needs it: a number is true when not 0 and a text when it is
  // "true"; a flag is 1 or 0 and a text its decimal number (0 when it is none).
  bool flag() const;
  std::int64_t number() const;
  std::string text() const;

  bool operator==(const FileActionModel&) const = default;

  // What a pin or unpin accepted by the server says: the list and the details show no more
  // than a changed icon.
  static const char* pinnedMessage(bool pinned);
};

}  // namespace app
