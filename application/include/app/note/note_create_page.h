#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/note/bloc/note_create_bloc.h"

class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ColorCircle;
class ModalRoute;
class FButton;
class FScaffold;
class ScaffoldBody;

// The editors' shared frame: the page in the record's colour under a transparent action bar,
// the content at most 700 wide and centred, scrolling.
class FOLVAN_APP_EXPORT NoteEditorFrame : public QWidget {
  Q_OBJECT

 public:
  NoteEditorFrame(QString title, QString icon, QWidget* parent = nullptr);

  QVBoxLayout* column() const { return column_; }
  ScaffoldBody* scaffoldBody() const { return body_; }
  void setTitle(const QString& title, const QString& icon);
  void setPageColor(const QColor& color);
  // The title and text fields, with the line-break rule on the text.
  static QLineEdit* titleField(const QString& hint, QWidget* parent);
  static QPlainTextEdit* bodyField(const QString& hint, QWidget* parent);
  // Shows the controller's text (its breaks as plain line feeds).
  static void showText(QPlainTextEdit* field, const QString& text);
  // Keeps the controller's text in step with the field, breaks as carriage return and line feed.
  static void followText(QPlainTextEdit* field, const std::shared_ptr<TextController>& controller);
  // The eleven colour circles, the one of `chosen` checked.
  static QWidget* colorRow(const QColor& chosen, std::function<void(const QColor&)> onTap, QWidget* parent);

  // Asks before `page` is left while `typed` answers true (something entered would be lost): its
  // back arrow, the back action (Escape, Alt+Left, the mouse's back button) and its window's close.
  void guardLeaving(QWidget* page, std::function<bool()> typed);
  // The question on the way out; true when it was asked (`leave` runs once the user agrees).
  bool askLeave(const std::function<void()>& leave);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  FScaffold* scaffold_ = nullptr;
  ScaffoldBody* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* page_ = nullptr;
  std::function<bool()> typed_;
  QPointer<ModalRoute> leaveSheet_;  // the question shown now
};

// Route "note_create": a new note or one of the user's notes.
class FOLVAN_APP_EXPORT NoteCreatePage : public QWidget {
  Q_OBJECT

 public:
  NoteCreatePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);

  NoteCreateBloc& bloc() const { return *bloc_; }

  static constexpr const char* titleName = "noteCreateTitle";
  static constexpr const char* bodyName = "noteCreateBody";
  static constexpr const char* submitName = "noteCreateSubmit";
  static constexpr const char* dateName = "noteCreateDate";
  static constexpr const char* timeName = "noteCreateTime";
  // The notice that the note changed elsewhere since the editor opened it.
  static constexpr const char* changedName = "noteCreateChanged";

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const NoteCreateState& state);
  void build(const NoteCreateState& state);
  // Whether the note differs from what the page opened (or last saved) with.
  bool typed() const;

  BlocPtr<NoteCreateBloc> bloc_;
  std::optional<QString> kept_;  // the texts and colour opened or last saved, as `typed` compares them
  std::optional<std::int64_t> keptFor_;
  NoteEditorFrame* frame_ = nullptr;
  QWidget* form_ = nullptr;
};

// Route "task_create": a new task for agents, or an existing one.
class FOLVAN_APP_EXPORT TaskCreatePage : public QWidget {
  Q_OBJECT

 public:
  TaskCreatePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);

  TaskCreateBloc& bloc() const { return *bloc_; }

  static constexpr const char* titleName = "taskCreateTitle";
  static constexpr const char* bodyName = "taskCreateBody";
  static constexpr const char* submitName = "taskCreateSubmit";
  static constexpr const char* assignName = "taskCreateAssign";
  static constexpr const char* chipName = "taskCreateChip";
  // The stored task's dates: when it was written and, once done, when it was done.
  static constexpr const char* dateName = "taskCreateDate";
  static constexpr const char* doneDateName = "taskCreateDoneDate";
  // The notice that another member changed the task since the editor opened it.
  static constexpr const char* changedName = "taskCreateChanged";
  static QString createdText(std::int64_t at);
  static QString doneText(std::int64_t at);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const TaskCreateState& state);
  void build(const TaskCreateState& state);
  void chooseAgents(const TaskCreateState& state);
  bool typed() const;

  BlocPtr<TaskCreateBloc> bloc_;
  std::optional<QString> kept_;
  std::optional<std::int64_t> keptFor_;
  NoteEditorFrame* frame_ = nullptr;
  QWidget* form_ = nullptr;
};

}  // namespace app
