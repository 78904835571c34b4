/*
 * Loads and changes the SMS panel settings and message templates, and sends messages. Saving,
 * editing and sending first check their input and stop with a message if something is missing;
 * then a request is awaited and a panel record read from its answer. Answers about the account go
 * through takeConfig(), which also fetches the provider list to find the active name, while those
 * about templates go through takeTemplates(). An answer without a readable panel leaves the state
 * as it was, except on the initial load, which then reports that no panel is active.
 */
#include "app/sms_provider/sms_provider_bloc.h"

#include <QLoggingCategory>

#include <algorithm>

#include "app/common/util/utility.h"
#include "repository/application_repository.h"
#include "repository/sms_provider_repository.h"

Q_LOGGING_CATEGORY(lcSmsProvider, "folvan.sms_provider")

namespace app {

namespace {

using api::SmsProviderModel;
using api::Template;

std::string text(const QString& value) { return value.toStdString(); }

// The panel record of an answer; a record the model cannot read (no "_id") counts as none.
std::optional<SmsProviderModel> panelOf(const std::optional<nlohmann::ordered_json>& data) {
  if (!data || !data->is_object()) return std::nullopt;
  try {
    return SmsProviderModel::fromJson(*data);
  } catch (const std::exception& error) {
    qCDebug(lcSmsProvider) << "panel record refused:" << error.what();
    return std::nullopt;
  }
}

std::vector<Template> templatesOf(const std::vector<Template>& all, bool personal) {
  std::vector<Template> out;
  // Walks backwards, so the last template of the record comes first. Type 10 is personal and
  // anything below 10 is a default, a missing type counting as 0; a type above 10 appears in
  // neither list. Types 1, 10, 12 and none thus give the last and the first as defaults, and the
  // second as personal.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const std::int64_t type = it->type.value_or(0);
    if (personal ? type == 10 : type < 10) out.push_back(*it);
  }
  return out;
}

void refuse(const QString& message) { Utility::showSnack(message, true); }

}  // namespace

std::vector<Template> SmsProviderState::defaultTemplates() const { return templatesOf(templates, false); }
std::vector<Template> SmsProviderState::personalTemplates() const { return templatesOf(templates, true); }

const QString& SmsProviderBloc::noPanelText() {
  static const QString value = QStringLiteral("در حال حاضر پنل فعالی وجود ندارد!");
  return value;
}

SmsProviderBloc::SmsProviderBloc(repository::ApplicationRepository& repository)
    : Bloc<SmsProviderState>(SmsProviderState{}),
      repository_(repository),
      smsProviderRepository_(std::make_unique<repository::SmsProviderRepository>(repository.smsProviderRepository())) {
  on<SmsProviderInitialEvent>([this](const SmsProviderInitialEvent&) { return onInitial(); });
  // Events are taken by value and moved on, because the handlers are coroutines: their parameters
  // must live in the coroutine itself to be usable across a co_await.
  on<SmsProviderSaveTokenEvent>([this](SmsProviderSaveTokenEvent e) { return onSaveToken(std::move(e)); });
  on<SmsProviderSaveUserNameEvent>([this](SmsProviderSaveUserNameEvent e) { return onSaveUserName(std::move(e)); });
  on<SmsProviderSaveTemplateEvent>([this](SmsProviderSaveTemplateEvent e) { return onSaveTemplate(std::move(e)); });
  on<SmsProviderEditTemplateEvent>([this](SmsProviderEditTemplateEvent e) { return onEditTemplate(std::move(e)); });
  on<SmsProviderDeleteTemplateEvent>(
      [this](SmsProviderDeleteTemplateEvent e) { return onDeleteTemplate(std::move(e)); });
  on<SendSMSEvent>([this](SendSMSEvent e) { return onSendSMS(std::move(e)); });
}

SmsProviderBloc::~SmsProviderBloc() = default;

std::optional<QString> SmsProviderBloc::sendRefusal(std::int64_t providerId, const QStringList& numbers,
                                                    const QString& message) {
  // The first failing check decides the message. A negative id stands for no active provider,
  // matching the -1 that the state gets when the panel has no active config.
  if (providerId < 0) return QStringLiteral("ابتدا پنل پیامکی را تنظیم کنید");
  if (numbers.isEmpty()) return QStringLiteral("لطفا حداقل یک شماره وارد کنید");
  if (message.isEmpty()) return QStringLiteral("لطفا متن پیامک را وارد کنید.");
  return std::nullopt;
}

std::optional<QString> SmsProviderBloc::refusal(const SmsProviderSaveTokenEvent& event) {
  if (event.token.isEmpty()) return QStringLiteral("لطفا توکن را وارد کنید.");
  if (event.sender.isEmpty()) return QStringLiteral(".لطفا شماره پیامکی را وارد کنید");
  return std::nullopt;
}

std::optional<QString> SmsProviderBloc::refusal(const SmsProviderSaveUserNameEvent& event) {
  if (event.userName.isEmpty()) return QStringLiteral("لطفا نام کاربری را وارد کنید.");
  if (event.password.isEmpty()) return QStringLiteral("لطفا رمز عبور را وارد کنید.");
  if (event.sender.isEmpty()) return QStringLiteral(".لطفا شماره پیامکی را وارد کنید");
  return std::nullopt;
}

std::optional<QString> SmsProviderBloc::refusal(const QString& subject, const QString& content) {
  if (subject.isEmpty()) return QStringLiteral("لطفا عنوان قالب را وارد کنید.");
  if (content.isEmpty()) return QStringLiteral("لطفا متن پیامک را وارد کنید.");
  return std::nullopt;
}

