#pragma once

#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/user.h"
#include "local_database/models/user_model.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// ---- Note editor ----

enum class NoteCreateStatus { open, normal, date, time, close };

struct FOLVAN_APP_EXPORT NoteCreateState {
  NoteCreateStatus status = NoteCreateStatus::open;
  std::optional<std::int64_t> noteId;
  QColor color = Qt::white;
  std::optional<int> topic;
  std::int64_t date = 0;  // the reminder, epoch milliseconds
  std::shared_ptr<TextController> titleController;
  std::shared_ptr<TextController> bodyController;
  bool saving = false;  // a save is on its way: "ثبت" waits for it
  // The note was changed elsewhere since the editor opened it: the page says so.
  bool changedElsewhere = false;
};

// The six ready-made topics: label and the colour-row index of their colour.
struct NoteTopic {
  const char* label;
  int colorIndex;
};
FOLVAN_APP_EXPORT const std::vector<NoteTopic>& noteTopics();

struct NoteCreateInitialEvent {
  QString query;
};
struct NoteCreateTopicSelectEvent {
  int topic = 0;
  QString label;
};
struct NoteCreateColorChangedEvent {
  QColor color;
};
struct NoteCreateDateSelectEvent {};
struct NoteCreateDateSelectedEvent {
  std::int64_t day = 0;
};
struct NoteCreateTimeSelectEvent {};
struct NoteCreateTimeSelectedEvent {
  int hour = 0;
  int minute = 0;
};
struct NoteCreateSubmitEvent {};
// A live notice: the stored note changed.
struct NoteCreateStoredChangedEvent {};

// A new record sent whose answer never came (the server may have made it): its texts, and the
// server ids of the stored records holding them before it was sent. Before it is sent again the
// next delta shows whether one more stands there now.
struct LostSend {
  std::string title;
  std::string body;
  std::vector<std::string> before;
};

// What is said when the answer to a new record ("یادداشت", "وظیفه") was lost.
FOLVAN_APP_EXPORT QString lostAnswerMessage(const QString& what);

// Writes one note: the title, text, colour and reminder. Saved through the server; the stored
// note goes to the page-result slot and the page closes. Without a slot the page stays and
// edits the note it created from then on.
class FOLVAN_APP_EXPORT NoteCreateBloc : public Bloc<NoteCreateState> {
 public:
  explicit NoteCreateBloc(repository::ApplicationRepository& repository);

  // What the page says when the note changed elsewhere.
  static const QString& changedElsewhereMessage();

 private:
  void onInitial(const NoteCreateInitialEvent& event);
  void emitWith(NoteCreateStatus status);
  void setSaving(bool saving);
  std::vector<std::string> notesHolding(const std::string& title, const std::string& body) const;
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
  // A new note sent whose answer was lost: its texts, and the stored notes holding them before.
  std::optional<LostSend> lostSend_;
  // The stored note's values as the editor opened it (or last saved it): what the user changed
  // since goes out over the note as the server holds it.
  std::optional<repository::NoteFields> opened_;
};

// ---- Task editor ----

enum class TaskCreateStatus { open, normal, assign, close };

struct FOLVAN_APP_EXPORT TaskCreateState {
  TaskCreateStatus status = TaskCreateStatus::open;
  std::optional<localdb::UserModel> user;
  std::optional<std::int64_t> taskId;
  QColor color = Qt::white;
  std::shared_ptr<TextController> titleController;
  std::shared_ptr<TextController> bodyController;
  std::vector<localdb::User> assignedTo;
  std::vector<localdb::User> agents;
  bool taskIsDone = false;
  bool saving = false;  // a save is on its way: "ثبت" waits for it
  // The stored task's own moments, as its card shows them: when it was written and, once done,
  // when it was done. None for a new task.
  std::optional<std::int64_t> created;
  std::optional<std::int64_t> doneAt;
  // Another member changed the task since the editor opened it: the page says so.
  bool changedElsewhere = false;

  // The save and agent buttons show: an undone task and a manager-level user.
  bool canEdit() const { return !taskIsDone && user && user->isManagerLevel(); }
};

struct TaskCreateInitialEvent {
  QString query;
};
struct TaskCreateColorChangedEvent {
  QColor color;
};
struct TaskCreateAssignEvent {};
struct TaskCreateAssignSelectedEvent {
  std::vector<localdb::User> users;
};
struct TaskCreateAssignRemoveEvent {
  std::int64_t userId = 0;  // local id
};
struct TaskCreateSubmitEvent {};
// A live notice: the stored task changed.
struct TaskCreateStoredChangedEvent {};

// Writes one task for agents of the agency: title, text, colour and assignees.
class FOLVAN_APP_EXPORT TaskCreateBloc : public Bloc<TaskCreateState> {
 public:
  explicit TaskCreateBloc(repository::ApplicationRepository& repository);

  // What the page says when another member changed the task.
  static const QString& changedElsewhereMessage();

  // Why a task with neither a title nor a text is not sent.
  static const QString& emptyMessage();

 private:
  void onInitial(const TaskCreateInitialEvent& event);
  void emitWith(TaskCreateStatus status);
  void setSaving(bool saving);
  std::vector<std::string> tasksHolding(const std::string& title, const std::string& body) const;
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
  std::optional<LostSend> lostSend_;
  // The stored task's values as the editor opened it (or last saved it), as the editor sends
  // them: what the user changed since goes out over the task as the server holds it.
  std::optional<repository::TaskFields> opened_;
};

// The line-break rule of the editors' text fields, run after every change: once a line feed
// stands before the caret, every break becomes a carriage return and line feed and an empty
// line holds one space. The new text and caret, or none when nothing changes.
struct EnterRuleResult {
  QString text;
  int caret = 0;
};
FOLVAN_APP_EXPORT std::optional<EnterRuleResult> applyEnterRule(const QString& text, int caret);

}  // namespace app
