/*
 * Answers questions about the signed-in account and its agents from the local store, and carries
 * account changes to the server. Local reads run inside guarded, which turns a store exception
 * into the fallback value given beside it. A server operation is a thin method that forwards to a
 * free coroutine in the unnamed namespace. That coroutine reads the tokens, awaits the request,
 * checks the answer and only then writes to the store, so a refused request leaves the edited
 * value as it was. Profile and match filter saves synchronise first, because they send a whole
 * document in which another device may have changed other parts.
 */
#include "repository/account_repository.h"

#include <nlohmann/json.hpp>

#include "api/account_api.h"
#include "api/folvan_api.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "record_merge.h"
#include "record_requests.h"
#include "repository/initial_repository.h"

namespace repository {

using api::Json;
using localdb::AccountDbApi;
using localdb::FolvanDatabase;
using localdb::User;
using support::guarded;
using support::logFailure;

namespace {

template <class T>
Json orNull(const std::optional<T>& value) {
  // Only a missing value becomes null: a latitude of 0 goes out as 0, not as null.
  return value ? Json(*value) : Json(nullptr);
}

// The text under data.<key> of an answer, when it is one.
std::optional<std::string> dataText(const Json& answer, const char* key) {
  // Each step is checked before the next, so an odd answer gives nothing instead of throwing.
  // {"data":{"profile_image":null}} gives nothing because null is no string, while an empty string
  // is a text and is returned.
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  const auto value = data->find(key);
  if (value == data->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// An empty text is no value: a field emptied goes out as null, as one never filled.
Json textOrNull(const std::optional<std::string>& text) {
  return text && !text->empty() ? Json(*text) : Json(nullptr);
}

// The profile the server takes: e-mail and WhatsApp have their own ways and are not sent.
Json profileBody(const User& user) {
  Json map = {{"lat", nullptr}, {"lng", nullptr}};
  // Without a stored location the object keeps both keys with null, so the shape of the body does
  // not depend on the user.
  if (const auto location = user.location.target()) map = {{"lat", orNull(location->lat)}, {"lng", orNull(location->lng)}};
  Json info = Json::object();
  const auto personal = user.info.target();
  const auto field = [&](const char* key, std::optional<std::string> localdb::PersonalInfo::*member) {
    // A user without personal info still gets each key, set to null. The body therefore has the
    // same keys for any user, which lets sendProfile hold three such bodies against each other.
    info[key] = personal ? textOrNull((*personal).*member) : Json(nullptr);
  };
  field("site", &localdb::PersonalInfo::site);
  field("address", &localdb::PersonalInfo::address);
  field("phone_1", &localdb::PersonalInfo::phone1);
  field("phone_2", &localdb::PersonalInfo::phone2);
  field("mobile_1", &localdb::PersonalInfo::mobile1);
  field("mobile_2", &localdb::PersonalInfo::mobile2);
  field("telegram", &localdb::PersonalInfo::telegram);
  field("instagram", &localdb::PersonalInfo::instagram);
  // The city goes out under its server id, not its local one; an unset city or an empty id becomes
  // null.
  const auto city = user.city.target();
  return Json{{"name_family", textOrNull(user.fullName)},
              {"city_id", city ? textOrNull(city->serverId) : Json(nullptr)},
              {"business_name", textOrNull(user.businessName)},
              {"union_code", textOrNull(user.unionCode)},
              {"map", std::move(map)},
              {"info", std::move(info)},
              {"desc", textOrNull(user.description)}};
}

// The picture in a profile answer becomes the signed-in user's.
// Keeps the picture the server answered as the signed-in user's; a removal answers none, and the
// answer is then an empty text.
std::optional<std::string> storeProfileImage(FolvanDatabase& database, std::optional<std::string> image) {
  AccountDbApi accounts(database);
  auto user = accounts.getCurrentUser(false);
  // Nobody may be signed in any more when the answer arrives. The result is then nothing, which
  // the caller cannot tell from a failed request.
  if (!user) return std::nullopt;
  user->image = image;
  accounts.saveUser(*user);
  // Nothing is kept for failure, so a successful removal has to answer something: the empty text.
  // A caller thus tells "removed" ("") from "failed" (no value).
  return image.value_or(std::string());
}

// Each operation below is a free coroutine over the references it needs, so that it outlives the
// repository object that started it; the tokens are read as it is called.

QCoro::Task<bool> fetchCities(api::FolvanApi& api, FolvanDatabase& database) {
  // The city request passes no tokens, unlike the other requests here. The result is true only
  // when the server answered and the store took the list; an exception on either side is logged
  // and gives false.
  try {
    auto request = api.accountApi().getCities();
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    co_return AccountDbApi(database).initCities(*answer);
  } catch (const std::exception& error) {
    logFailure("initCities", error);
  }
  co_return false;
}

// The tokens are read and the request is made inside the try, so an exception before or after the
// suspension ends in the same catch and gives nothing. The mobile numbers come from the store, not
// from the caller.
QCoro::Task<std::optional<api::AccountListResponse>> fetchMyAccounts(api::FolvanApi& api, FolvanDatabase& database) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto mobiles = AccountDbApi(database).getMyMobileNumbers();
    auto request = api.accountApi().getAccounts(tokens.access, tokens.refresh, std::move(mobiles));
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "getMyAccounts", error);
  }
  co_return std::nullopt;
}

// The optional is passed on as the request gave it: no value stands for failure, and an empty list
// is an answer in its own right. The agent id is taken by value because it must live in the
// coroutine's frame.
QCoro::Task<std::optional<std::vector<api::Device>>> fetchDevices(api::FolvanApi& api, FolvanDatabase& database,
                                                                  std::optional<std::string> agentId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.accountApi().getDevices(tokens.access, tokens.refresh, std::move(agentId));
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "getDevices", error);
  }
  co_return std::nullopt;
}

