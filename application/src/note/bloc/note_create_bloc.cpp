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
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "broadcast/event_bus.h"

namespace app {

const std::vector<NoteTopic>& noteTopics() {
  static const std::vector<NoteTopic> topics = {
      {"قرار بازدید", 0}, {"تنظیم قرارداد", 1}, {"کارشناسی", 2},
      {"پیگیری", 3},      {"تماس مهم", 4},      {"خیلی مهم", 5},
  };
  return topics;
}

// ---- Note editor ----

namespace {

// A bus registration name of its own for each editor.
std::string editorBusTag(const char* kind, const void* bloc) {
  return std::string(kind) + std::to_string(reinterpret_cast<std::uintptr_t>(bloc));
}

// The id of a notice about one record, when it is an edit.
std::optional<std::string> editedRecordId(const broadcast::EventBus::Json& value) {
  if (!value.is_object() || value.value("type", std::string()) != "edit") return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The note as the editor sends it.
repository::NoteFields noteFieldsOf(const NoteCreateState& state) {
  return {state.titleController ? state.titleController->text.toStdString() : std::string(),
          state.bodyController ? state.bodyController->text.toStdString() : std::string(),
          HexColor::toHex(state.color, false).toStdString(), state.date};
}

}  // namespace

NoteCreateBloc::NoteCreateBloc(repository::ApplicationRepository& repository)
    : Bloc<NoteCreateState>(NoteCreateState{}), repository_(repository) {
  on<NoteCreateInitialEvent>([this](const NoteCreateInitialEvent& e) { onInitial(e); });
  on<NoteCreateTopicSelectEvent>([this](const NoteCreateTopicSelectEvent& e) {
    NoteCreateState next = state();
    if (next.titleController) next.titleController->text = e.label;
    next.topic = e.topic;
    const int index = e.topic >= 0 && e.topic < int(noteTopics().size()) ? noteTopics()[e.topic].colorIndex : 0;
    next.color = Utility::getNoteColor(index);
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
    const QTime time(e.hour, e.minute, current.time().second(), current.time().msec());
    next.date = QDateTime(current.date(), time).toMSecsSinceEpoch();
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  on<NoteCreateSubmitEvent>([this](NoteCreateSubmitEvent) { return onSubmit(); });
  on<NoteCreateStoredChangedEvent>([this](NoteCreateStoredChangedEvent) {
    if (!state().noteId || !opened_ || state().changedElsewhere) return;
    const auto stored = repository_.noteRepository().findByLocalId(*state().noteId);
    if (!stored) return;
    // Read as the editor reads a note it opens: a value it would send unchanged is no change.
    NoteCreateState seen = state();
    seen.titleController = std::make_shared<TextController>(TextController{QString::fromStdString(stored->title.value_or(""))});
    seen.bodyController = std::make_shared<TextController>(TextController{QString::fromStdString(stored->body.value_or(""))});
    if (stored->color) seen.color = HexColor::fromHex(QString::fromStdString(*stored->color)).value_or(seen.color);
    if (stored->alarmDate) seen.date = *stored->alarmDate;
    if (noteFieldsOf(seen) == *opened_) return;
    NoteCreateState next = state();
    next.changedElsewhere = true;
    next.status = NoteCreateStatus::normal;
    emitState(std::move(next));
  });
  repository_.bus().registerHandler(
      "note_notify", editorBusTag("note_create_", this),
      [this](const broadcast::EventBus::Json& value) {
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
  const auto model = NoteCreateOpenModel::fromJsonText(event.query).value_or(NoteCreateOpenModel{});
  NoteCreateState next = state();
  next.noteId = model.noteId;
  next.color = model.color ? HexColor::fromHex(*model.color).value_or(getBackColor(getColor(std::optional<QString>())))
                           : getBackColor(getColor(std::optional<QString>()));
  next.date = model.date.value_or(QDateTime::currentMSecsSinceEpoch());
  next.titleController = std::make_shared<TextController>(TextController{model.title.value_or(QString())});
  next.bodyController = std::make_shared<TextController>(TextController{model.body.value_or(QString())});
  next.status = NoteCreateStatus::normal;
  if (next.noteId) opened_ = noteFieldsOf(next);
  emitState(std::move(next));
}

OwnedTask<> NoteCreateBloc::onSubmit() {
  const NoteCreateState& now = state();
  repository::NoteFields edited = noteFieldsOf(now);
  const repository::NoteRepository notes = repository_.noteRepository();
  // Awaited apart: an await inside a conditional expression is miscompiled by g++ 12.
  std::optional<localdb::Note> saved;
  if (now.noteId && opened_) {
    saved = co_await notes.editNote(*now.noteId, *opened_, edited);
  } else {
    saved = co_await notes.saveNote(edited.alarm, edited.body, edited.color, now.noteId, edited.title);
  }
  if (!saved) co_return;
  opened_ = std::move(edited);
  NoteCreateState next = state();
  // From now on this page edits the note it created.
  next.noteId = saved->id;
  if (auto& slot = pageResultCallback()) {
    const auto handler = slot;
    handler(QVariant::fromValue(*saved));
    next.status = NoteCreateStatus::close;
  } else {
    next.status = NoteCreateStatus::normal;
  }
  emitState(std::move(next));
}

// ---- Task editor ----

TaskCreateBloc::TaskCreateBloc(repository::ApplicationRepository& repository)
    : Bloc<TaskCreateState>(TaskCreateState{}), repository_(repository) {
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
    for (const localdb::User& user : stored->assignedTo.toVector()) assignees.push_back(user.serverId.value_or(""));
    const auto sameSet = [](std::vector<std::string> a, std::vector<std::string> b) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      return a == b;
    };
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
  for (const auto& user : state.assignedTo) fields.assignees.push_back(user.serverId.value_or(""));
  return fields;
}

void showMoments(TaskCreateState& state, const std::optional<localdb::Task>& task) {
  state.created = task && task->create > 0 ? std::optional<std::int64_t>(task->create) : std::nullopt;
  state.doneAt = task && task->isDone && task->endDate && *task->endDate > 0 ? task->endDate : std::nullopt;
}

}  // namespace

void TaskCreateBloc::onInitial(const TaskCreateInitialEvent& event) {
  const TaskCreateOpenModel model = TaskCreateOpenModel::fromJsonText(event.query);
  const auto account = repository_.accountRepository();
  TaskCreateState next = state();
  next.user = account.getCurrentUserModel();
  next.agents = account.getUserAgents(next.user->manager());
  std::optional<localdb::Task> task;
  if (model.noteId) task = repository_.taskRepository().findByLocalId(*model.noteId);
  next.taskId = model.noteId;
  next.color = getBackColor(getColor(task ? task->color : std::optional<std::string>()));
  next.assignedTo = task ? task->assignedTo.toVector() : std::vector<localdb::User>();
  const auto text = [](const std::optional<std::string>& s) { return QString::fromStdString(s.value_or("")); };
  next.titleController = std::make_shared<TextController>(TextController{task ? text(task->title) : QString()});
  next.bodyController = std::make_shared<TextController>(TextController{task ? text(task->body) : QString()});
  next.taskIsDone = task && task->isDone;
  showMoments(next, task);
  next.status = TaskCreateStatus::normal;
  if (task) opened_ = taskFieldsOf(next);
  emitState(std::move(next));
}

const QString& TaskCreateBloc::emptyMessage() {
  static const QString text = QStringLiteral("عنوان یا متن وظیفه را بنویسید.");
  return text;
}

OwnedTask<> TaskCreateBloc::onSubmit() {
  const TaskCreateState& now = state();
  const QString typedTitle = now.titleController ? now.titleController->text : QString();
  const QString typedBody = now.bodyController ? now.bodyController->text : QString();
  // A blank card says nothing to the agents it is given to: refused with the reason, nothing sent.
  if (typedTitle.trimmed().isEmpty() && typedBody.trimmed().isEmpty()) {
    Utility::showSnack(emptyMessage(), true);
    co_return;
  }
  repository::TaskFields edited = taskFieldsOf(now);
  const repository::TaskRepository tasks = repository_.taskRepository();
  // Awaited apart: an await inside a conditional expression is miscompiled by g++ 12.
  std::optional<localdb::Task> saved;
  if (now.taskId && opened_) {
    saved = co_await tasks.editTask(*now.taskId, *opened_, edited);
  } else {
    saved = co_await tasks.saveTask(edited.assignees, edited.body, edited.color, now.taskId, edited.title);
  }
  if (!saved) co_return;
  opened_ = std::move(edited);
  TaskCreateState next = state();
  next.taskId = saved->id;
  showMoments(next, saved);
  if (auto& slot = pageResultCallback()) {
    const auto handler = slot;
    handler(QVariant::fromValue(*saved));
    next.status = TaskCreateStatus::close;
  } else {
    next.status = TaskCreateStatus::normal;
  }
  emitState(std::move(next));
}

std::optional<EnterRuleResult> applyEnterRule(const QString& text, int caret) {
  if (text.isEmpty() || caret <= 0 || caret > text.size() || text[caret - 1] != QLatin1Char('\n')) return std::nullopt;
  QString pairs;
  pairs.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r'))) pairs += QLatin1Char('\r');
    pairs += text[i];
  }
  const QString twice = QStringLiteral("\r\n\r\n");
  QString out;
  qsizetype i = 0;
  while (i < pairs.size()) {
    if (pairs.mid(i, 4) == twice) {
      out += QStringLiteral("\r\n \r\n");
      i += 4;
    } else {
      out += pairs[i];
      ++i;
    }
  }
  if (out == text) return std::nullopt;
  return EnterRuleResult{out, caret + int(out.size() - text.size())};
}

}  // namespace app
