#pragma once

// The events of the file notes page's state holder. Free of widgets: the chat view's message
// menus send the reply, edit and remove events from here.

#include <QString>

#include <cstdint>
#include <string>

#include "app/common/chat/chat_message.h"
#include "app/file/note/model/visit_note_message.h"

namespace app {

// The page's route query text.
struct FileNoteInitialEvent {
  QString query;
};
// A listed message changed by the view (link preview data added to a text message). Named by
// its id: nothing happens when it is no longer listed.
struct FileNoteMessageUpdateEvent {
  std::string id;
  ChatMessage message;
};
struct FileNoteTextMessageEvent {
  std::string text;
};
struct FileNoteVisitMessageEvent {
  VisitNoteMessage visit;
};
// An image or video the media dialog has already uploaded.
struct FileNoteMediaMessageEvent {
  std::string address;
  std::string caption;
};
// Sent after the user confirmed.
struct FileNoteRemoveEvent {
  std::string serverId;
};
struct FileNotePrepareEditEvent {
  ChatMessage message;
};
struct FileNotePrepareReplyEvent {
  ChatMessage message;
};
struct FileNoteCancelEditEvent {};
// The local path of a voice recording, uploaded before the note is sent.
struct FileNoteAudioRecordedEvent {
  QString path;
};
struct FileNoteBgColorChangedEvent {
  std::int64_t color = 0;
};
struct FileNoteShowPaletteEvent {
  bool show = false;
};
// A change another device (or our own send's echo) made: "create", "edit" or "delete" of the
// note `id` of the file `fileId`.
struct FileNoteUpdateUiEvent {
  std::string id;
  std::string type;
  std::string fileId;
};

}  // namespace app
