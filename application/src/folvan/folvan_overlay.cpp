/*
 * Draws a full-window layer over a blurred grab of the window, with a copy of one tile and beside
 * it a card holding either menu rows or a scrolling grid of colours. The two static openers close
 * the overlay that is open, build a new one and call start(), which grabs the window before the
 * layer is shown. Painting and hit testing share cardRect(), rowRect() and colorCell(), so what is
 * drawn is also what a tap finds. A choice closes the layer and then runs the caller's callback;
 * current_ holds the newest overlay until it closes.
 */
#include "app/folvan/folvan_overlay.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <QVariantAnimation>

#include <algorithm>

#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "common/widget/kit_paint.h"

namespace app {

// When false, start() skips the fade and the pop, and dismiss() closes at once instead of fading
// out.
bool FolvanOverlay::animate = true;
// A QPointer, so it turns null by itself if the parent window is destroyed and takes the overlay
// with it.
QPointer<FolvanOverlay> FolvanOverlay::current_;

namespace {

// A Gaussian-like blur of the picture through Qt's own blur effect.
QImage blurred(const QImage& source, double sigma) {
  // A null picture goes straight back, since a QPainter cannot begin on an image of size zero.
  if (source.isNull()) return source;
  QGraphicsScene scene;
  auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
  auto* blur = new QGraphicsBlurEffect;
  blur->setBlurRadius(sigma * 2.5);
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  item->setGraphicsEffect(blur);
  // The scene takes ownership of the item, and the item already owns the effect, so both are freed
  // when the scene leaves scope.
  scene.addItem(item);
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels and the scene is blended over them, so they must be cleared
  // first.
  out.fill(Qt::transparent);
  QPainter p(&out);
  scene.render(&p, QRectF(), QRectF(0, 0, source.width(), source.height()));
  return out;
}

// The lower bound wins if low exceeds high, because it is applied last.
double clampTo(double value, double low, double high) { return std::max(low, std::min(value, high)); }

}  // namespace

// Tries the right of the tile, then the left, then below or above it. All values are in window
// coordinates. With a window 800 wide and a tile 120 wide at x 100, 100 + 120 + 205 is under 800,
// so the card starts at x 225.
QPointF FolvanOverlay::placeCard(QSizeF screen, QPointF offset, QSizeF size, double menuHeight) {
  // Centres the card on the tile and keeps 5 pixels from an edge it would cross. In a window 600
  // high, a tile 100 high at y 500 with a card of 200 gives y 450; 650 passes the bottom, so y
  // becomes 395.
  const double verticalCentre = [&] {
    const double y = offset.y() + size.height() / 2 - menuHeight / 2;
    if (y < 5) return 5.0;
    if (y + menuHeight > screen.height()) return screen.height() - menuHeight - 5;
    return y;
  }();
  if (offset.x() + size.width() + 205 < screen.width()) return {offset.x() + size.width() + 5, verticalCentre};
  if (offset.x() - 205 > 0) return {offset.x() - 205, verticalCentre};
  // Neither side has room: under the tile when the card fits there, else above it.
  const double high = std::max(5.0, screen.height() - menuHeight - 5);
  const double left = clampTo(offset.x(), 5, std::max(5.0, screen.width() - kCardWidth - 5));
  const bool below = offset.y() + size.height() + menuHeight + 5 < screen.height();
  const double top = below ? clampTo(offset.y() + size.height() + 5, 5, high) : clampTo(offset.y() - menuHeight - 5, 5, high);
  return {left, top};
}

FolvanOverlay* FolvanOverlay::show(QWidget* tile, const QPixmap& tileCopy,
                                   std::shared_ptr<const QList<MenuModel>> entries, std::function<void(int)> onClicked) {
  if (!tile || !tile->window()) return nullptr;
  closeCurrent();
  QWidget* window = tile->window();
  const QPointF offset = tile->mapTo(window, QPoint(0, 0));
  auto* overlay = new FolvanOverlay(window, offset, tile->size(), tileCopy, std::move(entries), std::move(onClicked));
  // Set before start() so that closeCurrent() can already find the overlay when it is shown.
  current_ = overlay;
  overlay->start(window);
  return overlay;
}

FolvanOverlay* FolvanOverlay::showColorPicker(QWidget* tile, const QPixmap& tileCopy, std::vector<int> codes,
                                              std::function<void(int)> onColor) {
  if (!tile || !tile->window()) return nullptr;
  closeCurrent();
  QWidget* window = tile->window();
  const QPointF offset = tile->mapTo(window, QPoint(0, 0));
  // Null entries give a menu height of 0 and make rowAt() answer -1; the picker fields must
  // therefore be filled in before start() shows the widget.
  auto* overlay = new FolvanOverlay(window, offset, tile->size(), tileCopy, nullptr, nullptr);
  overlay->picker_ = true;
  overlay->codes_ = std::move(codes);
  overlay->onColor_ = std::move(onColor);
  // Placed as 200 high whatever the number of colours: the grid scrolls inside the card.
  overlay->menuHeight_ = kPickerHeight;
  current_ = overlay;
  overlay->start(window);
  return overlay;
}

QImage FolvanOverlay::blurredWindow(QWidget* window) {
  const qreal ratio = window->devicePixelRatioF();
  QImage out = blurred(window->grab().toImage(), kBlurSigma * ratio);
  // The image built by blurred() has a ratio of 1; with the window's ratio set, its logical size
  // matches the window again.
  out.setDevicePixelRatio(ratio);
  return out;
}

FolvanOverlay* FolvanOverlay::current() { return current_.data(); }

// Returns true only when it closed something. An overlay already fading out counts as closed, so
// FolvanPage::systemBack() then moves on to its next step.
bool FolvanOverlay::closeCurrent() {
  if (!current_ || current_->closing_) return false;
  current_->closeNow();
  return true;
}

FolvanOverlay::FolvanOverlay(QWidget* window, QPointF offset, QSizeF size, const QPixmap& tileCopy,
                             std::shared_ptr<const QList<MenuModel>> entries, std::function<void(int)> onClicked)
    : QWidget(window),
      tile_(tileCopy),
      offset_(offset),
      size_(size),
      entries_(std::move(entries)),
      onClicked_(std::move(onClicked)) {
  setObjectName(QStringLiteral("folvanOverlay"));
  setLayoutDirection(Qt::RightToLeft);
  setFocusPolicy(Qt::StrongFocus);
  menuHeight_ = kRowHeight * double(entries_ ? entries_->size() : 0);
}

void FolvanOverlay::start(QWidget* window) {
  // Must come before QWidget::show() below, or the overlay would be part of its own background.
  behind_ = blurredWindow(window);
  setGeometry(window->rect());
  // Lets eventFilter() see the window's resizes, since no layout manages this widget.
  window->installEventFilter(this);
  if (animate) {
    opacity_ = 0;
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacity_ = v.toDouble();
      update();
    });
    fade_->start();
    // The card pops in: 0.8 to 1.05 over 90 ms, then times 1.05 to 0.95 over the next 90 ms.
    pop_ = new QVariantAnimation(this);
    pop_->setDuration(180);
    pop_->setStartValue(0.0);
    pop_->setEndValue(180.0);
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double t = v.toDouble();
      const QEasingCurve curve(QEasingCurve::InOutCubic);
      const double first = 0.8 + 0.25 * curve.valueForProgress(std::min(1.0, t / 90));
      const double second = 1.05 - 0.10 * curve.valueForProgress(std::max(0.0, (t - 90) / 90));
      // The factors multiply: 0.8 * 1.05 = 0.84 at the start, 1.05 * 1.05 = 1.1025 at 90 ms and
      // 1.05 * 0.95 = 0.9975 at the end.
      scale_ = first * second;
      update();
    });
    pop_->start();
  }
  QWidget::show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

