/*
 * Describes a file list page before it opens: its filters, title, colours, sort order and
 * behaviour flags. The builders turn a folder, district, contact, agent, report or similar source
 * into such a description, most of them by taking the common defaults from standard() and adding
 * filters. The result can travel as JSON text and be read back, with unreadable input giving no
 * model instead of an exception. pageType() then derives the kind of page from the flags. Windows
 * relative to the present go through a replaceable clock.
 */
#include "app/file/list/model/file_list_open_model.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include "app/common/util/utility_lookups.h"
#include "calendar/date_util.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/user.h"
#include "local_database/models/user_model.h"
#include "local_database/util/get_members.h"
#include "repository/folvan_model.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileListOpenModel, "folvan.file_list")

namespace {

using Json = nlohmann::ordered_json;
using localdb::FilterModel;
using localdb::FilterValueModel;

// An average month in milliseconds: the unit of the old-file and rent-due windows.
constexpr std::int64_t kMonthMs = 2'629'743'000;

std::int64_t systemClock() { return QDateTime::currentMSecsSinceEpoch(); }
std::int64_t (*clockFn)() = systemClock;

// Both values are text, numbers and booleans included; a second value makes the filter a range, as
// in trade_ref from "1" to "16".
FilterModel filter(std::string key, std::string value1, std::optional<std::string> value2 = std::nullopt) {
  return FilterModel(std::move(key), FilterValueModel(std::move(value1), std::move(value2)));
}

// What every opener starts from: a filtered page with the access rule and the default picture.
FileListOpenModel standard(std::string title) {
  FileListOpenModel model;
  model.isFiltered = true;
  model.requiresAccessCheck = true;
  model.emptyAnimation = FileListOpenModel::placeholder("folvan_empty.webp");
  model.pageTitle = std::move(title);
  return model;
}

// A required member of one JSON kind.
template <class T>
T required(const Json& json, const char* key, bool (Json::*is)() const noexcept) {
  const auto it = json.find(key);
  // A null member counts as mistyped too. Checking the kind first means get() below can't throw
  // the JSON library's own exception, which fromJson() doesn't catch.
  if (it == json.end() || !((*it).*is)()) throw localdb::JsonTypeError(std::string("\"") + key + "\" missing or mistyped");
  return it->get<T>();
}

}  // namespace

Json FileListOpenModel::toJson() const {
  Json list = Json::array();
  for (const FilterModel& f : filters) list.push_back(f.toJson());
  Json json{{"filters", std::move(list)},
            {"channel_page", channelPage},
            {"page_title", pageTitle},
            {"remove_when_delete", removeWhenDelete},
            {"is_search", isSearch},
            {"is_filtered", isFiltered},
            {"lottie_animation", emptyAnimation},
            {"can_set_archive_date", canSetArchiveDate},
            {"requires_access_check", requiresAccessCheck}};
  // Unset optionals are left out rather than written as null; fromJson() reads these keys as
  // nullable, so they come back unset.
  if (tradeType) json["trade_type"] = *tradeType;
  if (propertyType) json["property_type"] = *propertyType;
  if (folvanId) json["folvan_id"] = *folvanId;
  if (folvanColor) json["folvan_color"] = *folvanColor;
  if (actionBarColor) json["action_bar_color"] = *actionBarColor;
  if (matchFileId) json["match_file_id"] = *matchFileId;
  if (orderField) json["order_field"] = *orderField;
  if (orderType) json["order_type"] = *orderType;
  return json;
}

QString FileListOpenModel::toJsonText() const { return QString::fromStdString(toJson().dump()); }

