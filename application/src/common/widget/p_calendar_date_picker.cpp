/*
 * Shows a Persian calendar as either sideways-sliding month pages or a scrolling grid of years,
 * painted by hand from right to left. The picker object keeps the range, the selected day, the
 * displayed month and the mode; the views inside it ask it how a cell should look and hand taps
 * back to its handle functions. Months are numbered as pages counted from the month of the first
 * date. Changing the mode throws the current view away and builds the other one from the picker's
 * state, so that state has to be up to date before rebuild runs.
 */
#include "app/common/widget/p_calendar_date_picker.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "calendar/date_formatter.h"

namespace app {

using calendar::Jalali;
namespace pd = calendar::pdate_utils;

// One switch shared by every picker. When it is off, animateTo places the page and runs its settle
// step before returning, and pop does nothing, so the selected circle stays at its settled size.
bool PCalendarDatePicker::animate = true;

QString toString(PDatePickerMode mode) {
  return mode == PDatePickerMode::day ? QStringLiteral("PDatePickerMode.day") : QStringLiteral("PDatePickerMode.year");
}

namespace calendar_picker {

namespace {
// Of the 385, the header, weekday letters and gap take 65 + 40 + 10, which leaves 270 for the day
// grid, or 45 for each of its six rows.
constexpr int kCalendarBoxHeight = 385;
constexpr int kHeaderHeight = 65;
constexpr int kDayHeadersHeight = 40;
constexpr int kGapUnderHeaders = 10;
// Used by both the weekday letters and the day cells. The two must share it, or the letters no
// longer stand over their columns.
constexpr int kSideMargin = 8;
constexpr int kMaxRowHeight = 55;
constexpr int kSlideMs = 200;
constexpr int kYearRowHeight = 52;
constexpr int kYearSpacing = 8;
constexpr int kYearSideMargin = 16;
// Six rows of three. A shorter range is padded with disabled years up to this count, and only a
// range at least this long gets an initial scroll offset.
constexpr int kMinYearCells = 18;

const QColor kSelectedFill(0x19, 0x76, 0xD2);
const QColor kFridayRed(0xF4, 0x43, 0x36);
// The theme's primary colour, for the year grid.
const QColor kPrimary(0x19, 0x76, 0xD2);

// The day is ignored, so two dates count as equal here when they would be shown on the same month
// page.
bool sameMonth(const Jalali& a, const Jalali& b) { return a.year() == b.year() && a.month() == b.month(); }

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 scaled by
// 0.16 ends at 0.08.
QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

// The selected circle's pop: up from 0.9 to 1.3 in 150 ms, then a second factor from 1.0
// down to 0.7 in the next 150 ms, settling at 0.91.
qreal popScale(qreal ms) {
  static const QEasingCurve inOut(QEasingCurve::InOutCubic);
  static const QEasingCurve out(QEasingCurve::OutCubic);
  // The clamps let one product serve both halves: the first factor stays at 1.3 once 150 ms have
  // passed, and the second stays at 1.0 until then. At 75 ms the result is 1.1 × 1.0.
  const qreal first = 0.9 + 0.4 * inOut.valueForProgress(std::clamp(ms / 150.0, 0.0, 1.0));
  const qreal second = 1.0 - 0.3 * out.valueForProgress(std::clamp((ms - 150.0) / 150.0, 0.0, 1.0));
  return first * second;
}
}  // namespace

// The month-and-year title that switches modes.
class ModeToggle : public QAbstractButton {
 public:
  explicit ModeToggle(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  // Adds up the same parts that paintEvent lays out: the text, a gap of 10, the 25 icon and 10 of
  // padding at both ends. Keep the two in step.
  QSize sizeHint() const override {
    const QFontMetrics metrics(appFont(FontSize::large, QFont::Bold));
    return {metrics.horizontalAdvance(text()) + 10 + 25 + 20, kHeaderHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = appFont(FontSize::large, QFont::Bold);
    const QFontMetrics metrics(font);
    const int iconSize = 25;
    // Long titles are cut to what is left after the icon, gap and padding, then elided when drawn.
    // In a width of 264 the text gets at most 209.
    const int textWidth = std::min(metrics.horizontalAdvance(text()), width() - iconSize - 10 - 20);
    const int total = textWidth + 10 + iconSize;
    const int start = (width() - total) / 2;
    // The highlight reaches 10 past the content on both sides. With a width of 264 and a text of
    // 120, the content is 155 wide and starts at 54: the chevron takes 54 to 79 and the text 90 to
    // 210.
    const QRect area(start - 10, (height() - 44) / 2, total + 20, 44);
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(FColors::accent, isDown() ? 0.16 : 0.08));
      p.drawRoundedRect(area, 15, 15);
    }
    // Right to left: the text first (on the right), the chevron after it.
    const QRect textRect(width() - start - textWidth, 0, textWidth, height());
    p.setFont(font);
    p.setPen(FColors::accent);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, metrics.elidedText(text(), Qt::ElideRight, textWidth));
    FIcons::paint(p, QRectF(start, (height() - iconSize) / 2.0, iconSize, iconSize), QStringLiteral("chevron-down"),
                  FColors::accent);
  }
};

// A chevron button of the month header.
class ArrowButton : public QAbstractButton {
 public:
  ArrowButton(QString icon, QWidget* parent) : QAbstractButton(parent), _icon(std::move(icon)) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled arrow gets no hover or press highlight, so at the ends of the range it does not
    // look clickable.
    if (isEnabled() && (underMouse() || isDown())) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(FColors::cardTitle, isDown() ? 0.16 : 0.08));
      p.drawEllipse(rect());
    }
    const QColor color = isEnabled() ? FColors::cardTitle : withAlpha(FColors::cardTitle, 0.38);
    FIcons::paint(p, QRectF((width() - 25) / 2.0, (height() - 25) / 2.0, 25, 25), _icon, color);
  }

 private:
  QString _icon;
};

