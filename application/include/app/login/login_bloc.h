#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/models/account.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class AccountRepository;
class ApplicationRepository;
class AuthRepository;
}  // namespace repository

namespace app {

// Where sign-in stands: the sign-in body for init and normal, then the main screen or the
// first full download.
enum class LoginStatus { init, normal, navigateToHome, navigateToCloud };

// A field of LoginStateChange that may also be cleared: unset keeps the old value, a value
// (none included) replaces it.
template <class T>
using Replace = std::optional<std::optional<T>>;

struct LoginStateChange {
  std::optional<LoginStatus> status = {};
  Replace<QString> mobile = {};
  Replace<QString> code = {};
  Replace<std::vector<api::Account>> accounts = {};
  Replace<std::vector<api::Agent>> agents = {};
  std::optional<bool> mobilePart = {};
  std::optional<bool> codePart = {};
  std::optional<bool> userPart = {};
  std::optional<bool> loading = {};
  std::optional<bool> changeAccount = {};
  std::optional<std::uint32_t> refocus = {};
};

struct FOLVAN_APP_EXPORT LoginState {
  LoginStatus status = LoginStatus::init;
  std::optional<QString> mobile;  // as last submitted or pasted
  std::optional<QString> code;    // as entered
  std::optional<std::vector<api::Account>> accounts;  // personal accounts of the list
  std::optional<std::vector<api::Agent>> agents;      // agency memberships of the list
  bool mobilePart = false;
  bool codePart = false;
  bool userPart = false;
  bool loading = false;        // a request runs: buttons wait, submits are ignored
  bool changeAccount = false;  // add-account mode
  // Moves on each time the shown boxes should take the keyboard again: after a number or code
  // was refused, here or by the server, and after a notice about the code.
  std::uint32_t refocus = 0;

  [[nodiscard]] LoginState copyWith(const LoginStateChange& change) const;
};

// Events, one per user action.
struct LoginInitial {
  bool addAccount = false;
};
struct LoginCodeRequested {
  QString mobile;
};
struct LoginMobileChanged {
  QString mobile;
};
struct LoginCodeVerified {
  QString code;
};
struct LoginUserLoggedIn {
  QString mobile;
  std::optional<QString> code;
  QString userId;
  std::optional<QString> agentId;
};
struct LoginMobilePasteEvent {
  QString mobile;
};
struct LoginBackEvent {};
struct LoginResendCode {};

// The state holder of the sign-in page: the number, its SMS code, the accounts of that number
// (or, adding an account, of every number signed in here), the login of the chosen one, and
// whether the main screen or the first full download comes next.
//
// Handlers run concurrently, but a code request, verification, login or resend that arrives
// while another request runs (`loading`) is ignored, so one press starts one request. Every
// number typed is normalised to ASCII digits before it is kept or sent.
class FOLVAN_APP_EXPORT LoginBloc : public Bloc<LoginState> {
 public:
  explicit LoginBloc(repository::ApplicationRepository& repository);
  ~LoginBloc() override;

  // The pause between hiding one part and showing the next, so the first slides away.
  static constexpr int transitionMs = 320;

  static const QString& invalidMobileMessage();
  static const QString& invalidCodeMessage();
  static const QString& codeResentMessage();

 private:
  OwnedTask<> initial(LoginInitial event);
  OwnedTask<> codeRequested(LoginCodeRequested event);
  OwnedTask<> mobileChanged(LoginMobileChanged event);
  OwnedTask<> codeVerified(LoginCodeVerified event);
  OwnedTask<> userLoggedIn(LoginUserLoggedIn event);
  void mobilePasted(const LoginMobilePasteEvent& event);
  void back();
  OwnedTask<> resendCode();

  void update(const LoginStateChange& change) { emitState(state().copyWith(change)); }
  // The boxes take the keyboard again (and a refused code is emptied with `change`).
  void refocus(LoginStateChange change) {
    change.refocus = state().refocus + 1;
    update(change);
  }
  OwnedTask<> pause();

  repository::ApplicationRepository& repository_;
  std::unique_ptr<repository::AuthRepository> auth_;
  std::unique_ptr<repository::AccountRepository> account_;
};

}  // namespace app
