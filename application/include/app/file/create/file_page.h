#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/create/file_bloc.h"

class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class FScaffold;
class FileSection;
class FormCardView;
class ModalRoute;

// The page of route "file": the editor of a new or stored offer or request. It owns the
// editor's state holder, shows the form's cards and, once trade and property are chosen, the
// places of the file's sections and the save and draft buttons. Leaving a form whose types are
// chosen is confirmed first; after a new file or a draft is saved a sheet leads to it or to its
// related files.
class FOLVAN_APP_EXPORT FilePage : public QWidget {
  Q_OBJECT
 public:
  FilePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~FilePage() override;

  FileBloc& bloc() const { return *_bloc; }
  QList<FormCardView*> cards() const { return _cards; }
  // The entries after the cards: the file's sections, the media and the location.
  QList<FileSection*> sectionEntries() const { return _sections; }
  FButton* submitButton() const { return _submit; }
  FButton* draftButton() const { return _draft; }
  QWidget* bottomActions() const { return _actions; }
  int contentMargin() const { return _margin; }

  static int contentMargin(int width) { return width > 700 ? (width - 700) / 2 : 0; }
  static QString titleOf(FilePageType type);
  // The after-save sheet's message for a page kind and the saved code (-1 for a draft).
  static QString insertedMessage(FilePageType type, std::optional<std::int64_t> autoCode);
  static bool typesChosen(const FileState& state) { return state.tradeType >= 1 && state.propertyType >= 1; }

  // The back control and the back action: leaves at once until both types are chosen, else
  // asks first. True when the page stays (the question is open).
  bool systemBack();
  // The same rule for the closing of the page's window; `close` runs once the user agrees.
  bool holdClose(const std::function<void()>& close);
  // The question asked before saving while uploads failed; empty when none failed.
  static QString failedUploadsMessage(int failed);
  // The question asked before an edited file's save goes out: the file went to the bin
  // meanwhile, or another member changed these of the values the user changed.
  static QString binnedMessage();
  static QString conflictMessage(const QStringList& fields);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const FileState& state);
  void rebuildCards(const FileState& state);
  void orderTabs();
  void layoutActions();
  void onStatus(const FileState& state);
  void showInserted(const FileState& state);
  void askQuestion(const FileState& state);
  void leave();
  // Asks before the form is lost; `onConfirm` runs when the user agrees, or once the file is
  // kept as a draft when the user chooses that.
  bool askLeave(std::function<void()> onConfirm);
  // Hands typing still in its pause to the state holder.
  void flushTyping();
  // Whether leaving now would lose something: what the back question asks about.
  bool unsaved();
  // Whether the file can be kept as a draft, as the draft button would: types chosen, not sent.
  bool canKeepDraft() const;
  // Keeps the file as a draft; `ending`: the program ends by a signal, past the limit of drafts too.
  bool keepDraft(bool ending);
  // Saves (or keeps a draft), after asking when uploads failed: those are left out.
  void save(bool draft);

  BlocPtr<FileBloc> _bloc;
  FScaffold* _scaffold = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _actions = nullptr;
  FButton* _draft = nullptr;
  FButton* _submit = nullptr;
  QList<FormCardView*> _cards;
  QList<FileSection*> _sections;
  std::int64_t _sectionsFor = 0;  // 1 offer, 2 request, 0 none
  std::vector<std::int64_t> _cardIds;
  std::int64_t _builtTrade = -100;
  std::int64_t _builtProperty = -100;
  int _margin = 0;
  std::optional<std::int64_t> _sheetShownFor;
  int _questionAsked = 0;  // the serial of the last question shown
  QPointer<ModalRoute> _leaveSheet;
};

}  // namespace app