// Strict about the keys toJson() always writes, lenient about the optional ones. One bad member
// rejects the whole model, so callers never get a half-filled page.
std::optional<FileListOpenModel> FileListOpenModel::fromJson(const Json& json) {
  using localdb::GetMembers;
  if (!json.is_object()) return std::nullopt;
  try {
    FileListOpenModel model;
    const auto it = json.find("filters");
    if (it == json.end() || !it->is_array()) throw localdb::JsonTypeError("\"filters\" missing or not a list");
    for (const Json& element : *it) model.filters.push_back(FilterModel::fromJson(element));
    model.channelPage = required<bool>(json, "channel_page", &Json::is_boolean);
    model.pageTitle = required<std::string>(json, "page_title", &Json::is_string);
    model.removeWhenDelete = required<bool>(json, "remove_when_delete", &Json::is_boolean);
    model.isSearch = required<bool>(json, "is_search", &Json::is_boolean);
    model.isFiltered = required<bool>(json, "is_filtered", &Json::is_boolean);
    model.emptyAnimation = required<std::string>(json, "lottie_animation", &Json::is_string);
    model.canSetArchiveDate = required<bool>(json, "can_set_archive_date", &Json::is_boolean);
    // Text without this key is still accepted and falls on the strict side: the access check stays
    // required.
    model.requiresAccessCheck = GetMembers::getBoolNullable(json, "requires_access_check").value_or(true);
    model.tradeType = GetMembers::getIntNullable(json, "trade_type");
    model.propertyType = GetMembers::getIntNullable(json, "property_type");
    model.folvanId = GetMembers::getIntNullable(json, "folvan_id");
    model.folvanColor = GetMembers::getIntNullable(json, "folvan_color");
    model.actionBarColor = GetMembers::getIntNullable(json, "action_bar_color");
    model.matchFileId = GetMembers::getIntNullable(json, "match_file_id");
    model.orderField = GetMembers::getStringNullable(json, "order_field");
    model.orderType = GetMembers::getStringNullable(json, "order_type");
    return model;
  } catch (const localdb::JsonTypeError& error) {
    qCDebug(lcFileListOpenModel) << "unreadable file list argument:" << error.what();
    return std::nullopt;
  }
}

std::optional<FileListOpenModel> FileListOpenModel::fromJsonText(const QString& text) {
  // With exceptions turned off, malformed text parses to a discarded value, which is not an
  // object, so fromJson() returns nullopt for it.
  return fromJson(Json::parse(text.toStdString(), nullptr, false));
}

// The order of the tests matters, since several marks can be set at once. A filtered page that
// also has a folvanId is still filtered, and a page with no mark at all counts as a match page.
FileListPageType FileListOpenModel::pageType() const {
  if (isFiltered) return FileListPageType::filtered;
  if (isSearch) return FileListPageType::search;
  if (folvanId) return FileListPageType::folvan;
  if (channelPage) return FileListPageType::channel;
  return FileListPageType::match;
}

std::string FileListOpenModel::placeholder(const char* name) {
  return (UtilityLookups::assetsRoot() + QStringLiteral("/image/placeholder/") + QString::fromUtf8(name)).toStdString();
}

std::int64_t FileListOpenModel::now() { return clockFn(); }

// Null brings the system clock back. The pointer is shared by the whole process, so a replaced
// clock stays in force until it is set again.
void FileListOpenModel::setClock(std::int64_t (*clock)()) { clockFn = clock ? clock : systemClock; }

FileListOpenModel FileListOpenModel::fromFolvan(const repository::FolvanModel& model) {
  const localdb::Folvan& folvan = model.folvan;
  FileListOpenModel out = standard(model.getChronologicalTitle());
  for (const localdb::FolvanFilter& stored : folvan.filters) out.filters.push_back(FilterModel::fromFolvanFilter(stored));
  out.tradeType = folvan.tradeType;
  out.propertyType = folvan.propertyType;
  out.folvanId = folvan.id;
  out.folvanColor = folvan.color;
  out.actionBarColor = folvan.color;
  out.orderField = folvan.orderField;
  out.orderType = folvan.orderType;
  // Undoes what standard() set. pageType() tests this flag first, so leaving it on would make the
  // page filtered instead of folvan.
  out.isFiltered = false;
  return out;
}

FileListOpenModel FileListOpenModel::fromDistrict(const localdb::District& district) {
  FileListOpenModel out = standard("فایل های محله " + district.title.value_or(std::string()));
  // The range 1 to 16 takes in current and archived files alike, the two halves that forReport()
  // splits into 1 to 8 and 9 to 16.
  out.filters = {filter("district_id", std::to_string(district.id)), filter("trade_ref", "1", "16"),
                 filter("ignore_delete", "true")};
  return out;
}

FileListOpenModel FileListOpenModel::fromHashtag(const localdb::Hashtag& hashtag) {
  FileListOpenModel out = standard("فایل های برچسب " + hashtag.title.value_or(std::string()));
  out.filters = {filter("hashtag_id", std::to_string(hashtag.id)), filter("trade_ref", "1", "16"),
                 filter("ignore_delete", "true")};
  return out;
}

