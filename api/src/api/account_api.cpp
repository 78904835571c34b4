/*
 * Builds the requests about the user's account, settings, devices and cities, and hands each one
 * with its path to the shared connection. Most methods return the connection's own task, so the
 * caller gets the raw JSON answer. The account list and the device list go through two local
 * coroutines instead, which wait for the answer and read it into models. The methods use no state
 * but the connection, so none has to be called before another.
 */
#include "api/account_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {

// Takes the connection and the request by value, so the coroutine frame owns both while it is
// suspended; the AccountApi that started it need not outlive the wait. An exception from fromJson
// comes out at the caller's co_await.
QCoro::Task<std::optional<AccountListResponse>> accounts(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("account/mine", std::move(request));
  if (!answer) co_return std::nullopt;
  co_return AccountListResponse::fromJson(*answer);
}

QCoro::Task<std::optional<std::vector<Device>>> devices(std::shared_ptr<Connection> connection, Path path,
                                                        Request request) {
  const std::optional<Json> answer = co_await connection->send(std::move(path), std::move(request));
  if (!answer) co_return std::nullopt;
  const Json& data = detail::member(*answer, "data");
  // An answer without a list gives nothing, just as a failed request does, while an empty list
  // gives an empty vector. Callers can tell "no devices" from "no answer", but not the two kinds
  // of nothing apart.
  if (!data.is_array()) co_return std::nullopt;
  // Both paths are named locals because a JsonPath only points at its parent, which must live
  // through the loop. An error in the third device is then located under data[2], and it fails the
  // whole list.
  const JsonPath root;
  const JsonPath inData(root, "data");
  std::vector<Device> out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) out.push_back(Device::fromJson(data[i], JsonPath(inData, i)));
  co_return out;
}

}  // namespace

QCoro::Task<std::optional<AccountListResponse>> AccountApi::getAccounts(std::string accessToken,
                                                                        std::string refreshToken,
                                                                        std::vector<std::string> mobiles) const {
  return accounts(connection_, request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                       {{"mobile", std::move(mobiles)}}));
}

AccountApi::Answer AccountApi::edit(std::string accessToken, std::string refreshToken, Json profile) const {
  // Arguments are positional, so the empty object has to be written out to reach the last one; the
  // other calls here leave both at their defaults.
  return connection_->send("account", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                              std::move(profile), Json::object(), 2));
}

AccountApi::Answer AccountApi::editProfileImage(std::string accessToken, std::string refreshToken,
                                                std::string image) const {
  return connection_->send("account/profile", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                      {{"image", std::move(image)}}));
}

AccountApi::Answer AccountApi::deleteProfileImage(std::string accessToken, std::string refreshToken) const {
  // Same path as editProfileImage; only the method differs, and no body is given.
  return connection_->send("account/profile", request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

AccountApi::Answer AccountApi::emailVerify(std::string accessToken, std::string refreshToken, std::string email) const {
  return connection_->send("account/verify_email", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                           {{"email", std::move(email)}}));
}

AccountApi::Answer AccountApi::customizeForm(std::string accessToken, std::string refreshToken,
                                             std::string form) const {
  // The nested braces make an object of key and value, and the form stays one string inside it:
  // {"setting": {"key": "form", "value": "..."}}.
  return connection_->send("account/setting", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                      {{"setting", {{"key", "form"}, {"value", std::move(form)}}}}));
}

AccountApi::Answer AccountApi::saveMatchFilters(std::string accessToken, std::string refreshToken,
                                                std::string value) const {
  // Shares its path and body shape with customizeForm, so the key alone decides which setting is
  // written.
  return connection_->send("account/setting",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"setting", {{"key", "match_filter"}, {"value", std::move(value)}}}}));
}

AccountApi::Answer AccountApi::setNationalCode(std::string accessToken, std::string refreshToken,
                                               std::string nationalCode, std::string mobile) const {
  return connection_->send("jibit/set_national_code",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"national_code", std::move(nationalCode)}, {"mobile", std::move(mobile)}}));
}

AccountApi::Answer AccountApi::getCities() const { return connection_->send("province", request({}, {}, Method::Get)); }

QCoro::Task<std::optional<std::vector<Device>>> AccountApi::getDevices(std::string accessToken,
                                                                       std::string refreshToken,
                                                                       std::optional<std::string> agentId) const {
  // id() returns a reference to the temporary Path, and std::move lets its text be moved out
  // before the temporary ends. An agentId that id() refuses still gives a Path, which the
  // connection does not send, so the result is nothing.
  Path path = agentId ? std::move(Path("agency/device/").id(*agentId)) : Path("account/device");
  return devices(connection_, std::move(path), request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

AccountApi::Answer AccountApi::removeDevice(std::string accessToken, std::string refreshToken, std::string deviceId,
                                            std::optional<std::string> agentId) const {
  Json body{{"device_id", std::move(deviceId)}};
  // Added only when given: without an agent the key is absent, not null.
  if (agentId) body["agent_id"] = std::move(*agentId);
  return connection_->send("account/device_remove",
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete, std::move(body)));
}

}  // namespace api
