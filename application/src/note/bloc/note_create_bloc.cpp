/*
 * Runs the note editor and the task editor: events change a copied state that is then emitted, and
 * submit sends the fields to the repository. opened_ holds the fields as last opened or saved; it
 * lets a save send the user's changes and lets a bus notice be tested for a real difference.
 * lostSend_ remembers a creation whose answer never came, so the next submit syncs and looks for
 * that record before it creates another. The last function is separate from both editors and
 * tidies line breaks typed into a text.
 */
#include "app/note/bloc/note_create_bloc.h"

#include <QDateTime>
#include <QVariant>

#include <algorithm>
#include <cstdint>

#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/note/bloc/note_bloc.h"
#include "app/note/model/note_open_models.h"
#include "app/note/util/note_util.h"
#include "api/connection.h"
#include "api/folvan_api.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/initial_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "broadcast/event_bus.h"

namespace app {

const std::vector<NoteTopic>& noteTopics() {
  // The position in this list is the topic number a select event carries, so reordering the
  // entries changes what an event's topic points at.
  static const std::vector<NoteTopic> topics = {
      {"قرار بازدید", 0}, {"تنظیم قرارداد", 1}, {"کارشناسی", 2},
      {"پیگیری", 3},      {"تماس مهم", 4},      {"خیلی مهم", 5},
  };
  return topics;
}

QString lostAnswerMessage(const QString& what) {
  // The noun for the record takes the place of %1. The text promises that the next submit checks
  // first, and both onSubmit methods keep that promise through lostSend_.
  return QStringLiteral("پاسخ سرور برای ثبت %1 نرسید. با «ثبت» دوباره، اول بررسی می‌شود که ثبت شده است یا نه.")
      .arg(what);
}

namespace {

// The server ids of the stored records (from `found`) holding exactly the title and text:
// taken before a new record is sent and again after a delta, they tell whether the server made
// one whose answer was lost.
template <class Record>
std::vector<std::string> sameRecords(const std::vector<Record>& found, const std::string& title,
                                     const std::string& body) {
  // A missing title or text counts as empty. Records without a server id are passed over, since
  // the result is compared by server id.
  std::vector<std::string> ids;
  for (const Record& record : found)
    if (record.serverId && record.title.value_or("") == title && record.body.value_or("") == body)
      ids.push_back(*record.serverId);
  return ids;
}

// What narrows the stored records to those that may hold these texts.
std::optional<std::string> keywordOf(const std::string& title, const std::string& body) {
  // Title first, then text; with both empty there is no keyword and the search is not narrowed.
  // This is a prefilter, and sameRecords makes the exact comparison.
  if (!title.empty()) return title;
  if (!body.empty()) return body;
  return std::nullopt;
}

// One of `now` that was not among `before`.
std::optional<std::string> madeSince(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  // With before {a} and now {a, b} this gives b. If several are new, the first in the order of now
  // is taken.
  for (const std::string& id : now)
    if (std::find(before.begin(), before.end(), id) == before.end()) return id;
  return std::nullopt;
}

// A running count kept by the connection. A single reading says nothing here: onSubmit compares
// one from before the save with one from after it.
std::uint64_t lostWrites(repository::ApplicationRepository& repository) {
  return repository.folvanApi().connection()->lostWrites();
}

}  // namespace

// ---- Note editor ----

namespace {

// A bus registration name of its own for each editor.
std::string editorBusTag(const char* kind, const void* bloc) {
  return std::string(kind) + std::to_string(reinterpret_cast<std::uintptr_t>(bloc));
}

// The id of a notice about one record, when it is an edit.
std::optional<std::string> editedRecordId(const broadcast::EventBus::Json& value) {
  // The object test must come first, because value() throws on any other kind of JSON.
  if (!value.is_object() || value.value("type", std::string()) != "edit") return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The note as the editor sends it.
repository::NoteFields noteFieldsOf(const NoteCreateState& state) {
  // Controllers are null until the initial event has run and then read as empty text. Both the
  // baseline and the comparison with the stored note go through here, so the two sides have the
  // same form.
  return {state.titleController ? state.titleController->text.toStdString() : std::string(),
          state.bodyController ? state.bodyController->text.toStdString() : std::string(),
          HexColor::toHex(state.color, false).toStdString(), state.date};
}

}  // namespace

// Registers the event handlers, then listens on the bus for edits of the open note. Most handlers
// finish at once; submit returns its coroutine to the bloc.
NoteCreateBloc::NoteCreateBloc(repository::ApplicationRepository& repository)
    : Bloc<NoteCreateState>(NoteCreateState{}), repository_(repository) {
  on<NoteCreateInitialEvent>([this](const NoteCreateInitialEvent& e) { onInitial(e); });
  on<NoteCreateTopicSelectEvent>([this](const NoteCreateTopicSelectEvent& e) {
    NoteCreateState next = state();
    // The controller is shared between copies of the state, so this text is already visible
    // through the current state before the new one is emitted.
    if (next.titleController) next.titleController->text = e.label;
    next.topic = e.topic;
    // A topic outside the list takes colour index 0 instead of reading past the end.
    const int index = e.topic >= 0 && e.topic < int(noteTopics().size()) ? noteTopics()[e.topic].colorIndex : 0;
    next.color = Utility::getNoteColor(index);
    // State is copied from the previous one, so a date or time status would be carried along if
    // normal were not put back here.
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  on<NoteCreateColorChangedEvent>([this](const NoteCreateColorChangedEvent& e) {
    NoteCreateState next = state();
    next.color = e.color;
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  on<NoteCreateDateSelectEvent>([this](NoteCreateDateSelectEvent) { emitWith(NoteCreateStatus::date); });
  on<NoteCreateDateSelectedEvent>([this](const NoteCreateDateSelectedEvent& e) {
    NoteCreateState next = state();
    // Takes the day from the event and the time from the current date: the 5th at 14:30 with the
    // 9th chosen becomes the 9th at 14:30, in local time.
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(next.date);
    const QDate day = QDateTime::fromMSecsSinceEpoch(e.day).date();
    next.date = QDateTime(day, current.time()).toMSecsSinceEpoch();
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  on<NoteCreateTimeSelectEvent>([this](NoteCreateTimeSelectEvent) { emitWith(NoteCreateStatus::time); });
  on<NoteCreateTimeSelectedEvent>([this](const NoteCreateTimeSelectedEvent& e) {
    NoteCreateState next = state();
    const QDateTime current = QDateTime::fromMSecsSinceEpoch(next.date);
    // Hour and minute are replaced while seconds and milliseconds stay: 14:30:25 with 9:05 chosen
    // becomes 9:05:25.
    const QTime time(e.hour, e.minute, current.time().second(), current.time().msec());
    next.date = QDateTime(current.date(), time).toMSecsSinceEpoch();
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  on<NoteCreateSubmitEvent>([this](NoteCreateSubmitEvent) { return onSubmit(); });
  on<NoteCreateStoredChangedEvent>([this](NoteCreateStoredChangedEvent) {
    // Needs an existing note and a baseline to compare with. Once the flag is up, further notices
    // do no more work.
    if (!state().noteId || !opened_ || state().changedElsewhere) return;
    const auto stored = repository_.noteRepository().findByLocalId(*state().noteId);
    if (!stored) return;
    // Read as the editor reads a note it opens: a value it would send unchanged is no change.
    NoteCreateState seen = state();
    // New controllers, not new text in the old ones: seen shares its controllers with the live
    // state, and writing through them would replace what the user has typed.
    seen.titleController = std::make_shared<TextController>(TextController{QString::fromStdString(stored->title.value_or(""))});
    seen.bodyController = std::make_shared<TextController>(TextController{QString::fromStdString(stored->body.value_or(""))});
    // A missing or unreadable stored colour falls back to the one on the page, as a missing alarm
    // date does below.
    if (stored->color) seen.color = HexColor::fromHex(QString::fromStdString(*stored->color)).value_or(seen.color);
    if (stored->alarmDate) seen.date = *stored->alarmDate;
    // The comparison is with opened_, not with the unsaved text on the page. After this page's own
    // save opened_ holds what was sent, so a notice about those same values raises no flag.
    if (noteFieldsOf(seen) == *opened_) return;
    NoteCreateState next = state();
    next.changedElsewhere = true;
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  repository_.bus().registerHandler(
      "note_notify", editorBusTag("note_create_", this),
      [this](const broadcast::EventBus::Json& value) {
        // The notice names the note by server id while the page knows the local id, so the stored
        // record links the two. The work is left to an event, which changes state through the bloc
        // like the others.
        const auto id = editedRecordId(value);
        if (!id || !state().noteId) return;
        const auto stored = repository_.noteRepository().findByLocalId(*state().noteId);
        if (stored && stored->serverId == *id) add(NoteCreateStoredChangedEvent{});
      },
      this);
}

const QString& NoteCreateBloc::changedElsewhereMessage() {
  static const QString text = QStringLiteral("این یادداشت در جای دیگری تغییر کرد؛ با ثبت، فقط تغییرهای شما روی آن نوشته می‌شود.");
  return text;
}

void NoteCreateBloc::emitWith(NoteCreateStatus status) {
  NoteCreateState next = state();
  next.status = status;
  emitState(std::move(next));
}

void NoteCreateBloc::onInitial(const NoteCreateInitialEvent& event) {
  // A query that can't be read gives an empty model, and the page then opens as a new note.
  const auto model = NoteCreateOpenModel::fromJsonText(event.query).value_or(NoteCreateOpenModel{});
  NoteCreateState next = state();
  next.noteId = model.noteId;
  // Both a missing colour and one that doesn't parse end at the default colour.
  next.color = model.color ? HexColor::fromHex(*model.color).value_or(getBackColor(getColor(std::optional<QString>())))
                           : getBackColor(getColor(std::optional<QString>()));
  next.date = model.date.value_or(QDateTime::currentMSecsSinceEpoch());
  next.titleController = std::make_shared<TextController>(TextController{model.title.value_or(QString())});
  next.bodyController = std::make_shared<TextController>(TextController{model.body.value_or(QString())});
  next.status = NoteCreateStatus::normal;
  // The baseline is taken for an existing note before the user can type. A new note has none,
  // which sends its first save through saveNote.
  if (next.noteId) opened_ = noteFieldsOf(next);
  emitState(std::move(next));
}

void NoteCreateBloc::setSaving(bool saving) {
  NoteCreateState next = state();
  next.saving = saving;
  next.status = NoteCreateStatus::normal;
  emitState(std::move(next));
}

std::vector<std::string> NoteCreateBloc::notesHolding(const std::string& title, const std::string& body) const {
  // The keyword may also bring notes that merely contain the text; sameRecords drops those that
  // aren't equal in both title and text.
  return sameRecords(repository_.noteRepository().searchNotes(false, keywordOf(title, body)), title, body);
}

// Marks the page as saving, settles an earlier lost answer, sends the note, then either records
// the failure or adopts the saved note. It suspends at the sync and at the save, so state is read
// afresh after the save instead of writing back an old copy.
OwnedTask<> NoteCreateBloc::onSubmit() {
  // A second press while the first save runs sends nothing: one note per intent.
  if (state().saving) co_return;
  // No await stands between the test above and this line, so a second submit can't slip in between
  // them.
  setSaving(true);
  const std::string title = state().titleController ? state().titleController->text.toStdString() : std::string();
  const std::string body = state().bodyController ? state().bodyController->text.toStdString() : std::string();
  const std::string color = HexColor::toHex(state().color, false).toStdString();
  std::optional<std::int64_t> noteId = state().noteId;
  if (!noteId && lostSend_) {
    // The last send's answer was lost, and the server may have made the note all the same: the
    // next delta brings it. Found, it is this page's note, and what is sent now edits it.
    auto synced = repository_.initialRepository().sync();
    co_await std::move(synced);
    // Compared with the ids listed before the lost send, so an older note with the same title and
    // text isn't mistaken for the new one. The remembered texts are used because the user may have
    // typed since.
    const auto made = madeSince(lostSend_->before, notesHolding(lostSend_->title, lostSend_->body));
    const auto stored = made ? repository_.noteRepository().findByServerId(*made) : std::nullopt;
    // If nothing is found, noteId stays empty and the note is created as usual.
    if (stored) noteId = stored->id;
  }
  // The old list has served its purpose; if this creation is lost as well, a new one is stored
  // below.
  lostSend_.reset();
  // Must be listed before the send, or a note made by it would already be among the old ones. An
  // edit can't make a duplicate and needs no list.
  const std::vector<std::string> before = noteId ? std::vector<std::string>() : notesHolding(title, body);
  // Read after the sync, so a write lost while that ran isn't taken for this save's.
  const std::uint64_t lost = lostWrites(repository_);
  const repository::NoteFields edited{title, body, color, state().date};
  const repository::NoteRepository notes = repository_.noteRepository();
  // Awaited apart: an await inside a conditional expression is miscompiled by g++ 12. A note
  // the page opened goes out as the user's changes over the note as the server holds it.
  std::optional<localdb::Note> saved;
  // A note found again after a lost answer has an id but no baseline, so it takes the other branch
  // and is saved whole under that id.
  if (noteId && opened_) {
    saved = co_await notes.editNote(*noteId, *opened_, edited);
  } else {
    saved = co_await notes.saveNote(edited.alarm, edited.body, edited.color, noteId, edited.title);
  }
  if (!saved) {
    NoteCreateState next = state();
    next.saving = false;
    // Keeps an id found by the sync even though the save failed, so the next press edits that note
    // and doesn't create one.
    next.noteId = noteId;
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
    // An unchanged count means no answer was lost, so nothing is remembered and the next press
    // simply sends again. An edit already has its id and needs no search.
    if (!noteId && lostWrites(repository_) != lost) {
      lostSend_ = LostSend{title, body, before};
      Utility::showSnack(lostAnswerMessage(QStringLiteral("یادداشت")), true);
    }
    co_return;
  }
  // The fields sent become the new baseline, not the page's present text, so whatever was typed
  // during the save still counts as a change next time.
  opened_ = edited;
  NoteCreateState next = state();
  next.saving = false;
  // From now on this page edits the note it created.
  next.noteId = saved->id;
  if (auto& slot = pageResultCallback()) {
    // Runs from a copy, so the function stays alive even if the call clears or replaces the slot.
    const auto handler = slot;
    handler(QVariant::fromValue(*saved));
    // The page closes when someone took the result; otherwise it stays open and goes on editing
    // the saved note.
    next.status = NoteCreateStatus::close;
  } else {
    next.status = NoteCreateStatus::normal;
  }
  emitState(std::move(next));
}

// ---- Task editor ----

TaskCreateBloc::TaskCreateBloc(repository::ApplicationRepository& repository)
    : Bloc<TaskCreateState>(TaskCreateState{}), repository_(repository) {
  // Built like the note editor: the handlers change a copy of the state, submit runs as a
  // coroutine, and a bus handler turns edit notices into events.
  on<TaskCreateInitialEvent>([this](const TaskCreateInitialEvent& e) { onInitial(e); });
  on<TaskCreateColorChangedEvent>([this](const TaskCreateColorChangedEvent& e) {
    TaskCreateState next = state();
    next.color = e.color;
    next.status = TaskCreateStatus::normal;
    emitState(std::move(next));
  });
  on<TaskCreateAssignEvent>([this](TaskCreateAssignEvent) { emitWith(TaskCreateStatus::assign); });
  on<TaskCreateAssignSelectedEvent>([this](const TaskCreateAssignSelectedEvent& e) {
    TaskCreateState next = state();
    next.assignedTo = e.users;
    next.status = TaskCreateStatus::normal;
    emitState(std::move(next));
  });
  on<TaskCreateAssignRemoveEvent>([this](const TaskCreateAssignRemoveEvent& e) {
    TaskCreateState next = state();
    // Matches on the local user id. An id that isn't assigned leaves the list as it was.
    std::erase_if(next.assignedTo, [&](const localdb::User& user) { return user.id == e.userId; });
    next.status = TaskCreateStatus::normal;
    emitState(std::move(next));
  });
  on<TaskCreateSubmitEvent>([this](TaskCreateSubmitEvent) { return onSubmit(); });
  on<TaskCreateStoredChangedEvent>([this](TaskCreateStoredChangedEvent) {
    if (!state().taskId || !opened_ || state().changedElsewhere) return;
    const auto stored = repository_.taskRepository().findByLocalId(*state().taskId);
    if (!stored) return;
    std::vector<std::string> assignees;
    // A user without a server id becomes an empty string, just as in taskFieldsOf; otherwise the
    // two lists could differ with no change made.
    for (const localdb::User& user : stored->assignedTo.toVector()) assignees.push_back(user.serverId.value_or(""));
    // Takes both lists by value, so sorting leaves the originals alone. Order doesn't count but
    // repeats do: {a, b} equals {b, a}, while {a, a} differs from {a}.
    const auto sameSet = [](std::vector<std::string> a, std::vector<std::string> b) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      return a == b;
    };
    // The stored colour passes through the same conversions as in onInitial before it is compared,
    // since opened_ holds the resulting hex text and not the stored value.
    const bool same = stored->title.value_or("") == opened_->title && stored->body.value_or("") == opened_->body &&
                      HexColor::toHex(getBackColor(getColor(stored->color)), false).toStdString() == opened_->color &&
                      sameSet(assignees, opened_->assignees);
    if (same) return;
    TaskCreateState next = state();
    next.changedElsewhere = true;
    next.status = TaskCreateStatus::normal;
    emitState(std::move(next));
  });
  repository_.bus().registerHandler(
      "task_notify", editorBusTag("task_create_", this),
      [this](const broadcast::EventBus::Json& value) {
        // As for a note, the server id in the notice is matched through the stored record of the
        // open task.
        const auto id = editedRecordId(value);
        if (!id || !state().taskId) return;
        const auto stored = repository_.taskRepository().findByLocalId(*state().taskId);
        if (stored && stored->serverId == *id) add(TaskCreateStoredChangedEvent{});
      },
      this);
}

const QString& TaskCreateBloc::changedElsewhereMessage() {
  static const QString text = QStringLiteral("عضو دیگری این وظیفه را تغییر داد؛ با ثبت، فقط تغییرهای شما روی آن نوشته می‌شود.");
  return text;
}

void TaskCreateBloc::emitWith(TaskCreateStatus status) {
  TaskCreateState next = state();
  next.status = status;
  emitState(std::move(next));
}

namespace {

// A stored task's moments; a time of 0 is one the record never had.
// The task as the editor sends it.
repository::TaskFields taskFieldsOf(const TaskCreateState& state) {
  repository::TaskFields fields{state.titleController ? state.titleController->text.toStdString() : std::string(),
                                state.bodyController ? state.bodyController->text.toStdString() : std::string(),
                                HexColor::toHex(state.color, false).toStdString(),
                                {}};
  // Keeps the order of the assigned users; the comparison with a stored task sorts its own copies.
  for (const auto& user : state.assignedTo) fields.assignees.push_back(user.serverId.value_or(""));
  return fields;
}

void showMoments(TaskCreateState& state, const std::optional<localdb::Task>& task) {
  state.created = task && task->create > 0 ? std::optional<std::int64_t>(task->create) : std::nullopt;
  // An end date counts only with the done mark: a task that isn't done shows no finishing time
  // even if the record holds one.
  state.doneAt = task && task->isDone && task->endDate && *task->endDate > 0 ? task->endDate : std::nullopt;
}

}  // namespace

void TaskCreateBloc::onInitial(const TaskCreateInitialEvent& event) {
  // Unlike a note, whose fields come inside the query, a task is read from the store by the id in
  // the query.
  const TaskCreateOpenModel model = TaskCreateOpenModel::fromJsonText(event.query);
  const auto account = repository_.accountRepository();
  TaskCreateState next = state();
  next.user = account.getCurrentUserModel();
  next.agents = account.getUserAgents(next.user->manager());
  std::optional<localdb::Task> task;
  if (model.noteId) task = repository_.taskRepository().findByLocalId(*model.noteId);
  next.taskId = model.noteId;
  // With no task this asks for the default colour; a new task also starts with nobody assigned.
  next.color = getBackColor(getColor(task ? task->color : std::optional<std::string>()));
  next.assignedTo = task ? task->assignedTo.toVector() : std::vector<localdb::User>();
  const auto text = [](const std::optional<std::string>& s) { return QString::fromStdString(s.value_or("")); };
  next.titleController = std::make_shared<TextController>(TextController{task ? text(task->title) : QString()});
  next.bodyController = std::make_shared<TextController>(TextController{task ? text(task->body) : QString()});
  next.taskIsDone = task && task->isDone;
  showMoments(next, task);
  next.status = TaskCreateStatus::normal;
  // A baseline needs a record that was really found: blank fields would otherwise pass for the
  // task the user started from.
  if (task) opened_ = taskFieldsOf(next);
  emitState(std::move(next));
}

const QString& TaskCreateBloc::emptyMessage() {
  static const QString text = QStringLiteral("عنوان یا متن وظیفه را بنویسید.");
  return text;
}

void TaskCreateBloc::setSaving(bool saving) {
  TaskCreateState next = state();
  next.saving = saving;
  next.status = TaskCreateStatus::normal;
  emitState(std::move(next));
}

std::vector<std::string> TaskCreateBloc::tasksHolding(const std::string& title, const std::string& body) const {
  return sameRecords(repository_.taskRepository().searchTasks(false, keywordOf(title, body)), title, body);
}

// Follows the note's submit step by step, with a test for blank text in front. That test comes
// before the page is marked as saving, so a refusal leaves nothing to undo.
OwnedTask<> TaskCreateBloc::onSubmit() {
  // A second press while the first save runs sends nothing: one task per intent.
  if (state().saving) co_return;
  const QString typedTitle = state().titleController ? state().titleController->text : QString();
  const QString typedBody = state().bodyController ? state().bodyController->text : QString();
  // A blank card says nothing to the agents it is given to: refused with the reason, nothing sent.
  if (typedTitle.trimmed().isEmpty() && typedBody.trimmed().isEmpty()) {
    Utility::showSnack(emptyMessage(), true);
    co_return;
  }
  setSaving(true);
  // Trimming serves the blank test alone; the text is sent with the spaces the user typed.
  const std::string title = typedTitle.toStdString();
  const std::string body = typedBody.toStdString();
  const std::string color = HexColor::toHex(state().color, false).toStdString();
  std::vector<std::string> assignees;
  for (const auto& user : state().assignedTo) assignees.push_back(user.serverId.value_or(""));
  std::optional<std::int64_t> taskId = state().taskId;
  if (!taskId && lostSend_) {
    // As for a note: a task whose answer was lost may stand on the server; the delta says.
    auto synced = repository_.initialRepository().sync();
    co_await std::move(synced);
    // The search covers title and text, not the assignees or the colour; what differs there is put
    // right by the save that follows under the found id.
    const auto made = madeSince(lostSend_->before, tasksHolding(lostSend_->title, lostSend_->body));
    const auto stored = made ? repository_.taskRepository().findByServerId(*made) : std::nullopt;
    if (stored) taskId = stored->id;
  }
  lostSend_.reset();
  const std::vector<std::string> before = taskId ? std::vector<std::string>() : tasksHolding(title, body);
  // Taken after the sync and just before the save, for the same reason as with a note.
  const std::uint64_t lost = lostWrites(repository_);
  const repository::TaskFields edited{title, body, color, assignees};
  const repository::TaskRepository tasks = repository_.taskRepository();
  // As for a note: an opened task goes out as the user's changes over the server's task.
  std::optional<localdb::Task> saved;
  if (taskId && opened_) {
    // Sends the baseline beside the new fields, from which the user's own changes can be told.
    saved = co_await tasks.editTask(*taskId, *opened_, edited);
  } else {
    saved = co_await tasks.saveTask(edited.assignees, edited.body, edited.color, taskId, edited.title);
  }
  if (!saved) {
    TaskCreateState next = state();
    next.saving = false;
    // An id found by the sync outlives a failed save here too.
    next.taskId = taskId;
    next.status = TaskCreateStatus::normal;
    emitState(std::move(next));
    if (!taskId && lostWrites(repository_) != lost) {
      lostSend_ = LostSend{title, body, before};
      Utility::showSnack(lostAnswerMessage(QStringLiteral("وظیفه")), true);
    }
    co_return;
  }
  opened_ = edited;
  TaskCreateState next = state();
  next.saving = false;
  next.taskId = saved->id;
  // Takes the times from the saved record, so a task just created shows its creation time if the
  // page stays open.
  showMoments(next, saved);
  if (auto& slot = pageResultCallback()) {
    // Called from a copy for the same reason as in the note editor, and before the close status
    // goes out.
    const auto handler = slot;
    handler(QVariant::fromValue(*saved));
    next.status = TaskCreateStatus::close;
  } else {
    next.status = TaskCreateStatus::normal;
  }
  emitState(std::move(next));
}

// Turns lone line feeds into CR LF pairs and puts a space between two pairs in a row. It gives the
// new text and caret, or nothing when there is nothing to change. "a\n\n" with the caret at 3
// becomes "a\r\n \r\n" with the caret at 6.
std::optional<EnterRuleResult> applyEnterRule(const QString& text, int caret) {
  // Acts when the character just before the caret is a line feed, as it is after Enter. The range
  // tests come first, because the index caret - 1 depends on them.
  if (text.isEmpty() || caret <= 0 || caret > text.size() || text[caret - 1] != QLatin1Char('\n')) return std::nullopt;
  QString pairs;
  pairs.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A line feed that already follows a carriage return is left alone, so text treated earlier
    // doesn't gain a second one.
    if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r'))) pairs += QLatin1Char('\r');
    pairs += text[i];
  }
  const QString twice = QStringLiteral("\r\n\r\n");
  QString out;
  qsizetype i = 0;
  while (i < pairs.size()) {
    // Near the end mid() returns fewer than four characters, which can't match, so no length test
    // is needed.
    if (pairs.mid(i, 4) == twice) {
      out += QStringLiteral("\r\n \r\n");
      i += 4;
    } else {
      out += pairs[i];
      ++i;
    }
  }
  // Text already in this form gives no result, so a caller that runs the rule again on its own
  // output, such as "a\r\n \r\n", stops there.
  if (out == text) return std::nullopt;
  // The caret moves by the whole growth in length: "a\n" with the caret at 2 becomes "a\r\n", one
  // longer, with the caret at 3.
  return EnterRuleResult{out, caret + int(out.size() - text.size())};
}

}  // namespace app
