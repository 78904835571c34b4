// Compiled alone: small, and left out of the batches so that those after it keep their sources.
#include "app/common/widget/focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "app/common/values/f_colors.h"

namespace app {

namespace {

bool showsOwnFocus(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

class FocusRingFilter : public QObject {
 public:
  QPointer<QWidget> ringed;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        if (!watched->isWidgetType()) break;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window coming back keeps the ring as it was.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        const bool byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        setRinged(byKeys && !showsOwnFocus(widget) ? widget : nullptr);
        break;
      }
      case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == ringed && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
          setRinged(nullptr);
        break;
      }
      case QEvent::Paint:
        // The widget paints itself first; the ring goes over its edge.
        if (watched == ringed) {
          auto* widget = static_cast<QWidget*>(watched);
          watched->event(event);
          QPainter p(widget);
          p.setRenderHint(QPainter::Antialiasing);
          p.setBrush(Qt::NoBrush);
          p.setPen(QPen(FColors::cardTitle, 2));
          p.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 5, 5);
          // A line of the page's colour inside it: the ring shows on a control of its own colour
          // (a blue button by day) as on the page.
          p.setPen(QPen(FColors::primaryBackground, 2));
          p.drawRoundedRect(QRectF(widget->rect()).adjusted(3, 3, -3, -3), 3, 3);
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void setRinged(QWidget* widget) {
    if (ringed == widget) return;
    if (ringed) ringed->update();
    ringed = widget;
    if (ringed) ringed->update();
  }
};

FocusRingFilter*& filter() {
  static FocusRingFilter* instance = nullptr;
  return instance;
}

}  // namespace

void FocusRing::install() {
  if (filter() || !qApp) return;
  filter() = new FocusRingFilter;
  qApp->installEventFilter(filter());
}

QWidget* FocusRing::ringed() { return filter() ? filter()->ringed.data() : nullptr; }

}  // namespace app