QCoro::Task<bool> sendDeviceRemoval(api::FolvanApi& api, FolvanDatabase& database, std::optional<std::string> agentId,
                                    std::string deviceId) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // The request takes the device id before the agent id, the reverse of this function's own
    // parameters.
    auto request = api.accountApi().removeDevice(tokens.access, tokens.refresh, std::move(deviceId), std::move(agentId));
    const std::optional<Json> answer = co_await std::move(request);
    // Any answer counts as success, and its content is not looked at. Nothing is stored, as the
    // device list is asked for anew by fetchDevices.
    co_return answer.has_value();
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "removeDevice", error);
  }
  co_return false;
}

// Serves both directions: a picture means edit, no value means delete. They share the token, error
// and storing steps and differ in the request and in what the answer must hold.
QCoro::Task<std::optional<std::string>> sendProfileImage(api::FolvanApi& api, FolvanDatabase& database,
                                                         std::optional<std::string> image) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // Moving the text out of the optional leaves the optional engaged, so the later tests of image
    // still tell an edit from a removal.
    auto request = image ? api.accountApi().editProfileImage(tokens.access, tokens.refresh, std::move(*image))
                         : api.accountApi().deleteProfileImage(tokens.access, tokens.refresh);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    // A new picture must come back as the server's name for it; a removal answers none.
    const bool edited = image.has_value();
    if (edited ? !dataText(*answer, "profile_image") : !support::answerRecord(answer)) {
      support::refuseAnswer(reporter, edited ? "editProfileImage: no picture answered" : "deleteProfileImage");
      co_return std::nullopt;
    }
    // The name stored is the one the server answered, not the text that was sent. For a removal
    // the missing value clears the stored picture.
    co_return storeProfileImage(database, edited ? dataText(*answer, "profile_image") : std::nullopt);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, image ? "editProfileImage" : "deleteProfileImage", error);
  }
  co_return std::nullopt;
}

// The body is built from three profiles of the same shape: as the editor opened it, as the user
// left it, and as the store holds it after synchronising. Sending the edited profile alone would
// put old values back over fields that another device changed while the editor was open.
QCoro::Task<bool> sendProfile(api::FolvanApi& api, FolvanDatabase& database, std::shared_ptr<repository::SyncGate> gate,
                              Json opened, User edited) {
  const support::Reporter reporter = api.connection();
  try {
    // The profile as the server holds it now: the delta brings another device's change.
    co_await InitialRepository(api, database, std::move(gate)).sync();
    const std::optional<User> current = AccountDbApi(database).getCurrentUser(false);
    // The synchronisation suspends, and the account may be switched meanwhile. Without comparing
    // server ids, one user's edits would go out with another user's tokens.
    if (!current || current->serverId != edited.serverId) co_return false;
    const Json body = support::laidOverJson(opened, profileBody(edited), profileBody(*current));
    // Read after the synchronisation, so that a token pair renewed in the meantime is the one
    // used.
    const auto tokens = support::tokensOf(database);
    auto request = api.accountApi().edit(tokens.access, tokens.refresh, body);
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    const Json* record = support::requireRecord(reporter, "editUser", answer);
    if (!record) co_return false;
    // The store takes the server's record rather than the body sent, so what is kept is what the
    // server made of the edit. The result is false if the store refuses it, even though the server
    // accepted.
    co_return AccountDbApi(database).editUserWithData(*record);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "editUser", error);
  }
  co_return false;
}

