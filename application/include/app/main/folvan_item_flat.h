#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/folvan_apis.h"
#include "app/common/common_export.h"
#include "app/folvan/folvan_item.h"

class QVariantAnimation;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FCheckBox;
class FSearchBar;

// The drawn flat binder: a label panel (a green plus on the add tile, a blue contact icon on
// the phone book, five thin rules on any other) over a body of `color`, and the ring hole near
// the bottom. `x` is the drawing's length unit; the drawing fills `box`.
FOLVAN_APP_EXPORT void buildFolvan(QPainter& p, const QRectF& box, const QColor& color, bool isAdd, bool isPhoneBook,
                                   double x);

// A binder of a flat shelf on the main screen. It shares the binder tile's menu and actions;
// it differs in its drawn look, its colour change (a picker beside the lifted tile), the add
// tile's first entry (an add-to-shelf overlay over the shelf body `row`) and its opening (a new
// window in multi-window mode). No file count, no unseen badge.
class FOLVAN_APP_EXPORT FolvanItemFlat : public FolvanItem {
  Q_OBJECT

 public:
  FolvanItemFlat(FolvanBloc* bloc, repository::FolvanModel model, const FolvanState& state, bool reorder,
                 QWidget* row, QWidget* parent = nullptr);

  void openFiles() override;
  void onContextClicked(int id) override;
  // Colour codes the picker offers, in display order.
  static std::vector<int> colorCodes();
  // The shelf body the add overlay covers.
  QWidget* row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The tile's own press shows its menu: the shelf around it must not open its menu too.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void changeColor();
  void showSelectOverlay();
  void paintFlatTexts(QPainter& p) const;

  QPointer<QWidget> row_;
};

// What a binder picker's ticks change on a shelf: the binders to put on (by server id, or by
// trade, property and colour for a default binder never stored) and the server ids to take off.
struct FOLVAN_APP_EXPORT ShelfChanges {
  std::vector<api::FolvanOnShelf> added;
  std::vector<std::string> removed;
  static ShelfChanges of(const std::vector<repository::FolvanModel>& all);
};

// Over the shelf body `box` of the window: the shelf's candidate binders with check boxes, a
// search and a submit that puts the ticked ones on the shelf and takes the others off. A tap
// beside the card, the close button and the submit all call `onClose`.
class FOLVAN_APP_EXPORT AddFolvanOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSlideMs = 750;
  static constexpr int kRowHeight = 40;
  static bool animate;

  AddFolvanOverlay(QWidget* window, QRect box, std::int64_t shelvesId, repository::ApplicationRepository& repository,
                   std::function<void()> onClose);

  const std::vector<repository::FolvanModel>& all() const { return all_; }
  const std::vector<std::size_t>& shown() const { return shown_; }
  bool loading() const { return loading_; }
  QRect cardRect() const;
  void setSearch(const QString& text);
  // Flips the tick of the shown row `row`.
  void toggle(int row);
  void submit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load();
  // Takes the overlay down and tells the owner, once.
  void closeOverlay();
  void rebuildRows();

  QRect box_;
  std::int64_t shelvesId_;
  repository::ApplicationRepository& repository_;
  std::function<void()> onClose_;
  bool loading_ = true;
  bool submitting_ = false;
  bool closed_ = false;
  std::vector<repository::FolvanModel> all_;
  std::vector<std::size_t> shown_;
  QImage behind_;
  double slide_ = 0;  // 0 in place, 1 a tenth of the card's height below it
  QWidget* card_ = nullptr;
  FSearchBar* search_ = nullptr;
  QWidget* list_ = nullptr;
  QWidget* rows_ = nullptr;
  QVariantAnimation* slideIn_ = nullptr;
};

}  // namespace app
