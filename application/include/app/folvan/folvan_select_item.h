#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "app/common/common_export.h"
#include "repository/folvan_model.h"

class QTimer;

namespace app {

class FolvanSelectBloc;

// Paints a binder of the selection form: its picture (the broken picture alone for a broken
// binder), its titles and, when `checked`, the green check mark in the centre. `filter` is the
// binder's filter title as the strict title function gave it. The shelves of the main screen
// paint their binders with it too, without the mark.
FOLVAN_APP_EXPORT void paintSelectionFolvan(QPainter& painter, const QRectF& box, const repository::FolvanModel& model,
                                            const std::optional<std::string>& filter, bool checked);
// The smallest text a binder's label is written in, in pixels: below it, on the small binders
// of the main screen's shelves, the titles could not be read.
inline constexpr int kFolvanLabelMinPixels = 9;
// The name a binder without titles of its own shows on its label: "دفترچه تلفن" for the
// phone-book binder, else empty.
FOLVAN_APP_EXPORT QString virtualFolvanName(std::int64_t color);
// The display-only tile of a shelf on the main screen: the same drawing, its filter title
// read first (which marks a binder broken when a filter names a record that is gone).
FOLVAN_APP_EXPORT void paintPassiveFolvan(QPainter& painter, const QRectF& box, repository::FolvanModel& model);

namespace folvan_select {

// One binder of the binder selection: a tap ticks or unticks it, a long press or a right
// click on a binder with filters asks whether to delete it. The tile changes nothing itself:
// the tick and the deletion are events to the selection's state holder, which owns the
// binders. A broken binder can only be deleted.
class FOLVAN_APP_EXPORT FolvanItem : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLongPressMs = 500;
  static const QColor kCheckColor;

  FolvanItem(FolvanSelectBloc* bloc, repository::FolvanModel model, QWidget* parent = nullptr);
  ~FolvanItem() override;

  // A new input from the page (it rebuilds the tiles with every state).
  void setModel(repository::FolvanModel model);
  const repository::FolvanModel& model() const { return model_; }
  const std::optional<std::string>& filterText() const { return filter_; }
  bool isBroken() const { return model_.folvan.broken; }

  // What the gestures do.
  void changeChecked();
  void remove();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<FolvanSelectBloc> bloc_;
  repository::FolvanModel model_;
  std::optional<std::string> filter_;
  QTimer* longPress_;
  bool longPressed_ = false;
};

}  // namespace folvan_select
}  // namespace app
