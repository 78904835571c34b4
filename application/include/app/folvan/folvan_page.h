#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/folvan/folvan_bloc.h"
#include "app/folvan/folvan_wall.h"

class QScrollArea;
class QTimer;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FActionBar;
class FabMenu;
class FButton;
class FolvanColorList;
class FolvanItem;
class FScaffold;

// The page of route "folvan": one shelf as a wall of binders on its boards, with the
// phone-book and add tiles the user's rights allow. The size icon cycles the tile size; in
// colour mode the colour list takes the wall's place, in reorder mode the binders are dragged
// to new places and "تایید" (or the check mark) ends the mode.
class FOLVAN_APP_EXPORT FolvanPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDragDelayMs = 200;
  static constexpr int kSwitchMs = 200;
  // Off for tests and pictures: the colour list and the wall replace each other at once.
  static bool animate;

  FolvanPage(repository::ApplicationRepository& repository, std::optional<std::int64_t> shelvesId,
             QWidget* parent = nullptr);
  ~FolvanPage() override;

  FolvanBloc& bloc() const { return *bloc_; }
  FActionBar* actionBar() const { return bar_; }
  QScrollArea* binderGrid() const { return scroll_; }
  FolvanWall* wall() const { return wall_; }
  FolvanColorList* colorList() const { return colors_; }
  FButton* confirmButton() const { return confirm_; }
  FabMenu* fabMenu() const { return fab_; }
  // The tiles in list order.
  QList<FolvanItem*> tiles() const;
  // The title the bar shows for a state.
  static QString titleOf(const FolvanState& state);
  // The back key: closes a lifted tile's menu, or ends a mode; false lets the page go.
  bool systemBack();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const FolvanState& state);
  void renderBar(const FolvanState& state);
  void layoutTiles();
  void placeOverlays();
  void newFile(int pageType);
  void quickSearch(const QString& text);
  void endDrag(QPointF at);
  void fadeIn(QWidget* widget);

  BlocPtr<FolvanBloc> bloc_;
  FScaffold* scaffold_ = nullptr;
  QWidget* frame_ = nullptr;
  FActionBar* bar_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  FolvanWall* wall_ = nullptr;
  FolvanColorList* colors_ = nullptr;
  FButton* confirm_ = nullptr;
  FabMenu* fab_ = nullptr;
  QList<FolvanItem*> tiles_;
  std::optional<FolvanStatus> barStatus_;
  QString barTitle_;
  // Reordering: the tile held, where it was pressed and whether it is lifted.
  QTimer* dragTimer_ = nullptr;
  int dragIndex_ = -1;
  bool dragging_ = false;
  QPointF dragGrab_;
};

}  // namespace app