OwnedTask<> SmsProviderBloc::onInitial() {
  auto configRequest = smsProviderRepository_->getSmsProviderConfig();
  const std::optional<SmsProviderModel> panel = panelOf(co_await std::move(configRequest));
  auto listRequest = smsProviderRepository_->getSmsProviderList();
  std::vector<api::Providers> providers = co_await std::move(listRequest);
  // The state is copied after both awaits, not before, so changes emitted by another handler in
  // the meantime are kept in the fields not set here.
  SmsProviderState out = state();
  out.status = SmsProviderStatus::normal;
  // Without a panel only the name is replaced by the notice; id, config and templates keep their
  // values. The provider list is stored in either case.
  if (!panel) {
    out.activeProviderName = noPanelText();
  } else {
    const std::optional<api::Config> active = panel->activeConfig();
    out.activeProviderName = QString::fromStdString(panel->activeProviderName(providers).value_or(text(noPanelText())));
    out.activeProviderId = active ? active->provider.value_or(-1) : -1;
    out.config = panel->config.value_or(std::vector<api::Config>());
    out.templates = panel->templates.value_or(std::vector<Template>());
  }
  out.providers = std::move(providers);
  emitState(std::move(out));
}

// Takes the panel by value since it is still needed after the await. The record names its provider
// only through the list, hence the second request; that list is used for the lookup and not
// stored. Lists absent from the record become empty ones instead of keeping the old entries.
OwnedTask<> SmsProviderBloc::takeConfig(std::optional<SmsProviderModel> panel) {
  if (!panel) co_return;
  auto listRequest = smsProviderRepository_->getSmsProviderList();
  const std::vector<api::Providers> providers = co_await std::move(listRequest);
  SmsProviderState out = state();
  out.status = SmsProviderStatus::normal;
  const std::optional<api::Config> active = panel->activeConfig();
  out.activeProviderName = QString::fromStdString(panel->activeProviderName(providers).value_or(text(noPanelText())));
  out.activeProviderId = active ? active->provider.value_or(-1) : -1;
  out.config = panel->config.value_or(std::vector<api::Config>());
  out.templates = panel->templates.value_or(std::vector<Template>());
  emitState(std::move(out));
}

void SmsProviderBloc::takeTemplates(const std::optional<SmsProviderModel>& panel) {
  // Callers come here after an await, and the bloc may have been closed while the request was out.
  if (!panel || isClosed()) return;
  SmsProviderState out = state();
  out.status = SmsProviderStatus::normal;
  out.templates = panel->templates.value_or(std::vector<Template>());
  emitState(std::move(out));
}

OwnedTask<> SmsProviderBloc::onSaveToken(SmsProviderSaveTokenEvent event) {
  // refuse() returns nothing, so this shows the message and ends the coroutine in one statement,
  // before any request is made.
  if (const auto refused = refusal(event)) co_return refuse(*refused);
  auto request =
      smsProviderRepository_->saveSmsProviderConfigWithToken(text(event.sender), event.providerId, text(event.token));
  const std::optional<SmsProviderModel> panel = panelOf(co_await std::move(request));
  co_await takeConfig(panel);
}

OwnedTask<> SmsProviderBloc::onSaveUserName(SmsProviderSaveUserNameEvent event) {
  if (const auto refused = refusal(event)) co_return refuse(*refused);
  auto request = smsProviderRepository_->saveSmsProviderConfigWithUserName(
      text(event.password), text(event.sender), event.providerId, text(event.userName));
  const std::optional<SmsProviderModel> panel = panelOf(co_await std::move(request));
  co_await takeConfig(panel);
}

OwnedTask<> SmsProviderBloc::onSaveTemplate(SmsProviderSaveTemplateEvent event) {
  if (const auto refused = refusal(event.subject, event.content)) co_return refuse(*refused);
  auto request = smsProviderRepository_->saveSMSTemplate(text(event.content), text(event.subject));
  // The answer carries the panel with its templates, which replace the whole list; nothing is
  // added to the state by hand. Editing and deleting work the same way.
  takeTemplates(panelOf(co_await std::move(request)));
}

OwnedTask<> SmsProviderBloc::onEditTemplate(SmsProviderEditTemplateEvent event) {
  if (const auto refused = refusal(event.subject, event.content)) co_return refuse(*refused);
  auto request = smsProviderRepository_->editSMSTemplate(text(event.content), text(event.templateId),
                                                         text(event.subject), event.type);
  takeTemplates(panelOf(co_await std::move(request)));
}

OwnedTask<> SmsProviderBloc::onDeleteTemplate(SmsProviderDeleteTemplateEvent event) {
  auto request = smsProviderRepository_->deleteSMSTemplate(text(event.templateId));
  takeTemplates(panelOf(co_await std::move(request)));
}

OwnedTask<> SmsProviderBloc::onSendSMS(SendSMSEvent event) {
  if (const auto refusal = sendRefusal(event.providerId, event.numbers, event.message)) {
    Utility::showSnack(*refusal, true);
    co_return;
  }
  std::vector<std::string> to;
  to.reserve(std::size_t(event.numbers.size()));
  // Numbers go out in the order given, with duplicates kept.
  for (const QString& number : event.numbers) to.push_back(text(number));
  auto request = smsProviderRepository_->sendSMS(text(event.message), std::move(to), event.providerId);
  const std::optional<SmsProviderModel> panel = panelOf(co_await std::move(request));
  // The success message depends on a readable panel in the answer, not merely on the request
  // having finished.
  if (!panel) co_return;
  Utility::showSnack(QStringLiteral("پیامک با موفقیت ارسال شد"));
  takeTemplates(panel);
}

}  // namespace app
