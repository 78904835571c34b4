#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/account.h"

namespace api {

// The accounts of this installation's numbers, the profile and its picture, e-mail, national
// code and form customisation, the province list and the signed-in devices.
//
// Answers that a model cannot read throw localdb::JsonTypeError at the awaiting caller.
class AccountApi {
 public:
  using Answer = QCoro::Task<std::optional<Json>>;

  explicit AccountApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  // The accounts and memberships of every mobile number stored on this device.
  [[nodiscard]] QCoro::Task<std::optional<AccountListResponse>> getAccounts(std::string accessToken,
                                                                            std::string refreshToken,
                                                                            std::vector<std::string> mobiles) const;
  // The profile object the caller built; sent to the version 2 prefix.
  [[nodiscard]] Answer edit(std::string accessToken, std::string refreshToken, Json profile) const;
  // "data"."profile_image" of the answer is the stored picture.
  [[nodiscard]] Answer editProfileImage(std::string accessToken, std::string refreshToken, std::string image) const;
  [[nodiscard]] Answer deleteProfileImage(std::string accessToken, std::string refreshToken) const;
  [[nodiscard]] Answer emailVerify(std::string accessToken, std::string refreshToken, std::string email) const;
  // `form` is the customised form encoded as JSON text.
  [[nodiscard]] Answer customizeForm(std::string accessToken, std::string refreshToken, std::string form) const;
  // The account's saved match conditions: the JSON text of an object of condition lists by file id.
  [[nodiscard]] Answer saveMatchFilters(std::string accessToken, std::string refreshToken, std::string value) const;
  [[nodiscard]] Answer setNationalCode(std::string accessToken, std::string refreshToken, std::string nationalCode,
                                       std::string mobile) const;
  // The provinces and their cities; needs no sign-in.
  [[nodiscard]] Answer getCities() const;
  // The user's own devices, or an agent's when `agentId` is given; nothing without an answer
  // or without a "data" list.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<Device>>> getDevices(
      std::string accessToken, std::string refreshToken, std::optional<std::string> agentId = std::nullopt) const;
  // Signs a device out; an agent's device when `agentId` is given.
  [[nodiscard]] Answer removeDevice(std::string accessToken, std::string refreshToken, std::string deviceId,
                                    std::optional<std::string> agentId = std::nullopt) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
