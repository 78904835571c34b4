#pragma once

// The server's answers to sign-in and account requests. Every model here and in the other
// model headers reads a decoded JSON object strictly (fromJson throws localdb::JsonTypeError
// naming the key path, and nothing partly read is returned) and writes every key of its table
// back in order, absent members as null (toJson).

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// A position (the server's, not the stored entity of the same name).
struct Location {
  std::optional<double> lat;
  std::optional<double> lng;

  [[nodiscard]] static Location fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Location&) const = default;
};

// Contact details of an account (the server's, not the stored entity of the same name).
struct PersonalInfo {
  std::optional<std::string> email;
  std::optional<std::string> site;
  std::optional<std::string> address;
  std::optional<std::string> firstMobile;   // mobile_1
  std::optional<std::string> secondMobile;  // mobile_2
  std::optional<std::string> firstPhone;    // phone_1
  std::optional<std::string> secondPhone;   // phone_2
  std::optional<std::string> telegram;
  std::optional<std::string> instagram;
  std::optional<std::string> whatsapp;

  [[nodiscard]] static PersonalInfo fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const PersonalInfo&) const = default;
};

// One signed-in installation of an account. `token` and `notificationToken` are carried only
// so that the record round-trips: they are never shown or logged.
struct Device {
  std::optional<std::string> serverId;  // _id
  std::optional<std::string> app;
  std::optional<std::string> model;
  std::optional<std::string> os;
  std::optional<std::string> ip;
  std::optional<std::string> token;
  std::optional<std::string> version;    // current_version
  std::optional<std::int64_t> lastSeen;  // milliseconds since the epoch
  std::optional<std::string> notificationToken;
  std::optional<std::int64_t> platform;  // 64 desktop, 128 Android, 256 iOS

  [[nodiscard]] static Device fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Device&) const = default;
};

struct AccountStatus {
  std::optional<std::int64_t> status;  // "type": 1 active, 2 inactive
  std::optional<std::string> text;

  [[nodiscard]] static AccountStatus fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AccountStatus&) const = default;
};

struct AccountSetting {
  std::optional<std::string> form;  // the customised file form, a JSON array as text
  std::optional<std::int64_t> rentRate;

  [[nodiscard]] static AccountSetting fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AccountSetting&) const = default;
};

// A user's account as the server holds it; `_id` and `mobile` are required.
struct Account {
  std::string id;  // _id
  std::optional<std::int64_t> localId;
  std::optional<std::string> image;  // profile_image
  std::string mobile;
  std::optional<std::string> cityId;      // city_ref
  std::optional<std::string> provinceId;  // province_ref
  std::optional<std::string> fullName;    // name_family
  std::optional<std::string> businessName;
  std::optional<std::string> unionCode;
  std::optional<Location> location;  // map
  std::optional<PersonalInfo> info;
  std::optional<std::string> description;      // desc
  std::optional<std::vector<Device>> devices;  // device
  std::optional<std::int64_t> type;            // a member's role: 0 agent, 1 secretary, 2 vice-manager
  Indirect<Account> parent;                    // user_ref: the agency owner's account
  std::optional<AccountStatus> status;
  std::optional<std::int64_t> countryCode;
  std::optional<AccountSetting> setting;
  std::optional<std::int64_t> access;  // a member's rights mask
  std::optional<bool> offline;
  std::optional<std::vector<std::int64_t>> reset;  // platform codes that must download again
  std::optional<bool> loginPopup;
  std::optional<std::string> nationalCode;
  std::optional<std::int64_t> email_verified;

  [[nodiscard]] static Account fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Account&) const = default;
};

// The times of a membership, milliseconds since the epoch.
struct AgentDate {
  std::optional<std::int64_t> create;
  std::optional<std::int64_t> edit;
  std::optional<std::int64_t> colleague;

  [[nodiscard]] static AgentDate fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AgentDate&) const = default;
};

// One membership of an account in an agency.
struct Agent {
  std::optional<std::int64_t> type;    // role code; other values are an unknown role
  std::optional<std::int64_t> access;  // rights mask
  std::optional<AccountStatus> status;
  std::optional<AgentDate> date;
  std::optional<bool> checked;
  std::optional<Account> agent;  // agent_ref: the member's own account
  std::optional<Account> user;   // user_ref: the agency owner's account
  std::optional<std::vector<Device>> device;
  std::optional<std::vector<std::int64_t>> reset;

  [[nodiscard]] static Agent fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Agent&) const = default;
};

// The account of a verified mobile number and its memberships.
struct AccountList {
  std::optional<Account> account;
  std::optional<std::vector<Agent>> agents;  // agent

  [[nodiscard]] static AccountList fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AccountList&) const = default;
};

// The accounts of every mobile number known on this installation, and their memberships.
struct AccountList2 {
  std::optional<std::vector<Account>> account;
  std::optional<std::vector<Agent>> agent;

  [[nodiscard]] static AccountList2 fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AccountList2&) const = default;
};

// The answer to the verification of an SMS code.
struct VerifiedResponse {
  std::optional<AccountList> data;

  [[nodiscard]] static VerifiedResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const VerifiedResponse&) const = default;
};

// The answer listing the accounts known on this installation.
struct AccountListResponse {
  std::optional<AccountList2> data;

  [[nodiscard]] static AccountListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const AccountListResponse&) const = default;
};

}  // namespace api
