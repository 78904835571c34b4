/*
 * Binds the JSON of the SMS providers, a user's panel and its templates to their fields, and works
 * out which configuration is in use. A panel may hold several configurations; activeConfig() picks
 * one by its time stamp, and activeProviderName() looks that one's provider up in the list the
 * caller hands in.
 */
#include "api/models/sms_provider.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kProviders{Field{"id", &Providers::id}, Field{"type", &Providers::type},
                                Field{"name", &Providers::name}};

constexpr std::tuple kProviderList{Field{"data", &SmsProviderListModel::data}};

constexpr std::tuple kConfig{
    Field{"provider", &Config::provider}, Field{"token", &Config::token},   Field{"username", &Config::username},
    Field{"password", &Config::password}, Field{"sender", &Config::sender}, Field{"updatedAt", &Config::updatedAt},
};

constexpr std::tuple kTemplate{
    Field{"id", &Template::id},
    Field{"subject", &Template::subject},
    Field{"content", &Template::content},
    Field{"type", &Template::type},
};

constexpr std::tuple kPanel{
    Field{"_id", &SmsProviderModel::serverId},
    Field{"user_ref", &SmsProviderModel::userRef},
    Field{"config", &SmsProviderModel::config},
    Field{"template", &SmsProviderModel::templates},
};

constexpr std::tuple kResponse{Field{"data", &SmsProviderResponse::data}};

}  // namespace

// Answers a copy of the newest entry, or nothing when the list is missing or empty.
std::optional<Config> SmsProviderModel::activeConfig() const {
  if (!config || config->empty()) return std::nullopt;
  const Config* pick = &config->front();
  for (const Config& entry : *config) {
    // A missing stamp counts as 0, and `>=` lets the later entry win a tie: stamps 5, 9, 9 pick
    // the third.
    if (entry.updatedAt.value_or(0) >= pick->updatedAt.value_or(0)) pick = &entry;
  }
  return *pick;
}

std::optional<std::string> SmsProviderModel::activeProviderName(const std::vector<Providers>& providers) const {
  const std::optional<Config> active = activeConfig();
  if (!active) return std::nullopt;
  // An empty text means a configuration exists but no name is known for it; nullopt is kept for
  // having no configuration.
  if (!active->provider) return std::string();
  for (const Providers& provider : providers) {
    if (provider.id == active->provider) return provider.name.value_or(std::string());
  }
  return std::string();
}

API_JSON_MODEL(Providers, kProviders)
API_JSON_MODEL(SmsProviderListModel, kProviderList)
API_JSON_MODEL(Config, kConfig)
API_JSON_MODEL(Template, kTemplate)
API_JSON_MODEL(SmsProviderModel, kPanel)
API_JSON_MODEL(SmsProviderResponse, kResponse)

}  // namespace api
