/*
 * Builds the rows of a bottom menu according to the user's rights and shows them on a card that
 * slides up over the shelf. The rows go into the constructor, which lays them out once and wires
 * each to the two callbacks. setOpen then drives everything: it flips the state and starts a slide
 * between the two places cardPlace computes. Taps on a row or beside the card don't close the menu
 * directly; they call the dismiss callback, and closing is left to its owner.
 */
#include "app/main/shelf_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/common/values/f_colors.h"
#include "app/common/widget/simple_menu_widget.h"
#include "common/widget/kit_paint.h"
#include "local_database/models/user_model.h"

namespace app {

namespace {

MenuModel row(const char* title, const char* icon, int id) {
  MenuModel m(QString::fromUtf8(title), id);
  m.icon = QString::fromLatin1(icon);
  m.titleSize = 16;
  return m;
}

// The card: top corners of radius 15, square bottom, a small handle bar above the rows.
class MenuCard : public QWidget {
 public:
  explicit MenuCard(QWidget* parent) : QWidget(parent) { setObjectName(QLatin1String(ShelfMenu::cardName)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    // Rounds all four corners; the rectangle added next starts 15 lower and squares off the bottom
    // two. Winding fill keeps the overlap filled.
    shape.addRoundedRect(box, 15, 15);
    shape.addRect(box.adjusted(0, 15, 0, 0));
    p.fillPath(shape.simplified(), FColors::cardBg);
    QColor handle = FColors::tertiaryTextColor;
    handle.setAlpha(140);
    p.setPen(Qt::NoPen);
    p.setBrush(handle);
    // Spans y 8 to 12, inside the 18 pixels the column leaves free above the first row.
    p.drawRoundedRect(QRectF(box.center().x() - 40, 8, 80, 4), 2, 2);
  }
};

}  // namespace

// Ids are fixed, not positions: a manager without an agent gets 0, 1, 3, 4, 5, while no user or a
// non-manager gets just 4 and 5.
QList<MenuModel> shelfMenuItems(const std::optional<localdb::UserModel>& user) {
  const bool manager = user && user->isManagerLevel();
  QList<MenuModel> rows;
  if (manager) {
    rows << row("انتخاب فولوان ها", "view-week", 0) << row("ویرایش", "pencil", 1);
    if (user->hasAgent()) rows << row("دسترسی کاربران", "shield", 2);
    rows << row("حذف", "delete-empty", 3);
  }
  rows << row("کاغذ دیواری", "wallpaper", 4) << row("جابجایی", "arrow-left-right", 5);
  return rows;
}

QString ShelfMenu::rowName(int id) { return QStringLiteral("shelfMenuItem_%1").arg(id); }

ShelfMenu::ShelfMenu(const QList<MenuModel>& rows, std::function<void()> dismiss, std::function<void(int)> onChosen,
                     QWidget* parent)
    : QWidget(parent), _dismiss(std::move(dismiss)), _onChosen(std::move(onChosen)) {
  setObjectName(QStringLiteral("shelfMenu"));
  setLayoutDirection(Qt::RightToLeft);
  // Closed, every click reaches the shelf under it.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  _card = new MenuCard(this);
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(0, 18, 0, 8);
  column->setSpacing(0);
  for (const MenuModel& model : rows) {
    auto* item = new SimpleMenuWidget(model, _card);
    const int id = model.id.value_or(-1);
    item->setObjectName(rowName(id));
    item->setAccessibleName(model.title);
    QPointer<ShelfMenu> self = this;
    item->setTapAction([self, id] {
      if (!self) return;
      // Closed before the action starts.
      auto chosen = self->_onChosen;
      if (self->_dismiss) self->_dismiss();
      if (chosen) chosen(id);
    });
    column->addWidget(item);
  }
  _card->hide();
  _animation = new QVariantAnimation(this);
  _animation->setDuration(kSlideMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _card->move(_card->x(), v.toInt());
    // The shadow is painted by this widget at the card's geometry, so it must be redrawn as the
    // card moves.
    update();
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] {
    // A slide that ended open must leave the card showing.
    if (!_open) _card->hide();
    update();
  });
}

QRect ShelfMenu::cardPlace(bool open) const {
  const int w = std::max(0, width() - 2 * kSideMargin);
  // A layout without height-for-width reports -1, and the size hint is used instead.
  const int h = _card->layout()->heightForWidth(w) > 0 ? _card->layout()->heightForWidth(w)
                                                         : _card->layout()->sizeHint().height();
  const int top = open ? height() - kOpenBottom - h : height() + kClosedBelow;
  return QRect(kSideMargin, top, w, h);
}

void ShelfMenu::setOpen(bool open) {
  if (open == _open) return;
  _open = open;
  // Switched at once, so clicks already pass through while the card is still sliding away.
  setAttribute(Qt::WA_TransparentForMouseEvents, !open);
  if (open) raise();
  slide();
}

void ShelfMenu::slide() {
  // A card still in motion continues from where it is, so reversing midway doesn't jump; a hidden
  // one starts below the bottom edge.
  const QRect from = _card->isVisible() ? _card->geometry() : cardPlace(false);
  const QRect to = cardPlace(_open);
  _card->setGeometry(from.x(), from.y(), to.width(), to.height());
  _card->show();
  _animation->stop();
  _animation->setStartValue(from.y());
  _animation->setEndValue(to.y());
  _animation->start();
}

void ShelfMenu::resizeEvent(QResizeEvent*) {
  // While a slide runs, the animation alone sets the card's position.
  if (_animation->state() == QAbstractAnimation::Running) return;
  _card->setGeometry(cardPlace(_open));
}

// The card's shadow, under the card, so that it stands off the shelf in both modes.
void ShelfMenu::paintEvent(QPaintEvent*) {
  if (!_card->isVisible()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::paintShadow(p, QRectF(_card->geometry()).translated(0, -8), 15, 8);
}

// Accepting the press keeps it from the shelf underneath and brings the matching release here.
void ShelfMenu::mousePressEvent(QMouseEvent* event) { event->accept(); }

// A tap beside the card closes the menu.
void ShelfMenu::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (_open && !_card->geometry().contains(event->position().toPoint()) && _dismiss) _dismiss();
}

}  // namespace app
