#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/common_export.h"
#include "local_database/entities/user.h"
#include "local_database/enums/agent_type.h"

namespace app {

// The agent editor's argument: the member to add (found by number) or to edit.
struct FOLVAN_APP_EXPORT AgentOpenModel {
  static constexpr std::int64_t kAgentMask = 960;      // the kind `agent`, and a member without rights
  static constexpr std::int64_t kSecretaryMask = 3070;  // the other kinds: every right but one device

  bool isEditing = false;
  localdb::AgentType type = localdb::AgentType::agent;
  std::int64_t access = kAgentMask;
  std::string image;
  std::string fullName;
  std::string mobile;
  std::string agentId;

  // Kind `agent` and rights 960 where the user has none; empty texts for absent fields.
  static AgentOpenModel instance(const localdb::User& user, bool isEditing = false);
  // Keys "is_editing", "type", "access", "image", "full_name", "mobile", "agent_id", in that order.
  QString toJsonText() const;
  // Every key with a value of its type, else nothing; a kind code other than 0, 1, 2 reads as
  // `unknown`.
  static std::optional<AgentOpenModel> fromJsonText(const QString& text);
};

// The default rights of a kind.
FOLVAN_APP_EXPORT std::int64_t defaultAccess(localdb::AgentType type);

}  // namespace app
