/*
 * Drives sign-in as a state machine: each event added by the page runs a handler that publishes
 * changes to one LoginState. The usual path is codeRequested, codeVerified, then userLoggedIn,
 * with mobilePart, codePart and userPart telling which step is on screen. A step is changed by
 * hiding the old part, waiting one transition, then showing the next. The loading flag is shared:
 * four handlers return at once while it is set, so a handler that sets it must clear it on its
 * failure paths.
 */
#include "app/login/login_bloc.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/app/bootstrap.h"
#include "app/common/util/folvan_widget.h"
#include "app/common/util/utility.h"
#include "local_database/enums/user_type.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/auth_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcLogin, "folvan.login")

namespace {

// Goes through UTF-8 because fixNumbers works on std::string. Callers compare, store and send the
// result, not the typed text.
QString normalised(const QString& text) {
  return QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
}

// Only digits, at least one; any letter, sign or blank refuses the whole text.
bool onlyDigits(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), &Utility::isTypedDigit);
}

template <class T>
std::vector<T> orEmpty(const std::optional<std::vector<T>>& list) {
  return list.value_or(std::vector<T>{});
}

void unfocus() {
  // focusWidget is null when no widget here has the keyboard, so there may be nothing to clear.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

}  // namespace

LoginState LoginState::copyWith(const LoginStateChange& change) const {
  // A field missing from the change keeps its old value. The test is for presence, not truth:
  // {.loading = false} does switch loading off, while {} changes nothing.
  LoginState next = *this;
  if (change.status) next.status = *change.status;
  if (change.mobile) next.mobile = *change.mobile;
  if (change.code) next.code = *change.code;
  if (change.accounts) next.accounts = *change.accounts;
  if (change.agents) next.agents = *change.agents;
  if (change.mobilePart) next.mobilePart = *change.mobilePart;
  if (change.codePart) next.codePart = *change.codePart;
  if (change.userPart) next.userPart = *change.userPart;
  if (change.loading) next.loading = *change.loading;
  if (change.changeAccount) next.changeAccount = *change.changeAccount;
  if (change.refocus) next.refocus = *change.refocus;
  return next;
}

const QString& LoginBloc::invalidMobileMessage() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const QString text = QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!");
  return text;
}

const QString& LoginBloc::invalidCodeMessage() {
  static const QString text = QStringLiteral("کد تایید را فقط با رقم وارد کنید.");
  return text;
}

const QString& LoginBloc::codeResentMessage() {
  static const QString text = QStringLiteral("کد تایید مجدد برای شما ارسال شد");
  return text;
}

LoginBloc::LoginBloc(repository::ApplicationRepository& repository)
    : Bloc<LoginState>(LoginState{}),
      repository_(repository),
      auth_(std::make_unique<repository::AuthRepository>(repository.authRepository())),
      account_(std::make_unique<repository::AccountRepository>(repository.accountRepository())) {
  // Coroutine handlers own their event by value, because they may read it after a suspension:
  // initial looks at addAccount only once its pause is over, when a reference could dangle.
  on<LoginInitial>([this](LoginInitial e) { return initial(e); });
  on<LoginCodeRequested>([this](LoginCodeRequested e) { return codeRequested(std::move(e)); });
  on<LoginMobileChanged>([this](LoginMobileChanged e) { return mobileChanged(std::move(e)); });
  on<LoginCodeVerified>([this](LoginCodeVerified e) { return codeVerified(std::move(e)); });
  on<LoginUserLoggedIn>([this](LoginUserLoggedIn e) { return userLoggedIn(std::move(e)); });
  on<LoginMobilePasteEvent>([this](const LoginMobilePasteEvent& e) { mobilePasted(e); });
  on<LoginBackEvent>([this](const LoginBackEvent&) { back(); });
  on<LoginResendCode>([this](const LoginResendCode&) { return resendCode(); });
}

// Defined where the repository headers are included, since unique_ptr can delete only complete
// types.
LoginBloc::~LoginBloc() = default;

