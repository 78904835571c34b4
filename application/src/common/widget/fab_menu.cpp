/*
 * Shows a round button that grows into a bottom panel with a search field and a row of shortcuts,
 * and shrinks back again. FabMenu covers its parent entirely and keeps one linear progress value
 * from 0 to 1; the animation feeds setProgress(), from which the box, the mask, the corner radius
 * and the opacities are derived. The panel is built when the menu expands and deleted once a
 * collapse has finished. A search goes from the field through FabMenuPanel::submit() to the
 * callback and then into the search history.
 */
#include "app/common/widget/fab_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/search_history.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {

constexpr int kFieldHeight = 48;
constexpr int kHistoryIconSize = 20;
constexpr int kPlusIconSize = 20;
constexpr int kItemIconSize = 22;

// An icon that answers a click, drawn in a colour of the palette read at paint time.
class IconButton : public QAbstractButton {
 public:
  IconButton(QString icon, int size, QWidget* parent) : QAbstractButton(parent), _icon(std::move(icon)), _size(size) {
    setCursor(Qt::PointingHandCursor);
    // The extra 20 pixels give the icon a margin of 10 on each side to press on; a 20-pixel icon
    // makes a 40-pixel button.
    setFixedSize(size + 20, size + 20);
    // Without focus of its own, a press on the icon leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::highlightOver(FColors::cardBg, true));
      p.drawEllipse(rect());
    }
    const QRectF r((width() - _size) / 2.0, (height() - _size) / 2.0, _size, _size);
    FIcons::paint(p, r, _icon, FColors::secondaryTextColor);
  }

 private:
  QString _icon;
  int _size;
};

// One shortcut: its icon over its title.
class ShortcutItem : public QAbstractButton {
 public:
  ShortcutItem(const MenuItem& item, QWidget* parent) : QAbstractButton(parent), _icon(item.icon) {
    setObjectName(QStringLiteral("fabMenuItem"));
    setText(item.title);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(FontSize::small));
    // The Ignored width makes the layout disregard the title's length, so with equal stretch the
    // shortcuts share the row evenly. paintEvent() then elides a title that does not fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [action = item.action] {
      if (action) action();
    });
  }
  QSize sizeHint() const override { return {60, kItemIconSize + 5 + fontMetrics().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int textHeight = fontMetrics().height();
    const int top = (height() - kItemIconSize - 5 - textHeight) / 2;
    FIcons::paint(p, QRectF((width() - kItemIconSize) / 2.0, top, kItemIconSize, kItemIconSize), _icon,
                  FColors::mainMenuIconColor);
    p.setPen(FColors::mainMenuTextColor);
    p.setFont(font());
    const QRect textRect(0, top + kItemIconSize + 5, width(), textHeight);
    p.drawText(textRect, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    if (isDown()) p.fillRect(rect(), kit::highlightOver(FColors::colorPrimaryDark, true));
  }

 private:
  QString _icon;
};

}  // namespace

// The search box of the panel: a rounded field in cardBg with the history icon at its start.
class FabSearchField : public QWidget {
 public:
  explicit FabSearchField(QWidget* parent) : QWidget(parent), _edit(new QLineEdit(this)) {
    setObjectName(QStringLiteral("fabSearchField"));
    setFixedHeight(kFieldHeight);
    _edit->setObjectName(QStringLiteral("fabSearchEdit"));
    _edit->setFrame(false);
    _edit->setAlignment(Qt::AlignCenter);
    _edit->setFont(appFont(FontSize::medium));
    _edit->setPlaceholderText(QStringLiteral("دنبال چه فایلی هستی؟"));
    _edit->installEventFilter(this);
    history = new IconButton(QStringLiteral("history"), kHistoryIconSize, this);
    history->setObjectName(QStringLiteral("fabHistoryButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 12, 0);
    row->setSpacing(0);
    row->addWidget(history);
    row->addWidget(_edit, 1);
    syncColours();
  }
  QLineEdit* edit() const { return _edit; }
  QAbstractButton* history;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The outline drawn by this widget depends on the focus of its child, and the child's focus
    // change alone would not repaint it.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) syncColours();
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    syncColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_edit->hasFocus() ? FColors::primaryInputBg : FColors::cardBg, 1));
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(box, 5, 5);
  }

 private:
  // Called from paintEvent() as well as on palette and style changes. Returning early when the
  // colours already match keeps setPalette() from asking for a new repaint during each paint.
  void syncColours() {
    QPalette pal = _edit->palette();
    const bool same = pal.color(QPalette::Text) == FColors::primaryTextColor &&
                      pal.color(QPalette::PlaceholderText) == FColors::secondaryTextColor &&
                      pal.color(QPalette::Base) == FColors::cardBg;
    if (same) return;
    pal.setColor(QPalette::Text, FColors::primaryTextColor);
    pal.setColor(QPalette::PlaceholderText, FColors::secondaryTextColor);
    pal.setColor(QPalette::Base, FColors::cardBg);
    _edit->setPalette(pal);
  }
  QLineEdit* _edit;
};

