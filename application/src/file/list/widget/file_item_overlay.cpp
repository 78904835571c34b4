/*
 * Shows a menu, with an optional row of label circles, on a layer that covers the whole window
 * above a blurred picture of it. show() replaces an open layer, and the constructor takes the
 * picture, lays out the card and starts the animations. Painting and hit tests both work from the
 * same placement and scroll offset, which layOut() refreshes. Input ends in dismiss(), which fades
 * the layer out, and then finish(), which removes it and runs the callbacks. Once closing_ is set,
 * further input no longer picks anything.
 */
#include "app/file/list/widget/file_item_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "common/widget/kit_paint.h"

namespace app {

// When false, the layer appears without fade or pop, and dismiss() calls finish() directly, so the
// callbacks run before dismiss() returns.
bool FileItemOverlay::animate = true;

namespace {

constexpr double kBlurSigma = 5;
// The row is 40 tall and starts 45 above the card, which leaves 5 between them.
constexpr double kLabelRowHeight = 40;
constexpr double kLabelCircle = 30;
// The label row stands this far above the entry card's top.
constexpr double kLabelRowAbove = 45;

}  // namespace

// Pure geometry in window coordinates: it reads no widget, so the same input gives the same card.
// labelRow matters only with an anchor; the other path keeps the card at 50 or lower in either
// case.
FileItemOverlay::Placement FileItemOverlay::place(QSizeF screen, QPointF offset, QSizeF item, int entries,
                                                  bool isRow, std::optional<QPointF> anchor, bool labelRow) {
  const double sw = screen.width(), sh = screen.height();
  const double x = offset.x(), y = offset.y();
  const double natural = kEntryHeight * entries;
  Placement result;
  // In a window 600 tall, entries that need more than 535 scroll inside a card cut to 535.
  result.scrolls = natural > sh - 65;
  const double menuHeight = result.scrolls ? sh - 65 : natural;

  if (anchor) {
    // A context menu: it hangs from the anchor (the label row first, when there is one) and, as
    // menus do right to left, its right edge stands there; it turns to the other side, or ends
    // at the anchor, where the window ends, and never leaves the window (50 at the top for the
    // label row, 5 at the other sides).
    double left = anchor->x() - kMenuWidth;
    if (left < 5) left = anchor->x();
    // The inner max keeps the upper bound from falling below 5 in a very narrow window, as
    // std::clamp is undefined when its bounds are crossed.
    left = std::clamp(left, 5.0, std::max(5.0, sw - kMenuWidth - 5));
    double top = anchor->y() + (labelRow ? kLabelRowAbove : 0);
    // With a window 600 tall, a menu of 300 and an anchor at 400, the end would be past 595, so
    // the card goes from 100 to 400. The next line applies the upper limit last, so the 50 at the
    // top wins when both can't be kept.
    if (top + menuHeight > sh - 5) top = anchor->y() - menuHeight;
    top = std::max(50.0, std::min(top, sh - menuHeight - 5));
    result.card = QRectF(left, top, kMenuWidth, menuHeight);
    return result;
  }

  const bool landscape = sw > sh;
  const bool isMobile = std::min(sw, sh) < 600;
  double left = 0;
  // A row gets the card at the left margin, except on a small screen held sideways, where it is
  // placed beside the item like any other.
  if (isRow && !(isMobile && landscape)) {
    left = 5;
  } else if (x - (kMenuWidth + 2) >= 2) {
    // The card ends 2 before the item's left edge.
    left = x - kMenuWidth - 2;
  } else {
    // No room on the left, so the right side is tried. An item reaching past the window sends the
    // card to the left margin; a card that wouldn't fit beside the item is pushed back to 5 from
    // the window's right edge, over the item if need be.
    const double right = x + item.width() + 2;
    if (right > sw)
      left = 5;
    else if (right + kMenuWidth > sw)
      left = sw - kMenuWidth - 5;
    else
      left = right;
  }

  double top = 0;
  if (natural <= sh - y && y > 50) {
    // Hangs down from just below the item's top edge.
    top = y + 3;
  } else {
    // Otherwise the card ends level with the item's bottom. For a window 600 tall, an item from
    // 450 to 550 and a menu of 300, it spans 250 to 550. The floor of 50 leaves room for the label
    // row, which then starts at 5.
    const double bottom = y + item.height();
    top = bottom >= sh ? sh - (menuHeight + 5) : bottom - menuHeight;
    top = std::max(top, 50.0);
  }
  result.card = QRectF(left, top, kMenuWidth, menuHeight);
  return result;
}

// A layer that is fading out stays a child of the window for a while, so it is passed over here
// and doesn't count as shown.
FileItemOverlay* FileItemOverlay::shownIn(const QWidget* window) {
  if (!window) return nullptr;
  for (auto* overlay : window->findChildren<FileItemOverlay*>(Qt::FindDirectChildrenOnly))
    if (!overlay->closing_) return overlay;
  return nullptr;
}

// Gives a point for a menu opened by key, where there is no pointer: 16 in from the edge where
// text starts, at mid-height. It is in global coordinates, as show() expects.
QPoint FileItemOverlay::menuKeyAnchor(const QWidget* row) {
  constexpr int kInset = 16;
  const int start = row->layoutDirection() == Qt::RightToLeft ? row->width() - kInset : kInset;
  return row->mapToGlobal(QPoint(start, row->height() / 2));
}

// Gives null, and runs no callback, when the item is missing or not visible. The layer is a child
// of the window and deletes itself on closing, so callers must not delete or long keep the
// pointer.
FileItemOverlay* FileItemOverlay::show(QWidget* item, const QPixmap& itemCopy, QList<MenuModel> entries, bool isRow,
                                       int label, std::function<void(const QString&)> onClicked,
                                       std::function<void()> onHidden, std::optional<QPoint> globalAnchor) {
  if (!item || !item->window() || !item->isVisible()) return nullptr;
  QWidget* window = item->window();
  // The null key means nothing was picked: the old layer runs its onHidden at once and not its
  // onClicked. It is also hidden before the new one takes its picture of the window.
  if (FileItemOverlay* other = shownIn(window)) other->finish(QString());
  const QPointF offset = item->mapTo(window, QPoint(0, 0));
  std::optional<QPointF> anchor;
  if (globalAnchor) anchor = QPointF(window->mapFromGlobal(*globalAnchor));
  return new FileItemOverlay(window, offset, item->size(), itemCopy, std::move(entries), isRow, label,
                             std::move(onClicked), std::move(onHidden), anchor);
}

FileItemOverlay::FileItemOverlay(QWidget* window, QPointF offset, QSizeF size, const QPixmap& itemCopy,
                                 QList<MenuModel> entries, bool isRow, int label,
                                 std::function<void(const QString&)> onClicked, std::function<void()> onHidden,
                                 std::optional<QPointF> anchor)
    : QWidget(window),
      item_(itemCopy),
      offset_(offset),
      size_(size),
      entries_(std::move(entries)),
      isRow_(isRow),
      anchor_(anchor),
      label_(label),
      onClicked_(std::move(onClicked)),
      onHidden_(std::move(onHidden)) {
  setObjectName(QStringLiteral("fileItemOverlay"));
  setLayoutDirection(Qt::RightToLeft);
  setFocusPolicy(Qt::StrongFocus);
  const qreal ratio = window->devicePixelRatioF();
  // The picture is taken while this widget is still hidden, so the layer isn't in it. It is in
  // device pixels, so the blur is scaled by the ratio: a sigma of 5 becomes 10 at ratio 2.
  behind_ = blurImage(window->grab().toImage(), kBlurSigma * ratio);
  behind_.setDevicePixelRatio(ratio);
  setGeometry(window->rect());
  layOut();
  window->installEventFilter(this);
  if (animate) {
    opacity_ = 0;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      // Without this check a fade-in still running would fight the fade-out over opacity_.
      if (closing_) return;
      opacity_ = v.toDouble();
      update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The card pops in: 0.8 to 1.05 in 90 ms, then 1.05 to 0.95 in the next 90.
    auto* pop = new QVariantAnimation(this);
    // The animated value is the elapsed time itself, so it can be compared with 90 directly. At 45
    // the eased progress is one half and the scale 0.925.
    pop->setDuration(180);
    pop->setStartValue(0.0);
    pop->setEndValue(180.0);
    connect(pop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double t = v.toDouble();
      const QEasingCurve curve(QEasingCurve::InOutCubic);
      scale_ = t <= 90 ? 0.8 + 0.25 * curve.valueForProgress(t / 90)
                       : 1.05 - 0.10 * curve.valueForProgress((t - 90) / 90);
      update();
    });
    pop->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // The static show() of this class hides the inherited one, so the base must be named.
  QWidget::show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

// Must follow a change of size or scroll_. With 500 of entries in a card of 400, scroll_ is held
// to 0 to 100; when all fits, it goes back to 0.
void FileItemOverlay::layOut() {
  placement_ = place(QSizeF(size()), offset_, size_, int(entries_.size()), isRow_, anchor_, label_ >= 0);
  scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, kEntryHeight * entries_.size() - placement_.card.height()));
}