// Suspends the calling handler without blocking the event loop, so the page can animate between
// two updates.
OwnedTask<> LoginBloc::pause() { co_await QCoro::sleepFor(std::chrono::milliseconds(transitionMs)); }

OwnedTask<> LoginBloc::initial(LoginInitial event) {
  co_await pause();
  if (!event.addAccount) {
    update({.status = LoginStatus::normal, .mobilePart = true, .codePart = false, .userPart = false, .loading = false});
    co_return;
  }
  // Adding an account skips the mobile and code steps: the account list appears at once as loading
  // and is filled in when the server answers.
  update({.status = LoginStatus::normal,
          .mobilePart = false,
          .codePart = false,
          .userPart = true,
          .loading = true,
          .changeAccount = true});
  const std::optional<api::AccountListResponse> answer = co_await account_->getMyAccounts();
  // Without an answer the list stays empty (and waiting); the user can still go on or back.
  if (!answer) co_return;
  const api::AccountList2 lists = answer->data.value_or(api::AccountList2{});
  update({.accounts = lists.account,
          .agents = lists.agent,
          .mobilePart = false,
          .codePart = false,
          .userPart = true,
          .loading = false});
}

OwnedTask<> LoginBloc::codeRequested(LoginCodeRequested event) {
  // Drops a second request made while the first is still waiting for its answer.
  if (state().loading) co_return;
  // Eleven digits from "09" on, checked before anything is sent.
  const QString mobile = normalised(event.mobile);
  // Digits are checked on the text as typed, length and prefix on the normalised one. Ten digits
  // beginning with 9 fail both the size and the "09" test.
  if (mobile.size() != 11 || !onlyDigits(event.mobile) || !mobile.startsWith(QLatin1String("09"))) {
    Utility::showSnack(invalidMobileMessage());
    refocus({});
    co_return;
  }
  unfocus();
  update({.mobile = mobile, .loading = true});
  const repository::Generic asked = co_await auth_->requestCode(mobile.toStdString());
  // On failure only loading is cleared; mobilePart is left as it was, so the number can be sent
  // again.
  if (!asked.succeeded()) {
    refocus({.loading = false});
    co_return;
  }
  // Listening for the incoming SMS is a phone matter: nothing to start here.
  update({.status = LoginStatus::normal, .mobilePart = false, .loading = false});
  co_await pause();
  // The code step appears only after the mobile step has had its transition to leave.
  update({.status = LoginStatus::normal, .mobile = mobile, .codePart = true});
}

OwnedTask<> LoginBloc::mobileChanged(LoginMobileChanged event) {
  const QString mobile = normalised(event.mobile);
  // Going back to the number hides every part and drops the fetched accounts first, then shows the
  // mobile step after the pause.
  update({.status = LoginStatus::normal,
          .accounts = std::optional<std::vector<api::Account>>(),
          .agents = std::optional<std::vector<api::Agent>>(),
          .mobilePart = false,
          .codePart = false,
          .userPart = false,
          .loading = false});
  co_await pause();
  update({.status = LoginStatus::normal,
          .mobile = mobile,
          .code = std::optional<QString>(),
          .mobilePart = true,
          .loading = false});
}

