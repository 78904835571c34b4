#pragma once

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/sms_provider.h"

namespace api {
class FolvanApi;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The agency's own SMS panel on the server: the providers it supports, the configuration of the
// one in use, message templates, and sending. The provider's user name, password and token are
// passed on to the server and kept nowhere here. Holds references only; made anew by the root
// repository for each use, and a task it started runs on after it is gone.
//
// The answers other than the provider list are the server's panel as it came (the map under
// "data"). Failures give an empty list or nothing; nothing is thrown.
class SmsProviderRepository {
 public:
  using Json = nlohmann::ordered_json;

  SmsProviderRepository(api::FolvanApi& api, localdb::FolvanDatabase& database) : api_(api), database_(database) {}

  [[nodiscard]] QCoro::Task<std::vector<api::Providers>> getSmsProviderList() const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> getSmsProviderConfig() const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> saveSmsProviderConfigWithUserName(std::string password,
                                                                                   std::string sender,
                                                                                   std::int64_t providerId,
                                                                                   std::string userName) const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> saveSmsProviderConfigWithToken(std::string sender,
                                                                                std::int64_t providerId,
                                                                                std::string token) const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> sendSMS(std::string message, std::vector<std::string> to,
                                                         std::int64_t providerId) const;
  // A new template is always of the user's own type (10).
  [[nodiscard]] QCoro::Task<std::optional<Json>> saveSMSTemplate(std::string content, std::string subject) const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> editSMSTemplate(std::string content, std::string templateId,
                                                                 std::string subject, std::int64_t type) const;
  [[nodiscard]] QCoro::Task<std::optional<Json>> deleteSMSTemplate(std::string templateId) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
};

}  // namespace repository