// A negative label means no label row. The empty rectangle then carries over to the circles, so
// hit tests need no check of their own.
QRectF FileItemOverlay::labelRowRect() const {
  if (label_ < 0) return {};
  return QRectF(placement_.card.left(), placement_.card.top() - kLabelRowAbove, kMenuWidth, kLabelRowHeight);
}

QRectF FileItemOverlay::labelCircleRect(int n) const {
  const QRectF row = labelRowRect();
  if (row.isEmpty() || n < 1 || n > 6) return {};
  // Laid out left to right, centred in the row.
  const double gap = (row.width() - 6 * kLabelCircle) / 7;
  const double left = row.left() + gap + (n - 1) * (kLabelCircle + gap);
  return QRectF(left, row.center().y() - kLabelCircle / 2, kLabelCircle, kLabelCircle);
}

// The result may lie partly or wholly outside the card when scrolled, so callers clip to the card
// or test it first.
QRectF FileItemOverlay::entryRect(int i) const {
  const QRectF card = placement_.card;
  return QRectF(card.left(), card.top() + i * kEntryHeight - scroll_, card.width(), kEntryHeight);
}

void FileItemOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::paintLiftedGround(p, rect(), opacity_, behind_, itemRect(), item_);

  const QRectF card = placement_.card;
  p.save();
  // Scales the label row together with the card, about the card; the restore at the end undoes
  // this and the clip.
  kit::scaleAbout(p, card, scale_);
  if (label_ >= 0) {
    const QRectF row = labelRowRect();
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(row, 22.5, 20);
    for (int n = 1; n <= 6; ++n) {
      const QRectF circle = labelCircleRect(n);
      p.setBrush(FColors::primaryBackground);
      p.drawEllipse(circle);
      p.setBrush(UtilityLookups::getLabelColor(n));
      p.drawEllipse(circle.adjusted(2, 2, -2, -2));
      if (n == label_) {
        const QRectF check(circle.center().x() - 9, circle.center().y() - 9, 18, 18);
        FIcons::paint(p, check, QStringLiteral("check"), Qt::white);
      }
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(card, 10, 10);
  QPainterPath clip;
  clip.addRoundedRect(card, 10, 10);
  p.setClipPath(clip);
  p.setFont(appFont(15));
  for (int i = 0; i < entries_.size(); ++i) {
    const QRectF entry = entryRect(i);
    if (!entry.intersects(card)) continue;
    const MenuModel& model = entries_.at(i);
    const QRectF inner = entry.adjusted(10, 12, -10, -12);
    // Right to left: the icon at the right end, a gap of 8, then the title.
    const QRectF icon(inner.right() - 22, inner.center().y() - 11, 22, 22);
    if (!model.icon.isEmpty()) FIcons::paint(p, icon, model.icon, FColors::primaryIconColor);
    p.setPen(FColors::secondaryTextColor);
    const QRectF text(inner.left(), inner.top() - 4, inner.width() - 30, inner.height() + 8);
    p.drawText(text, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(model.title, Qt::ElideRight, int(text.width())));
  }
  p.restore();
}

// Accepting keeps the press from passing on to the window below.
void FileItemOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

void FileItemOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (closing_) return;
  const QPointF at = event->position();
  if (event->button() == Qt::LeftButton) {
    // Circles are tested first, then the card before its entries, as a scrolled entry can reach
    // outside it. An entry without a value gives a null key, which closes the menu but reports
    // nothing.
    for (int n = 1; n <= 6; ++n)
      if (labelCircleRect(n).contains(at)) return dismiss(QStringLiteral("label_%1").arg(n));
    if (placement_.card.contains(at)) {
      for (int i = 0; i < entries_.size(); ++i)
        if (entryRect(i).contains(at)) return dismiss(entries_.at(i).value.value_or(QString()));
      return;
    }
    if (labelRowRect().contains(at)) return;
  }
  // A click or right-click anywhere else closes without a report.
  dismiss();
}

