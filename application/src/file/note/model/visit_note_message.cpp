/*
 * Packs a visit report into the text of a note and reads it back. The encoder puts a fixed prefix
 * before the JSON; the text reader checks that prefix, parses the rest and hands it to fromJson,
 * which throws on missing or mistyped fields. The metadata pair carries the same JSON inside an
 * object marked by customType. Both outer readers turn those exceptions into an empty result, so a
 * caller can probe any note without handling errors.
 */
#include "app/file/note/model/visit_note_message.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

#include "calendar/date_util.h"
#include "platform/json_input.h"

namespace app {

using Json = VisitNoteMessage::Json;

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Never returns, so code after a call may rely on the checked value being present.
[[noreturn]] void refuse(const char* key, const char* expected) {
  throw std::invalid_argument(std::string("visit note: \"") + key + "\" must be " + expected);
}

// The text under `key`; nothing when the key is missing or null; another type fails.
std::optional<std::string> optionalText(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) refuse(key, "a text");
  return it->get<std::string>();
}

}  // namespace

// These strings are the stored form that fromJson compares against, so changing one makes existing
// notes of that kind read as field visits. The field case shares the final return with values
// outside the enum.
std::string VisitNoteTypeX::wireValue(VisitNoteType type) {
  switch (type) {
    case VisitNoteType::phone:
      return "phone";
    case VisitNoteType::online:
      return "online";
    case VisitNoteType::field:
      break;
  }
  return "field";
}

QString VisitNoteTypeX::title(VisitNoteType type) {
  switch (type) {
    case VisitNoteType::phone:
      return QStringLiteral("بازدید تلفنی");
    case VisitNoteType::online:
      return QStringLiteral("بازدید آنلاین");
    case VisitNoteType::field:
      break;
  }
  return QStringLiteral("بازدید میدانی");
}

QString VisitNoteTypeX::icon(VisitNoteType type) {
  switch (type) {
    case VisitNoteType::phone:
      return QStringLiteral("phone");
    case VisitNoteType::online:
      return QStringLiteral("video-outline");
    case VisitNoteType::field:
      break;
  }
  return QStringLiteral("map-marker-radius");
}

// A text that is not valid UTF-8 cannot be dumped as it is; its bad bytes are replaced.
std::string VisitNoteMessage::encode() const {
  return kPrefix + toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json VisitNoteMessage::toJson() const {
  Json json = Json::object();
  json["applicant_code"] = applicantCode;
  // The code goes out under both keys, and fromJson falls back to this one when applicant_code is
  // missing or null.
  json["visitor_name"] = applicantCode;
  if (applicantId) json["applicant_id"] = *applicantId;
  json["visit_type"] = VisitNoteTypeX::wireValue(visitType);
  json["description"] = description;
  json["visit_timestamp"] = visitTimestamp;
  return json;
}

VisitNoteMessage VisitNoteMessage::fromJson(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("visit note: not a JSON object");
  VisitNoteMessage visit;

  const std::optional<std::string> type = optionalText(json, "visit_type");
  // The kind is required: missing or null ends here, while an unrecognised text passes and keeps
  // the model's initial visitType.
  if (!type) refuse("visit_type", "a text");
  // An unknown kind reads as a field visit.
  for (VisitNoteType t : {VisitNoteType::field, VisitNoteType::phone, VisitNoteType::online}) {
    if (*type == VisitNoteTypeX::wireValue(t)) {
      visit.visitType = t;
      break;
    }
  }

  // Older writers put the code under visitor_name only.
  std::optional<std::string> code = optionalText(json, "applicant_code");
  if (!code) code = optionalText(json, "visitor_name");
  visit.applicantCode = code.value_or(std::string());
  visit.applicantId = optionalText(json, "applicant_id");
  visit.description = optionalText(json, "description").value_or(std::string());

  const auto at = json.find("visit_timestamp");
  if (at == json.end()) refuse("visit_timestamp", "an integer");
  // Unsigned is tested first because is_number_integer is true for unsigned values as well;
  // testing it first would skip the range check. A null or a fraction such as 1.5 reaches the last
  // branch and is refused.
  if (at->is_number_unsigned()) {
    if (at->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      refuse("visit_timestamp", "an integer in range");
    visit.visitTimestamp = std::int64_t(at->get<std::uint64_t>());
  } else if (at->is_number_integer()) {
    visit.visitTimestamp = at->get<std::int64_t>();
  } else {
    refuse("visit_timestamp", "an integer");
  }
  return visit;
}

std::optional<VisitNoteMessage> VisitNoteMessage::tryParse(const std::optional<std::string>& message) {
  if (!message || message->empty()) return std::nullopt;
  const std::string_view prefix(kPrefix);
  // A message shorter than the prefix compares unequal, so substr below starts within the text.
  if (message->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const Json json = platform::parseJsonInput(std::string_view(*message).substr(prefix.size()));
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    return fromJson(json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json VisitNoteMessage::toMetadata() const {
  Json metadata = Json::object();
  metadata["customType"] = kCustomType;
  metadata["visit"] = toJson();
  return metadata;
}

bool VisitNoteMessage::isVisitMetadata(const std::optional<Json>& metadata) {
  if (!metadata || !metadata->is_object()) return false;
  const auto type = metadata->find("customType");
  // Only the presence of "visit" is checked, so a true result does not promise that fromMetadata
  // can read it.
  return type != metadata->end() && type->is_string() && type->get<std::string>() == kCustomType &&
         metadata->contains("visit");
}

std::optional<VisitNoteMessage> VisitNoteMessage::fromMetadata(const std::optional<Json>& metadata) {
  if (!isVisitMetadata(metadata)) return std::nullopt;
  const Json& visit = metadata->at("visit");
  try {
    // The visit may be a nested object or a JSON text holding one; other types fall through to the
    // empty result.
    if (visit.is_object()) return fromJson(visit);
    if (visit.is_string()) {
      const Json json = platform::parseJsonInput(visit.get<std::string>());
      if (json.is_discarded() || !json.is_object()) return std::nullopt;
      return fromJson(json);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string VisitNoteMessage::safeApplicantCode() const { return trimmed(applicantCode); }

std::string VisitNoteMessage::formattedApplicantCode() const {
  std::string code = safeApplicantCode();
  if (code.empty()) return code;
  // Marks inside the code are dropped before one is put in front, so "#12#3" becomes "#123" and an
  // already marked code is not marked twice.
  std::erase(code, '#');
  return "#" + code;
}

std::string VisitNoteMessage::safeDescription() const { return trimmed(description); }

QString VisitNoteMessage::formattedDate() const { return calendar::DateUtil::getDate(visitTimestamp, true); }

}  // namespace app