QCoro::Task<bool> sendEmail(api::FolvanApi& api, FolvanDatabase& database, std::string email) {
  const support::Reporter reporter = api.connection();
  try {
    // With nobody signed in there is no one to store the result for, so no request is made.
    if (!support::currentUser(database)) co_return false;
    const auto tokens = support::tokensOf(database);
    auto request = api.accountApi().emailVerify(tokens.access, tokens.refresh, std::move(email));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    const auto data = answer->find("data");
    // An accepted answer may carry no data or null; an empty object is then parsed in its place.
    const api::Account account =
        api::Account::fromJson(data != answer->end() && !data->is_null() ? *data : Json::object());
    AccountDbApi accounts(database);
    auto user = accounts.getCurrentUser(false);
    // Checked a second time because the user can sign out while the request is under way.
    if (!user) co_return false;
    user->email_verified = account.email_verified;
    // The address kept is the server's, not the one typed. An answer without info clears the
    // stored address, and a user without personal info gets only the verified flag.
    if (const auto info = user->info.target()) info->email = account.info ? account.info->email : std::nullopt;
    co_return accounts.saveUser(*user);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "emailVerify", error);
  }
  co_return false;
}

// The form text goes to the server and the hidden toggles go to the store. Neither is derived from
// the other here, so the caller must pass a pair that belongs together.
QCoro::Task<bool> sendForm(api::FolvanApi& api, FolvanDatabase& database, std::string form,
                           std::vector<localdb::FormToggle> hidden) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    auto request = api.accountApi().customizeForm(tokens.access, tokens.refresh, std::move(form));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    AccountDbApi accounts(database);
    auto user = accounts.getCurrentUser(false);  // read afresh: its relation is bound to the store
    if (!user) co_return false;
    // The new list replaces the old one: without the clear, a toggle made visible again would stay
    // among the hidden ones.
    user->invisibleToggles.clear();
    user->invisibleToggles.addAll(hidden);
    co_return accounts.saveUser(*user);
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "customizeForm", error);
  }
  co_return false;
}

// The account's saved match conditions as the store holds them: an object of lists by file id.
Json storedMatchFilters(const std::optional<User>& user) {
  if (!user || !user->matchFilters) return Json::object();
  // The false argument makes the parser return a discarded value for broken text instead of
  // throwing. That value is no object, so it ends as an empty map on the next line, as does valid
  // JSON of another kind such as [1].
  Json map = Json::parse(*user->matchFilters, nullptr, false);
  return map.is_object() ? map : Json::object();
}

// The server takes the conditions of the whole account as one text, so saving one file means
// sending the complete map. With {"7":[a]} stored, saving [b] for file 9 sends {"7":[a],"9":[b]};
// leaving out 7 would drop it.
QCoro::Task<bool> sendMatchFilter(api::FolvanApi& api, FolvanDatabase& database,
                                  std::shared_ptr<repository::SyncGate> gate, std::string fileServerId,
                                  std::optional<std::vector<localdb::FilterModel>> filters) {
  const support::Reporter reporter = api.connection();
  try {
    // The account's map as the server holds it now: the delta brings another device's save.
    co_await InitialRepository(api, database, std::move(gate)).sync();
    const std::optional<User> user = AccountDbApi(database).getCurrentUser(false);
    if (!user || fileServerId.empty()) co_return false;
    // The other files' conditions go as the server holds them.
    Json map = storedMatchFilters(user);
    // No value and an empty list differ: no value removes the file's entry, while an empty list
    // stays in the map as [] and is read back by savedMatchFilter as a saved but empty set.
    if (filters) {
      Json list = Json::array();
      for (const localdb::FilterModel& filter : *filters) list.push_back(filter.toJson());
      map[fileServerId] = std::move(list);
    } else {
      // Erasing a file that has no entry changes nothing, and the map is still sent.
      map.erase(fileServerId);
    }
    const auto tokens = support::tokensOf(database);
    auto request = api.accountApi().saveMatchFilters(tokens.access, tokens.refresh, map.dump());
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return false;
    const auto data = answer->find("data");
    if (data == answer->end() || !data->is_object()) co_return false;
    // The settings the server holds now become the user's, if the same user is still signed in.
    const std::optional<User> now = AccountDbApi(database).getCurrentUser(false);
    // The local ids are compared with the user read before the request, since applying these
    // settings to someone who signed in meanwhile would give him another account's conditions.
    if (!now || now->id != user->id) co_return false;
    database.getDao<localdb::UserDao>().applySettings(*data, now);
    co_return true;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "saveMatchFilter", error);
  }
  co_return false;
}

