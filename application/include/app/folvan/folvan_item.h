#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/folvan/folvan_bloc.h"

class QTimer;

namespace app {

// One binder of a shelf's wall: its picture (or, with the flat design, a drawn binder), its
// titles, its file count and a red badge of unseen files. A tap opens its files, a long press
// or a right click lifts it with its menu; a double tap does nothing. The phone-book tile
// opens the contact list and the add tile offers its own menu. The tile changes nothing
// itself: every change is an event to the list's state holder, naming the binder by its local
// id.
class FOLVAN_APP_EXPORT FolvanItem : public QWidget {
  Q_OBJECT

 public:
  static const QString kRestricted;

  FolvanItem(FolvanBloc* bloc, repository::FolvanModel model, const FolvanState& state, bool reorder,
             QWidget* parent = nullptr);
  ~FolvanItem() override;

  // A new input from the list (the screen rebuilds the tiles with every state).
  void setInput(repository::FolvanModel model, const FolvanState& state, bool reorder);

  const repository::FolvanModel& model() const { return model_; }
  const QList<MenuModel>& menu() const { return *menu_; }
  bool isBroken() const { return model_.folvan.broken; }
  std::optional<QString> filterText() const { return filter_; }
  double fontSize() const;
  static bool flatDesign();

  // What the gestures do; the main screen's flat tile opens and changes colour its own way.
  virtual void openFiles();
  void showContextMenu();
  virtual void onContextClicked(int id);
  // The tile without its lift, as the overlay draws it.
  QPixmap copy();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 protected:
  void prepare();
  void paintBinder(QPainter& p, const QRectF& box) const;
  void paintTexts(QPainter& p) const;
  void remove();
  void brokenMessage();
  // The confirmation sheet whose "yes" removes this binder.
  void confirmRemoval(const QString& title, const QString& message, const QString& animation,
                      const QString& cancelIcon);
  void changeName();
  void changeAccess();
  QString binderTitle() const;

  QPointer<FolvanBloc> bloc_;
  repository::FolvanModel model_;
  std::optional<localdb::UserModel> user_;
  std::int64_t shelvesId_ = 0;
  bool hasAgent_ = false;
  bool managerLevel_ = false;
  bool reorder_ = false;
  std::optional<QString> filter_;
  std::shared_ptr<QList<MenuModel>> menu_ = std::make_shared<QList<MenuModel>>();
  QTimer* longPress_;
  QTimer* tap_;
  bool longPressed_ = false;
};

}  // namespace app