// The weekday letters, Saturday at the start edge, laid out like the day columns.
class DayHeaders : public QWidget {
 public:
  explicit DayHeaders(QWidget* parent) : QWidget(parent) { setFixedHeight(kDayHeadersHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The band has the same side margins as the day grid, so a seventh of its width equals
    // MonthPager's columnWidth as long as both widgets are equally wide.
    const QRectF band(kSideMargin, 0, width() - 2 * kSideMargin, height());
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::secondaryBackground);
    p.drawRoundedRect(band, 12, 12);
    p.setFont(appFont(FontSize::medium, QFont::Bold));
    p.setPen(FColors::secondaryTextColor);
    const QStringList letters = pd::narrowWeekdays();
    const qreal column = band.width() / 7.0;
    // Letter 0 goes in the rightmost column and the rest follow leftwards, the same mirroring as
    // in cellRect. The second test stops the loop early if the list holds fewer than seven
    // letters.
    for (int i = 0; i < 7 && i < letters.size(); ++i)
      p.drawText(QRectF(band.right() - (i + 1) * column, 0, column, height()), Qt::AlignCenter, letters[i]);
  }
};

// The month pages: one month's grid per page, sliding sideways; pages by the arrows and by a
// horizontal drag, and picks the tapped day.
class MonthPager : public QWidget {
 public:
  // Sets up two independent animations: _slide moves the page position, and _pop changes only the
  // scale of the selected circle. Both work by changing a field and asking for a repaint.
  MonthPager(PCalendarDatePicker* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    setObjectName(QString::fromLatin1(PCalendarDatePicker::daysName));
    setMouseTracking(false);
    _slide = new QVariantAnimation(this);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _position = value.toDouble();
      update();
    });
    // This fires only when a slide runs to its end. A slide cut short by stop() does not settle;
    // the animateTo call that follows it does.
    connect(_slide, &QVariantAnimation::finished, this, [this] { settle(); });
    _pop = new QVariantAnimation(this);
    // The value runs from 0 to 300 in 300 ms with the default linear easing, so it is simply the
    // elapsed milliseconds that popScale expects.
    _pop->setStartValue(0.0);
    _pop->setEndValue(300.0);
    _pop->setDuration(300);
    connect(_pop, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _popScale = popScale(value.toDouble());
      update();
    });
    _popScale = popScale(300);
  }

  // Called by settle once a page has come to rest. It may be empty, and jumpTo does not call it.
  std::function<void()> onPageSettled;

  // Gives the page being headed for, not the one on screen. Two quick clicks on an arrow therefore
  // move two pages, since the second click counts from the first one's target.
  int page() const { return _target; }
  // Moves without a slide and without calling onPageSettled, so the caller has to refresh whatever
  // depends on the page. The clamp needs a range of at least one month.
  void jumpTo(int page) {
    // An initial date outside the range opens on the nearest month of it.
    page = std::clamp(page, 0, _picker->monthPageCount() - 1);
    _slide->stop();
    _target = page;
    _position = page;
    update();
  }
  // The target is clamped and stored before anything moves, so page() gives the new page from here
  // on. Callers may pass a page one past either end.
  void animateTo(int page, const QEasingCurve& curve) {
    page = std::clamp(page, 0, _picker->monthPageCount() - 1);
    _target = page;
    // With no slide to wait for, settle and its callback run inside this call. Callers must have
    // their own state ready for that before they call.
    if (!PCalendarDatePicker::animate || !isVisible()) {
      _slide->stop();
      _position = page;
      update();
      settle();
      return;
    }
    _slide->stop();
    // Starts from where the pages are drawn now, so a slide interrupted by another, or the end of
    // a drag, goes on without a jump.
    _slide->setStartValue(_position);
    _slide->setEndValue(static_cast<double>(page));
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(curve);
    _slide->start();
  }
  void pop() {
    if (!PCalendarDatePicker::animate) return;
    // Starting an animation that is already running has no effect, so it is stopped first to make
    // the pop begin again from 0.
    _pop->stop();
    _pop->start();
  }

  // Six rows are the most a month can need: 31 days starting in the last column fill 37 cells.
  // Dividing by six whatever the month keeps the row height the same from page to page.
  qreal rowHeight() const { return std::min<qreal>(kMaxRowHeight, height() / 6.0); }
  qreal columnWidth() const { return (width() - 2 * kSideMargin) / 7.0; }

  // A day's cell on a page drawn at the horizontal offset `dx`.
  QRectF cellRect(const Jalali& day, qreal dx = 0) const {
    // The index counts cells from the first one in the grid. With an offset of 3, day 10 has index
    // 12, which is row 1, column 5.
    const int index = pd::firstDayOffset(day.year(), day.month()) + static_cast<int>(day.day()) - 1;
    const int row = index / 7;
    const int column = index % 7;
    const qreal w = columnWidth();
    // Column 0 lies against the right margin and higher columns go left. The offset dx is added
    // last, so a whole page can be moved without changing its layout.
    return {width() - kSideMargin - (column + 1) * w + dx, row * rowHeight(), w, rowHeight()};
  }

  // The reverse of monthPageOf: page 0 is the month of the first date.
  Jalali monthOfPage(int page) const { return pd::addMonthsToMonthDate(_picker->firstDate(), page); }

  // A settled page's day under a point, if any.
  std::optional<Jalali> dayAt(const QPointF& point) const {
    // During a slide the cells are drawn away from the places cellRect gives for a settled page,
    // so a tap then would hit the wrong day.
    if (_slide->state() == QAbstractAnimation::Running) return std::nullopt;
    const Jalali month = monthOfPage(_target);
    const std::int64_t days = pd::getDaysInMonth(month.year(), month.month());
    // Only real days of the month are tested, so a point in an empty cell before the first day or
    // after the last one gives no day.
    for (std::int64_t d = 1; d <= days; ++d) {
      const Jalali day(month.year(), month.month(), d);
      if (cellRect(day).contains(point)) return day;
    }
    return std::nullopt;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    // At most two pages can be in view at once. At position 2.25 in a width of 400, page 2 is
    // drawn at 100 and page 3 at -300; at a whole position the second page lies a full width away
    // and is skipped.
    const int first = static_cast<int>(std::floor(_position));
    for (int page : {first, first + 1}) {
      if (page < 0 || page >= _picker->monthPageCount()) continue;
      // Right to left: the next month comes in from the left.
      const qreal dx = -(page - _position) * width();
      if (std::abs(dx) >= width()) continue;
      paintMonth(p, monthOfPage(page), dx);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressAt = event->position();
    // The position at the press is the base for the drag. Moves are measured from it, not from the
    // previous event, so rounding does not add up.
    _pressPosition = _position;
    _dragging = false;
    _pressed = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    const qreal dx = event->position().x() - _pressAt.x();
    // A move of up to 6 still counts as a tap. Beyond that the slide is stopped, because it and
    // the drag would otherwise both write _position.
    if (!_dragging && std::abs(dx) > 6) {
      _dragging = true;
      _slide->stop();
    }
    if (_dragging) {
      const qreal last = _picker->monthPageCount() - 1;
      // Dragging to the right raises the position and brings in the next month from the left: 100
      // in a width of 400 adds 0.25. The clamp stops the drag at the first and last page, and the
      // lower bound of 1 avoids a division by zero.
      _position = std::clamp(_pressPosition + dx / std::max(1, width()), 0.0, last);
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed || event->button() != Qt::LeftButton) return;
    _pressed = false;
    if (_dragging) {
      _dragging = false;
      // Past a fifth of the width the drag turns the page; otherwise it springs back.
      const qreal moved = _position - _pressPosition;
      // The base is the page nearest to the press position, which can be fractional if a slide was
      // running. Pressed at 3, a move of 0.25 goes to page 4, while 0.15 goes back to 3.
      int page = static_cast<int>(std::lround(_pressPosition));
      if (moved > 0.2) page += 1;
      else if (moved < -0.2) page -= 1;
      animateTo(page, QEasingCurve(QEasingCurve::OutCubic));
      return;
    }
    // Tapping the day that is already selected passes this test as well, so the owner is told
    // again and the circle pops again.
    if (const std::optional<Jalali> day = dayAt(event->position());
        day && _picker->dayLook(*day) != PCalendarDatePicker::DayLook::disabled)
      _picker->handleDayChanged(*day);
  }

 private:
  // The shared end of slides and of moves made without animation. The position is set to the exact
  // page first, so the callback finds the pager at rest.
  void settle() {
    _position = _target;
    update();
    if (onPageSettled) onPageSettled();
  }

  // Paints one page at the given offset. The day's look comes from the picker, and each case below
  // leaves the font and pen ready for the number drawn after the switch.
  void paintMonth(QPainter& p, const Jalali& month, qreal dx) {
    const std::int64_t days = pd::getDaysInMonth(month.year(), month.month());
    for (std::int64_t d = 1; d <= days; ++d) {
      const Jalali day(month.year(), month.month(), d);
      const QRectF cell = cellRect(day, dx);
      const QString number = pd::formatDecimal(d);
      const qreal diameter = std::min(cell.width(), cell.height());
      const QRectF circle(cell.center().x() - diameter / 2, cell.center().y() - diameter / 2, diameter, diameter);
      switch (_picker->dayLook(day)) {
        case PCalendarDatePicker::DayLook::selected: {
          // While popping, the circle can be larger than its cell: in a cell of 45 the radius
          // peaks at 29.25 against a half-width of 22.5, then settles near 20.5.
          const qreal r = diameter / 2 * _popScale;
          p.setPen(Qt::NoPen);
          p.setBrush(kSelectedFill);
          p.drawEllipse(cell.center(), r, r);
          p.setFont(appFont(FontSize::xLarge, QFont::Bold));
          p.setPen(Qt::white);
          break;
        }
        case PCalendarDatePicker::DayLook::disabled:
          p.setFont(appFont(FontSize::big, QFont::Bold));
          p.setPen(FColors::secondaryBackground);
          break;
        case PCalendarDatePicker::DayLook::today:
          p.setPen(QPen(FColors::accent, 1));
          p.setBrush(Qt::NoBrush);
          // Pulled in by 1 on each side so that the outline stays within the cell. The pen is set
          // again below because the number is drawn with it.
          p.drawEllipse(circle.adjusted(1, 1, -1, -1));
          p.setFont(appFont(FontSize::xLarge, QFont::Bold));
          p.setPen(FColors::accent);
          break;
        case PCalendarDatePicker::DayLook::friday:
          p.setFont(appFont(FontSize::big, QFont::Bold));
          p.setPen(kFridayRed);
          break;
        case PCalendarDatePicker::DayLook::plain:
          p.setFont(appFont(FontSize::big, QFont::Bold));
          p.setPen(FColors::secondaryTextColor);
          break;
      }
      p.drawText(cell, Qt::AlignCenter, number);
    }
  }

  PCalendarDatePicker* _picker;
  QVariantAnimation* _slide;
  QVariantAnimation* _pop;
  qreal _popScale = 0.91;
  // Measured in pages and fractional during a slide or drag; 2.5 means that pages 2 and 3 each
  // show half.
  qreal _position = 0;
  // The page where the current movement will end. It equals _position once the pager has settled.
  int _target = 0;
  bool _pressed = false;
  // Set once the pointer has moved far enough, and decides whether the release turns a page or
  // picks a day.
  bool _dragging = false;
  QPointF _pressAt;
  qreal _pressPosition = 0;
};

