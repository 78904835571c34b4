#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/common/common_export.h"
#include "repository/shelves_model.h"

namespace repository {
class ApplicationRepository;
class ShelvesRepository;
}  // namespace repository

namespace app {

class ModalRoute;

// The dialog in which the user drags the shelves into a new order and saves it. The order is
// local: each shelf's stored position, never sent to the server. Closing the dialog any other
// way than by saving stores nothing.
class FOLVAN_APP_EXPORT ShelvesOrderDialog {
 public:
  using Json = nlohmann::ordered_json;

  // The shelves in the order the wall shows them, announcements left out by the caller;
  // `onSaved` runs after a save.
  ShelvesOrderDialog(std::vector<repository::ShelvesModel> shelves, std::function<void()> onSaved);

  QPointer<ModalRoute> show(QWidget* context, repository::ApplicationRepository& repository);

  // [{"id": local id, "position": index}, ...] for the shelves in this order.
  static Json orderOf(const std::vector<repository::ShelvesModel>& shelves);
  // Stores the order; when no shelf had a position yet, every shelf of the user is numbered
  // first, so that shelves left out still get one.
  static bool save(const repository::ShelvesRepository& shelves, const std::vector<repository::ShelvesModel>& order,
                   bool positionsSaved);

  static constexpr int kRowHeight = 50;
  static constexpr const char* listName = "shelvesOrderList";
  static constexpr const char* saveName = "shelvesOrderSave";

 private:
  struct State;
  std::shared_ptr<State> _state;
};

// The rows of the order dialog: drag handle and title, 50 high; a row dragged and dropped
// moves the shelf from its old index to its new one.
class FOLVAN_APP_EXPORT ShelvesOrderList : public QWidget {
  Q_OBJECT

 public:
  ShelvesOrderList(std::vector<repository::ShelvesModel>* shelves, QWidget* parent = nullptr);

  // Moves the shelf at `from` to `to` (remove, then insert) and repaints.
  void move(int from, int to);
  QRect rowRect(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintRow(QPainter& p, const QRectF& box, const repository::ShelvesModel& shelf, bool lifted) const;
  int dropIndex() const;

  std::vector<repository::ShelvesModel>* _shelves;
  int _dragging = -1;
  int _grabOffset = 0;
  int _dragY = 0;
};

}  // namespace app
