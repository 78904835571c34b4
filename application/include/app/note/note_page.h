#pragma once

#include <QPointer>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/note/bloc/note_bloc.h"

#include <QMenu>
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;

class FButton;
class FScaffold;
class FSearchBar;
class FTabView;
class NoteSideTab;

// Route "notes": the user's notes and the agency's tasks in four lists with their counts, search,
// the editors, deletion, completion and the users of a task. Wide (900 and more) a list panel
// with side tabs and creation buttons; narrow one column with two tab bars and a floating
// button.
class FOLVAN_APP_EXPORT NotePage : public QWidget {
  Q_OBJECT

 public:
  explicit NotePage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~NotePage() override;

  NoteBloc& bloc() const { return *bloc_; }
  bool isWide() const { return width() >= 900; }
  // The shown cards, in list order; their object names are "noteCard" and "taskCard" and their
  // "recordId" property the record's local id.
  QList<QWidget*> cards() const;
  FSearchBar* searchBar() const { return search_; }
  // The last task menu opened, while it is open.
  QMenu* taskMenu() const { return menu_; }
  // The columns of the grid for a window width.
  static int gridColumns(int width) { return width > 1500 ? 4 : width > 1000 ? 3 : 2; }
  // What the list says when it has no card: by tab, or that a search found nothing.
  static QString emptyText(int pageType, int pageType2, bool searching);

  // What the cards and buttons do, by record id.
  void openNewNote();
  void openNewTask();
  void openNote(std::int64_t id);
  void openTask(std::int64_t id);
  void askRemoval(std::int64_t id, bool isNote);
  void askDone(std::int64_t id);
  void openTaskMenu(std::int64_t id, QWidget* anchor);

  // Off for tests and pictures: a new tab's or view's list shows at once instead of fading in.
  static bool animate;
  static constexpr int kSwapMs = 200;

  static constexpr const char* newNoteName = "noteNewNote";
  static constexpr const char* newTaskName = "noteNewTask";
  static constexpr const char* fabName = "noteFab";
  static constexpr const char* viewSwitchName = "noteViewSwitch";

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const NoteState& state);
  void renderCards(const NoteState& state);
  void relayout();
  QWidget* noteCard(const localdb::Note& note, QWidget* parent);
  QWidget* taskCard(const localdb::Task& task, QWidget* parent);

  repository::ApplicationRepository& repository_;
  BlocPtr<NoteBloc> bloc_;
  FScaffold* scaffold_ = nullptr;
  QWidget* area_ = nullptr;  // the body under the action bar
  QWidget* panel_ = nullptr;
  QWidget* mark_ = nullptr;
  QList<NoteSideTab*> tabs_;
  FSearchBar* search_ = nullptr;
  CircleIcon* viewSwitch_ = nullptr;
  QWidget* narrowHeader_ = nullptr;
  FTabView* kindTabs_ = nullptr;
  FTabView* listTabs_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listHolder_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QWidget* cards_ = nullptr;
  QLabel* empty_ = nullptr;  // what an empty list says
  FButton* newNote_ = nullptr;
  FButton* newTask_ = nullptr;
  CircleIcon* fab_ = nullptr;
  QPointer<QMenu> menu_;
  int shownPageType_ = -1;
  int shownPageType2_ = -1;
  int shownViewType_ = -1;
  bool shownWide_ = false;
};

}  // namespace app
