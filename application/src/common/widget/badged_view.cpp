#include "app/common/widget/badged_view.h"

#include <QKeyEvent>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"

namespace app {

namespace {

class Badge : public QWidget {
 public:
  Badge(const QString& text, QColor fill, QColor ink, QWidget* parent)
      : QWidget(parent), _text(text), _fill(fill), _ink(ink) {
    setObjectName(QLatin1String(BadgedView::badgeName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    const qreal r = std::min<qreal>(10, height() / 2.0);
    p.drawRoundedRect(rect(), r, r);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(_ink);
    p.setClipRect(rect());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
  }

 private:
  QString _text;
  QColor _fill, _ink;
};

// The icon alone, in the primary icon colour of the moment.
class IconBox : public QWidget {
 public:
  IconBox(QString icon, QWidget* parent) : QWidget(parent), _icon(std::move(icon)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(width() / 2.0 - BadgedIcon::kIconSize / 2.0, height() / 2.0 - BadgedIcon::kIconSize / 2.0,
                     BadgedIcon::kIconSize, BadgedIcon::kIconSize);
    FIcons::paint(p, box, _icon, FColors::primaryIconColor);
  }

 private:
  QString _icon;
};

}  // namespace

BadgedView::BadgedView(std::function<void()> onTap, std::optional<qint64> count, QWidget* child,
                       std::optional<QColor> badgeColor, std::optional<QColor> textColor, QWidget* parent)
    : QWidget(parent),
      _onTap(std::move(onTap)),
      _child(child),
      _badge(nullptr),
      // Red 700, where white digits read (red 500 gave them 3.7:1).
      _badgeColor(badgeColor.value_or(QColor::fromRgb(0xD3, 0x2F, 0x2F))),
      _textColor(textColor.value_or(Qt::white)) {
  setCursor(Qt::PointingHandCursor);
  // A control reached by Tab and taken by Enter or Space, as by a click.
  if (_onTap) setFocusPolicy(Qt::TabFocus);
  if (_child) {
    _child->setParent(this);
    _child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setCount(count);
}

QString BadgedView::badgeText(std::optional<qint64> count) {
  if (!count || *count < 1) return {};
  return QString::number(*count);
}

void BadgedView::setCount(std::optional<qint64> count) {
  const QString text = badgeText(count);
  if (text == _text && (_badge != nullptr) == !text.isEmpty()) return;
  _text = text;
  delete _badge;
  _badge = nullptr;
  if (!_text.isEmpty()) {
    _badge = new Badge(_text, _badgeColor, _textColor, this);
    _badge->show();
  }
  place();
}

QRect BadgedView::badgeRect() const { return _badge ? _badge->geometry() : QRect(); }

void BadgedView::place() {
  if (_child) {
    // The child keeps its own size when it has a fixed one, centred; else it fills.
    const QSize fixed = _child->minimumSize() == _child->maximumSize() ? _child->minimumSize() : size();
    _child->setGeometry(QRect(QPoint((width() - fixed.width()) / 2, (height() - fixed.height()) / 2), fixed));
  }
  if (_badge) {
    const int w = std::max(18, 10 * static_cast<int>(_text.size()));
    // Centred together with an empty margin of 42 on its right and 23 below it.
    const int boxW = w + 42, boxH = kBadgeHeight + 23;
    const int left = (width() - boxW) / 2, top = (height() - boxH) / 2;
    _badge->setGeometry(left, top, w, kBadgeHeight);
    _badge->raise();
  }
}

void BadgedView::resizeEvent(QResizeEvent*) { place(); }

// The control acts on the release, and its press is its own: passed on, a sheet, pager or
// card behind would take it for the start of a drag or a long press of theirs.
void BadgedView::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void BadgedView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void BadgedView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && _onTap) {
    _onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

BadgedIcon::BadgedIcon(std::function<void()> onTap, std::optional<qint64> count, const QString& icon,
                       QWidget* parent)
    : BadgedView(std::move(onTap), count, new IconBox(icon, nullptr), {}, {}, parent) {
  setObjectName(QStringLiteral("badgedIcon_") + icon);
}

}  // namespace app
