/*
 * Maps a note's message type to its database number and writes the note as JSON, where most absent
 * fields are left out instead of set to null.
 */
#include "local_database/entities/file_note.h"

#include <nlohmann/json.hpp>

namespace localdb {

std::optional<int64_t> FileNote::dbMessageType() const {
  if (!messageType) return std::nullopt;
  return code(*messageType);
}

void FileNote::setDbMessageType(std::optional<int64_t> value) {
  // An unlisted number such as 9 becomes unknown and is read back as 1000, so the original number
  // is lost.
  messageType = value ? std::optional<MessageType>(messageTypeFromCode(*value)) : std::nullopt;
}

}  // namespace localdb

namespace localdb {

nlohmann::ordered_json FileNote::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id;
  json["created_date"] = createdDate;
  // This key is always written; an absent type goes out as 1, the code of text.
  json["message_type"] = messageType ? code(*messageType) : 1;
  if (serverId) json["server_id"] = *serverId;
  if (message) json["message"] = *message;
  if (fileServerId) json["file_id"] = *fileServerId;
  // The key is skipped when the relation yields no user.
  if (auto author = user.target()) json["user_id"] = author->id;
  if (documents) json["documents"] = *documents;
  if (repliedTo) json["replied_to"] = *repliedTo;
  return json;
}

}  // namespace localdb
