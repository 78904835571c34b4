/*
 * Turns an account from a server answer into an unsaved user, and normalises a typed mobile number
 * before it is sent.
 */
#include "found_user.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "local_database/util/util.h"

namespace repository::support {

namespace {

std::optional<std::string> text(const nlohmann::ordered_json& account, const char* key) {
  // Absent and non-text members look the same to the caller, so one odd field does not spoil the
  // rest of the account.
  const auto it = account.find(key);
  if (it == account.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

localdb::User foundUser(const nlohmann::ordered_json& account) {
  localdb::User user;
  // Anything but an object gives a user with no fields filled in.
  if (!account.is_object()) return user;
  user.fullName = text(account, "name_family");
  user.mobile = text(account, "mobile");
  user.image = text(account, "profile_image");
  user.serverId = text(account, "_id");
  return user;
}

QCoro::Task<std::optional<localdb::User>> accountFound(Reporter reporter, const char* operation, Answer request) {
  auto awaited = awaitAnswer(std::move(reporter), operation, std::move(request));
  const std::optional<Json> answer = co_await std::move(awaited);
  // `answer` stays in this frame until `foundUser` has copied the fields out.
  const Json* record = answerRecord(answer);
  if (!record) co_return std::nullopt;
  co_return foundUser(*record);
}

std::optional<std::string> mobileDigits(const std::string& typed) {
  // The digits are converted first, since the check accepts only '0' to '9'. A plus sign or space
  // still left after that refuses the whole number.
  std::string digits = localdb::Util::fixNumbers(typed);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return digits;
}

}  // namespace repository::support