OwnedTask<> LoginBloc::codeVerified(LoginCodeVerified event) {
  if (state().loading) co_return;
  // An empty code is refused here too, before loading is set, so this exit has no flag to clear.
  if (!onlyDigits(event.code)) {
    Utility::showSnack(invalidCodeMessage());
    refocus({.code = QString()});
    co_return;
  }
  const QString code = normalised(event.code);
  unfocus();
  update({.status = LoginStatus::normal, .code = code, .loading = true});
  // The event carries only the code; the number is the one an earlier handler left in the state.
  const std::string mobile = state().mobile.value_or(QString()).toStdString();
  const std::optional<repository::Generic> verified = co_await auth_->verifyCode(mobile, code.toStdString());
  // Three cases end as null: no answer, a refused one, or data that is not a VerifiedResponse. The
  // pointer is used while verified lives in the coroutine frame.
  const api::VerifiedResponse* response = verified && verified->succeeded() ? verified->dataAs<api::VerifiedResponse>() : nullptr;
  if (!response) {
    // Refused (its reason already shown) or not answered: typed again from the first box.
    refocus({.code = QString(), .loading = false});
    co_return;
  }
  const api::AccountList lists = response->data.value_or(api::AccountList{});
  // Loading stays set through the pause, so a second submit cannot slip in between the two steps.
  update({.codePart = false});
  co_await pause();
  std::optional<std::vector<api::Account>> accounts;
  // This answer holds at most one account while the state keeps a list, so it is wrapped as a list
  // of one.
  if (lists.account) accounts = std::vector<api::Account>{*lists.account};
  update({.status = LoginStatus::normal,
          .code = code,
          .accounts = accounts,
          .agents = lists.agents,
          .userPart = true,
          .loading = false});
}

OwnedTask<> LoginBloc::userLoggedIn(LoginUserLoggedIn event) {
  if (state().loading) co_return;
  update({.status = LoginStatus::normal, .loading = true});

  // An empty agent id counts as none, and an empty code is left out of the body in the same way.
  const bool asAgent = event.agentId && !event.agentId->isEmpty();
  const bool withCode = event.code && !event.code->isEmpty();
  nlohmann::ordered_json body;
  body["user_id"] = event.userId.toStdString();
  body["mobile"] = normalised(event.mobile).toStdString();
  body["device"] = deviceDescription();
  if (asAgent) body["agent_id"] = event.agentId->toStdString();
  if (withCode) body["code"] = normalised(*event.code).toStdString();

  // The tokens this computer already holds for that login, so that no code is needed.
  const std::string id = (asAgent ? *event.agentId : event.userId).toStdString();
  const localdb::UserType type = asAgent ? localdb::UserType::agent : localdb::UserType::user;
  const std::string owner = asAgent ? event.userId.toStdString() : std::string();
  // A token that is not found is passed to login as an empty string.
  const std::string access = account_->findAccessToken(id, type, owner).value_or(std::string());
  const std::string refresh = account_->findRefreshToken(id, type, owner).value_or(std::string());

  const repository::Generic loggedIn = co_await auth_->login(std::move(body), access, refresh);
  const std::optional<localdb::User> manager = account_->getCurrentManager();
  // Success needs both an accepted login and a current manager in the store; lacking either, the
  // page stays and can be used again.
  if (!loggedIn.succeeded() || !manager) {
    update({.loading = false});
    co_return;
  }
  // Handed over without waiting: sign-in does not depend on the home-screen panel.
  FolvanWidget::saveData(QString::fromStdString(manager->fullName.value_or(std::string())));
  FolvanWidget::updateWidget();
  // Drops the channel kept in the root repository, so none from an earlier login remains there.
  repository_.setChannelModel(std::nullopt);
  // Loading stays set: the page is replaced at once.
  // Another login of the same account may have left its own data in the store: only this
  // user's own completed download goes straight home.
  update({.status = account_->isDownloaded() ? LoginStatus::navigateToHome : LoginStatus::navigateToCloud});
}

void LoginBloc::mobilePasted(const LoginMobilePasteEvent& event) {
  update({.mobile = normalised(event.mobile), .loading = false});
}

void LoginBloc::back() { update({.status = LoginStatus::navigateToHome}); }

OwnedTask<> LoginBloc::resendCode() {
  if (state().loading) co_return;
  unfocus();
  // The old code is emptied before the request, as a new one is to be typed.
  update({.code = QString(), .loading = true});
  const std::string mobile = state().mobile.value_or(QString()).toStdString();
  const repository::Generic asked = co_await auth_->requestCode(mobile);
  if (asked.succeeded()) Utility::showSnack(codeResentMessage());
  // Runs after success and failure alike, so loading never outlasts the request; only the message
  // depends on the result.
  refocus({.loading = false});
}

}  // namespace app