// The month view: the header with the arrows, the weekday letters and the month pages.
class MonthPicker : public QWidget {
 public:
  // Builds the column from top to bottom, with the pager taking the height that is left. The
  // middle of the header stays empty here, because the picker lays its title button over it.
  MonthPicker(PCalendarDatePicker* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    // The layout is right to left: the previous month at the start (right) edge.
    _previous = new ArrowButton(QStringLiteral("chevron-right"), header);
    _previous->setObjectName(QString::fromLatin1(PCalendarDatePicker::previousName));
    _next = new ArrowButton(QStringLiteral("chevron-left"), header);
    _next->setObjectName(QString::fromLatin1(PCalendarDatePicker::nextName));
    row->addWidget(_previous);
    row->addStretch(1);
    row->addWidget(_next);
    column->addWidget(header);
    column->addWidget(new DayHeaders(this));
    column->addSpacing(kGapUnderHeaders);
    _pager = new MonthPager(picker, this);
    column->addWidget(_pager, 1);
    // The arrows pass a neighbouring page without checking it; animateTo keeps it within the range
    // if a click arrives before the arrows are updated.
    connect(_previous, &QAbstractButton::clicked, this, [this] {
      _pager->animateTo(_pager->page() - 1, QEasingCurve(QEasingCurve::InOutQuad));
    });
    connect(_next, &QAbstractButton::clicked, this, [this] {
      _pager->animateTo(_pager->page() + 1, QEasingCurve(QEasingCurve::InOutQuad));
    });
    // Runs when a page comes to rest, so after an arrow click or a drag the title changes at the
    // end of the slide. The month goes to the picker, which ignores it if it is already the
    // displayed one.
    _pager->onPageSettled = [this] {
      updateArrows();
      const Jalali month = _pager->monthOfPage(_pager->page());
      setAccessibleDescription(month.formatMonthYear());
      _picker->handleDisplayedMonthChanged(month);
    };
    // jumpTo does not call onPageSettled, so the arrows are updated by hand on the next line and
    // the owner hears nothing while the view is being built.
    _pager->jumpTo(picker->monthPageOf(picker->displayedMonth()));
    updateArrows();
    _pager->pop();
  }