// Gives 1 when the server says code and mobile belong together, 0 when it says they do not, and -1
// when there was no usable answer. Callers must not test the result as a boolean, because -1 would
// count as true.
QCoro::Task<int> sendNationalCode(api::FolvanApi& api, FolvanDatabase& database, std::string mobile,
                                  std::string nationalCode) {
  const support::Reporter reporter = api.connection();
  try {
    const auto tokens = support::tokensOf(database);
    // The request takes the code first and the mobile second, the reverse of this function. Both
    // are strings, so a swap would compile unnoticed.
    auto request = api.accountApi().setNationalCode(tokens.access, tokens.refresh, std::move(nationalCode),
                                                    std::move(mobile));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) co_return -1;
    const Json* data = support::requireRecord(reporter, "setNationalCode", answer);
    if (!data) co_return -1;
    const auto match = data->find("match");
    // Only the JSON value true is a match: a missing field, the number 1 or the text "true" all
    // give 0.
    if (match == data->end() || *match != true) co_return 0;
    AccountDbApi(database).setNationalCode();
    co_return 1;
  } catch (const std::exception& error) {
    support::refuseAnswer(reporter, "setNationalCode", error);
  }
  co_return -1;
}

}  // namespace

// --- local ---

localdb::UserModel AccountRepository::getCurrentUserModel(bool cache) const {
  auto user = guarded("getCurrentUserModel", std::optional<User>(),
                      [&] { return accountDbApi_.getCurrentUser(cache); });
  // With nobody signed in, or after a store error, the model wraps an empty user, so callers get a
  // model in any case and must look at the user inside it.
  return localdb::UserModel(user.value_or(User()), database_.getDao<localdb::UserDao>());
}

std::optional<User> AccountRepository::getCurrentUser() const {
  return guarded("getCurrentUser", std::optional<User>(), [&] { return accountDbApi_.getCurrentUser(); });
}

std::optional<User> AccountRepository::getCurrentManager() const {
  return guarded("getCurrentManager", std::optional<User>(), [&] { return accountDbApi_.getCurrentManager(); });
}

std::optional<User> AccountRepository::findUserById(std::optional<std::int64_t> id) const {
  return guarded("findUserById", std::optional<User>(), [&] { return accountDbApi_.findUserById(id); });
}

std::optional<User> AccountRepository::findByServerId(const std::string& serverId) const {
  return guarded("findByServerId", std::optional<User>(),
                 [&] { return accountDbApi_.findUserByServerId(serverId); });
}

std::optional<std::string> AccountRepository::findAccessToken(const std::string& serverId, localdb::UserType type,
                                                              const std::string& ownerId) const {
  return guarded("findAccessToken", std::optional<std::string>(),
                 [&] { return accountDbApi_.findAccessToken(serverId, type, ownerId); });
}

std::optional<std::string> AccountRepository::findRefreshToken(const std::string& serverId, localdb::UserType type,
                                                               const std::string& ownerId) const {
  return guarded("findRefreshToken", std::optional<std::string>(),
                 [&] { return accountDbApi_.findRefreshToken(serverId, type, ownerId); });
}

std::vector<localdb::City> AccountRepository::getCities() const {
  return guarded("getCities", std::vector<localdb::City>(), [&] { return accountDbApi_.getCities(); });
}

bool AccountRepository::needToGetCities() const {
  // The fallback is true here: when the store cannot tell whether it has cities, the caller is
  // told to fetch them.
  return guarded("needToGetCities", true, [&] { return accountDbApi_.needToGetCities(); });
}

std::vector<User> AccountRepository::getUserAgents(const std::optional<User>& user) const {
  return guarded("getUserAgents", std::vector<User>(), [&] {
    // Without a user given, the agents are those of the current user's manager, so an agent who is
    // signed in sees the list of his agency.
    return accountDbApi_.getUserAgents(user ? *user : getCurrentUserModel().manager());
  });
}

