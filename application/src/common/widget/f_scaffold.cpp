/*
 * The frame of a page: it stacks a body, a floating button, a drawer with its dimming layer and an
 * offline badge, and places them by hand in relayout() instead of through a layout. The setters
 * for these parts take over the widgets they are given and end in a new placement. During
 * construction the frame also sets the status bar and starts listening for connection changes on
 * the event bus, which drive the badge. Its background follows the palette when day and night
 * switch. The second class fills such a body with an action bar above a column of widgets.
 */
#include "app/common/widget/f_scaffold.h"

#include <QKeyEvent>

#include <QAbstractScrollArea>
#include <QApplication>

#include <QDateTime>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "app/navigation/shell.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_action_bar.h"
#include "broadcast/event_bus.h"
#include "repository/application_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcScaffold, "folvan.scaffold")

bool FScaffold::animate = true;

namespace {

constexpr int kTaskbarHeight = 45;
constexpr int kBadgeSize = 38;
constexpr int kBadgeGap = 12;
constexpr int kBadgeSlideMs = 300;

// The crossed-out network in a small round card.
class OfflineBadge : public QWidget {
 public:
  explicit OfflineBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("offline"));
    setFixedSize(kBadgeSize, kBadgeSize);
    // The badge lies over the page, and clicks on it go through to what is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::primaryBackground);
    p.drawEllipse(QRectF(rect()));
    FIcons::paint(p, QRectF(8, 8, 22, 22), QStringLiteral("wifi-off"), FColors::primaryIconColor);
  }
};

// Dims the page behind an open drawer; a click on it closes the drawer.
class DrawerScrim : public QWidget {
 public:
  DrawerScrim(FScaffold* frame) : QWidget(frame), _frame(frame) { hide(); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138)); }
  void mouseReleaseEvent(QMouseEvent*) override { _frame->closeDrawer(); }
  // An ignored press would travel on to the frame. Accepting it keeps the gesture here, and the
  // release that closes the drawer arrives at this layer.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  FScaffold* _frame;
};

// Frames made in the same millisecond still register under ids of their own.
QString nextRegistrantId() {
  // The counter makes ids differ even when the clock gives the same milliseconds twice.
  static quint64 counter = 0;
  return QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') + QString::number(++counter);
}

}  // namespace

FScaffold::FScaffold(QWidget* body, QWidget* parent) : FScaffold(body, Options(), parent) {}

FScaffold::FScaffold(QWidget* body, Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("scaffold"));
  setLayoutDirection(Qt::RightToLeft);
  followBackground();
  // Both overlays must exist before setBody(), which calls relayout(), and before startTracking(),
  // which may call showBadge(): those use them without a null check.
  _scrim = new DrawerScrim(this);
  _badgeView = new OfflineBadge(this);
  _badgeView->hide();
  setBody(body);
  applyStatusBar(true);
  startTracking();
}

FScaffold::~FScaffold() {
  // The handler on the bus captures this frame, so it must be taken off before the frame is gone.
  // Without a repository there was no registration and _bus is still null.
  if (_bus && !_registrantId.isEmpty()) _bus->unregister(_registrantId.toStdString());
}

void FScaffold::setBody(QWidget* body) {
  // Setting the same body again must stop here, or the widget about to be shown would be scheduled
  // for deletion.
  if (_body == body) return;
  if (_body) _body->deleteLater();
  _body = body;
  if (body) {
    body->setParent(this);
    // A widget given a new parent is hidden until it is shown. Lowering it puts it under the
    // button, the drawer and the badge.
    body->show();
    body->lower();
  }
  relayout();
}

// The old drawer is deleted and the new one starts closed, whatever the state was before. Null
// leaves the page without a drawer.
void FScaffold::setDrawer(QWidget* drawer) {
  if (_drawer) _drawer->deleteLater();
  _drawer = drawer;
  _drawerOpen = false;
  if (drawer) {
    drawer->setParent(this);
    drawer->hide();
    // Escape typed anywhere in the open drawer closes it.
    drawer->installEventFilter(this);
  }
  _scrim->hide();
  relayout();
}