  MonthPager* pager() const { return _pager; }

  void animateToMonth(const Jalali& date) { _pager->animateTo(_picker->monthPageOf(date), QEasingCurve::Linear); }

  // Disables an arrow at its end of the range and gives it a tooltip only when there is a month to
  // go to, so no name from outside the range is shown.
  void updateArrows() {
    const Jalali month = _pager->monthOfPage(_pager->page());
    const bool hasPrevious = _pager->page() > 0;
    const bool hasNext = _pager->page() < _picker->monthPageCount() - 1;
    _previous->setEnabled(hasPrevious);
    _next->setEnabled(hasNext);
    _previous->setToolTip(hasPrevious ? QStringLiteral("ماه قبل ") + pd::addMonthsToMonthDate(month, -1).formatMonthYear()
                                      : QString());
    _next->setToolTip(hasNext ? QStringLiteral("ماه بعد ") + pd::addMonthsToMonthDate(month, 1).formatMonthYear()
                              : QString());
    _pager->update();
  }

 private:
  PCalendarDatePicker* _picker;
  ArrowButton* _previous;
  ArrowButton* _next;
  MonthPager* _pager;
};

// The grid of years, three to a row.
class YearGrid : public QWidget {
 public:
  // The height is fixed from the row count, 312 for the smallest grid of six rows, and the
  // surrounding scroll area shows a part of it.
  YearGrid(PCalendarDatePicker* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    setObjectName(QString::fromLatin1(PCalendarDatePicker::yearsName));
    setFixedHeight(rows() * kYearRowHeight);
  }

