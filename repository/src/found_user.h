#pragma once

// What the friend and agent repositories share: an account the server found, as a new unsaved
// user, and the check of a typed mobile number before it is sent.

#include <QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "local_database/entities/user.h"
#include "record_requests.h"

namespace repository::support {

// A new, unsaved user carrying only the account's name ("name_family"), "mobile", picture
// ("profile_image") and server id ("_id"); a key that is absent or not a text is left out.
localdb::User foundUser(const nlohmann::ordered_json& account);

// The account under "data" of a search's answer, as above; nothing without one.
QCoro::Task<std::optional<localdb::User>> accountFound(Reporter reporter, const char* operation, Answer request);

// The typed number in ASCII digits; nothing when it is empty or holds anything but digits.
std::optional<std::string> mobileDigits(const std::string& typed);

}  // namespace repository::support
