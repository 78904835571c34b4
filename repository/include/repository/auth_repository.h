#pragma once

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "repository/generic.h"

namespace api {
class FolvanApi;
}
namespace broadcast {
class FolvanBroadcast;
}
namespace localdb {
class FolvanDatabase;
}

namespace repository {

// Sign-in: the SMS code and its check, the login that stores an account with its tokens and makes
// it current, and the signed-in web panel. Holds references only; made anew by the root
// repository for each use. Nothing here logs a code or a token; nothing is thrown.
class AuthRepository {
 public:
  using Json = nlohmann::ordered_json;

  AuthRepository(api::FolvanApi& api, localdb::FolvanDatabase& database, broadcast::FolvanBroadcast& live)
      : api_(api), database_(database), live_(live) {}

  // `success` is the server's word that the code is on its way; absent without an answer.
  [[nodiscard]] QCoro::Task<Generic> requestCode(std::string mobile) const;
  // On an answer: success, and as data the api::VerifiedResponse (the number's account and its
  // agency memberships); nothing without one.
  [[nodiscard]] QCoro::Task<std::optional<Generic>> verifyCode(std::string mobile, std::string code) const;
  // Logs in with the body the sign-in page built ({"user_id", "mobile", "device", "agent_id",
  // "code"}). Answered: the account is stored with its tokens and made current, and the live
  // channel joins with it; Generic::successful(). Otherwise Generic::failed(), and the user
  // that was current stays so.
  [[nodiscard]] QCoro::Task<Generic> login(Json body, std::string accessToken, std::string refreshToken) const;
  // The address of the signed-in web panel, or nothing.
  [[nodiscard]] QCoro::Task<std::optional<std::string>> loginToWeb(std::string accessToken,
                                                                  std::string refreshToken) const;

 private:
  api::FolvanApi& api_;
  localdb::FolvanDatabase& database_;
  broadcast::FolvanBroadcast& live_;
};

}  // namespace repository