  // Both end years count: 1400 to 1410 makes 11.
  int years() const { return static_cast<int>(_picker->lastDate().year() - _picker->firstDate().year() + 1); }
  int cellCount() const { return _picker->yearCellCount(); }
  // Rounds up so that a partly filled last row still gets its height: 19 cells need 7 rows.
  int rows() const { return (cellCount() + 2) / 3; }
  std::int64_t yearOf(int index) const { return _picker->yearOfCell(index); }
  bool enabled(int index) const { return _picker->yearCellEnabled(index); }
  // Cells fill each row from the right. In a width of 348 a cell is 100 wide, and columns 0, 1 and
  // 2 start at 232, 124 and 16.
  QRectF gridCell(int index) const {
    const qreal w = (width() - 2 * kYearSideMargin - 2 * kYearSpacing) / 3.0;
    const int row = index / 3;
    const int column = index % 3;
    return {width() - kYearSideMargin - (column + 1) * w - column * kYearSpacing, row * qreal(kYearRowHeight), w,
            qreal(kYearRowHeight)};
  }
  // The painted pill, 72 by 36 around the cell's centre. Taps are tested against the whole
  // gridCell, not against this.
  QRectF box(int index) const {
    const QPointF c = gridCell(index).center();
    return {c.x() - 36, c.y() - 18, 72, 36};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(appFont(FontSize::big));
    // The filled pill follows the displayed month, not the selected day, so paging into another
    // year moves it.
    const std::int64_t selected = _picker->displayedMonth().year();
    const std::int64_t current = _picker->currentDate().year();
    for (int i = 0; i < cellCount(); ++i) {
      const QRectF b = box(i);
      const std::int64_t year = yearOf(i);
      QColor text;
      // The order sets the priority: a padding year stays dim even if it is the displayed or
      // current one, and a displayed year that is also the current one gets the fill, not the
      // outline.
      if (!enabled(i)) {
        text = withAlpha(FColors::primaryTextColor, 0.38);
      } else if (year == selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPrimary);
        p.drawRoundedRect(b, 18, 18);
        text = Qt::white;
      } else if (year == current) {
        p.setPen(QPen(kPrimary, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        text = kPrimary;
      } else {
        text = withAlpha(FColors::secondaryTextColor, 0.87);
      }
      p.setPen(text);
      p.drawText(b, Qt::AlignCenter, QString::number(year));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < cellCount(); ++i) {
      if (!enabled(i) || !gridCell(i).contains(event->position())) continue;
      const Jalali& shown = _picker->displayedMonth();
      // The day is 1 here, because _displayedMonth is set to the first of a month wherever it is
      // assigned, so this date exists in whatever year is picked.
      _picker->handleYearChanged(Jalali(yearOf(i), shown.month(), shown.day()));
      // The call above may have replaced this view, so nothing more is done with the grid after
      // it.
      return;
    }
  }

 private:
  PCalendarDatePicker* _picker;
};

// A 1-wide rule.
class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FColors::splitterLine); }
};

