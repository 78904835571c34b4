#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// What the phone book keeps of a contact.
struct ContactFields {
  std::string nameFamily;
  std::string mobile1;
  std::string mobile2;
  std::string phone1;
  std::string phone2;
  std::string address;
  std::string job;
};

// The server operations on the phone book. Raw answers (their "data" is the contact), or nothing
// after the connection showed the failure; an id that is no server id sends nothing.
class ContactApi {
 public:
  // The kind code of a phone-book contact.
  static constexpr std::int64_t kPhoneBook = 18;

  explicit ContactApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;

  // Always a phone-book contact ("type" 18).
  [[nodiscard]] Answer createContact(std::string accessToken, std::string refreshToken,
                                     ContactFields contact) const;
  // Sends no type.
  [[nodiscard]] Answer editContact(std::string accessToken, std::string refreshToken, std::string id,
                                   ContactFields contact) const;
  // The contact leaves the kind `type` (18 for the phone book).
  [[nodiscard]] Answer removeContact(std::string accessToken, std::string refreshToken, std::string id,
                                     std::int64_t type) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