void FScaffold::openDrawer() {
  if (!_drawer) return;
  _drawerOpen = true;
  _scrim->show();
  _scrim->raise();
  _drawer->show();
  _drawer->raise();
  relayout();
  // The keyboard goes into the drawer, at its first control; it comes back when the drawer closes.
  QWidget* focused = QApplication::focusWidget();
  // Opening an already open drawer finds the focus inside it. The widget remembered from the first
  // opening is then kept, not replaced by a control of the drawer.
  if (!focused || !_drawer->isAncestorOf(focused)) _beforeDrawer = focused;
  // The chain is a ring: the walk ends when it comes back to the drawer or meets the first widget
  // outside it. If no control fits, the focus stays where it was.
  for (QWidget* next = _drawer->nextInFocusChain(); next && next != _drawer; next = next->nextInFocusChain()) {
    if (!_drawer->isAncestorOf(next)) break;
    if (qobject_cast<QAbstractScrollArea*>(next)) continue;  // the list, not a control of it
    // Strong focus contains the Tab flag and passes, click-only focus does not. Visibility is
    // asked relative to the drawer, so the test also holds while the window itself is not yet on
    // screen.
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(_drawer) && next->isEnabled()) {
      next->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

void FScaffold::closeDrawer() {
  _drawerOpen = false;
  _scrim->hide();
  // Read before the drawer is hidden, since hiding the focused widget moves the focus away. Focus
  // goes back only if the drawer had it; a user who has gone elsewhere is not pulled back.
  const bool hadFocus = _drawer && QApplication::focusWidget() && _drawer->isAncestorOf(QApplication::focusWidget());
  if (_drawer) _drawer->hide();
  if (hadFocus && _beforeDrawer && _beforeDrawer->isVisible()) _beforeDrawer->setFocus(Qt::OtherFocusReason);
  _beforeDrawer = nullptr;
}

void FScaffold::setFloatingActionButton(QWidget* button) {
  if (_fab) _fab->deleteLater();
  _fab = button;
  if (button) {
    button->setParent(this);
    button->show();
    // eventFilter() waits for the button's layout requests, so that a button whose contents change
    // size is centred again.
    button->installEventFilter(this);
  }
  relayout();
}

void FScaffold::setBackgroundColor(std::optional<LiveColor> color) {
  _options.backgroundColor = std::move(color);
  followBackground();
  update();
}

// Pages are made with the palette's colour of the moment; a page made or kept before a switch
// of day and night must show the new one, so the frame remembers which palette colour it was given.
void FScaffold::followBackground() {
  _followedBackground = nullptr;
  if (_options.fixedBackground) {
    // Rebuilding the colour from its present value cuts it loose from any source that could change
    // it later.
    if (_options.backgroundColor) _options.backgroundColor = LiveColor(_options.backgroundColor->value());
    return;
  }
  if (!_options.backgroundColor) {
    _followedBackground = &FColors::primaryBackground;
    return;
  }
  // A live colour gives its current value by itself and needs no pointer into the palette.
  if (_options.backgroundColor->isLive()) return;
  // The match is by value, since the caller handed over a plain colour. If two palette colours are
  // equal at that moment, the first in this list is followed. A colour found in none of them stays
  // as given.
  for (const QColor* page : {&FColors::secondaryBackground, &FColors::primaryBackground, &FColors::tertiaryBackground,
                             &FColors::fileDetailBg}) {
    if (*page == _options.backgroundColor->value()) {
      _followedBackground = page;
      return;
    }
  }
}

QColor FScaffold::paintedBackground() const {
  // The pointer is read at each paint, so a palette colour changed in place shows with the next
  // repaint.
  if (_followedBackground) return *_followedBackground;
  return _options.backgroundColor ? _options.backgroundColor->value() : FColors::primaryBackground;
}

void FScaffold::setStatusBar(std::optional<LiveColor> color, std::optional<bool> light) {
  _options.statusBarColor = std::move(color);
  _options.lightStatusBar = light;
  applyStatusBar(false);
}

void FScaffold::applyStatusBar(bool atStart) {
  if (!_options.statusBarSwitch) return;
  const QColor wanted = _options.statusBarColor.value_or(FColors::colorPrimaryDark);
  // At the start the colour is applied without comparison, as nothing has been recorded yet, and
  // an unset light flag counts as true. Later calls go through only when the colour differs from
  // the last one applied, and an unset flag then follows the day or night mode.
  if (atStart) {
    Utility::setStatusBarColor(wanted, _options.lightStatusBar.value_or(true));
    _appliedColor = wanted;
    return;
  }
  if (_appliedColor == wanted) return;
  Utility::setStatusBarColor(wanted, _options.lightStatusBar.value_or(!FColors::nightMode));
  _appliedColor = wanted;
}

void FScaffold::startTracking() {
  // The root of the interface: the active window's router, or the single-window router.
  QWidget* root = nullptr;
  if (Statics::multiWindowsMode) {
    if (WindowEntry* window = currentWindow()) root = window->router();
  } else {
    root = Statics::routerKey;
  }
  // Without a root or a repository the frame simply does not track: _bus stays null and the badge
  // stays hidden.
  if (!root) return;
  repository::ApplicationRepository* repository = shell::repositoryOf(root);
  if (!repository) return;
  _online = repository->isOnline();
  _badge = !_online;
  // The constructor runs this before the frame is visible, so the first badge stands in its place
  // at once instead of sliding in.
  showBadge(_badge);
  _bus = &repository->bus();
  _registrantId = nextRegistrantId();
  _bus->registerHandler(
      "online_changed", _registrantId.toStdString(),
      [this](const nlohmann::ordered_json& payload) {
        // get<bool>() throws on a value of another type, so the type is checked first and the
        // current state is kept.
        if (!payload.is_boolean()) {
          qCDebug(lcScaffold) << "online_changed without a flag ignored";
          return;
        }
        onOnlineChanged(payload.get<bool>());
      },
      this);
}

// Asymmetric on purpose of calm: a connection that returns clears the badge at once, while a lost
// one waits for badgeDelayMs before it shows.
void FScaffold::onOnlineChanged(bool online) {
  _online = online;
  if (online) {
    _badge = false;
    showBadge(false);
    return;
  }
  // The timer is bound to the frame and does not fire once the frame is gone. It is not cancelled
  // when the connection returns; the check of _online inside makes it harmless.
  QTimer::singleShot(badgeDelayMs, this, [this] {
    // A connection back within the delay keeps the badge away.
    if (_online) return;
    _badge = true;
    showBadge(true);
  });
}

void FScaffold::showBadge(bool shown) {
  const int y = height() - bottomInset() - kBadgeSize;
  const QPoint in(kBadgeGap, y);
  // The x works out as 12 - 38 - 12 = -38, exactly one badge width outside the left edge.
  const QPoint out(kBadgeGap - kBadgeSize - kBadgeGap, y);
  // Two slides must not move the badge at once. A slide stopped midway does not emit finished, so
  // the hiding tied to an outgoing slide cannot strike a badge that is coming back.
  if (_badgeSlide) {
    _badgeSlide->stop();
    delete _badgeSlide;
    _badgeSlide = nullptr;
  }
  if (!animate || !isVisible()) {
    _badgeView->move(in);
    _badgeView->setVisible(shown);
    if (shown) _badgeView->raise();
    return;
  }
  // It slides in from one own width to the left and leaves the same way.
  _badgeView->show();
  _badgeView->raise();
  _badgeSlide = new QPropertyAnimation(_badgeView, "pos", this);
  _badgeSlide->setDuration(kBadgeSlideMs);
  // Leaving starts from the present position, so a badge caught on its way in turns round without
  // a jump.
  _badgeSlide->setStartValue(shown ? out : _badgeView->pos());
  _badgeSlide->setEndValue(shown ? in : out);
  _badgeSlide->setEasingCurve(shown ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
  // The badge stays visible through the outgoing slide and is hidden only at its end.
  if (!shown) connect(_badgeSlide, &QPropertyAnimation::finished, _badgeView, &QWidget::hide);
  _badgeSlide->start();
}

// With the taskbar's room reserved, 60 keeps the badge 15 px above the 45 px strip.
int FScaffold::bottomInset() const { return Statics::multiWindowsMode && _options.taskbarRoom ? 60 : 10; }

void FScaffold::relayout() {
  const int reserved = Statics::multiWindowsMode && _options.taskbarRoom ? kTaskbarHeight : 0;
  // The lower bound keeps the page from a negative height while the frame is smaller than the
  // taskbar.
  const QRect page(0, 0, width(), qMax(0, height() - reserved));
  if (_body) _body->setGeometry(page);
  if (_fab) {
    const QSize s = _fab->sizeHint();
    // QRect::bottom() is the last row inside the page, so for a page 800 high and a button 56 high
    // the top is 799 - 16 - 56 = 727.
    _fab->setGeometry((width() - s.width()) / 2, page.bottom() - 16 - s.height(), s.width(), s.height());
    _fab->raise();
  }
  _scrim->setGeometry(page);
  if (_drawer) {
    // A drawer with no valid size hint gets 304, and none grows wider than the frame: on a frame
    // 280 wide it covers the full width.
    const int w = qMin(_drawer->sizeHint().isValid() ? _drawer->sizeHint().width() : 304, width());
    // The drawer opens at the start edge, the right in a right-to-left page.
    _drawer->setGeometry(width() - w, 0, w, page.height());
  }
  // A running slide sets the position itself; moving the badge here would make it jump.
  if (!_badgeSlide || _badgeSlide->state() != QAbstractAnimation::Running)
    _badgeView->move(kBadgeGap, height() - bottomInset() - kBadgeSize);
  _badgeView->raise();
}

void FScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void FScaffold::paintEvent(QPaintEvent*) {
  const QColor background = paintedBackground();
  // An opaque frame covers what lies under it: the window need not paint its own background
  // there first (a scrolled list repaints most of the frame).
  setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
  QPainter(this).fillRect(rect(), background);
}

bool FScaffold::eventFilter(QObject* watched, QEvent* event) {
  // The request is only noted, and still passes on to the button. Escape below is consumed, so it
  // does not also act on the page.
  if (watched == _fab && event->type() == QEvent::LayoutRequest) relayout();
  if (watched == _drawer && _drawerOpen && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    closeDrawer();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

ScaffoldBody::ScaffoldBody(Options options, QWidget* body, QList<QWidget*> children, QWidget* trailing,
                           QWidget* parent)
    : QWidget(parent), _body(body) {
  setObjectName(QStringLiteral("scaffoldBody"));
  setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  FActionBar::Options bar;
  bar.title = options.title;
  bar.pageIcon = options.pageIcon;
  bar.showPageIcon = options.showPageIcon;
  bar.backIcon = options.backIcon;
  bar.barColor = options.barColor;
  bar.foregroundColor = options.foregroundColor;
  bar.pageAction = options.pageAction;
  bar.backAction = options.backAction;
  bar.alwaysBack = options.alwaysBack;
  _bar = new FActionBar(std::move(bar), trailing, this);
  column->addWidget(_bar);
  // The body takes all the spare height, and the children follow under it at their own. Adding the
  // widgets to the layout also makes them children of this one.
  if (body) column->addWidget(body, 1);
  for (QWidget* child : children) column->addWidget(child);
  // With no body this empty stretch takes the spare height in its place, which keeps the children
  // directly under the bar.
  if (!body) column->addStretch(1);
}

}  // namespace app