// The year grid in its scrolling area, with its rules.
class YearPicker : public QWidget {
 public:
  YearPicker(PCalendarDatePicker* picker, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A picker that started in day mode lays its title button over the top of this view, so room
    // is kept for it. One that started in year mode has no such button.
    if (picker->initialCalendarMode() == PDatePickerMode::day) {
      column->addSpacing(kHeaderHeight);
      column->addWidget(new Rule(this));
    }
    _area = new QScrollArea(this);
    _area->setFrameShape(QFrame::NoFrame);
    _area->setWidgetResizable(true);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setAutoFillBackground(false);
    _area->viewport()->setAutoFillBackground(false);
    _grid = new YearGrid(picker, _area);
    _area->setWidget(_grid);
    // The area fills the widget it is given; the card's fill shows through instead.
    _grid->setAutoFillBackground(false);
    column->addWidget(_area, 1);
    column->addWidget(new Rule(this));
    const int years = _grid->years();
    // Puts the displayed year's row third from the top. With 1380 as the first year and 1400
    // displayed, the year is in row 6 and the offset is (6 - 2) × 52 = 208. In the first two rows
    // the result is negative and showEvent raises it to 0.
    _initialOffset = years >= kMinYearCells
                         ? static_cast<int>((picker->displayedMonth().year() - picker->firstDate().year()) / 3 - 2) *
                               kYearRowHeight
                         : 0;
  }

  YearGrid* grid() const { return _grid; }
  QScrollArea* area() const { return _area; }

 protected:
  // A scroll bar limits its value to a range that depends on laid-out sizes, so the offset is
  // applied at the first show and not in the constructor. Later shows leave the user's own
  // scrolling alone.
  void showEvent(QShowEvent*) override {
    if (_scrolled) return;
    _scrolled = true;
    _area->verticalScrollBar()->setValue(std::max(0, _initialOffset));
  }

 private:
  QScrollArea* _area;
  YearGrid* _grid;
  int _initialOffset = 0;
  bool _scrolled = false;
};

}  // namespace calendar_picker

using namespace calendar_picker;

// The range and the selected day are reduced to plain dates so that comparisons do not depend on a
// time of day. The initial date is not clamped, and the owner's callback is not called during
// construction.
PCalendarDatePicker::PCalendarDatePicker(const Jalali& initialDate, const Jalali& firstDate, const Jalali& lastDate,
                                         DateChanged onDateChanged, PDatePickerMode initialCalendarMode,
                                         QWidget* parent)
    : QWidget(parent),
      _firstDate(pd::dateOnly(firstDate)),
      _lastDate(pd::dateOnly(lastDate)),
      _displayedMonth(initialDate.year(), initialDate.month(), 1),
      _selectedDate(pd::dateOnly(initialDate)),
      _currentDate(Jalali::now()),
      _onDateChanged(std::move(onDateChanged)),
      _initialMode(initialCalendarMode),
      _mode(initialCalendarMode) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(this);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  _box = new QWidget(area);
  _box->setAutoFillBackground(false);
  // The height is fixed inside a scroll area, so a picker given less room scrolls instead of
  // squeezing the rows.
  _box->setFixedHeight(kCalendarBoxHeight);
  new QVBoxLayout(_box);
  _box->layout()->setContentsMargins(0, 0, 0, 0);
  area->setWidget(_box);
  // QScrollArea::setWidget turns the background fill on, so it has to be turned off again after
  // that call.
  _box->setAutoFillBackground(false);
  outer->addWidget(area);
  setAccessibleDescription(pd::formatFullDate(_selectedDate));
  // Reached by Tab and by a click on a day, so the arrows can move the day from there.
  setFocusPolicy(Qt::StrongFocus);
  rebuild();
}

PCalendarDatePicker::~PCalendarDatePicker() = default;

// The title button is in no layout, so it has to be placed again whenever the width changes.
void PCalendarDatePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateToggle();
}

