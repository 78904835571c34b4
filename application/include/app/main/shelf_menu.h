#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"

class QVariantAnimation;

namespace localdb {
class UserModel;
}

namespace app {

// The rows of a shelf's menu for this user, in their order. Ids: 0 choose the binders, 1 edit,
// 2 users' access, 3 delete, 4 wallpaper, 5 reorder. Without a user nobody is manager-level.
FOLVAN_APP_EXPORT QList<MenuModel> shelfMenuItems(const std::optional<localdb::UserModel>& user);

// The menu layer of one shelf slot. While open it covers the slot, so that a tap beside the
// card closes it, and its card (the slot less 35 on each side) has slid up to 85 above the
// slot's bottom; closed, the card lies 360 below the bottom and the layer lets every click
// through to the shelf. A chosen row closes the menu, then reports its id.
class FOLVAN_APP_EXPORT ShelfMenu : public QWidget {
  Q_OBJECT

 public:
  ShelfMenu(const QList<MenuModel>& rows, std::function<void()> dismiss, std::function<void(int)> onChosen,
            QWidget* parent = nullptr);

  void setOpen(bool open);
  bool isOpen() const { return _open; }
  QWidget* card() const { return _card; }
  // Where the card stands when open or closed, in the layer's coordinates.
  QRect cardPlace(bool open) const;

  static constexpr int kSideMargin = 35;
  static constexpr int kOpenBottom = 85;
  static constexpr int kClosedBelow = 360;
  static constexpr int kSlideMs = 200;
  static constexpr const char* cardName = "shelfMenuCard";
  // A row's object name: "shelfMenuItem_<id>".
  static QString rowName(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void slide();

  std::function<void()> _dismiss;
  std::function<void(int)> _onChosen;
  QWidget* _card;
  QVariantAnimation* _animation;
  bool _open = false;
};

}  // namespace app
