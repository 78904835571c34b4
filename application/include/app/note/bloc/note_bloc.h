#pragma once

#include <QMetaType>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/note.h"
#include "local_database/entities/task.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class NoteStatus { open, normal };

// The notes page: one of four lists (pageType 0 notes, 1 tasks; pageType2 0 today's notes or
// undone tasks, 1 all notes or done tasks), its counts and the search text.
struct FOLVAN_APP_EXPORT NoteState {
  NoteStatus status = NoteStatus::open;
  std::optional<localdb::UserModel> user;
  std::vector<localdb::Note> notes;  // empty while a task tab is shown
  std::vector<localdb::Task> tasks;  // empty while a note tab is shown
  int page = 1;
  int pageType = 0;
  int pageType2 = 0;
  std::int64_t todayNoteCount = 0;
  std::int64_t allNoteCount = 0;
  std::int64_t doneTaskCount = 0;
  std::int64_t undoneTaskCount = 0;
  std::shared_ptr<TextController> searchController;  // made by the start
  int viewType = 0;                                  // 1 grid, 0 list

  bool isManagerLevel() const { return user && user->isManagerLevel(); }
  // Position of the shown record with that local id, or -1.
  int noteIndex(std::int64_t id) const;
  int taskIndex(std::int64_t id) const;
};

// Cards, menus and live handlers name their record by local id; each handler finds it again
// when it acts, so a list changed meanwhile never makes it touch another record.
struct NoteInitialEvent {};
struct NotePageTypeEvent {
  int pageType = 0;
  int pageType2 = 0;
};
struct NoteSearchEvent {};
struct NoteViewTypeEvent {};
// A saved record from an editor or a live change. `id`: the shown record it replaces (none
// inserts it at the top when the tab takes it).
struct NoteSaveEvent {
  std::optional<localdb::Note> note;
  std::optional<localdb::Task> task;
  std::optional<std::int64_t> id;
};
struct NoteRemoveEvent {
  std::int64_t id = 0;
  bool isNote = true;
};
struct TaskDoneEvent {
  std::int64_t id = 0;
  std::string serverId;
  QString description;
};

// Reads the lists and counts from the store, sends deletions and completions to the server, and
// follows "note_notify" and "task_notify" on the bus once started.
class FOLVAN_APP_EXPORT NoteBloc : public Bloc<NoteState> {
 public:
  explicit NoteBloc(repository::ApplicationRepository& repository);
  ~NoteBloc() override;

  repository::ApplicationRepository& repository() const { return repository_; }
  // The name the bus handlers are registered under: "note_task_page" and this holder's number,
  // so closing one notes window never silences another.
  const std::string& registrant() const { return registrant_; }

 private:
  void onInitial();
  void onPageType(const NotePageTypeEvent& event);
  void onSearch();
  void onViewType();
  void onSave(const NoteSaveEvent& event);
  OwnedTask<> onRemove(NoteRemoveEvent event);
  OwnedTask<> onTaskDone(TaskDoneEvent event);
  void handleNoteEvents(const std::string& type, const std::string& id);
  void handleTaskEvents(const std::string& type, const std::string& id);
  void readCounts(NoteState& state) const;
  void readList(NoteState& state, const std::optional<std::string>& keyword) const;

  repository::ApplicationRepository& repository_;
  std::string registrant_;
  bool registered_ = false;
};

}  // namespace app

Q_DECLARE_METATYPE(localdb::Note)
Q_DECLARE_METATYPE(localdb::Task)
