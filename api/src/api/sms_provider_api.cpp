/*
 * Reads and saves the SMS provider settings, sends messages and manages message templates through
 * the shared Connection. The provider list and the settings pass through coroutines that parse the
 * answer; the other methods return Connection's task with the JSON as it came. These paths are not
 * among Connection's public ones, so without a joined live channel a call yields std::nullopt and
 * nothing is sent.
 */
#include "api/sms_provider_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {

// The model is parsed from the whole answer, envelope included. Both parameters are taken by value
// so that they live in the coroutine frame across the co_await.
QCoro::Task<std::optional<SmsProviderListModel>> providers(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("sms-provider", std::move(request));
  if (!answer) co_return std::nullopt;
  co_return SmsProviderListModel::fromJson(*answer);
}

QCoro::Task<std::optional<Json>> panel(std::shared_ptr<Connection> connection, Request request) {
  const std::optional<Json> answer = co_await connection->send("sms-provider/config", std::move(request));
  if (!answer) co_return std::nullopt;
  // Just the data member is handed on, so callers do not see the rest of the parsed response.
  co_return SmsProviderResponse::fromJson(*answer).data;
}

// Shared by saving and editing so that both send the same three keys. The nested braces become a
// JSON object because each inner pair starts with a string: "Hi", "Text" and 2 give subject "Hi",
// content "Text" and type 2.
Json templateBody(std::string subject, std::string content, std::int64_t type) {
  return {{"subject", std::move(subject)}, {"content", std::move(content)}, {"type", type}};
}

}  // namespace

QCoro::Task<std::optional<SmsProviderListModel>> SMSProviderApi::getSMSProviderList(std::string accessToken,
                                                                                    std::string refreshToken) const {
  return providers(connection_, request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

QCoro::Task<std::optional<Json>> SMSProviderApi::getConfig(std::string accessToken, std::string refreshToken) const {
  return panel(connection_, request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// Posts to the same path as saveConfigWithToken; the body tells the two apart, with username and
// password here and token there.
SMSProviderApi::Answer SMSProviderApi::saveConfigWithUserName(std::string accessToken, std::string refreshToken,
                                                              std::int64_t provider, std::string username,
                                                              std::string password, std::string sender) const {
  return connection_->send("sms-provider/config", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                                          {{"provider", provider},
                                                           {"username", std::move(username)},
                                                           {"password", std::move(password)},
                                                           {"sender", std::move(sender)}}));
}

SMSProviderApi::Answer SMSProviderApi::saveConfigWithToken(std::string accessToken, std::string refreshToken,
                                                           std::int64_t provider, std::string token,
                                                           std::string sender) const {
  return connection_->send(
      "sms-provider/config",
      request(std::move(accessToken), std::move(refreshToken), Method::Post,
              {{"provider", provider}, {"token", std::move(token)}, {"sender", std::move(sender)}}));
}

// All recipients go as one JSON array in a single request. std::nullopt does not prove that
// nothing was sent: the connection can drop after the server has acted. Connection does not resend
// a write after such a drop, and a repeat by the caller may deliver the message twice.
SMSProviderApi::Answer SMSProviderApi::sendSMS(std::string accessToken, std::string refreshToken, std::int64_t provider,
                                               std::vector<std::string> to, std::string message) const {
  return connection_->send("sms-provider/send",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                   {{"provider", provider}, {"to", std::move(to)}, {"message", std::move(message)}}));
}

// The type is fixed to kUserTemplate here, while editSMSTemplate sends the type its caller passes.
SMSProviderApi::Answer SMSProviderApi::saveSMSTemplate(std::string accessToken, std::string refreshToken,
                                                       std::string subject, std::string content) const {
  return connection_->send("sms-provider/config/template",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                   templateBody(std::move(subject), std::move(content), kUserTemplate)));
}

SMSProviderApi::Answer SMSProviderApi::editSMSTemplate(std::string accessToken, std::string refreshToken,
                                                       std::string id, std::string subject, std::string content,
                                                       std::int64_t type) const {
  return connection_->send(Path("sms-provider/config/template/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   templateBody(std::move(subject), std::move(content), type)));
}

SMSProviderApi::Answer SMSProviderApi::deleteSMSTemplate(std::string accessToken, std::string refreshToken,
                                                         std::string id) const {
  return connection_->send(Path("sms-provider/config/template/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
