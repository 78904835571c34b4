#pragma once

#include "api/models/json_model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// One SMS provider the server supports.
struct Providers {
  std::optional<std::int64_t> id;
  std::optional<std::string> type;  // "tokenBased", or anything else for the user-name form
  std::optional<std::string> name;

  // A token and a sender number configure it; otherwise a user name, a password and a sender.
  bool isTokenBased() const { return type == "tokenBased"; }

  [[nodiscard]] static Providers fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Providers&) const = default;
};

// The list of supported providers; unlike the other list answers, `data` is required.
struct SmsProviderListModel {
  std::vector<Providers> data;

  [[nodiscard]] static SmsProviderListModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const SmsProviderListModel&) const = default;
};

// One saved provider configuration (the server's, not the preferences object localdb::Config).
// `token` and `password` are carried only so that the record round-trips: they are never shown
// or logged.
struct Config {
  std::optional<std::int64_t> provider;  // `id` of a Providers entry
  std::optional<std::string> token;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> sender;
  std::optional<std::int64_t> updatedAt;

  [[nodiscard]] static Config fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Config&) const = default;
};

struct Template {
  std::optional<std::string> id;
  std::optional<std::string> subject;
  std::optional<std::string> content;
  std::optional<std::int64_t> type;  // 10 for the user's own templates

  [[nodiscard]] static Template fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const Template&) const = default;
};

// The user's SMS panel: saved configurations and templates.
struct SmsProviderModel {
  std::string serverId;  // _id
  std::optional<std::string> userRef;
  std::optional<std::vector<Config>> config;
  std::optional<std::vector<Template>> templates;  // template

  // The configuration in use: the greatest `updatedAt` (none counting as 0), the later entry
  // winning a tie; none when `config` is absent or empty.
  std::optional<Config> activeConfig() const;
  // The name of the provider of the active configuration, the empty text when no provider
  // matches or it has no name; none when no configuration is active.
  std::optional<std::string> activeProviderName(const std::vector<Providers>& providers) const;

  [[nodiscard]] static SmsProviderModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const SmsProviderModel&) const = default;
};

// The envelope of every SMS provider answer; `data`, when present, is the panel after the
// operation, kept as it came and read with SmsProviderModel::fromJson.
struct SmsProviderResponse {
  std::optional<Json> data;

  [[nodiscard]] static SmsProviderResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const SmsProviderResponse&) const = default;
};

}  // namespace api
