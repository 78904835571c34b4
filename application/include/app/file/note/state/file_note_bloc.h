#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/note/state/file_note_event.h"
#include "app/file/note/state/file_note_state.h"

namespace localdb {
struct FileNote;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class ChatNoteActions;

// The state holder of a file's conversation: loads the file and its stored notes, sends text,
// voice, image, video and visit notes to the server first and lists what it answers, replies,
// edits and deletes, keeps the chat colour, follows other devices through the bus, and offers
// the visit dialog the file's counterpart files.
//
// Messages are always found by their server id, never by a position remembered across a wait:
// handlers interleave and the list changes under them. A note that is already listed is
// replaced in place wherever it comes from (our own send and the server's echo of it, or an
// edit), so each note shows once.
//
// The holder registers on the bus as "file_note_page_<µs>" once the file is loaded, and
// unregisters when closed or destroyed.
class FOLVAN_APP_EXPORT FileNoteBloc : public Bloc<FileNoteState> {
 public:
  static const QString& emptyTextMessage();  // "متن یادداشت نمی تواند خالی باشد."

  explicit FileNoteBloc(repository::ApplicationRepository& repository);
  ~FileNoteBloc() override;

  // Unregisters from the bus, then closes.
  void close();
  // The visit a note's message holds, as a chat message's metadata; nothing for other text.
  static std::optional<ChatMessage::Json> readVisit(const std::optional<std::string>& message);
  // What the chat view's bubbles send reply, edit and delete through: this holder's events.
  ChatNoteActions* chatActions();
  // Empty until a load registered the page on the bus.
  const std::string& broadcastId() const { return broadcastId_; }

  // The stored note with that server id as a message; nothing when it is not stored or its
  // type is not shown.
  std::optional<ChatMessage> convertFileNoteToMessage(const std::string& serverId) const;

  // "file_note_page_" and the time in microseconds, later than any tag made before in this
  // process, so that two holders never share one.
  static std::string newBroadcastId();

 private:
  OwnedTask<> onInitial(FileNoteInitialEvent event);
  void onMessageUpdate(const FileNoteMessageUpdateEvent& event);
  OwnedTask<> onTextMessage(FileNoteTextMessageEvent event);
  OwnedTask<> onVisitMessage(FileNoteVisitMessageEvent event);
  OwnedTask<> onMediaMessage(FileNoteMediaMessageEvent event);
  OwnedTask<> onRemove(FileNoteRemoveEvent event);
  void onPrepareEdit(const FileNotePrepareEditEvent& event);
  void onPrepareReply(const FileNotePrepareReplyEvent& event);
  void onCancelEdit();
  OwnedTask<> onAudioRecorded(FileNoteAudioRecordedEvent event);
  void onColorChanged(const FileNoteBgColorChangedEvent& event);
  void onShowPalette(const FileNoteShowPaletteEvent& event);
  void onUpdateUi(const FileNoteUpdateUiEvent& event);

  std::optional<ChatMessage> noteToMessage(const localdb::FileNote& note) const;
  std::vector<localdb::FileModel> loadMatchCandidates(const localdb::FileModel& file) const;
  void handleFileNoteDialog(const nlohmann::ordered_json& payload);

  // What every save of this file sends besides its own values.
  struct Target {
    std::string propertyId;
    std::int64_t propertyType = 0;
    std::optional<std::string> repliedTo;
  };
  Target target() const;
  // Sends a new note (no `editedId`) or an edit, then links the answer to the file in the store.
  OwnedTask<std::optional<localdb::FileNote>> save(Target target, std::int64_t type,
                                                     std::optional<std::string> editedId,
                                                     std::vector<std::string> media, std::string message);
  // Voice, image and video: a new note listed at the top, or the edited one replaced.
  OwnedTask<> sendMedia(std::int64_t type, std::string address, std::string caption);
  void linkToFile(const localdb::FileNote& note) const;
  // A copy of the state with its status normal and, when `clearSelection`, no message being
  // edited or answered.
  FileNoteState nextState(bool clearSelection) const;

  repository::ApplicationRepository& repository_;
  std::string broadcastId_;
  bool registered_ = false;
  ChatNoteActions* chatActions_ = nullptr;  // a child, made on first use
};

}  // namespace app