std::vector<User> AccountRepository::searchUserAgents(const User& user, const std::optional<std::string>& keyword,
                                                      std::int64_t order) const {
  return guarded("searchUserAgents", std::vector<User>(),
                 [&] { return accountDbApi_.searchUserAgents(user, keyword, order); });
}

bool AccountRepository::clearSyncData() const {
  return guarded("clearSyncData", false, [&] { return database_.getDao<localdb::UserDao>().clearSyncData(); });
}

bool AccountRepository::isDownloaded() const {
  return guarded("isDownloaded", false, [&] { return database_.getDao<localdb::UserDao>().isDownloaded(); });
}

void AccountRepository::logout() const {
  guarded("logout", false, [&] {
    // Signing out with nobody signed in skips the store's logout instead of running it again.
    if (!accountDbApi_.getCurrentUser()) return false;
    AccountDbApi(database_).logout();
    return true;
  });
  // Stands outside the guarded block, so it runs after the store's logout and also when that was
  // skipped or failed.
  live_.join();
}

// --- server ---

QCoro::Task<bool> AccountRepository::initCities() const { return fetchCities(api_, database_); }

QCoro::Task<std::optional<api::AccountListResponse>> AccountRepository::getMyAccounts() const {
  return fetchMyAccounts(api_, database_);
}

QCoro::Task<std::optional<std::vector<api::Device>>> AccountRepository::getDevices(
    std::optional<std::string> agentId) const {
  return fetchDevices(api_, database_, std::move(agentId));
}

QCoro::Task<bool> AccountRepository::removeDevice(std::optional<std::string> agentId, std::string deviceId) const {
  return sendDeviceRemoval(api_, database_, std::move(agentId), std::move(deviceId));
}

// The text becomes an engaged optional even when it is empty, so this is always sent as an edit;
// only deleteProfileImage asks for a removal.
QCoro::Task<std::optional<std::string>> AccountRepository::editProfileImage(std::string image) const {
  return sendProfileImage(api_, database_, std::move(image));
}

QCoro::Task<std::optional<std::string>> AccountRepository::deleteProfileImage() const {
  return sendProfileImage(api_, database_, std::nullopt);
}

// Makes the value that editUser expects as opened. It must be taken before the user changes
// anything, and in this form, because editUser compares it with bodies built by the same function.
Json AccountRepository::profileOf(const User& user) { return profileBody(user); }

QCoro::Task<bool> AccountRepository::editUser(Json opened, User edited) const {
  return sendProfile(api_, database_, gate_, std::move(opened), std::move(edited));
}

QCoro::Task<bool> AccountRepository::emailVerify(std::string email) const {
  return sendEmail(api_, database_, std::move(email));
}

QCoro::Task<bool> AccountRepository::customizeForm(std::string form, std::vector<localdb::FormToggle> hidden) const {
  return sendForm(api_, database_, std::move(form), std::move(hidden));
}

std::optional<std::vector<localdb::FilterModel>> AccountRepository::savedMatchFilter(
    const std::string& fileServerId) const {
  using Filters = std::optional<std::vector<localdb::FilterModel>>;
  // The return type is spelled out because the lambda returns both nullopt and a vector, from
  // which no common type can be deduced.
  return guarded("savedMatchFilter", Filters(), [&]() -> Filters {
    if (fileServerId.empty()) return std::nullopt;
    const Json map = storedMatchFilters(accountDbApi_.getCurrentUser(false));
    const auto it = map.find(fileServerId);
    if (it == map.end() || !it->is_array()) return std::nullopt;
    std::vector<localdb::FilterModel> filters;
    // The list is read as a whole: if one entry throws, guarded gives nothing rather than a
    // shortened list.
    for (const Json& filter : *it) filters.push_back(localdb::FilterModel::fromJson(filter));
    return filters;
  });
}

QCoro::Task<bool> AccountRepository::saveMatchFilter(std::string fileServerId,
                                                     std::optional<std::vector<localdb::FilterModel>> filters) const {
  return sendMatchFilter(api_, database_, gate_, std::move(fileServerId), std::move(filters));
}

QCoro::Task<int> AccountRepository::setNationalCode(std::string mobile, std::string nationalCode) const {
  return sendNationalCode(api_, database_, std::move(mobile), std::move(nationalCode));
}

}  // namespace repository
