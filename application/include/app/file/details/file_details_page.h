#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/details/state/file_details_bloc.h"

class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class FileDetailsForm;

// One page of the details pager: a header in the file's label colour with its automatic code
// (a tap opens the label palette), the menu of the file's actions and the advertisement icon,
// and the read-only form below.
class FOLVAN_APP_EXPORT FileDetailsCard : public QWidget {
  Q_OBJECT
 public:
  FileDetailsCard(FileDetailsBloc& bloc, repository::ApplicationRepository& repository, int index,
                  std::function<void(bool)> lock, QWidget* parent = nullptr);

  // The card's file (state.files[index]) and the page's state: first before it shows, then at
  // every new state and pager movement.
  void setInputs(const FileDetailsState& state, int index);
  // Tells the state holder the file was seen, once, when the pager rests on the card.
  void markSeen();

  const localdb::FileModel& file() const { return _file; }
  int index() const { return _index; }
  bool menuOpen() const { return _menuOpen; }
  bool paletteOpen() const { return _paletteOpen; }
  void setMenuOpen(bool open);
  void setPaletteOpen(bool open);
  // The menu's actions present for the user and the file, in order ("pin", "unpin", "bin",
  // "archive", "hashtag", "send", "instagram", "restore", "delete").
  QStringList menuActions() const;
  // Runs one action of the menu as its icon does.
  void runAction(const QString& action);
  // Chooses a label of the palette.
  void chooseLabel(int label);
  FileDetailsForm* form() const { return _form; }
  QWidget* header() const { return _header; }
  bool hasMenuIcon() const;

  static QColor headerColor(int label);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildMenu();
  void rebuildPalette();
  void place();
  void archive();
  void hashtags();
  void send();

  FileDetailsBloc& _bloc;
  repository::ApplicationRepository& _repository;
  int _index;
  std::function<void(bool)> _lock;
  localdb::FileModel _file;
  FileDetailsState _state;
  bool _pinned = false;
  bool _menuOpen = false;
  bool _paletteOpen = false;
  bool _seenSent = false;
  QWidget* _header = nullptr;
  QWidget* _menu = nullptr;
  QWidget* _palette = nullptr;
  FileDetailsForm* _form = nullptr;
  QStringList _builtMenu;
  std::int64_t _builtLabel = -1;
  int _headerIcons = -1;  // none for a draft, or which advertisement icon
};

// The pages of the details list side by side, one card 390 wide at a time with its neighbours
// showing, moved by dragging, the arrow keys (Left to the next file: the layout runs right to
// left) and the two move buttons.
class FOLVAN_APP_EXPORT FileDetailsPager : public QWidget {
  Q_OBJECT
 public:
  FileDetailsPager(FileDetailsBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  void setState(const FileDetailsState& state);
  double position() const { return _position; }
  bool locked() const { return _locked; }
  void setLocked(bool locked);
  bool moving() const;
  // To the next (Left) or previous (Right) file, within bounds.
  void next();
  void previous();
  // The cards built now (the shown one and its neighbours).
  QList<FileDetailsCard*> cards() const;
  FileDetailsCard* cardAt(int index) const;
  CircleIcon* nextButton() const { return _nextButton; }
  CircleIcon* previousButton() const { return _previousButton; }

  static constexpr int itemWidth = 390;
  static constexpr int animationMs = 80;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void endDrag();
  void animateTo(double target);
  void setPosition(double position);
  void layoutCards();

  FileDetailsBloc& _bloc;
  repository::ApplicationRepository& _repository;
  FileDetailsState _state;
  double _position = 0;
  bool _locked = false;
  QVariantAnimation* _animation = nullptr;
  QHash<std::int64_t, QPointer<FileDetailsCard>> _cards;  // by the file's local id
  CircleIcon* _nextButton = nullptr;
  CircleIcon* _previousButton = nullptr;
  std::optional<double> _dragFrom;
  double _dragStartPosition = 0;
};

// The page of route "file_details": the files of the list it came from, one card at a time,
// with back and close buttons and the bottom menu (edit, notes, contacts, matching files,
// sharing, print).
class FOLVAN_APP_EXPORT FileDetailsPage : public QWidget {
  Q_OBJECT
 public:
  FileDetailsPage(repository::ApplicationRepository& repository, const QString& params, QWidget* parent = nullptr);
  ~FileDetailsPage() override;

  FileDetailsBloc& bloc() const { return *_bloc; }
  FileDetailsPager* pager() const { return _pager; }
  QWidget* bottomMenu() const { return _bottom; }
  // The bottom menu's icons, in order (the first at the right).
  QStringList bottomIcons() const;
  // Runs the bottom menu's entry at that place (0 edit .. 5 print).
  void runBottomAction(int entry);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render(const FileDetailsState& state);
  void rebuildBottom();
  // Names the window after the file on show; the cards beside it never do.
  void showCurrentTitle();
  void back();
  const localdb::FileModel* currentFile() const;
  void setTitle(const QString& title, const QString& iconName);

  repository::ApplicationRepository& _repository;
  BlocPtr<FileDetailsBloc> _bloc;
  FileDetailsPager* _pager = nullptr;
  QWidget* _bottom = nullptr;
  QWidget* _back = nullptr;
  QWidget* _close = nullptr;
  QStringList _builtIcons;
  bool _closing = false;
};

}  // namespace app
