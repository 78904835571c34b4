/*
 * Carries the argument of the file details page as JSON text and back. Writing puts in the
 * required keys every time and the optional ones only when they hold a value. Reading goes from
 * text to a parsed value to the model, and yields either a whole model or nothing: one required
 * key missing or of the wrong type discards the rest.
 */
#include "app/file/details/model/file_details_open_model.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include "local_database/util/get_members.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileDetailsOpenModel, "folvan.file_details")

namespace {

using Json = nlohmann::ordered_json;

// Takes the type test as a pointer to a Json member function, so one helper serves booleans,
// integers and arrays. The result refers into the given json, which must outlive it.
const Json& requiredMember(const Json& json, const char* key, bool (Json::*is)() const noexcept) {
  const auto it = json.find(key);
  if (it == json.end() || !((*it).*is)()) throw localdb::JsonTypeError(std::string("\"") + key + "\" missing or mistyped");
  return *it;
}

}  // namespace

Json FileDetailsOpenModel::toJson() const {
  // Made an array explicitly: with no filters a plain Json would stay null, and fromJson would
  // refuse it.
  Json list = Json::array();
  for (const localdb::FilterModel& f : filters) list.push_back(f.toJson());
  Json json{{"channel_page", channelPage},
            {"current_id", currentId},
            {"filters", std::move(list)},
            {"page", page},
            {"requires_access_check", requiresAccessCheck}};
  if (tradeType) json["trade_type"] = *tradeType;
  if (propertyType) json["property_type"] = *propertyType;
  if (orderType) json["order_type"] = *orderType;
  if (orderField) json["order_field"] = *orderField;
  if (keyword) json["keyword"] = *keyword;
  if (currentIndex) json["current_index"] = *currentIndex;
  if (fileId) json["file_id"] = *fileId;
  if (matchTag) json["match_tag"] = *matchTag;
  if (matchFileId) json["match_file_id"] = *matchFileId;
  if (folvanName) json["folvanName"] = *folvanName;
  if (folvanColor) json["folvanColor"] = *folvanColor;
  // An unknown type is left out, and reading without the key leaves pageType as the model was
  // built.
  if (pageType != FileListPageType::unknown) json["page_type"] = name(pageType).toStdString();
  return json;
}

QString FileDetailsOpenModel::toJsonText() const { return QString::fromStdString(toJson().dump()); }

std::optional<FileDetailsOpenModel> FileDetailsOpenModel::fromJson(const Json& json) {
  using localdb::GetMembers;
  // Also stops text that could not be parsed, since the discarded value is no object.
  if (!json.is_object()) return std::nullopt;
  try {
    FileDetailsOpenModel model;
    model.channelPage = requiredMember(json, "channel_page", &Json::is_boolean).get<bool>();
    // Integers must be written as such: 12 passes, 12.0 is refused.
    model.currentId = requiredMember(json, "current_id", &Json::is_number_integer).get<std::int64_t>();
    for (const Json& element : requiredMember(json, "filters", &Json::is_array))
      model.filters.push_back(localdb::FilterModel::fromJson(element));
    model.page = requiredMember(json, "page", &Json::is_number_integer).get<std::int64_t>();
    // Without a value the access check stays on, the stricter choice for the page's reader.
    model.requiresAccessCheck = GetMembers::getBoolNullable(json, "requires_access_check").value_or(true);
    model.tradeType = GetMembers::getIntNullable(json, "trade_type");
    model.propertyType = GetMembers::getIntNullable(json, "property_type");
    model.orderType = GetMembers::getStringNullable(json, "order_type");
    model.orderField = GetMembers::getStringNullable(json, "order_field");
    model.keyword = GetMembers::getStringNullable(json, "keyword");
    model.currentIndex = GetMembers::getIntNullable(json, "current_index");
    model.fileId = GetMembers::getIntNullable(json, "file_id");
    model.matchTag = GetMembers::getIntNullable(json, "match_tag");
    model.matchFileId = GetMembers::getStringNullable(json, "match_file_id");
    model.folvanName = GetMembers::getStringNullable(json, "folvanName");
    model.folvanColor = GetMembers::getStringNullable(json, "folvanColor");
    if (const auto type = GetMembers::getStringNullable(json, "page_type"))
      model.pageType = fileListPageTypeFromName(QString::fromStdString(*type));
    return model;
  } catch (const localdb::JsonTypeError& error) {
    qCDebug(lcFileDetailsOpenModel) << "unreadable file details argument:" << error.what();
    return std::nullopt;
  }
}

std::optional<FileDetailsOpenModel> FileDetailsOpenModel::fromJsonText(const QString& text) {
  // With false as the last argument a syntax error gives a discarded value and no exception, so
  // the catch above need not handle it.
  return fromJson(Json::parse(text.toStdString(), nullptr, false));
}

// With fileId set, the details page loads this one record and reads no list pages.
FileDetailsOpenModel FileDetailsOpenModel::forFile(std::int64_t localId) {
  FileDetailsOpenModel model;
  model.fileId = localId;
  return model;
}

}  // namespace app
