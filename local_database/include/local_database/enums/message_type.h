#pragma once

#include <cstdint>
#include <string>

namespace localdb {

// Kind of a file note in a file's conversation.
enum class MessageType { text, voice, image, video, unknown };

int64_t code(MessageType value);
MessageType messageTypeFromCode(int64_t code);
std::string toString(MessageType value);

}  // namespace localdb
