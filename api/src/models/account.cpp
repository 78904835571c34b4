/*
 * Maps accounts, agents and their nested parts between JSON and C++ structs. The tables pair a
 * server key with a member pointer, and the macro lines at the end turn each table into its
 * model's fromJson and toJson. A C++ member can be renamed freely, but changing a key string
 * changes what is exchanged with the server.
 */
#include "api/models/account.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kLocation{Field{"lat", &Location::lat}, Field{"lng", &Location::lng}};

// The suffixes _1 and _2 select the first and second members: "mobile_2" fills secondMobile.
constexpr std::tuple kPersonalInfo{
    Field{"email", &PersonalInfo::email},           Field{"site", &PersonalInfo::site},
    Field{"address", &PersonalInfo::address},       Field{"mobile_1", &PersonalInfo::firstMobile},
    Field{"mobile_2", &PersonalInfo::secondMobile}, Field{"phone_1", &PersonalInfo::firstPhone},
    Field{"phone_2", &PersonalInfo::secondPhone},   Field{"telegram", &PersonalInfo::telegram},
    Field{"instagram", &PersonalInfo::instagram},   Field{"whatsapp", &PersonalInfo::whatsapp},
};

constexpr std::tuple kDevice{
    Field{"_id", &Device::serverId},
    Field{"app", &Device::app},
    Field{"model", &Device::model},
    Field{"os", &Device::os},
    Field{"ip", &Device::ip},
    Field{"token", &Device::token},
    Field{"current_version", &Device::version},
    Field{"last_seen", &Device::lastSeen},
    Field{"notification_token", &Device::notificationToken},
    Field{"platform", &Device::platform},
};

// The key "type" fills the member called status, so key and member names do not match here.
constexpr std::tuple kAccountStatus{Field{"type", &AccountStatus::status}, Field{"text", &AccountStatus::text}};

constexpr std::tuple kAccountSetting{Field{"form", &AccountSetting::form},
                                     Field{"rent_rate", &AccountSetting::rentRate}};

// "map" fills location and "user_ref" fills parent. Lookup is by exact spelling, so "localId" must
// keep its capital. A key without a row is ignored on reading and is therefore absent from what
// toJson writes back.
constexpr std::tuple kAccount{
    Field{"_id", &Account::id},
    Field{"localId", &Account::localId},
    Field{"profile_image", &Account::image},
    Field{"mobile", &Account::mobile},
    Field{"city_ref", &Account::cityId},
    Field{"province_ref", &Account::provinceId},
    Field{"name_family", &Account::fullName},
    Field{"business_name", &Account::businessName},
    Field{"union_code", &Account::unionCode},
    Field{"map", &Account::location},
    Field{"info", &Account::info},
    Field{"desc", &Account::description},
    Field{"device", &Account::devices},
    Field{"type", &Account::type},
    Field{"user_ref", &Account::parent},
    Field{"status", &Account::status},
    Field{"country_code", &Account::countryCode},
    Field{"setting", &Account::setting},
    Field{"access", &Account::access},
    Field{"offline", &Account::offline},
    Field{"reset", &Account::reset},
    Field{"login_popup", &Account::loginPopup},
    Field{"national_code", &Account::nationalCode},
    Field{"email_verified", &Account::email_verified},
};

constexpr std::tuple kAgentDate{Field{"create", &AgentDate::create}, Field{"edit", &AgentDate::edit},
                                Field{"colleague", &AgentDate::colleague}};

// "user_ref" fills user here, whereas in kAccount the same key fills parent.
constexpr std::tuple kAgent{
    Field{"type", &Agent::type},     Field{"access", &Agent::access},   Field{"status", &Agent::status},
    Field{"date", &Agent::date},     Field{"checked", &Agent::checked}, Field{"agent_ref", &Agent::agent},
    Field{"user_ref", &Agent::user}, Field{"device", &Agent::device},   Field{"reset", &Agent::reset},
};

// AccountList and AccountList2 share the same two keys; the types of agents and agent decide what
// each accepts under "agent".
constexpr std::tuple kAccountList{Field{"account", &AccountList::account}, Field{"agent", &AccountList::agents}};
constexpr std::tuple kAccountList2{Field{"account", &AccountList2::account}, Field{"agent", &AccountList2::agent}};
constexpr std::tuple kVerifiedResponse{Field{"data", &VerifiedResponse::data}};
constexpr std::tuple kAccountListResponse{Field{"data", &AccountListResponse::data}};

}  // namespace

// These stand outside the unnamed namespace because they define members of classes declared in the
// header. Their order is free: a nested model is reached through its declared fromJson, not
// through its table.
API_JSON_MODEL(Location, kLocation)
API_JSON_MODEL(PersonalInfo, kPersonalInfo)
API_JSON_MODEL(Device, kDevice)
API_JSON_MODEL(AccountStatus, kAccountStatus)
API_JSON_MODEL(AccountSetting, kAccountSetting)
API_JSON_MODEL(Account, kAccount)
API_JSON_MODEL(AgentDate, kAgentDate)
API_JSON_MODEL(Agent, kAgent)
API_JSON_MODEL(AccountList, kAccountList)
API_JSON_MODEL(AccountList2, kAccountList2)
API_JSON_MODEL(VerifiedResponse, kVerifiedResponse)
API_JSON_MODEL(AccountListResponse, kAccountListResponse)

}  // namespace api
