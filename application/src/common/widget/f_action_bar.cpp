/*
 * Lays out a title bar with a back button at the left, the title in the middle, and window
 * buttons, a page icon or a trailing view at the right. Which buttons exist is settled in the
 * constructor by the multi-window mode and the options, while colours are asked for at each paint.
 * Clicks run the page's own action or go to the router or window manager looked up from the
 * widget. The back button's visibility is worked out again at each show.
 */
#include "app/common/widget/f_action_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "app/navigation/page_guards.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/mac_tooltip.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {

constexpr int kIconSize = 22;
constexpr int kButtonSize = 40;
constexpr int kTitleRoom = 30;

// A round icon button of the bar; dimmed while disabled.
class BarButton : public QAbstractButton {
 public:
  BarButton(QString icon, std::function<QColor()> color, QWidget* parent)
      : QAbstractButton(parent), _icon(std::move(icon)), _color(std::move(color)) {
    setFixedSize(kButtonSize, kButtonSize);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
  }
  const QString& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (isDown() || underMouse())) {
      QColor c = _color();
      // Replaces the colour's own alpha: 60 of 255 while pressed, 30 under the pointer.
      c.setAlpha(isDown() ? 60 : 30);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QRectF(rect()).adjusted(0, 0, 0, 0));
    }
    QColor color = _color();
    // Scales the alpha instead of setting it, so a colour at 0.5 goes down to 0.19 and stays
    // fainter than a solid one.
    if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.38);
    // Centres the icon: (40 - 22) / 2 leaves 9 on each side.
    const qreal o = (kButtonSize - kIconSize) / 2.0;
    if (!_icon.isEmpty()) FIcons::paint(p, QRectF(o, o, kIconSize, kIconSize), _icon, color);
  }

 private:
  QString _icon;
  std::function<QColor()> _color;
};

// The title: one line, centred, cut with an ellipsis.
class BarTitle : public QWidget {
 public:
  BarTitle(QString text, std::function<QColor()> color, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _color(std::move(color)) {
    setObjectName(QStringLiteral("actionBarTitle"));
    setFont(appFont(FontSize::big));
  }
  const QString& text() const { return _text; }
  void setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(_color());
    // Cut at paint time, so the ellipsis follows the present width and _text stays whole.
    p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
  }

 private:
  QString _text;
  std::function<QColor()> _color;
};

}  // namespace

void FActionBar::closeWindowOf(const QWidget* widget) {
  WindowEntry* window = WindowScope::of(widget);
  // A widget outside any window has nothing to close.
  if (!window) return;
  // The closure keeps a copy of the id, not the entry's pointer: a guarded page may run it much
  // later, when the entry may be gone.
  const QString id = window->id;
  const auto close = [id] { WindowManagerTaskbar::instance().closeWindow(id); };
  // A page that would lose work asks first and closes the window itself once the user agrees.
  if (closeGuarded(window->router(), close)) return;
  close();
}

void FActionBar::minimiseWindowOf(const QWidget* widget) {
  WindowEntry* window = WindowScope::of(widget);
  if (!window) return;
  WindowManagerTaskbar& manager = WindowManagerTaskbar::instance();
  // This is the height of the top-level widget, not of the monitor.
  const qreal screenHeight = widget->window() ? widget->window()->height() : 0;
  manager.startMinimizeWindow(window->id,
                              WindowManagerTaskbar::taskbarAnchor(manager.getTaskbarIndex(window->id), screenHeight));
}

