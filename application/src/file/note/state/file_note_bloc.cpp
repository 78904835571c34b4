/*
 * Keeps the state of one file's note page and changes it through events. The initial event loads
 * the file and its notes, registers on the bus under a fresh id and adds match candidates. After
 * that, sends and removals go through the note repository, and broadcasts come back as update
 * events. Handlers copy the state, alter the copy and emit it whole; those that wait copy it only
 * after the wait, because other events may have changed it meanwhile. The selected and replied
 * messages decide whether a send edits or answers a note.
 */
#include "app/file/note/state/file_note_bloc.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "app/common/chat/chat_note_actions.h"
#include "app/common/chat/message_conversions.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/match_filter_util.h"
#include "app/common/util/utility.h"
#include "app/file/note/model/file_note_open_model.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_note.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_note_repository.h"
#include "repository/file_repository.h"
#include "repository/settings_repository.h"
#include "repository/upload_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileNote, "folvan.file_note")

using Json = nlohmann::ordered_json;
using localdb::FileModel;
using localdb::FileNote;

namespace {

constexpr int kVoiceUpload = 3;

// A missing key and a value of another type both give nothing, so a malformed broadcast is ignored
// instead of throwing.
std::optional<std::string> textAt(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Replaces the listed message with the same id; false when none has it.
bool replaceById(std::vector<ChatMessage>& notes, const ChatMessage& message) {
  // Without this, two messages that both lack an id would count as the same one and overwrite each
  // other.
  if (message.id.empty()) return false;
  const auto it = std::find_if(notes.begin(), notes.end(), [&](const ChatMessage& m) { return m.id == message.id; });
  if (it == notes.end()) return false;
  *it = message;
  return true;
}

// A note already listed is replaced where it stands, so that the server's echo of our own send
// and the answer to it show one message; any other goes on top.
void placeFirst(std::vector<ChatMessage>& notes, const ChatMessage& message) {
  if (!replaceById(notes, message)) notes.insert(notes.begin(), message);
}

void removeById(std::vector<ChatMessage>& notes, const std::string& id) {
  std::erase_if(notes, [&](const ChatMessage& m) { return m.id == id; });
}

}  // namespace

const QString& FileNoteBloc::emptyTextMessage() {
  static const QString text = QStringLiteral("متن یادداشت نمی تواند خالی باشد.");
  return text;
}

namespace {
// The chat view's reply, edit and delete, as this holder's events.
class FileNoteChatActions : public ChatNoteActions {
 public:
  explicit FileNoteChatActions(FileNoteBloc* bloc) : ChatNoteActions(bloc), bloc_(bloc) {}
  void prepareReply(const ChatMessage& message) override { bloc_->add(FileNotePrepareReplyEvent{message}); }
  void prepareEdit(const ChatMessage& message) override { bloc_->add(FileNotePrepareEditEvent{message}); }
  void remove(const std::string& serverId) override { bloc_->add(FileNoteRemoveEvent{serverId}); }

