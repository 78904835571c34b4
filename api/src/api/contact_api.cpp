/*
 * Creates, edits and removes contacts, each with one request whose result from the connection's
 * send is returned unread.
 */
#include "api/contact_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {
// Takes the fields by value so that their contents can be moved out. All seven keys are written on
// every call, and the type is left to the caller because createContact alone adds it to these
// fields.
Json contactBody(ContactFields c) {
  return {{"name_family", std::move(c.nameFamily)}, {"mobile_1", std::move(c.mobile1)},
          {"mobile_2", std::move(c.mobile2)},       {"phone_1", std::move(c.phone1)},
          {"phone_2", std::move(c.phone2)},         {"address", std::move(c.address)},
          {"job", std::move(c.job)}};
}
}  // namespace

ContactApi::Answer ContactApi::createContact(std::string accessToken, std::string refreshToken,
                                             ContactFields contact) const {
  // Built as a named object first, since the type has to be added before the body is moved into
  // the request.
  Json body = contactBody(std::move(contact));
  body["type"] = kPhoneBook;
  return connection_->send("contact", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                              std::move(body)));
}

ContactApi::Answer ContactApi::editContact(std::string accessToken, std::string refreshToken, std::string id,
                                           ContactFields contact) const {
  return connection_->send(Path("contact/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                            Method::Put, contactBody(std::move(contact))));
}

// Shares its path with editContact and differs by method. The type comes from the caller and
// travels in the body of the Delete, whereas createContact always sends kPhoneBook.
ContactApi::Answer ContactApi::removeContact(std::string accessToken, std::string refreshToken, std::string id,
                                             std::int64_t type) const {
  return connection_->send(Path("contact/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                            Method::Delete, {{"type", type}}));
}

}  // namespace api