void FileItemOverlay::wheelEvent(QWheelEvent* event) {
  if (!placement_.scrolls) return;
  // One notch of 120 moves by one entry, and turning the wheel up goes back towards the first.
  // layOut() then clamps the result.
  scroll_ -= event->angleDelta().y() / 120.0 * kEntryHeight;
  layOut();
  update();
}

void FileItemOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) return dismiss();
  QWidget::keyPressEvent(event);
}

// The layer isn't in a layout, so it follows the window's size here. The event is passed on, so
// the window still handles it.
bool FileItemOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layOut();
  }
  return QWidget::eventFilter(watched, event);
}

void FileItemOverlay::dismiss(const QString& key) {
  if (closing_) return;
  closing_ = true;
  if (!animate) return finish(key);
  auto* out = new QVariantAnimation(this);
  out->setDuration(kFadeMs);
  // Starts from the present opacity, so closing halfway through the fade-in doesn't jump to full
  // first.
  out->setStartValue(opacity_);
  out->setEndValue(0.0);
  connect(out, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  connect(out, &QVariantAnimation::finished, this, [this, key] { finish(key); });
  out->start(QAbstractAnimation::DeleteWhenStopped);
}

void FileItemOverlay::finish(const QString& key) {
  closing_ = true;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  // This can run inside the layer's own event handler or animation signal, so the deletion waits
  // for the event loop.
  deleteLater();
  // The callbacks run with the layer gone; take them first, as they may show another one.
  auto hidden = std::move(onHidden_);
  auto clicked = std::move(onClicked_);
  onHidden_ = {};
  onClicked_ = {};
  if (hidden) hidden();
  // onHidden comes before onClicked. The test is for null, not empty, so an empty but non-null key
  // is still reported.
  if (!key.isNull() && clicked) clicked(key);
}

}  // namespace app
