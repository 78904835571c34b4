#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "local_database/entities/relations.h"
#include "local_database/entities/user.h"
#include "local_database/enums/message_type.h"

namespace localdb {

// An activity note in a file's conversation.
struct FileNote {
  int64_t id = 0;
  std::optional<std::string> serverId;
  std::optional<std::string> fileServerId;
  std::optional<std::string> message;
  ToOne<User> user;  // the author
  std::optional<std::vector<std::string>> documents;
  int64_t createdDate = 0;
  std::optional<MessageType> messageType;  // persisted through dbMessageType
  std::optional<std::string> repliedTo;

  std::optional<int64_t> dbMessageType() const;
  void setDbMessageType(std::optional<int64_t> code);

  // The note's JSON form; absent members leave their keys out.
  nlohmann::ordered_json toJson() const;
};

}  // namespace localdb