// Worked out anew on each call from the current widget size, so the card is placed again after a
// resize, while the tile's offset stays as it was at opening.
QRectF FolvanOverlay::cardRect() const {
  const QPointF at = placeCard(QSizeF(size()), offset_, size_, menuHeight_);
  return QRectF(at, QSizeF(kCardWidth, menuHeight_));
}

QRectF FolvanOverlay::rowRect(int row) const {
  const QRectF card = cardRect();
  return QRectF(card.left(), card.top() + row * kRowHeight, kCardWidth, kRowHeight);
}

double FolvanOverlay::pickerContentHeight() const {
  const double side = (kCardWidth - 20 - 2 * 10) / 3.0;
  // Rounds up to whole rows of three: 7 colours give (7 + 2) / 3 = 3 rows. No colours give a
  // height of 0.
  const int rows = (int(codes_.size()) + 2) / 3;
  return rows > 0 ? 20 + rows * side + (rows - 1) * 10 : 0;
}

QRectF FolvanOverlay::colorCell(int index) const {
  const QRectF card = cardRect();
  const double side = (kCardWidth - 20 - 2 * 10) / 3.0;
  const int col = index % 3, row = index / 3;
  // Right to left: the first colour at the card's right end.
  const double left = card.right() - 10 - (col + 1) * side - col * 10;
  // The scroll offset is part of the cell, so painting and colorAt() agree at any scroll position.
  return QRectF(left, card.top() + 10 + row * (side + 10) - pickerScroll_, side, side);
}