FActionBar::FActionBar(Options options, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _trailing(trailing) {
  setObjectName(QStringLiteral("actionBar"));
  // Right to left makes the rows below run from the right edge: the first button added is the
  // rightmost.
  setLayoutDirection(Qt::RightToLeft);
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The title and the buttons keep this closure and call it at each paint, so they follow the
  // bar's present colour. It holds this, which outlives them as their parent.
  const auto fg = [this] { return foregroundColor(); };

  _title = new BarTitle(_options.title, fg, this);
  _title->installEventFilter(this);
  _press = new QTimer(this);
  _press->setSingleShot(true);
  // The text is read when the timer fires, so a title changed during the press is the one shown.
  connect(_press, &QTimer::timeout, this, [this] { MacTooltip::show(_title, _options.title); });

  // The right edge, from the right: close, minimise, page icon (and the trailing view).
  _right = new QWidget(this);
  auto* row = new QHBoxLayout(_right);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  if (Statics::multiWindowsMode) {
    _close = new BarButton(QStringLiteral("close-box"), fg, _right);
    _close->setObjectName(QStringLiteral("actionBarClose"));
    connect(_close, &QAbstractButton::clicked, this, [this] { tapClose(); });
    row->addWidget(_close);
    _minimise = new BarButton(QStringLiteral("window-minimize"), fg, _right);
    _minimise->setObjectName(QStringLiteral("actionBarMinimise"));
    connect(_minimise, &QAbstractButton::clicked, this, [this] { minimiseWindowOf(this); });
    row->addWidget(_minimise);
    // In this mode a page icon without an action is left out; in the single-window mode below it
    // is shown, but disabled.
    if (_options.showPageIcon && _options.pageAction) {
      _pageIcon = new BarButton(_options.pageIcon, fg, _right);
      row->addWidget(_pageIcon);
    }
    // Only hidden here: the bar neither adopts the trailing view nor places it in the row.
    if (_trailing) _trailing->hide();
  } else {
    if (_options.showPageIcon) {
      _pageIcon = new BarButton(_options.pageIcon, fg, _right);
      _pageIcon->setEnabled(static_cast<bool>(_options.pageAction));
      row->addWidget(_pageIcon);
    }
    if (_trailing) {
      // The row's widget becomes the parent, so from here on the trailing view is deleted with the
      // bar.
      _trailing->setParent(_right);
      _trailing->installEventFilter(this);
      row->addWidget(_trailing);
    }
  }
  if (_pageIcon) {
    _pageIcon->setObjectName(QStringLiteral("actionBarPageIcon"));
    connect(_pageIcon, &QAbstractButton::clicked, this, [this] {
      if (_options.pageAction) _options.pageAction();
    });
  }

  _back = new BarButton(_options.backIcon.isEmpty() ? QStringLiteral("chevron-left") : _options.backIcon, fg, this);
  _back->setObjectName(QStringLiteral("actionBarBack"));
  // Hidden until updateBack() has looked at the router.
  _back->hide();
  connect(_back, &QAbstractButton::clicked, this, [this] { goBack(); });
  place();
}

void FActionBar::goBack() {
  // A given action takes the place of the router's pop: the page is then left only if the action
  // does so.
  if (_options.backAction) {
    _options.backAction();
  } else if (Router* router = Router::of(this)) {
    router->pop();
  }
}

bool FActionBar::onDesktop() const {
  const WindowEntry* window = WindowScope::of(this);
  return window && window->id == QLatin1String("desktop");
}

void FActionBar::tapClose() {
  // A page of the desktop has no window of its own to close: it is left as its back button
  // leaves it, and a page that may not be left yet says why.
  if (onDesktop()) {
    goBack();
    return;
  }
  closeWindowOf(this);
}

void FActionBar::setTitle(const QString& title) {
  // The title is held twice: the label paints its own copy, while the long press reads the one in
  // the options.
  _options.title = title;
  static_cast<BarTitle*>(_title)->setText(title);
}

QColor FActionBar::barColor() const { return _options.barColor.value_or(FColors::colorPrimaryDark); }
QColor FActionBar::foregroundColor() const { return _options.foregroundColor.value_or(FColors::white); }

void FActionBar::updateBack() {
  Router* router = Router::of(this);
  // The page can go back when it is not the first of its router's stack.
  const bool canPop = router && router->canPop() && router->currentPage() && router->currentPage()->isAncestorOf(this);
  // With alwaysBack the button shows even on the first page, where a click pops the router unless
  // backAction is set.
  _back->setVisible(canPop || _options.alwaysBack);
  // The desktop is never minimised: a page of its own offers no minimise button.
  if (_minimise && _minimise->isVisibleTo(this) == onDesktop()) {
    _minimise->setVisible(!onDesktop());
    place();
  }
}

void FActionBar::place() {
  const int w = width(), h = height;
  // Equal room on both sides keeps the title centred whichever buttons are there: a bar 300 wide
  // gives it 240, from 30 on. Below 60 the width stops at 0.
  _title->setGeometry(kTitleRoom, 0, qMax(0, w - 2 * kTitleRoom), h);
  // The row has no layout above it, so its size is asked for by hand. Two buttons need 40 + 40 + 8
  // = 88, which puts the row at 212 in a bar of 300.
  const QSize rs = _right->sizeHint();
  _right->setGeometry(w - rs.width(), (h - rs.height()) / 2, rs.width(), rs.height());
  _back->move(4, (h - kButtonSize) / 2);
  // The title's rectangle reaches under the buttons at both ends, so they must lie above it to get
  // their clicks.
  _right->raise();
  _back->raise();
}

void FActionBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), barColor()); }

void FActionBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void FActionBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asked at every show, since the router's stack and the bar's place in it may have changed since
  // it was built.
  updateBack();
}

bool FActionBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _title) {
    // A long press shows the whole title under it.
    if (event->type() == QEvent::MouseButtonPress) {
      _press->start(longPressMs);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) _press->stop();
  } else if (watched == _trailing && event->type() == QEvent::MouseButtonRelease) {
    // A release on the trailing view counts as a tap on the page icon. It is used up here, so the
    // view's own release handler does not run.
    if (_options.pageAction) _options.pageAction();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

FCloseMinimizeButton::FCloseMinimizeButton(std::optional<LiveColor> color, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("closeMinimize"));
  setLayoutDirection(Qt::RightToLeft);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // With a single window there is nothing to close or minimise: the widget stays with an empty
  // row.
  if (!Statics::multiWindowsMode) return;
  // The colour is captured by value because the buttons call this long after the constructor's
  // argument is gone.
  const auto shown = [color] { return color ? color->value() : FColors::white; };
  _close = new BarButton(QStringLiteral("close-box"), shown, this);
  _close->setObjectName(QStringLiteral("actionBarClose"));
  connect(_close, &QAbstractButton::clicked, this, [this] { FActionBar::closeWindowOf(this); });
  row->addWidget(_close);
  _minimise = new BarButton(QStringLiteral("window-minimize"), shown, this);
  _minimise->setObjectName(QStringLiteral("actionBarMinimise"));
  connect(_minimise, &QAbstractButton::clicked, this, [this] { FActionBar::minimiseWindowOf(this); });
  row->addWidget(_minimise);
}

}  // namespace app
