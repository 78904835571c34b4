#include "app/common/overlay/toast.h"

#include <QEasingCurve>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/values/kit_flags.h"
#include "app/common/values/material_colors.h"

Q_LOGGING_CATEGORY(lcToast, "folvan.toast")

namespace app {

namespace {

constexpr int kRightInset = 20;
constexpr int kHiddenBottom = -90;
constexpr int kPadding = 15;
constexpr int kIcon = 40;
constexpr int kGap = 5;
constexpr int kWidthReserve = 65;
constexpr qreal kToastRadius = 10;

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

class ToastCard : public QWidget {
 public:
  ToastCard(const QString& message, ToastStatus status, QWidget* layer) : QWidget(layer), _message(message), _status(status) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Screen readers (and tests) read the notice and its kind.
    setObjectName(QStringLiteral("toast"));
    setAccessibleName(message);
    setAccessibleDescription(toString(status));
    const QFontMetrics fm(appFont(FontSize::large));
    _lines = message.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : std::as_const(_lines)) widest = qMax(widest, fm.horizontalAdvance(line));
    const int maxRow = qMax(0, layer->width() - kWidthReserve);
    const int row = qMin(kIcon + kGap + widest, maxRow);
    for (QString& line : _lines) line = Toast::fittedLine(line, fm, row - kIcon - kGap);
    resize(row + 2 * kPadding, qMax(kIcon, fm.height() * int(_lines.size())) + 2 * kPadding);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(Toast::slideMs);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { placeAtBottom(v.toReal()); });
    placeAtBottom(kHiddenBottom);
  }

  // Distance of the card's bottom edge above the layer's bottom edge.
  void placeAtBottom(qreal bottom) {
    _bottom = bottom;
    const QWidget* layer = parentWidget();
    move(layer->width() - kRightInset - width(), qRound(layer->height() - bottom - height()));
  }

  void slideTo(qreal bottom, const QEasingCurve& curve) {
    _slide->stop();
    _slide->setEasingCurve(curve);
    _slide->setStartValue(_bottom);
    _slide->setEndValue(bottom);
    _slide->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kToastRadius, kToastRadius);
    p.setClipPath(shape);
    p.fillPath(shape, Toast::cardColor(_status));
    // Icon first in reading order (at the right), then the message on one line.
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QRectF icon(inner.right() - kIcon, inner.center().y() - kIcon / 2.0, kIcon, kIcon);
    FIcons::paint(p, icon, Toast::iconName(_status), Qt::white);
    p.setClipRect(inner, Qt::IntersectClip);
    p.setFont(appFont(FontSize::large));
    p.setPen(Qt::white);
    // The lines, already fitted to the card, stacked in the middle of its height.
    const qreal lineHeight = p.fontMetrics().height();
    qreal top = inner.center().y() - lineHeight * _lines.size() / 2.0;
    for (const QString& line : std::as_const(_lines)) {
      const QRectF text(inner.left() - 2000, top, inner.width() - kIcon - kGap + 2000, lineHeight);
      p.drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, line);
      top += lineHeight;
    }
  }

 private:
  QString _message;
  QStringList _lines;
  ToastStatus _status;
  QVariantAnimation* _slide;
  qreal _bottom = kHiddenBottom;
};

// The overlay entry: a transparent layer over the whole overlay holding one card and
// running that toast's timeline.
class ToastLayer : public QWidget {
 public:
  ToastLayer(const QString& message, ToastStatus status, QWidget* overlay) : QWidget(overlay) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLayoutDirection(Qt::RightToLeft);
    setGeometry(overlay->rect());
    card = new ToastCard(message, status, this);
  }

  void start() {
    QTimer::singleShot(Toast::startDelayMs, Qt::PreciseTimer, this, [this] {
      _started = true;
      if (card) card->slideTo(KitFlags::multiWindowsMode ? 50 : 30, bezier(0.0, 0.0, 0.58, 1.0));
    });
    QTimer::singleShot(Toast::countdownStartMs, Qt::PreciseTimer, this, [this] { tick(); });
  }

  QPointer<ToastCard> card;  // null once its shower closed it; the timeline then runs out idle

 private:
  void tick() {
    // A timer bound to this layer never fires once the layer is gone, which is the
    // unmounted case: nothing more happens.
    if (_remaining > 0) {
      --_remaining;
      QTimer::singleShot(Toast::tickMs, Qt::PreciseTimer, this, [this] { tick(); });
      return;
    }
    _dismissed = true;
    if (card) card->slideTo(kHiddenBottom, bezier(0.42, 0.0, 1.0, 1.0));
    QTimer::singleShot(Toast::slideMs, Qt::PreciseTimer, this, [this] { deleteLater(); });
  }

  int _remaining = Toast::ticks;
  bool _started = false;
  bool _dismissed = false;
};

}  // namespace

