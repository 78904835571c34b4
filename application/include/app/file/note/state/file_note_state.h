#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/chat/chat_message.h"
#include "app/common/util/text_controller.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace app {

enum class FileNoteStatus {
  open,    // the file is not loaded (yet, or it is not in the store)
  normal,  // loaded
};

// The conversation of one property file. Every emission is a new state that the view draws,
// also when only a listed message changed.
struct FileNoteState {
  FileNoteStatus status = FileNoteStatus::open;
  std::optional<localdb::UserModel> user;
  std::optional<localdb::FileModel> file;
  std::vector<ChatMessage> notes;  // newest first
  std::vector<localdb::FileModel> matchCandidates;  // applicant files the visit dialog offers
  std::optional<ChatAuthor> chatUser;               // the signed-in user
  std::optional<ChatMessage> selectedMessage;       // being edited
  std::optional<ChatMessage> repliedMessage;        // being answered
  std::shared_ptr<ChatScrollController> scrollController;
  std::shared_ptr<TextController> inputController;  // the chat view's input text
  std::int64_t wallpaperColor = 1;                  // a note colour index
  bool showPalette = false;
};

}  // namespace app
