#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/models/sms_provider.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
class SmsProviderRepository;
}  // namespace repository

namespace app {

enum class SmsProviderStatus {
  open,    // before the first answer
  normal,  // every state a handler emits
};

// The SMS panel as the server last answered it. Nothing of it is stored: it lives with the page.
// The provider's token and password are never kept here (the server does not answer them).
struct FOLVAN_APP_EXPORT SmsProviderState {
  SmsProviderStatus status = SmsProviderStatus::open;
  QString activeProviderName;
  std::int64_t activeProviderId = -1;  // -1: no active panel
  std::vector<api::Providers> providers;
  std::vector<api::Config> config;
  std::vector<api::Template> templates;  // the record's "template"

  // The templates of a list, the last one first: the defaults (type below 10, none counting as
  // 0) or the user's own (type 10). Types above 10 are in neither.
  std::vector<api::Template> defaultTemplates() const;
  std::vector<api::Template> personalTemplates() const;
};

struct SmsProviderInitialEvent {};
struct SmsProviderSaveTokenEvent {
  std::int64_t providerId = 0;
  QString token;
  QString sender;
};
struct SmsProviderSaveUserNameEvent {
  std::int64_t providerId = 0;
  QString userName;
  QString password;
  QString sender;
};
struct SmsProviderSaveTemplateEvent {
  QString subject;
  QString content;
};
struct SmsProviderEditTemplateEvent {
  QString templateId;
  QString subject;
  QString content;
  std::int64_t type = 0;
};
struct SmsProviderDeleteTemplateEvent {
  QString templateId;
};
struct SendSMSEvent {
  std::int64_t providerId = -1;
  QStringList numbers;
  QString message;
};

// The SMS panel's state holder: loads the panel and the supported providers from the server,
// saves a provider's configuration, keeps the templates and sends a message to many numbers.
// Every request goes to the server; input it refuses is answered by an error toast and sends
// nothing.
class FOLVAN_APP_EXPORT SmsProviderBloc : public Bloc<SmsProviderState> {
 public:
  static const QString& noPanelText();  // "در حال حاضر پنل فعالی وجود ندارد!"

  explicit SmsProviderBloc(repository::ApplicationRepository& repository);
  ~SmsProviderBloc() override;

  // Why a send must not go out, or nothing: no active panel, no number, no text.
  static std::optional<QString> sendRefusal(std::int64_t providerId, const QStringList& numbers,
                                            const QString& message);
  // Why a panel's settings or a template must not be saved (a field left empty), or nothing. The
  // dialogs ask first, so that a refusal is read over them and nothing typed is lost.
  static std::optional<QString> refusal(const SmsProviderSaveTokenEvent& event);
  static std::optional<QString> refusal(const SmsProviderSaveUserNameEvent& event);
  static std::optional<QString> refusal(const QString& subject, const QString& content);

 private:
  OwnedTask<> onInitial();
  OwnedTask<> onSaveToken(SmsProviderSaveTokenEvent event);
  OwnedTask<> onSaveUserName(SmsProviderSaveUserNameEvent event);
  OwnedTask<> onSaveTemplate(SmsProviderSaveTemplateEvent event);
  OwnedTask<> onEditTemplate(SmsProviderEditTemplateEvent event);
  OwnedTask<> onDeleteTemplate(SmsProviderDeleteTemplateEvent event);
  OwnedTask<> onSendSMS(SendSMSEvent event);

  // A saved configuration's answer: the active panel follows the new record and a fresh list.
  OwnedTask<> takeConfig(std::optional<api::SmsProviderModel> panel);
  // A template or send answer: only the templates change.
  void takeTemplates(const std::optional<api::SmsProviderModel>& panel);

  repository::ApplicationRepository& repository_;
  std::unique_ptr<repository::SmsProviderRepository> smsProviderRepository_;
};

}  // namespace app
