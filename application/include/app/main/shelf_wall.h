#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "app/main/main_bloc.h"

class QTemporaryFile;

namespace api {
struct FetchedAnswer;
}
namespace repository {
class ApplicationRepository;
class FolvanModel;
}

namespace app {

// The sizes of the wall for a body of that size and that many slots. The row of shelves is
// laid out left to right whatever the reading direction.
struct FOLVAN_APP_EXPORT ShelfWallGeometry {
  qreal available = 0;   // the wall's height
  qreal slotHeight = 0;  // available - 55
  qreal slotWidth = 0;   // 0.388 of the slot height
  bool tallCells = true;
  qreal rowWidth = 0;  // the whole wall's width: at least the body's
  qreal rowStart = 0;  // where the first slot stands (centred when the slots are fewer than the body)
  int wallpaperRows = 1;
  int wallpaperColumns = 0;
  qreal tileSide = 0;

  static ShelfWallGeometry of(const QSizeF& body, int count);

  static constexpr int kSlotTop = 85;
};

// A pictorial shelf w wide and h high: the sign on the top sixth, the body below it, and in the
// body an inner box of four binder columns filled from the right, at most four rows shown.
struct FOLVAN_APP_EXPORT PictorialShelfLayout {
  QRectF sign;
  QRectF body;
  QRectF grid;  // the inner box: binders and boards are clipped to it
  qreal cellWidth = 0;
  qreal cellHeight = 0;

  static PictorialShelfLayout of(const QRectF& box, bool tallCells);
  // The cell of the binder at an index (0 at the top right) or of the board at an index (0 at
  // the top left).
  QRectF binderCell(int index) const;
  QRectF boardCell(int index) const;
};


// The body of the main screen: the shelves side by side in one horizontally scrolling row in
// front of the tiled wallpaper, the wall border and the floor strip (the last three only in
// the pictorial design). A tap on a shelf opens its binders; an announcement tile opens what
// it points at and goes.
class FOLVAN_APP_EXPORT ShelfWall : public QScrollArea {
  Q_OBJECT

 public:
  ShelfWall(MainBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  void render(const MainState& state);
  const ShelfWallGeometry& geometry() const { return _geometry; }
  // The slots in list order.
  QList<QWidget*> slotWidgets() const;

  static constexpr const char* shelfName = "mainShelf";
  static constexpr const char* announcementName = "mainAnnouncement";

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ShelfWallContent;
  friend class ShelfSlot;
  void relayout();
  void openShelf(const repository::ShelvesModel& model);
  void announcementClick(const repository::ShelvesModel& model);
  // Carries out the shelf menu's row `id` for that shelf; the menu is closed already.
  void shelfMenuAction(const repository::ShelvesModel& model, int id);

  MainBloc& _bloc;
  repository::ApplicationRepository& _repository;
  MainState _state;
  std::optional<bool> _barNight;  // the mode the scroll bar is styled for
  QWidget* _content;
  std::vector<QPointer<QWidget>> _slots;
  ShelfWallGeometry _geometry;
};

// Downloads an announcement's vector animation over http(s), at most 2 MiB, into a temporary
// file, and plays it over the tile.
class FOLVAN_APP_EXPORT AnnouncementAnimation : public QWidget {
  Q_OBJECT

 public:
  explicit AnnouncementAnimation(const QString& address, QWidget* parent = nullptr);
  ~AnnouncementAnimation() override;

  // Whether the address may be fetched at all.
  static bool acceptable(const QString& address);
  static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

  QWidget* player() const { return _player; }

 signals:
  void ready();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fetched(const api::FetchedAnswer& answer);

  std::unique_ptr<QTemporaryFile> _file;
  QWidget* _player = nullptr;
};

}  // namespace app
