/*
 * Holds the state of a page that lists notes or tasks, and changes it in answer to events. A
 * handler copies the current state, alters the copy and emits it, so listeners do not see a
 * half-made change. Lists and counts are read from the repository; removing and finishing a task
 * wait for its answer in a coroutine first. Live notifications from the event bus are looked up by
 * server id and, except for removals, turned into the same save event that the editor sends, so
 * both take one path through onSave().
 */
#include "app/note/bloc/note_bloc.h"

#include <QDateTime>

#include <atomic>

#include <nlohmann/json.hpp>

#include "broadcast/event_bus.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"

namespace app {

namespace {

// Gives each instance its own registrant name on the bus, so that two open pages do not register
// under the same one.
std::atomic<int> noteBlocInstances{0};

// The reminder lies in the current local day, its last second included.
bool noteRemindsToday(const localdb::Note& note) {
  const QDate today = QDate::currentDate();
  const std::int64_t start = QDateTime(today, QTime(0, 0, 0)).toMSecsSinceEpoch();
  const std::int64_t end = QDateTime(today, QTime(23, 59, 59)).toMSecsSinceEpoch();
  // A note without a reminder counts as 0, the start of 1970, and so falls outside today.
  const std::int64_t alarm = note.alarmDate.value_or(0);
  return alarm >= start && alarm <= end;
}

// A payload that is no object, a missing key and a value that is no string all give an empty text.
// An empty type then matches no branch of the event handlers, so a malformed message changes
// nothing.
std::string notePayloadText(const broadcast::EventBus::Json& payload, const char* key) {
  if (!payload.is_object()) return {};
  const auto it = payload.find(key);
  return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The position holds only for this copy of the state; look it up again after any change or wait.
int NoteState::noteIndex(std::int64_t id) const {
  for (int i = 0; i < int(notes.size()); ++i)
    if (notes[i].id == id) return i;
  return -1;
}

int NoteState::taskIndex(std::int64_t id) const {
  for (int i = 0; i < int(tasks.size()); ++i)
    if (tasks[i].id == id) return i;
  return -1;
}

NoteBloc::NoteBloc(repository::ApplicationRepository& repository)
    : Bloc<NoteState>(NoteState{}),
      repository_(repository),
      registrant_("note_task_page#" + std::to_string(++noteBlocInstances)) {
  on<NoteInitialEvent>([this](NoteInitialEvent) { onInitial(); });
  on<NotePageTypeEvent>([this](const NotePageTypeEvent& e) { onPageType(e); });
  on<NoteSearchEvent>([this](NoteSearchEvent) { onSearch(); });
  on<NoteViewTypeEvent>([this](NoteViewTypeEvent) { onViewType(); });
  on<NoteSaveEvent>([this](const NoteSaveEvent& e) { onSave(e); });
  // Taken by value, here and below, because the coroutine goes on using the event after its first
  // suspension.
  on<NoteRemoveEvent>([this](NoteRemoveEvent e) { return onRemove(e); });
  on<TaskDoneEvent>([this](TaskDoneEvent e) { return onTaskDone(std::move(e)); });
}

// The bus drops the registrations bound to this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
NoteBloc::~NoteBloc() = default;

void NoteBloc::readCounts(NoteState& state) const {
  const auto notes = repository_.noteRepository();
  const auto tasks = repository_.taskRepository();
  state.todayNoteCount = notes.getNoteCount(true);
  state.allNoteCount = notes.getNoteCount(false);
  state.doneTaskCount = tasks.getTasksCount(true);
  state.undoneTaskCount = tasks.getTasksCount(false);
}

// Fills one list and empties the other. pageType 0 means notes, anything else tasks; pageType2
// then picks the tab, where 0 asks for the notes with the flag set and 1 for the finished tasks.
void NoteBloc::readList(NoteState& state, const std::optional<std::string>& keyword) const {
  if (state.pageType != 0) {
    state.tasks = repository_.taskRepository().searchTasks(state.pageType2 == 1, keyword);
    state.notes.clear();
  } else {
    state.notes = repository_.noteRepository().searchNotes(state.pageType2 == 0, keyword);
    state.tasks.clear();
  }
}

void NoteBloc::onInitial() {
  NoteState next = state();
  // The same list that readList() gives for the values set below, pageType 0 and pageType2 0.
  next.notes = repository_.noteRepository().searchNotes(true);
  readCounts(next);
  next.user = repository_.accountRepository().getCurrentUserModel();
  // A repeated initial event reloads the page but must not register the bus handlers again.
  if (!registered_) {
    registered_ = true;
    broadcast::EventBus& bus = repository_.bus();
    bus.registerHandler(
        "task_notify", registrant_,
        [this](const broadcast::EventBus::Json& p) { handleTaskEvents(notePayloadText(p, "type"), notePayloadText(p, "id")); }, this);
    bus.registerHandler(
        "note_notify", registrant_,
        [this](const broadcast::EventBus::Json& p) { handleNoteEvents(notePayloadText(p, "type"), notePayloadText(p, "id")); }, this);
  }
  next.status = NoteStatus::normal;
  next.page = 1;
  next.pageType = 0;
  next.pageType2 = 0;
  next.viewType = 1;
  next.tasks.clear();
  // A new controller, so search text from before a reload is gone.
  next.searchController = std::make_shared<TextController>();
  emitState(std::move(next));
}

void NoteBloc::onPageType(const NotePageTypeEvent& event) {
  NoteState next = state();
  next.pageType = event.pageType;
  next.pageType2 = event.pageType2;
  // The search text is not applied to the new tab's list.
  readList(next, std::nullopt);
  next.status = NoteStatus::normal;
  next.page = 1;
  emitState(std::move(next));
}

void NoteBloc::onSearch() {
  NoteState next = state();
  std::optional<std::string> keyword;
  // Without a controller the keyword stays unset and the whole tab is listed, as after a tab
  // change.
  if (next.searchController) keyword = next.searchController->text.toStdString();
  // Searches read the store at once, so the last text typed is the last list shown.
  readList(next, keyword);
  next.page = 1;
  emitState(std::move(next));
}

void NoteBloc::onViewType() {
  NoteState next = state();
  next.viewType = next.viewType == 0 ? 1 : 0;
  emitState(std::move(next));
}

void NoteBloc::onSave(const NoteSaveEvent& event) {
  NoteState next = state();
  // The editor's result and the live notification of the same new record both arrive here: a
  // record already shown is replaced where it stands, never listed twice.
  const auto shownNote = [&]() -> std::optional<std::int64_t> {
    // An id in the event names the shown record to replace. Without one, a stored record already
    // in the list is found by its own id; a result of nothing means the record is new here.
    if (event.id) return event.id;
    if (event.note && event.note->id != 0 && next.noteIndex(event.note->id) >= 0) return event.note->id;
    return std::nullopt;
  }();
  const auto shownTask = [&]() -> std::optional<std::int64_t> {
    if (event.id) return event.id;
    if (event.task && event.task->id != 0 && next.taskIndex(event.task->id) >= 0) return event.task->id;
    return std::nullopt;
  }();
  if (event.note) {
    if (!shownNote) {
      // With pageType2 0 a new note enters the list only if its reminder is today; in the other
      // tab it goes in front regardless.
      if (next.pageType2 != 0 || noteRemindsToday(*event.note)) next.notes.insert(next.notes.begin(), *event.note);
    } else if (const int at = next.noteIndex(*shownNote); at >= 0) {
      next.notes[at] = *event.note;
    }
  }
  if (event.task) {
    if (!shownTask) {
      // With pageType2 1, the finished tasks, a new task that is still open is not inserted.
      if (next.pageType2 != 1 || event.task->isDone) next.tasks.insert(next.tasks.begin(), *event.task);
    } else if (const int at = next.taskIndex(*shownTask); at >= 0) {
      // A task whose done flag changed leaves the shown list.
      if (next.tasks[at].isDone == event.task->isDone)
        next.tasks[at] = *event.task;
      else
        next.tasks.erase(next.tasks.begin() + at);
    }
  }
  // Read from the store rather than adjusted, so the record must be saved before the event is
  // sent; a second event for the same record then does no harm to the numbers.
  readCounts(next);
  next.status = NoteStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> NoteBloc::onRemove(NoteRemoveEvent event) {
  std::string serverId;
  if (event.isNote) {
    // The server id is copied out before the wait, because positions and references into the state
    // may not outlast it.
    const int at = state().noteIndex(event.id);
    if (at < 0) co_return;
    serverId = state().notes[at].serverId.value_or("");
  } else {
    const int at = state().taskIndex(event.id);
    if (at < 0) co_return;
    serverId = state().tasks[at].serverId.value_or("");
  }
  const bool removed = event.isNote ? co_await repository_.noteRepository().removeNote(serverId)
                                    : co_await repository_.taskRepository().removeTask(serverId);
  // On a refusal the shown list stays untouched.
  if (!removed) co_return;
  // Found again: the list may have changed while the server answered.
  NoteState next = state();
  if (event.isNote) {
    if (const int at = next.noteIndex(event.id); at >= 0) next.notes.erase(next.notes.begin() + at);
  } else if (const int at = next.taskIndex(event.id); at >= 0) {
    next.tasks.erase(next.tasks.begin() + at);
  }
  next.status = NoteStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> NoteBloc::onTaskDone(TaskDoneEvent event) {
  const bool done =
      co_await repository_.taskRepository().doneTask(event.description.toStdString(), event.serverId);
  if (!done) co_return;
  // The state is copied only after the wait; a copy made earlier would overwrite changes that came
  // in meanwhile.
  NoteState next = state();
  if (const int at = next.taskIndex(event.id); at >= 0) next.tasks.erase(next.tasks.begin() + at);
  // Shifted by one without a store read, whether or not the task is still listed: 3 done and 5
  // open become 4 and 4.
  next.doneTaskCount += 1;
  next.undoneTaskCount -= 1;
  next.status = NoteStatus::normal;
  emitState(std::move(next));
}

void NoteBloc::handleNoteEvents(const std::string& type, const std::string& id) {
  const auto stored = repository_.noteRepository().findByServerId(id);
  // The bus names records by server id, the list by local id; this translates one to the other and
  // gives nothing if the record is not shown.
  const auto shown = [&]() -> std::optional<std::int64_t> {
    for (const auto& note : state().notes)
      if (note.serverId && *note.serverId == id) return note.id;
    return std::nullopt;
  };
  if (type == "create") {
    // A note the store does not hold yet cannot be listed, so the message is dropped.
    if (stored) add(NoteSaveEvent{stored, std::nullopt, std::nullopt});
  } else if (type == "edit") {
    // Edits to a note outside the shown list are ignored, and a tab change reads the list afresh
    // anyway.
    if (const auto at = shown()) add(NoteSaveEvent{stored, std::nullopt, at});
  } else if (type == "remove") {
    if (const auto at = shown()) {
      NoteState next = state();
      // The index cannot be -1 here: the id was just found in the same state, with no wait in
      // between.
      next.notes.erase(next.notes.begin() + next.noteIndex(*at));
      next.status = NoteStatus::normal;
      emitState(std::move(next));
    }
  }
}

void NoteBloc::handleTaskEvents(const std::string& type, const std::string& id) {
  const auto stored = repository_.taskRepository().findByServerId(id);
  const auto shown = [&]() -> std::optional<std::int64_t> {
    for (const auto& task : state().tasks)
      if (task.serverId && *task.serverId == id) return task.id;
    return std::nullopt;
  };
  if (type == "create") {
    if (stored) add(NoteSaveEvent{std::nullopt, stored, std::nullopt});
  } else if (type == "edit" || type == "done") {
    // A finished task arrives with its done flag changed, and onSave() then takes it out of the
    // shown list instead of replacing it.
    if (const auto at = shown()) add(NoteSaveEvent{std::nullopt, stored, at});
  } else if (type == "remove") {
    // Done directly, since a save event can only add or replace a record by its content, not say
    // that it is gone.
    if (const auto at = shown()) {
      NoteState next = state();
      next.tasks.erase(next.tasks.begin() + next.taskIndex(*at));
      next.status = NoteStatus::normal;
      emitState(std::move(next));
    }
  }
}

}  // namespace app
