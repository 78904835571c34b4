/*
 * Talks to the SMS provider part of the server; nothing is written to the local store here. Each
 * public method reads the tokens, starts its request and hands it to one of three coroutines that
 * wait for the answer and unpack it. panelOf serves the calls that change or send something, while
 * providers and configOf serve the two reads. A call without a usable answer ends in an empty list
 * or nullopt.
 */
#include "repository/sms_provider_repository.h"

#include "api/folvan_api.h"
#include "api/sms_provider_api.h"
#include "record_requests.h"

namespace repository {

using support::Answer;
using Json = SmsProviderRepository::Json;

namespace {

// The panel under "data" of an answer; nothing without one (reported as refused).
QCoro::Task<std::optional<Json>> panelOf(support::Reporter reporter, const char* operation, Answer request) {
  // The reporter is copied, not moved, because requireRecord needs it again after the wait.
  auto awaited = support::awaitAnswer(reporter, operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  const Json* record = support::requireRecord(reporter, operation, answer);
  if (!record) co_return std::nullopt;
  // record is a pointer obtained from the local answer, which ends with this coroutine, so the
  // panel is copied out before it is returned.
  const Json panel = *record;
  co_return panel;
}

QCoro::Task<std::vector<api::Providers>> providers(support::Reporter reporter,
                                                   QCoro::Task<std::optional<api::SmsProviderListModel>> request) {
  // The last argument is the value to go on with when the request yields none, so the code below
  // has a single empty case to test.
  auto awaited = support::awaitOr(std::move(reporter), "getSmsProviderList", std::move(request),
                                  std::optional<api::SmsProviderListModel>());
  const auto list = co_await std::move(awaited);
  // The caller sees an empty list both when the request failed and when the server has no
  // providers; the two cannot be told apart from the result.
  if (!list) co_return std::vector<api::Providers>();
  const std::vector<api::Providers> found = list->data;
  co_return found;
}

QCoro::Task<std::optional<Json>> configOf(support::Reporter reporter, QCoro::Task<std::optional<Json>> request) {
  auto awaited =
      support::awaitOr(std::move(reporter), "getSmsProviderConfig", std::move(request), std::optional<Json>());
  const std::optional<Json> data = co_await std::move(awaited);
  // The value is taken as the configuration itself, without looking for a record inside it as
  // panelOf does. An array, a text or a JSON null counts as no configuration and gives nullopt,
  // with no report from this check.
  if (!data || !data->is_object()) co_return std::nullopt;
  co_return data;
}

}  // namespace

QCoro::Task<std::vector<api::Providers>> SmsProviderRepository::getSmsProviderList() const {
  const auto tokens = support::tokensOf(database_);
  // The connection is passed along as a shared pointer, so the waiting coroutine can report a
  // failure without going back to this repository.
  return providers(api_.connection(), api_.smsProviderApi().getSMSProviderList(tokens.access, tokens.refresh));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::getSmsProviderConfig() const {
  const auto tokens = support::tokensOf(database_);
  return configOf(api_.connection(), api_.smsProviderApi().getConfig(tokens.access, tokens.refresh));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSmsProviderConfigWithUserName(std::string password,
                                                                                          std::string sender,
                                                                                          std::int64_t providerId,
                                                                                          std::string userName) const {
  const auto tokens = support::tokensOf(database_);
  // The API takes its arguments in another order than this method: provider id, user name,
  // password, sender. Three of them are plain strings, so a swapped pair would still compile and
  // send the password in the wrong field.
  return panelOf(
      api_.connection(), "saveSmsProviderConfig",
      api_.smsProviderApi().saveConfigWithUserName(tokens.access, tokens.refresh, providerId, std::move(userName),
                                                   std::move(password), std::move(sender)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSmsProviderConfigWithToken(std::string sender,
                                                                                       std::int64_t providerId,
                                                                                       std::string token) const {
  const auto tokens = support::tokensOf(database_);
  // Logged under the same name as the user name variant, so a log line does not show which of the
  // two failed. Token comes before sender here, the reverse of this method's parameters.
  return panelOf(api_.connection(), "saveSmsProviderConfig",
                 api_.smsProviderApi().saveConfigWithToken(tokens.access, tokens.refresh, providerId, std::move(token),
                                                           std::move(sender)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::sendSMS(std::string message, std::vector<std::string> to,
                                                                std::int64_t providerId) const {
  const auto tokens = support::tokensOf(database_);
  // All recipients go out in one request. An empty list is not caught here; it is sent as it is.
  return panelOf(
      api_.connection(), "sendSMS",
      api_.smsProviderApi().sendSMS(tokens.access, tokens.refresh, providerId, std::move(to), std::move(message)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::saveSMSTemplate(std::string content,
                                                                        std::string subject) const {
  const auto tokens = support::tokensOf(database_);
  // The API wants the subject before the content, the reverse of this method; both are strings, so
  // the compiler would not notice a mix-up.
  return panelOf(
      api_.connection(), "saveSMSTemplate",
      api_.smsProviderApi().saveSMSTemplate(tokens.access, tokens.refresh, std::move(subject), std::move(content)));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::editSMSTemplate(std::string content, std::string templateId,
                                                                        std::string subject, std::int64_t type) const {
  const auto tokens = support::tokensOf(database_);
  // Template id, subject and content are all strings and must keep this order, which differs from
  // the parameter order above.
  return panelOf(api_.connection(), "editSMSTemplate",
                 api_.smsProviderApi().editSMSTemplate(tokens.access, tokens.refresh, std::move(templateId),
                                                       std::move(subject), std::move(content), type));
}

QCoro::Task<std::optional<Json>> SmsProviderRepository::deleteSMSTemplate(std::string templateId) const {
  const auto tokens = support::tokensOf(database_);
  // A deletion has to bring back a panel as well: an accepted answer without a record still ends
  // in nullopt, so callers should not read that as proof that the template is still there.
  return panelOf(api_.connection(), "deleteSMSTemplate",
                 api_.smsProviderApi().deleteSMSTemplate(tokens.access, tokens.refresh, std::move(templateId)));
}

}  // namespace repository