FabMenuPanel::FabMenuPanel(const QList<MenuItem>& items, std::function<void(const QString&)> onSearch, QWidget* parent)
    : QWidget(parent), _onSearch(std::move(onSearch)), _field(new FabSearchField(this)) {
  setObjectName(QStringLiteral("fabMenuPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 0);
  column->setSpacing(0);
  column->addWidget(_field);
  column->addSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  for (const MenuItem& item : items) row->addWidget(new ShortcutItem(item, this), 1);
  column->addLayout(row);
  column->addStretch(1);
  connect(_field->edit(), &QLineEdit::returnPressed, this, &FabMenuPanel::submit);
  connect(_field->history, &QAbstractButton::clicked, this, &FabMenuPanel::openHistory);
  // Read once for each panel. As FabMenu builds a new panel after a finished collapse, the next
  // opening loads the stored history again.
  _history = SearchHistory::loadHistory();
}

QLineEdit* FabMenuPanel::searchField() const { return _field->edit(); }

// Handles both Return in the field and an entry picked from the history. The text is trimmed
// first, so a query of spaces alone does nothing.
void FabMenuPanel::submit() {
  const QString query = _field->edit()->text().trimmed();
  if (query.isEmpty()) return;
  // The search callback may delete this panel, for example by leaving the page. After it returns,
  // members may be touched only if this pointer is still set.
  QPointer<FabMenuPanel> alive(this);
  if (_onSearch) _onSearch(query);
  if (!alive) {
    // The search took the panel away; the history still learns the query.
    SearchHistory::addQuery(query);
    return;
  }
  // The returned list replaces the cached one, so the history sheet opened next from this panel is
  // given the new query too.
  _history = SearchHistory::addQuery(query, _history);
}

// Picking an entry closes the sheet, puts the entry into the field and searches at once, as if it
// had been typed and submitted. The guarded pointer covers a panel that is deleted while the sheet
// is still open.
void FabMenuPanel::openHistory() {
  QPointer<FabMenuPanel> self(this);
  _sheet = SearchHistory::showHistorySheet(
      this,
      [self](const QString& entry) {
        if (!self) return;
        // _sheet is read through the panel when an entry is picked. It cannot be captured, because
        // the lambda is created before showHistorySheet() returns the sheet.
        SearchHistory::closeHistorySheet(self->_sheet);
        QLineEdit* edit = self->searchField();
        edit->setText(entry);
        edit->setCursorPosition(entry.size());
        self->submit();
      },
      _history);
}

FabMenu::FabMenu(QList<MenuItem> items, std::function<void(const QString&)> onSearch, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _onSearch(std::move(onSearch)), _morph(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("fabMenu"));
  _morph->setDuration(kMorphMs);
  connect(_morph, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
  connect(_morph, &QVariantAnimation::finished, this, [this] {
    // The flag is checked because the same animation also ends an expansion. Clearing _panel makes
    // the next setExpanded(true) build a fresh one, and the place() below then shrinks the mask to
    // the round button.
    if (!_expanded && _panel) {
      _panel->deleteLater();
      _panel = nullptr;
    }
    place();
  });
  if (parent) parent->installEventFilter(this);
  // The filter on the application sees key presses before their target does, so Escape works
  // whichever widget of the window has the focus.
  qApp->installEventFilter(this);
  place();
  raise();
}

QRect FabMenu::collapsedRect() const {
  // The start side: the right in a right-to-left page. No on-screen keyboard lifts it here.
  const int x = isRightToLeft() ? width() - kButtonMargin - kButtonSide : kButtonMargin;
  return {x, height() - kButtonMargin - kButtonSide, kButtonSide, kButtonSide};
}

QRect FabMenu::expandedRect() const { return {0, height() - kPanelDefaultHeight, width(), kPanelDefaultHeight}; }

// Moves the four edges separately from the button to the panel, along an ease-out curve. At
// progress 0.5 the curve gives 0.75, so a left edge going from 20 to 0 stands at 5.
QRect FabMenu::boxRect() const {
  const qreal t = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(_progress);
  const QRect a = collapsedRect(), b = expandedRect();
  const auto mix = [t](int from, int to) { return qRound(from + (to - from) * t); };
  return QRect(QPoint(mix(a.left(), b.left()), mix(a.top(), b.top())),
               QPoint(mix(a.right(), b.right()), mix(a.bottom(), b.bottom())));
}

// May be called in the middle of a morph: the animation restarts from the current progress in the
// new direction. A panel that has not yet been deleted is used again.
void FabMenu::setExpanded(bool expanded) {
  if (expanded == _expanded) return;
  _expanded = expanded;
  if (expanded && !_panel) {
    _panel = new FabMenuPanel(_items, _onSearch, this);
    _panelFade = new QGraphicsOpacityEffect(_panel);
    _panelFade->setOpacity(_progress);
    _panel->setGraphicsEffect(_panelFade);
    _panel->show();
  }
  _morph->stop();
  _morph->setStartValue(_progress);
  _morph->setEndValue(expanded ? 1.0 : 0.0);
  // The time is scaled by the distance left, so turning back at progress 0.25 takes a quarter of
  // kMorphMs. The minimum of 1 covers a collapse asked for before the first step, where the
  // distance is 0 and the finished handler must still remove the panel.
  _morph->setDuration(qMax(1, qRound(kMorphMs * qAbs((expanded ? 1.0 : 0.0) - _progress))));
  // Gives a new panel its geometry and lifts the button mask before the first animation step
  // arrives.
  place();
  _morph->start();
}

void FabMenu::setProgress(qreal progress) {
  _progress = progress;
  if (_panelFade) _panelFade->setOpacity(progress);
  place();
  update();
}

// Brings geometry and mask in line with the current state, so it has to run after each change of
// _expanded, _progress or the host's size.
void FabMenu::place() {
  // The menu is not in a layout; it takes the host's whole area and follows it through the event
  // filter.
  if (QWidget* host = parentWidget()) setGeometry(host->rect());
  if (_panel) _panel->setGeometry(boxRect());
  // Collapsed and at rest, only the round button takes the pointer; the page gets the rest.
  if (!_expanded && _progress == 0) {
    setMask(QRegion(collapsedRect(), QRegion::Ellipse));
  } else if (_expanded) {
    clearMask();
  } else {
    // While collapsing, the mask shrinks with the box, so the page around it already receives the
    // pointer.
    setMask(QRegion(boxRect()));
  }
}

bool FabMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // Content added to the page later stays under the menu.
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded) raise();
  if (event->type() == QEvent::KeyPress && _expanded && isVisible()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Key events also pass this filter on their way through the window object, which is no widget.
    // The cast gives null there, and the key is handled when it reaches a widget.
    auto* target = qobject_cast<QWidget*>(watched);
    // The back request: Escape in this window collapses the menu instead of leaving the page,
    // unless a sheet or dialog above it takes the key.
    if (key->key() == Qt::Key_Escape && target && target->window() == window() &&
        !ModalRoute::top(window())) {
      setExpanded(false);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Only remembers whether the press began on the round button; the release decides. Accepting the
// event keeps it from passing on to the page behind.
void FabMenu::mousePressEvent(QMouseEvent* event) {
  _pressedOnButton = !_expanded && collapsedRect().contains(event->position().toPoint());
  event->accept();
}

void FabMenu::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (_pressedOnButton && collapsedRect().contains(pos)) {
    setExpanded(true);
  } else if (_expanded && !expandedRect().contains(pos)) {
    // The filler above the panel.
    setExpanded(false);
  }
  _pressedOnButton = false;
  event->accept();
}

void FabMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = boxRect();
  // Follows the same curve as boxRect(), so the corners straighten as the box grows: 30 when
  // collapsed, 7.5 at progress 0.5 and 0 when fully open.
  const qreal radius = 30 * (1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(_progress));
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::colorPrimaryDark);
  p.drawRoundedRect(box, radius, radius);
  if (_progress < 1) {
    // The plus fades out by the amount the panel fades in, since setProgress() gives the panel the
    // opacity of the progress itself.
    p.setOpacity(1 - _progress);
    const QPointF c = box.center();
    FIcons::paint(p, QRectF(c.x() - kPlusIconSize / 2.0, c.y() - kPlusIconSize / 2.0, kPlusIconSize, kPlusIconSize),
                  QStringLiteral("plus"), FColors::mainMenuIconColor);
  }
}

}  // namespace app
