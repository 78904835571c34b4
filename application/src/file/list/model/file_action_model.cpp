/*
 * Carries one action on a file, with a value that may be a bool, an integer, a string or nothing.
 * It writes the action as JSON and reads the value as whichever type the caller needs, converting
 * instead of failing.
 */
#include "app/file/list/model/file_action_model.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace app {

// The value keeps its own JSON type, and a missing value or date is written as null, so all four
// keys are present.
nlohmann::ordered_json FileActionModel::toJson() const {
  nlohmann::ordered_json value_json = nullptr;
  if (const bool* b = std::get_if<bool>(&value)) value_json = *b;
  else if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) value_json = *n;
  else if (const std::string* s = std::get_if<std::string>(&value)) value_json = *s;
  return nlohmann::ordered_json{{"action", action},
                                {"id", id},
                                {"value", std::move(value_json)},
                                {"date", date ? nlohmann::ordered_json(*date) : nlohmann::ordered_json(nullptr)}};
}

// Any non-zero integer is true, but of the strings only "true" is: "1" gives false.
bool FileActionModel::flag() const {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) return *n != 0;
  if (const std::string* s = std::get_if<std::string>(&value)) return *s == "true";
  return false;
}

std::int64_t FileActionModel::number() const {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) return *n;
  if (const std::string* s = std::get_if<std::string>(&value)) {
    std::int64_t out = 0;
    // The whole string must be a number that fits 64 bits: "42" gives 42, while "42a", an empty
    // string or an overflow falls through to 0.
    const auto [end, error] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (error == std::errc() && end == s->data() + s->size()) return out;
  }
  return 0;
}

std::string FileActionModel::text() const {
  if (const std::string* s = std::get_if<std::string>(&value)) return *s;
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
  return std::string();
}

const char* FileActionModel::pinnedMessage(bool pinned) {
  return pinned ? "فایل با موفقیت سنجاق شد." : "سنجاق فایل برداشته شد.";
}

}  // namespace app