int FolvanOverlay::colorAt(QPointF point) const {
  // Cells scrolled out of the card are clipped when painted, so a point outside the card must not
  // reach them.
  if (!picker_ || !cardRect().contains(point)) return -1;
  for (int i = 0; i < int(codes_.size()); ++i)
    if (colorCell(i).contains(point)) return i;
  return -1;
}

void FolvanOverlay::wheelEvent(QWheelEvent* event) {
  if (picker_ && cardRect().contains(event->position())) {
    const double most = std::max(0.0, pickerContentHeight() - kPickerHeight);
    // A usual wheel notch of 120 moves the grid 30 pixels; turning down gives a negative delta and
    // so raises the offset. The limit is 0 when the grid fits in the card.
    pickerScroll_ = clampTo(pickerScroll_ - event->angleDelta().y() / 4.0, 0, most);
    update();
  }
  // Accepted even outside the card, so the wheel does not pass on to the widgets behind the
  // overlay.
  event->accept();
}

int FolvanOverlay::rowAt(QPointF point) const {
  if (!entries_) return -1;
  for (int i = 0; i < entries_->size(); ++i)
    if (rowRect(i).contains(point)) return i;
  return -1;
}

void FolvanOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::paintLiftedGround(p, rect(), opacity_, behind_, tileRect(), tile_);

  const QRectF card = cardRect();
  p.save();
  kit::scaleAbout(p, card, scale_);
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(card, 10, 10);
  if (picker_) {
    QPainterPath clip;
    clip.addRoundedRect(card, 10, 10);
    // Keeps scrolled cells inside the rounded card; the restore() below removes this clip together
    // with the pop scale.
    p.setClipPath(clip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(codes_.size()); ++i) {
      p.setBrush(Utility::getFolvanColor(codes_[std::size_t(i)]));
      p.drawRoundedRect(colorCell(i), 4, 4);
    }
  }
  if (entries_) {
    p.setFont(appFont(16));
    for (int i = 0; i < entries_->size(); ++i) {
      const MenuModel& entry = entries_->at(i);
      const QRectF row = rowRect(i).adjusted(10, 12, -10, -12);
      // Right to left: the icon at the right end, then the title.
      const QRectF icon(row.right() - 22, row.center().y() - 11, 22, 22);
      if (!entry.icon.isEmpty()) FIcons::paint(p, icon, entry.icon, FColors::primaryIconColor);
      p.setPen(FColors::secondaryTextColor);
      // The 30 pixels kept free at the right hold the 22 pixel icon and a gap of 8.
      const QRectF text(row.left(), row.top() - 4, row.width() - 30, row.height() + 8);
      p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(entry.title, Qt::ElideRight, int(text.width())));
    }
  }
  p.restore();
}

// An ignored press would go on to the parent window, and the matching release would not come here.
void FolvanOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

void FolvanOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (closing_ || event->button() != Qt::LeftButton) return;
  const int color = colorAt(event->position());
  if (color >= 0) {
    const int code = codes_[std::size_t(color)];
    // The callback is copied and the overlay closed first, so the callback runs with current_
    // already cleared and may open another overlay.
    auto chosen = onColor_;
    closeNow();
    if (chosen) chosen(code);
    return;
  }
  const int row = rowAt(event->position());
  if (row >= 0) {
    // An entry without an id is reported as 0.
    const int id = entries_->at(row).id.value_or(0);
    auto clicked = onClicked_;
    closeNow();
    if (clicked) clicked(id);
    return;
  }
  // A tap on the card that hits no cell or row leaves it open; anywhere else, the tile copy
  // included, dismisses it.
  if (cardRect().contains(event->position())) return;
  dismiss();
}

void FolvanOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    closeNow();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool FolvanOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void FolvanOverlay::dismiss() {
  if (closing_) return;
  // Set before the fade starts, so further taps are ignored and a second dismiss() does nothing.
  closing_ = true;
  if (!animate) {
    closeNow();
    return;
  }
  auto* out = new QVariantAnimation(this);
  out->setDuration(kFadeMs);
  out->setStartValue(opacity_);
  out->setEndValue(0.0);
  connect(out, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  connect(out, &QVariantAnimation::finished, this, [this] { closeNow(); });
  out->start();
}

void FolvanOverlay::closeNow() {
  // A newer overlay may have taken current_ while this one faded out, and its pointer must stay.
  if (current_ == this) current_ = nullptr;
  closing_ = true;
  hide();
  // Deletion is deferred because this runs inside the widget's own event handlers and its
  // animation's finished signal.
  deleteLater();
}

}  // namespace app
