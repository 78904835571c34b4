#include "repository/sms_provider_repository.h"

#include "api/folvan_api.h"
#include "api/sms_provider_api.h"
#include "record_requests.h"

namespace repository {

using support::Answer;
using Json = SmsProviderRepository::Json;

namespace {

// The panel under "data" of an answer; nothing without one.
QCoro::Task<std::optional<Json>> panelOf(const char* operation, Answer request) {
  const std::optional<Json> answer = co_await support::awaitAnswer(operation, std::move(request));
  const Json* record = support::answerRecord(answer);
  if (!record) co_return std::nullopt;
  const Json panel = *record;
  co_return panel;
}

QCoro::Task<std::vector<api::Providers>> providers(QCoro::Task<std::optional<api::SmsProviderListModel>> request) {
  const auto list =
      co_await support::awaitOr("getSmsProviderList", std::move(request), std::optional<api::SmsProviderListModel>());
  if (!list) co_return std::vector<api::Providers>();
  const std::vector<api::Providers> found = list->data;
  co_return found;
}

QCoro::Task<std::optional<Json>> configOf(QCoro::Task<std::optional<Json>> request) {
  const std::optional<Json> data =
      co_await support::awaitOr("getSmsProviderConfig", std::move(request), std::optional<Json>());
  if (!data || !data->is_object()) co_return std::nullopt;
  co_return data;
}

}  // namespace

QCoro::Task<std::vector<api::Providers>> SmsProviderRepository::getSmsProviderList() const {
  const auto tokens = support::tokensOf(database_);
  return providers(api_.smsProviderApi().getSMSProviderList(tokens.access, tokens.refresh));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::getSmsProviderConfig() const {
  const auto tokens = support::tokensOf(database_);
  return configOf(api_.smsProviderApi().getConfig(tokens.access, tokens.refresh));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSmsProviderConfigWithUserName(std::string password,
                                                                                          std::string sender,
                                                                                          std::int64_t providerId,
                                                                                          std::string userName) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("saveSmsProviderConfig", api_.smsProviderApi().saveConfigWithUserName(
                                              tokens.access, tokens.refresh, providerId, std::move(userName),
                                              std::move(password), std::move(sender)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSmsProviderConfigWithToken(std::string sender,
                                                                                       std::int64_t providerId,
                                                                                       std::string token) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("saveSmsProviderConfig",
                 api_.smsProviderApi().saveConfigWithToken(tokens.access, tokens.refresh, providerId, std::move(token),
                                                           std::move(sender)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::sendSMS(std::string message, std::vector<std::string> to,
                                                                std::int64_t providerId) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("sendSMS", api_.smsProviderApi().sendSMS(tokens.access, tokens.refresh, providerId, std::move(to),
                                                          std::move(message)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSMSTemplate(std::string content,
                                                                        std::string subject) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("saveSMSTemplate", api_.smsProviderApi().saveSMSTemplate(tokens.access, tokens.refresh,
                                                                          std::move(subject), std::move(content)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::editSMSTemplate(std::string content, std::string templateId,
                                                                        std::string subject, std::int64_t type) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("editSMSTemplate",
                 api_.smsProviderApi().editSMSTemplate(tokens.access, tokens.refresh, std::move(templateId),
                                                       std::move(subject), std::move(content), type));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::deleteSMSTemplate(std::string templateId) const {
  const auto tokens = support::tokensOf(database_);
  return panelOf("deleteSMSTemplate",
                 api_.smsProviderApi().deleteSMSTemplate(tokens.access, tokens.refresh, std::move(templateId)));
}

}  // namespace repository
