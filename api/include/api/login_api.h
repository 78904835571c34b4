#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"
#include "api/models/account.h"
#include "api/models/base_boolean.h"

namespace api {

// Sign-in by SMS code, the login of an account, the signed-in web site and token renewal.
// The code request, the verification and the login go out while the live channel is not
// joined and fail without a message. Nothing here keeps or logs a code or a token.
//
// Answers that a model cannot read throw localdb::JsonTypeError at the awaiting caller.
class LoginApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  explicit LoginApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // Asks the server to send a code to `mobile`; when nothing came back, the model of an empty
  // object (`data` null), so the caller sees a refusal rather than nothing.
  [[nodiscard]] QCoro::Task<BaseBooleanModel> requestCode(std::string mobile) const;
  // The account of the verified number and its agency memberships, or nothing.
  [[nodiscard]] QCoro::Task<std::optional<VerifiedResponse>> verifyCode(std::string mobile, std::string code) const;
  // Logs an account in with the login object the caller built ({"user_id", "mobile", "device",
  // "agent_id", "code"}); the tokens are those the caller holds, empty when it has none.
  [[nodiscard]] Answer login(std::string accessToken, std::string refreshToken, Json body) const;
  // The signed-in web site: the raw answer, whose "data"."url" the page opens.
  [[nodiscard]] Answer loginToWeb(std::string accessToken, std::string refreshToken) const;
  // Renews the pair: the raw answer, whose "data" holds the new "access_token" and "refresh_token".
  [[nodiscard]] Answer refreshToken(std::string accessToken, std::string refreshToken) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