 private:
  FileNoteBloc* bloc_;  // the parent
};
}  // namespace

// Handed to the message converter as its visit reader: a note text that parses as a visit yields
// metadata, and any other text yields nothing.
std::optional<ChatMessage::Json> FileNoteBloc::readVisit(const std::optional<std::string>& message) {
  if (std::optional<VisitNoteMessage> visit = VisitNoteMessage::tryParse(message)) return visit->toMetadata();
  return std::nullopt;
}

ChatNoteActions* FileNoteBloc::chatActions() {
  // Created on first request and reused afterwards, so callers share one object.
  if (!chatActions_) chatActions_ = new FileNoteChatActions(this);
  return chatActions_;
}

FileNoteBloc::FileNoteBloc(repository::ApplicationRepository& repository)
    : Bloc<FileNoteState>(FileNoteState{}), repository_(repository) {
  // Handlers that wait take their event by value, because a coroutine keeps its own copy of value
  // parameters while suspended; a reference could dangle by then. The ones that finish at once can
  // take a reference.
  on<FileNoteInitialEvent>([this](FileNoteInitialEvent e) { return onInitial(std::move(e)); });
  on<FileNoteMessageUpdateEvent>([this](const FileNoteMessageUpdateEvent& e) { onMessageUpdate(e); });
  on<FileNoteTextMessageEvent>([this](FileNoteTextMessageEvent e) { return onTextMessage(std::move(e)); });
  on<FileNoteVisitMessageEvent>([this](FileNoteVisitMessageEvent e) { return onVisitMessage(std::move(e)); });
  on<FileNoteMediaMessageEvent>([this](FileNoteMediaMessageEvent e) { return onMediaMessage(std::move(e)); });
  on<FileNoteRemoveEvent>([this](FileNoteRemoveEvent e) { return onRemove(std::move(e)); });
  on<FileNotePrepareEditEvent>([this](const FileNotePrepareEditEvent& e) { onPrepareEdit(e); });
  on<FileNotePrepareReplyEvent>([this](const FileNotePrepareReplyEvent& e) { onPrepareReply(e); });
  on<FileNoteCancelEditEvent>([this](const FileNoteCancelEditEvent&) { onCancelEdit(); });
  on<FileNoteAudioRecordedEvent>([this](FileNoteAudioRecordedEvent e) { return onAudioRecorded(std::move(e)); });
  on<FileNoteBgColorChangedEvent>([this](const FileNoteBgColorChangedEvent& e) { onColorChanged(e); });
  on<FileNoteShowPaletteEvent>([this](const FileNoteShowPaletteEvent& e) { onShowPalette(e); });
  on<FileNoteUpdateUiEvent>([this](const FileNoteUpdateUiEvent& e) { onUpdateUi(e); });
}

// The bus drops the registrations bound to this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
FileNoteBloc::~FileNoteBloc() = default;

void FileNoteBloc::close() {
  // The flag is set only once onInitial has registered a handler, so closing a page whose file was
  // not found leaves the bus alone, and a second close does not unregister twice.
  if (registered_) repository_.bus().unregister(broadcastId_);
  registered_ = false;
  BlocBase::close();
}

std::string FileNoteBloc::newBroadcastId() {
  // Shared by all instances, so two pages opened in the same microsecond still get different ids.
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::int64_t previous = last.load();
  std::int64_t next = 0;
  do {
    // Ids rise even when the clock stands still or goes back: with 1000 as the last value and a
    // clock of 1000 or 900, the next is 1001; with a clock of 1500 it is 1500.
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return "file_note_page_" + std::to_string(next);
}

// The starting point for most changes: a copy of the current state with normal status. Clearing
// the selection ends both a pending edit and a pending reply, which is wanted after a successful
// send but not after a removal.
FileNoteState FileNoteBloc::nextState(bool clearSelection) const {
  FileNoteState next = state();
  next.status = FileNoteStatus::normal;
  if (clearSelection) {
    next.selectedMessage.reset();
    next.repliedMessage.reset();
  }
  return next;
}

// --- reading ---

std::optional<ChatMessage> FileNoteBloc::noteToMessage(const FileNote& note) const {
  const repository::FileNoteRepository notes = repository_.fileNoteRepository();
  // The lookup borrows the local repository object by reference, so it must not be kept beyond
  // this call.
  return MessageConversions::fromFileNote(note, [&notes](const std::string& id) { return notes.findByServerId(id); },
                                          &FileNoteBloc::readVisit);
}

std::optional<ChatMessage> FileNoteBloc::convertFileNoteToMessage(const std::string& serverId) const {
  const std::optional<FileNote> note = repository_.fileNoteRepository().findByServerId(serverId);
  return note ? noteToMessage(*note) : std::nullopt;
}

std::vector<FileModel> FileNoteBloc::loadMatchCandidates(const FileModel& model) const {
  try {
    const localdb::File& file = *model.file();
    const std::int64_t counterpart = MatchFilterUtil::counterpartTradeType(file.tradeType);
    const auto filters = DbFileUtil::checkMatchFilters(MatchFilterUtil::buildDefaultFilters(model, counterpart));
    return repository_.fileRepository().getFiles(filters, 1, file.propertyType, counterpart);
  } catch (const std::exception& e) {
    // Candidates are an extra: a failure here is logged and gives an empty list, so the page still
    // opens with its notes.
    qCWarning(lcFileNote) << "match candidates:" << e.what();
    return {};
  }
}

OwnedTask<> FileNoteBloc::onInitial(FileNoteInitialEvent event) {
  const std::optional<FileNoteOpenModel> model = FileNoteOpenModel::fromJsonText(event.query);
  // An unreadable argument and one without an id both become 0 and take the same lookup as a real
  // id.
  const std::int64_t fileId = model ? model->fileId.value_or(0) : 0;
  localdb::UserModel user = repository_.accountRepository().getCurrentUserModel();
  std::optional<FileModel> file = co_await repository_.fileRepository().getFileByLocalId(fileId);
  const std::int64_t color = repository::SettingsRepository(repository_).getSettings().chatColor;
  // A file gone meanwhile leaves the page empty and unregistered.
  if (!file) co_return;

  FileNoteState next = state();
  next.status = FileNoteStatus::normal;
  next.chatUser = MessageConversions::fileNoteUser(user.user);
  // The initial event may arrive again, so the list is rebuilt and not appended to. A note that
  // cannot be converted is left out.
  next.notes.clear();
  for (const FileNote& note :
       repository_.fileNoteRepository().getFileNotes(file->file()->serverId.value_or(std::string()))) {
    if (std::optional<ChatMessage> message = noteToMessage(note)) next.notes.push_back(std::move(*message));
  }

  // The old registration has to go before broadcastId_ is overwritten; afterwards its id would be
  // lost and it could no longer be unregistered by id.
  if (registered_) repository_.bus().unregister(broadcastId_);
  broadcastId_ = newBroadcastId();
  registered_ = true;
  repository_.bus().registerHandler(
      "activity_notify", broadcastId_, [this](const Json& payload) { handleFileNoteDialog(payload); }, this);

  next.matchCandidates = loadMatchCandidates(*file);
  // A candidate's owner is named only where the user may see it.
  for (FileModel& candidate : next.matchCandidates) {
    if (user.canSeeFileAddress(*candidate.file())) continue;
    // The names are removed from a copy, so the object the repository returned stays unchanged for
    // anyone else holding it.
    auto unnamed = std::make_shared<localdb::File>(*candidate.file());
    unnamed->customerName.reset();
    unnamed->customerMobile.reset();
    candidate = FileModel(std::move(unnamed));
  }
  // Moved only now, because the loop above still asks the user for permission and the candidate
  // search reads the file.
  next.user = std::move(user);
  next.file = std::move(file);
  next.scrollController = std::make_shared<ChatScrollController>();
  next.inputController = std::make_shared<TextController>();
  next.wallpaperColor = color;
  emitState(std::move(next));
}

// --- sending ---

FileNoteBloc::Target FileNoteBloc::target() const {
  // Collected before a send starts waiting, so choosing another message to answer during the
  // request does not change where this note goes. Without a loaded file the property fields keep
  // their defaults.
  Target target;
  if (const auto& file = state().file) {
    target.propertyId = file->file()->serverId.value_or(std::string());
    target.propertyType = file->file()->propertyType;
  }
  const auto& replied = state().repliedMessage;
  if (replied && !replied->id.empty()) target.repliedTo = replied->id;
  return target;
}

void FileNoteBloc::linkToFile(const FileNote& note) const {
  const auto& shown = state().file;
  if (!shown) return;
  try {
    // The file is read afresh from the store, since the copy in the state may lack relations added
    // since the page was opened.
    std::optional<FileModel> stored = repository_.fileRepository().findByLocalId(shown->file()->id);
    if (!stored) return;
    localdb::File& file = *stored->file();
    // An edited note comes back through here too; one already linked is not added a second time.
    if (file.notes.indexOfId(note.id) >= 0) return;
    file.notes.add(note);
    file.notes.applyToDb();
  } catch (const std::exception& e) {
    // The note itself is already saved, so a failed link is only logged and the send still counts
    // as successful.
    qCWarning(lcFileNote) << "linking a note to its file:" << e.what();
  }
}

OwnedTask<std::optional<FileNote>> FileNoteBloc::save(Target target, std::int64_t type,
                                                        std::optional<std::string> editedId,
                                                        std::vector<std::string> media, std::string message) {
  std::optional<FileNote> note = co_await repository_.fileNoteRepository().saveFileNote(
      std::move(target.propertyId), target.propertyType, std::move(target.repliedTo), type, std::move(editedId),
      std::move(media), std::move(message));
  // Stored by now: its file's relation follows even when the page has closed meanwhile.
  if (note) linkToFile(*note);
  co_return note;
}

OwnedTask<> FileNoteBloc::onTextMessage(FileNoteTextMessageEvent event) {
  if (event.text.empty()) {
    Utility::showSnack(emptyTextMessage());
    co_return;
  }
  // Copied before the wait: the answer must be handled as the edit or new note it was sent as,
  // even if the selection changes meanwhile.
  const std::optional<ChatMessage> selected = state().selectedMessage;
  std::optional<FileNote> note;
  if (!selected) {
    note = co_await save(target(), 1, std::nullopt, std::vector<std::string>(), std::move(event.text));
  } else {
    // Type and media come from the selected message, so editing the text of a note with an
    // attachment does not send it as type 1 with an empty media list.
    MessageConversions::EditMapping mapping = MessageConversions::editMapping(*selected);
    Target edit = target();
    // An edit keeps the reply link of the note being edited; whatever the state currently has
    // chosen for answering does not apply.
    edit.repliedTo.reset();
    if (selected->repliedMessage) edit.repliedTo = selected->repliedId();
    std::optional<std::string> editedId = selected->id;
    note = co_await save(std::move(edit), mapping.type, std::move(editedId), std::move(mapping.media),
                         std::move(event.text));
  }
  // A failed send keeps what was being answered or edited, so the user can try again.
  if (!note) co_return;
  FileNoteState next = nextState(true);
  if (std::optional<ChatMessage> message = noteToMessage(*note)) {
    // An edited note keeps its position, and one that has left the list meanwhile is not put back.
    // A new note goes through placeFirst, as its broadcast may have listed it already.
    if (selected) replaceById(next.notes, *message);
    else placeFirst(next.notes, *message);
  }
  emitState(std::move(next));
}

OwnedTask<> FileNoteBloc::onVisitMessage(FileNoteVisitMessageEvent event) {
  // A visit travels with the same type as plain text; its encoded prefix is what lets readVisit
  // recognise it when the saved note is converted. No edited id is passed, so it is sent as a new
  // note whatever is selected.
  const std::optional<FileNote> note =
      co_await save(target(), 1, std::nullopt, std::vector<std::string>(), event.visit.encode());
  if (!note) co_return;
  FileNoteState next = nextState(true);
  if (std::optional<ChatMessage> message = noteToMessage(*note)) placeFirst(next.notes, *message);
  emitState(std::move(next));
}

OwnedTask<> FileNoteBloc::sendMedia(std::int64_t type, std::string address, std::string caption) {
  // With a message chosen for editing, the server edits that note and the answer takes its place.
  const std::optional<ChatMessage> selected = state().selectedMessage;
  std::optional<std::string> editedId;
  if (selected) editedId = selected->id;
  std::vector<std::string> media{std::move(address)};
  const std::optional<FileNote> note =
      co_await save(target(), type, std::move(editedId), std::move(media), std::move(caption));
  if (!note) co_return;
  FileNoteState next = nextState(true);
  if (std::optional<ChatMessage> message = noteToMessage(*note)) {
    if (selected) replaceById(next.notes, *message);
    else placeFirst(next.notes, *message);
  }
  emitState(std::move(next));
}

OwnedTask<> FileNoteBloc::onAudioRecorded(FileNoteAudioRecordedEvent event) {
  repository::UploadRepository::Source recording{event.path, std::nullopt};
  // The recording is uploaded first, because the note carries only the resulting address. A failed
  // upload ends here with the state untouched. The selection is read in sendMedia, so it counts as
  // it stands after the upload.
  const std::optional<std::string> address =
      co_await repository_.uploadRepository().upload(kVoiceUpload, std::move(recording));
  if (!address) co_return;
  co_await sendMedia(2, *address, std::string());
}

OwnedTask<> FileNoteBloc::onMediaMessage(FileNoteMediaMessageEvent event) {
  // Worked out in its own statement because the next one moves the address away, and the
  // evaluation order of arguments is not fixed.
  const std::int64_t type = MessageConversions::mediaTypeOf(event.address);
  co_await sendMedia(type, std::move(event.address), std::move(event.caption));
}

OwnedTask<> FileNoteBloc::onRemove(FileNoteRemoveEvent event) {
  const bool removed = co_await repository_.fileNoteRepository().remove(event.serverId);
  if (!removed) co_return;
  // The selection is kept at first, since removing one note should not interrupt editing or
  // answering another.
  FileNoteState next = nextState(false);
  removeById(next.notes, event.serverId);
  // Editing or answering a note that is gone would only be refused.
  if (next.selectedMessage && next.selectedMessage->id == event.serverId) next.selectedMessage.reset();
  if (next.repliedMessage && next.repliedMessage->id == event.serverId) next.repliedMessage.reset();
  emitState(std::move(next));
}

// --- selection, colour ---

void FileNoteBloc::onPrepareEdit(const FileNotePrepareEditEvent& event) {
  FileNoteState next = nextState(false);
  if (const std::optional<std::string> text = MessageConversions::editText(event.message)) {
    // Before the initial event has finished there is no controller yet. An existing one is shared
    // with the current state, so setting its text takes effect at once, before the new state is
    // emitted.
    if (!next.inputController) next.inputController = std::make_shared<TextController>();
    next.inputController->text = QString::fromStdString(*text);
  }
  next.selectedMessage = event.message;
  // Editing and answering exclude each other: each prepare handler sets its own message and clears
  // the other's.
  next.repliedMessage.reset();
  emitState(std::move(next));
}

void FileNoteBloc::onPrepareReply(const FileNotePrepareReplyEvent& event) {
  FileNoteState next = nextState(false);
  next.selectedMessage.reset();
  next.repliedMessage = event.message;
  emitState(std::move(next));
}

// Ends a pending reply as well as an edit; the text in the input controller is left as it is.
void FileNoteBloc::onCancelEdit() { emitState(nextState(true)); }

void FileNoteBloc::onMessageUpdate(const FileNoteMessageUpdateEvent& event) {
  FileNoteState next = state();
  // The search runs in the copy, so the iterator can be written through directly. The message is
  // found by the event's id, not by the id of its replacement. An empty or unknown id emits
  // nothing.
  const auto it =
      std::find_if(next.notes.begin(), next.notes.end(), [&](const ChatMessage& m) { return m.id == event.id; });
  if (event.id.empty() || it == next.notes.end()) return;
  *it = event.message;
  emitState(std::move(next));
}

void FileNoteBloc::onColorChanged(const FileNoteBgColorChangedEvent& event) {
  // The page takes the new colour even when storing it fails; the failure is only logged.
  if (!repository::SettingsRepository(repository_).setChatColor(event.color))
    qCWarning(lcFileNote) << "chat colour not stored";
  FileNoteState next = state();
  next.wallpaperColor = event.color;
  emitState(std::move(next));
}

void FileNoteBloc::onShowPalette(const FileNoteShowPaletteEvent& event) {
  FileNoteState next = state();
  next.showPalette = event.show;
  emitState(std::move(next));
}

// --- other devices ---

void FileNoteBloc::handleFileNoteDialog(const Json& payload) {
  // A broadcast may still arrive after closing, when no event should be added. The handler itself
  // changes no state and only queues events, so updates from the bus take the same route as the
  // page's own.
  if (isClosed() || !payload.is_object()) return;
  const std::string type = textAt(payload, "type").value_or(std::string());
  const std::string fileId = textAt(payload, "fileId").value_or(std::string());
  if (type == "create" || type == "edit") {
    if (std::optional<std::string> id = textAt(payload, "id")) add(FileNoteUpdateUiEvent{std::move(*id), type, fileId});
  } else if (type == "delete") {
    const auto ids = payload.find("ids");
    if (ids == payload.end() || !ids->is_array()) return;
    // One event for each id: ["a", "b"] gives two removals, and an entry that is not a text is
    // skipped without losing the rest.
    for (const Json& id : *ids) {
      if (id.is_string()) add(FileNoteUpdateUiEvent{id.get<std::string>(), type, fileId});
    }
  }
}

void FileNoteBloc::onUpdateUi(const FileNoteUpdateUiEvent& event) {
  const auto& file = state().file;
  // An empty id names no file: a draft without a server id must not take another's notes.
  if (!file || event.fileId.empty() || file->file()->serverId.value_or(std::string()) != event.fileId) return;
  FileNoteState next = nextState(true);
  if (event.type == "create" || event.type == "edit") {
    // The broadcast carries only the id, so the note is read from the repository; if it is not
    // found there, nothing is listed. An edit of a listed note replaces it in place.
    if (std::optional<ChatMessage> message = convertFileNoteToMessage(event.id)) placeFirst(next.notes, *message);
  } else if (event.type == "delete") {
    removeById(next.notes, event.id);
  }
  emitState(std::move(next));
}

}  // namespace app
