#include "app/note/bloc/note_create_bloc.h"

#include <QDateTime>
#include <QVariant>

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

namespace app {

const std::vector<NoteTopic>& noteTopics() {
  static const std::vector<NoteTopic> topics = {
      {"قرار بازدید", 0}, {"تنظیم قرارداد", 1}, {"کارشناسی", 2},
      {"پیگیری", 3},      {"تماس مهم", 4},      {"خیلی مهم", 5},
  };
  return topics;
}

// ---- Note editor ----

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
  emitState(std::move(next));
}

OwnedTask<> NoteCreateBloc::onSubmit() {
  const NoteCreateState& now = state();
  const std::string title = now.titleController ? now.titleController->text.toStdString() : std::string();
  const std::string body = now.bodyController ? now.bodyController->text.toStdString() : std::string();
  const std::string color = HexColor::toHex(now.color, false).toStdString();
  const auto saved = co_await repository_.noteRepository().saveNote(now.date, body, color, now.noteId, title);
  if (!saved) co_return;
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
}

void TaskCreateBloc::emitWith(TaskCreateStatus status) {
  TaskCreateState next = state();
  next.status = status;
  emitState(std::move(next));
}

namespace {

// A stored task's moments; a time of 0 is one the record never had.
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
  const std::string title = typedTitle.toStdString();
  const std::string body = typedBody.toStdString();
  const std::string color = HexColor::toHex(now.color, false).toStdString();
  std::vector<std::string> assignees;
  for (const auto& user : now.assignedTo) assignees.push_back(user.serverId.value_or(""));
  const auto saved = co_await repository_.taskRepository().saveTask(assignees, body, color, now.taskId, title);
  if (!saved) co_return;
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