void PCalendarDatePicker::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out so that keypad arrows work too. Other modifiers, and any key in
  // year mode, are left to the base class.
  if (_mode != PDatePickerMode::day || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Days run in reading order: right to left, the left arrow goes on to the next day.
  const int forward = isRightToLeft() ? 1 : -1;
  switch (event->key()) {
    case Qt::Key_Left: setSelectedDate(_selectedDate.addDays(forward)); break;
    case Qt::Key_Right: setSelectedDate(_selectedDate.addDays(-forward)); break;
    // Seven days is one row in the grid, so the selection stays in its column. setSelectedDate
    // stops the move at the ends of the range.
    case Qt::Key_Up: setSelectedDate(_selectedDate.addDays(-7)); break;
    case Qt::Key_Down: setSelectedDate(_selectedDate.addDays(7)); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const bool back = event->key() == Qt::Key_PageUp;
      std::int64_t year = _selectedDate.year();
      // The month can step to 0 or 13 here; the next two lines carry it into the neighbouring
      // year.
      std::int64_t month = _selectedDate.month() + (back ? -1 : 1);
      if (month < 1) { month = 12; --year; }
      if (month > 12) { month = 1; ++year; }
      const Jalali first(year, month, 1);
      // The day is cut to the length of the new month, so day 31 of month 6 becomes day 30 of
      // month 7. The first of the month is built beforehand because it is valid in each month and
      // can give the length.
      setSelectedDate(Jalali(year, month, std::min<std::int64_t>(_selectedDate.day(), first.monthLength())));
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Holding the key down activates the day once, not again for each repeat.
      if (event->isAutoRepeat()) break;
      emit dayActivated();
      break;
    // Returns before the accept below, so a key this picker does not use can go on to the parent.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// Replaces the view by one for the current mode. The new view reads _displayedMonth, _selectedDate
// and the range while it is being built. Today's date is read again as well, so a picker left open
// past midnight catches up here.
void PCalendarDatePicker::rebuild() {
  _currentDate = Jalali::now();
  // The old view leaves the tree at once; it is deleted once its own handler has returned.
  for (QWidget* old : {static_cast<QWidget*>(_monthPicker.data()), static_cast<QWidget*>(_yearPicker.data())}) {
    if (!old) continue;
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  // Cleared before the new view is made, since the rest of the class takes a non-null pointer to
  // mean that this view is the one in use.
  _monthPicker = nullptr;
  _yearPicker = nullptr;
  if (_mode == PDatePickerMode::day) {
    _monthPicker = new MonthPicker(this, _box);
    _box->layout()->addWidget(_monthPicker);
    _monthPicker->show();
  } else {
    _yearPicker = new YearPicker(this, _box);
    _box->layout()->addWidget(_yearPicker);
    _yearPicker->show();
  }
  // The title button exists only if the picker started in day mode. It is made once and kept, so
  // it is not deleted inside its own click handler.
  if (_initialMode == PDatePickerMode::day) {
    if (!_toggle) {
      _toggle = new ModeToggle(_box);
      _toggle->setObjectName(QString::fromLatin1(toggleName));
      connect(_toggle, &QAbstractButton::clicked, this, [this] { toggleMode(); });
    }
    updateToggle();
    // The view just added lies above older siblings, so without this it would cover the title and
    // take its clicks.
    _toggle->raise();
    _toggle->show();
  }
}

void PCalendarDatePicker::updateToggle() {
  if (!_toggle) return;
  _toggle->setText(pd::formatMonthYear(_displayedMonth));
  // Centred between the arrows of the month header.
  const int side = 56;
  // 56 leaves out the header's margin of 4, the 48 arrow and 4 more on both sides. A picker 376
  // wide gives the title 264.
  _toggle->setGeometry(side, 0, std::max(0, width() - 2 * side), kHeaderHeight);
  _toggle->update();
}

void PCalendarDatePicker::toggleMode() {
  setMode(_mode == PDatePickerMode::day ? PDatePickerMode::year : PDatePickerMode::day);
}

// _mode changes before rebuild, which reads it, and the signal comes last, so a listener already
// finds the new view. Setting the current mode again does nothing and sends no signal.
void PCalendarDatePicker::setMode(PDatePickerMode mode) {
  if (_mode == mode) return;
  _mode = mode;
  setAccessibleDescription(mode == PDatePickerMode::day ? pd::formatMonthYear(_selectedDate)
                                                        : pd::formatYear(_selectedDate));
  rebuild();
  emit modeChanged();
}

// Needs a first date that is not after the last one. A date outside the range becomes the nearer
// end itself, not just a day in its month.
Jalali PCalendarDatePicker::clamp(const Jalali& date) const {
  if (date.isBefore(_firstDate)) return _firstDate;
  if (date.isAfter(_lastDate)) return _lastDate;
  return date;
}

void PCalendarDatePicker::handleDisplayedMonthChanged(const Jalali& date) {
  // A keyboard move reports its month before the slide, and the pager reports the same month when
  // the slide ends. This test makes the second report harmless.
  if (sameMonth(date, _displayedMonth)) return;
  _displayedMonth = Jalali(date.year(), date.month(), 1);
  updateToggle();
  if (_yearPicker) _yearPicker->grid()->update();
  // In a picker that started in year mode, choosing a year is the result, so the owner gets the
  // first day of the displayed month. _selectedDate is left as it was.
  if (_initialMode == PDatePickerMode::year && _onDateChanged) _onDateChanged(_displayedMonth);
}

// Does not clamp: the pager has already turned disabled days away. Another caller would have to
// check the range first.
void PCalendarDatePicker::handleDayChanged(const Jalali& day) {
  _selectedDate = day;
  setAccessibleDescription(QStringLiteral("%1, %2").arg(pd::formatDecimal(day.day()), day.formatFullDate()));
  if (_monthPicker) {
    // The repaint is asked for separately because pop does nothing when animation is off.
    _monthPicker->pager()->update();
    _monthPicker->pager()->pop();
  }
  if (_onDateChanged) _onDateChanged(_selectedDate);
}

void PCalendarDatePicker::handleYearChanged(const Jalali& date) {
  // The tapped year is combined with the displayed month, which may fall outside the range: with a
  // first date of 1400/05/10, tapping 1400 while month 2 is displayed gives 1400/05/10.
  const Jalali limited = clamp(date);
  // The month view is made for the new month below, so the displayed month comes first.
  const bool toDays = _initialMode != PDatePickerMode::year;
  handleDisplayedMonthChanged(limited);
  if (toDays) setMode(PDatePickerMode::day);
}

void PCalendarDatePicker::setSelectedDate(const Jalali& date) {
  const Jalali limited = clamp(pd::dateOnly(date));
  // Comes before the slide so that the title changes at once. It also means that the report made
  // when the page settles finds nothing new, even when that happens inside animateToMonth.
  handleDisplayedMonthChanged(limited);
  if (_monthPicker) _monthPicker->animateToMonth(limited);
  _selectedDate = limited;
  setAccessibleDescription(limited.formatFullDate());
  if (_monthPicker) {
    _monthPicker->pager()->update();
    _monthPicker->pager()->pop();
  }
  if (_onDateChanged) _onDateChanged(_selectedDate);
}

// Counts both end months: 1400/03 to 1402/01 is 24 + 1 - 3 + 1 = 23 pages.
int PCalendarDatePicker::monthPageCount() const {
  return static_cast<int>((_lastDate.year() - _firstDate.year()) * 12 + _lastDate.month() - _firstDate.month() + 1);
}

// Not limited to the range: a month before the first one gives a negative page, which the pager
// clamps. With a first month of 1400/03, 1401/02 is page 11.
int PCalendarDatePicker::monthPageOf(const Jalali& date) const {
  return static_cast<int>((date.year() - _firstDate.year()) * 12 + date.month() - _firstDate.month());
}

// Gives -1 while the year grid is up. During a slide it is the page being headed for.
int PCalendarDatePicker::currentMonthPage() const { return _monthPicker ? _monthPicker->pager()->page() : -1; }

// The order matters. Selected comes first, so an initial day outside the range is still marked;
// disabled comes before today, so today gets no ring outside the range; and a Friday that is today
// shows the ring instead of the red.
PCalendarDatePicker::DayLook PCalendarDatePicker::dayLook(const Jalali& day) const {
  if (day == _selectedDate) return DayLook::selected;
  if (day.isBefore(_firstDate) || day.isAfter(_lastDate)) return DayLook::disabled;
  if (day == _currentDate) return DayLook::today;
  if (day.weekDay() == 7) return DayLook::friday;
  return DayLook::plain;
}

// Gives an empty rectangle unless the day's month is the page shown or being headed for. During a
// slide the result is where the cell will come to rest.
QRect PCalendarDatePicker::dayCellRect(const Jalali& day) const {
  if (!_monthPicker) return {};
  MonthPager* pager = _monthPicker->pager();
  if (!sameMonth(pager->monthOfPage(pager->page()), day)) return {};
  const QRect local = pager->cellRect(day).toRect();
  return QRect(pager->mapTo(this, local.topLeft()), local.size());
}

int PCalendarDatePicker::yearCellCount() const {
  const int years = static_cast<int>(_lastDate.year() - _firstDate.year() + 1);
  return std::max(years, kMinYearCells);
}

std::int64_t PCalendarDatePicker::yearOfCell(int index) const {
  const int years = static_cast<int>(_lastDate.year() - _firstDate.year() + 1);
  // Centres a short range among its padding. Ten years from 1400 give a shift of 4, so cell 0 is
  // 1396, cells 4 to 13 are the real years and cell 17 is 1413. If the padding is odd, the extra
  // cell goes at the end.
  const int shift = years < kMinYearCells ? (kMinYearCells - years) / 2 : 0;
  return _firstDate.year() + index - shift;
}

// False for the padding years that yearOfCell gives on either side of a short range.
bool PCalendarDatePicker::yearCellEnabled(int index) const {
  const std::int64_t year = yearOfCell(index);
  return year >= _firstDate.year() && year <= _lastDate.year();
}

QRect PCalendarDatePicker::yearCellRect(int index) const {
  if (!_yearPicker) return {};
  YearGrid* grid = _yearPicker->grid();
  const QRect local = grid->gridCell(index).toRect();
  const QRect shown(grid->mapTo(this, local.topLeft()), local.size());
  const QRect viewport(_yearPicker->area()->viewport()->mapTo(this, QPoint(0, 0)),
                       _yearPicker->area()->viewport()->size());
  // A cell counts as shown if its centre is inside the scrolled area. A partly hidden one then
  // still gives its full rectangle, while one scrolled out gives an empty one.
  return viewport.contains(shown.center()) ? shown : QRect();
}

}  // namespace app
