#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/common_export.h"

namespace app {

// How an applicant visited a property; the names are the wire values.
enum class VisitNoteType { field, phone, online };

struct FOLVAN_APP_EXPORT VisitNoteTypeX {
  static std::string wireValue(VisitNoteType type);
  // Shown on chips and cards.
  static QString title(VisitNoteType type);
  // A Material Design Icons name.
  static QString icon(VisitNoteType type);
};

// A visit recorded in a file's conversation. It travels as an ordinary text note whose message
// is kPrefix followed by the visit's compact JSON object, and inside the chat view as the
// metadata of a custom message. Readers that do not know the prefix show the raw text.
struct FOLVAN_APP_EXPORT VisitNoteMessage {
  using Json = nlohmann::ordered_json;

  static constexpr const char* kPrefix = "__VISIT_NOTE__";
  static constexpr const char* kCustomType = "visit_note";

  std::string applicantCode;               // as typed; may be empty
  std::optional<std::string> applicantId;  // the applicant file's server id when known
  VisitNoteType visitType = VisitNoteType::field;
  std::string description;
  std::int64_t visitTimestamp = 0;  // milliseconds since the epoch

  bool operator==(const VisitNoteMessage&) const = default;

  // The message text: the prefix and the compact JSON, non-ASCII written as it is.
  std::string encode() const;
  // Keys in this order: applicant_code, visitor_name (the same code), applicant_id (only when
  // set), visit_type, description, visit_timestamp.
  Json toJson() const;
  // Throws std::invalid_argument on a missing or non-text visit_type, a visit_timestamp that is
  // not an integer, or a value of the wrong type under a key that is read.
  static VisitNoteMessage fromJson(const Json& json);
  // The visit a note's message holds, or nothing: never throws.
  static std::optional<VisitNoteMessage> tryParse(const std::optional<std::string>& message);

  // {"customType": "visit_note", "visit": toJson()}
  Json toMetadata() const;
  // A present map whose customType is "visit_note" and that has the key "visit".
  static bool isVisitMetadata(const std::optional<Json>& metadata);
  // The visit as a map or as its JSON text; nothing otherwise.
  static std::optional<VisitNoteMessage> fromMetadata(const std::optional<Json>& metadata);

  std::string safeApplicantCode() const;
  // "#" and the trimmed code without any "#" in it; empty for an empty code.
  std::string formattedApplicantCode() const;
  std::string safeDescription() const;
  // The Jalali date and the time of the visit in local time: "yyyy/mm/dd  hh:mm".
  QString formattedDate() const;
};

}  // namespace app