QColor Toast::cardColor(ToastStatus status) {
  switch (status) {
    case ToastStatus::success: return materialColor(MaterialSwatch::teal, 600);
    case ToastStatus::error: return materialColor(MaterialSwatch::deepOrange, 600);
    case ToastStatus::message: break;
  }
  return materialColor(MaterialSwatch::deepPurple, 600);
}

QString Toast::iconName(ToastStatus status) {
  switch (status) {
    case ToastStatus::success: return QStringLiteral("check-circle");
    case ToastStatus::error: return QStringLiteral("exclamation-thick");
    case ToastStatus::message: break;
  }
  return QStringLiteral("message-text");
}

QString Toast::shownText(const QString& message) {
  QString head = message.left(maxShownChars + 1);
  const bool cut = head.size() > maxShownChars;
  if (cut) {
    head.truncate(maxShownChars);
    if (head.back().isHighSurrogate()) head.chop(1);
    head += QChar(0x2026);
  }
  // A line or two: a message of our own may break once where it was written to; a cut one
  // (a server's page, say) becomes one line. Other breaks and control characters are blanks.
  bool broken = cut;
  for (QChar& c : head) {
    const bool lineBreak = c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    if (lineBreak && !broken) {
      broken = true;
      c = QLatin1Char('\n');
    } else if (lineBreak || c.category() == QChar::Other_Control) {
      c = QLatin1Char(' ');
    }
  }
  return cut ? head.simplified() : head.trimmed();
}

QString Toast::fittedLine(const QString& line, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(line) <= width) return line;
  const QChar isolate(0x2066), isolateEnd(0x2069);
  const bool path = line.size() > 2 && line.front() == isolate && line.back() == isolateEnd;
  const qsizetype slash = path ? line.lastIndexOf(QLatin1Char('/'), line.size() - 2) : -1;
  // Other text ends with an ellipsis rather than losing its start or end unseen.
  if (slash <= 1) return metrics.elidedText(line, Qt::ElideRight, width);
  // A path keeps its file name and the start of its folders; the middle of the folders gives way.
  const QString name = line.mid(slash, line.size() - 1 - slash);
  const QString folder = line.mid(1, slash - 1);
  const QChar dots(0x2026);
  for (qsizetype cut = 1; cut <= folder.size(); ++cut) {
    const qsizetype keep = folder.size() - cut;
    const qsizetype head = (keep + 1) / 2;
    const QString shortened = QString(isolate) + folder.left(head) + dots + folder.right(keep - head) + name + isolateEnd;
    if (metrics.horizontalAdvance(shortened) <= width || keep == 0) return shortened;
  }
  return QString(isolate) + dots + name + isolateEnd;
}

QPointer<QWidget> Toast::show(QWidget* context, QWidget* overlay) const {
  QWidget* host = overlay ? overlay : (context ? context->window() : nullptr);
  // Nowhere to show it, or no size yet: the notice is dropped without an error.
  if (!host || host->width() <= 0 || host->height() <= 0) return {};
  const QString shown = shownText(_message);
  // The card holds a line; the whole message, when it was longer, goes to the log.
  if (shown.size() < _message.size()) qCDebug(lcToast).noquote() << "message shown cut:" << _message;
  auto* layer = new ToastLayer(shown, _status, host);
  layer->show();
  layer->raise();
  layer->start();
  return layer->card.data();
}

}  // namespace app
