#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/sms_provider.h"

namespace api {

// The user's SMS provider: the supported providers, the saved configurations, the message
// templates and sending. The provider's user name, password and token go to the server and
// are kept nowhere here. Answers that a model cannot read throw localdb::JsonTypeError at the
// awaiting caller.
class SMSProviderApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  // The type of the templates the user writes.
  static constexpr std::int64_t kUserTemplate = 10;

  explicit SMSProviderApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  [[nodiscard]] QCoro::Task<std::optional<SmsProviderListModel>> getSMSProviderList(std::string accessToken,
                                                                                    std::string refreshToken) const;
  // The user's panel (the answer's "data", read with SmsProviderModel::fromJson), or nothing.
  [[nodiscard]] QCoro::Task<std::optional<Json>> getConfig(std::string accessToken, std::string refreshToken) const;
  [[nodiscard]] Answer saveConfigWithUserName(std::string accessToken, std::string refreshToken, std::int64_t provider,
                                              std::string username, std::string password, std::string sender) const;
  [[nodiscard]] Answer saveConfigWithToken(std::string accessToken, std::string refreshToken, std::int64_t provider,
                                           std::string token, std::string sender) const;
  [[nodiscard]] Answer sendSMS(std::string accessToken, std::string refreshToken, std::int64_t provider,
                               std::vector<std::string> to, std::string message) const;
  [[nodiscard]] Answer saveSMSTemplate(std::string accessToken, std::string refreshToken, std::string subject,
                                       std::string content) const;
  [[nodiscard]] Answer editSMSTemplate(std::string accessToken, std::string refreshToken, std::string id,
                                       std::string subject, std::string content, std::int64_t type) const;
  [[nodiscard]] Answer deleteSMSTemplate(std::string accessToken, std::string refreshToken, std::string id) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