FileListOpenModel FileListOpenModel::fromContact(const localdb::Contact& contact, std::int64_t type) {
  FileListOpenModel out = standard("فایل های " + contact.fullName.value_or(std::string()));
  // The same contact id is matched against a different key by role: type 17 looks for files it
  // guards, any other type for files it is the customer of.
  out.filters = {filter(type == 17 ? "guard_id" : "customer_id", std::to_string(contact.id)),
                 filter("trade_ref", "1", "16"), filter("ignore_delete", "true")};
  // An empty path replaces the default picture that standard() put in.
  out.emptyAnimation.clear();
  return out;
}

FileListOpenModel FileListOpenModel::forOldFiles(const std::optional<localdb::UserModel>& user) {
  FileListOpenModel out = standard("فایل های قدیمی");
  // A manager's own files carry no agent.
  const std::int64_t agent = !user || user->isManager() ? 0 : user->user.id;
  out.filters = {filter("trade_ref", "1", "8"), filter("agent_id", std::to_string(agent)),
                 filter("date", "0", std::to_string(now() - kMonthMs))};
  out.removeWhenDelete = true;
  return out;
}

FileListOpenModel FileListOpenModel::forManualCode(const std::string& code) {
  FileListOpenModel out = standard("فایل های شناسه " + code);
  out.filters = {filter("code.manual", code), filter("trade_ref", "1", "16"), filter("ignore_delete", "true")};
  return out;
}

// Filters on the pin mark alone, with no trade_ref range.
FileListOpenModel FileListOpenModel::forPin() {
  FileListOpenModel out = standard("فایل های سنجاق شده");
  out.filters = {filter("status.pin", "true")};
  return out;
}

// Matches on agent_ref, a text reference, whereas fromAgent() matches on the numeric agent_id.
FileListOpenModel FileListOpenModel::forAgentFiles(const std::string& agentRef) {
  FileListOpenModel out = standard("فایل های من");
  out.filters = {filter("agent_ref", agentRef)};
  return out;
}

// Limits the trade type through the model's own field, not through a trade_ref filter like most of
// its neighbours.
FileListOpenModel FileListOpenModel::forRentDue() {
  FileListOpenModel out = standard("سررسید اجاره");
  // Archived rents (10 = rent + 8) registered between thirteen and eleven months ago.
  const std::int64_t t = now();
  // The window is two months wide and centred on one year ago. With t at 100,000,000,000 it runs
  // from 65,813,341,000 to 71,072,827,000.
  out.filters = {filter("date", std::to_string(t - 13 * kMonthMs), std::to_string(t - 11 * kMonthMs))};
  out.tradeType = 10;
  out.canSetArchiveDate = true;
  return out;
}

FileListOpenModel FileListOpenModel::fromAgent(const localdb::User& agent) {
  FileListOpenModel out = standard("فایل های " + agent.fullName.value_or(std::string()));
  out.filters = {filter("agent_id", std::to_string(agent.id)), filter("trade_ref", "1", "16"),
                 filter("ignore_delete", "true")};
  return out;
}

// The title shows both dates as calendar text, while the filter below carries the raw start and
// end values.
FileListOpenModel FileListOpenModel::forReport(const std::optional<localdb::User>& user, std::int64_t start,
                                               std::int64_t end, bool archived) {
  FileListOpenModel out = standard((QStringLiteral("فایل های ثبت شده از تاریخ ") + calendar::DateUtil::getDate(start) + QStringLiteral(" تا  ") +
                                    calendar::DateUtil::getDate(end))
                                       .toStdString());
  // Archived trade types lie 8 above the current ones, so current type 2 falls in the first half
  // and its archived form, 10, in the second.
  out.filters.push_back(archived ? filter("trade_ref", "9", "16") : filter("trade_ref", "1", "8"));
  // The agency account sees all of its files; anyone else only their own.
  if (!user || user->userType != localdb::UserType::user)
    out.filters.push_back(filter("agent_id", std::to_string(user ? user->id : 0)));
  out.filters.push_back(filter("date", std::to_string(start), std::to_string(end)));
  out.removeWhenDelete = true;
  return out;
}

}  // namespace app
