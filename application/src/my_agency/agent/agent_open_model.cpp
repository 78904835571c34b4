/*
 * Packs a member into JSON text for the agent page's route argument and unpacks it again. The
 * opener's side runs instance and then toJsonText; AgentBloc runs fromJsonText, which yields
 * either a complete model or nothing. Writer and reader must agree on the seven keys and their
 * kinds, because a single missing or mistyped one rejects the whole text.
 */
#include "app/my_agency/agent/agent_open_model.h"

#include <nlohmann/json.hpp>

namespace app {

namespace {
using OpenJson = nlohmann::ordered_json;
}  // namespace

// Every type except agent gets the secretary mask, the vice manager included.
std::int64_t defaultAccess(localdb::AgentType type) {
  return type == localdb::AgentType::agent ? AgentOpenModel::kAgentMask : AgentOpenModel::kSecretaryMask;
}

// Fills the gaps of a partly known user: no type means agent, no access means the agent mask, and
// missing texts become empty, so toJsonText can write every key.
AgentOpenModel AgentOpenModel::instance(const localdb::User& user, bool isEditing) {
  AgentOpenModel model;
  model.isEditing = isEditing;
  model.type = user.agentType.value_or(localdb::AgentType::agent);
  model.access = user.access.value_or(kAgentMask);
  model.image = user.image.value_or(std::string());
  model.fullName = user.fullName.value_or(std::string());
  model.mobile = user.mobile.value_or(std::string());
  model.agentId = user.serverId.value_or(std::string());
  return model;
}

QString AgentOpenModel::toJsonText() const {
  OpenJson json;
  json["is_editing"] = isEditing;
  json["type"] = localdb::code(type);
  json["access"] = access;
  json["image"] = image;
  json["full_name"] = fullName;
  json["mobile"] = mobile;
  json["agent_id"] = agentId;
  // dump throws on strings that are not valid UTF-8, so the model's texts must be UTF-8.
  return QString::fromStdString(json.dump());
}

std::optional<AgentOpenModel> AgentOpenModel::fromJsonText(const QString& text) {
  // Bounded like any outside input: the text is a route argument.
  if (text.size() > 64 * 1024) return std::nullopt;
  // With exceptions switched off, broken JSON comes back as a discarded value, which is not an
  // object and is refused on the next line.
  const OpenJson json = OpenJson::parse(text.toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  // Looks for the key first, because at throws on a missing one. Once all seven checks have
  // passed, the reads below cannot fail on a missing key or a wrong kind. A number such as 1.0 is
  // not an integer here and is refused.
  const auto has = [&](const char* key, auto check) { return json.contains(key) && check(json.at(key)); };
  const auto isText = [](const OpenJson& v) { return v.is_string(); };
  const auto isInteger = [](const OpenJson& v) { return v.is_number_integer(); };
  if (!has("is_editing", [](const OpenJson& v) { return v.is_boolean(); }) || !has("type", isInteger) ||
      !has("access", isInteger) || !has("image", isText) || !has("full_name", isText) || !has("mobile", isText) ||
      !has("agent_id", isText))
    return std::nullopt;
  AgentOpenModel model;
  model.isEditing = json.at("is_editing").get<bool>();
  model.type = localdb::agentTypeFromCode(json.at("type").get<std::int64_t>());
  model.access = json.at("access").get<std::int64_t>();
  model.image = json.at("image").get<std::string>();
  model.fullName = json.at("full_name").get<std::string>();
  model.mobile = json.at("mobile").get<std::string>();
  model.agentId = json.at("agent_id").get<std::string>();
  return model;
}

}  // namespace app
