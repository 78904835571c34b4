/*
 * Handles sign-in: asking for a code by mobile number, verifying it, logging in, and refreshing
 * the tokens. The two code steps come before a session exists, so they send empty tokens and
 * decode their answers in local coroutines. The later calls carry both tokens and return the
 * undecoded task.
 */
#include "api/login_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {

QCoro::Task<BaseBooleanModel> codeRequest(std::shared_ptr<Connection> connection, std::string mobile) {
  // Built ahead of the co_await: the compiler mishandles braced lists of literals inside it.
  Request sent = request({}, {}, Method::Post, {{"mobile", std::move(mobile)}});
  const std::optional<Json> answer = co_await connection->send("auth/request-code", std::move(sent));
  // A missing answer is decoded as an empty object, so the caller gets a BaseBooleanModel either
  // way and no separate failure state.
  co_return BaseBooleanModel::fromJson(answer ? *answer : Json::object());
}

QCoro::Task<std::optional<VerifiedResponse>> verification(std::shared_ptr<Connection> connection, std::string mobile,
                                                          std::string code) {
  Request sent = request({}, {}, Method::Post, {{"mobile", std::move(mobile)}, {"code", std::move(code)}});
  const std::optional<Json> answer = co_await connection->send("auth/verify-code", std::move(sent));
  // Unlike codeRequest, this keeps a missing answer distinct: nullopt means that nothing came back
  // to decode.
  if (!answer) co_return std::nullopt;
  co_return VerifiedResponse::fromJson(*answer);
}

}  // namespace

QCoro::Task<BaseBooleanModel> LoginApi::requestCode(std::string mobile) const {
  return codeRequest(connection_, std::move(mobile));
}

QCoro::Task<std::optional<VerifiedResponse>> LoginApi::verifyCode(std::string mobile, std::string code) const {
  return verification(connection_, std::move(mobile), std::move(code));
}

LoginApi::Answer LoginApi::login(std::string accessToken, std::string refreshToken, Json body) const {
  return connection_->send("auth/login",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post, std::move(body)));
}

LoginApi::Answer LoginApi::loginToWeb(std::string accessToken, std::string refreshToken) const {
  return connection_->send("auth/web-login", request(std::move(accessToken), std::move(refreshToken), Method::Post));
}

LoginApi::Answer LoginApi::refreshToken(std::string accessToken, std::string refreshToken) const {
  // Must stay ahead of the request, which moves both strings away. The body takes copies first,
  // because the tokens are sent twice: in the body and as the request's own tokens.
  Json body{{"access_token", accessToken}, {"refresh_token", refreshToken}};
  return connection_->send("auth/refresh",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post, std::move(body)));
}

}  // namespace api
