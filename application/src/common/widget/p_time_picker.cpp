/*
 * Lets the user set a time on a clock face or in two text fields, with 12 or 24 hours. The dialog
 * keeps the time, the dial mode and the entry mode; its children send changes to
 * handleTimeChanged, which stores the time, tells the owner and refreshes the header, the dial and
 * the entry button. That refresh also reaches the dial that caused it, so the dial remembers what
 * it already shows. The text fields are not refreshed: they are filled when keyboard entry opens
 * and read again when it closes.
 */
#include "app/common/widget/p_time_picker.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGridLayout>
#include <QLabel>
#include <QPainterPath>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"

namespace app {

// One switch shared by every dialog. When it is off, the hand and the dialog's size jump straight
// to their final values.
bool PTimePickerDialog::animate = true;

QString toString(PTimePickerEntryMode mode) {
  switch (mode) {
    case PTimePickerEntryMode::dial: return QStringLiteral("PTimePickerEntryMode.dial");
    case PTimePickerEntryMode::input: return QStringLiteral("PTimePickerEntryMode.input");
    case PTimePickerEntryMode::dialOnly: return QStringLiteral("PTimePickerEntryMode.dialOnly");
    case PTimePickerEntryMode::inputOnly: return QStringLiteral("PTimePickerEntryMode.inputOnly");
  }
  // Reached only by a value that none of the cases names.
  return {};
}

QString toString(PTimePickerMode mode) {
  return mode == PTimePickerMode::hour ? QStringLiteral("_TimePickerMode.hour")
                                       : QStringLiteral("_TimePickerMode.minute");
}

namespace time_picker {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kReadoutHeight = 96;
// Shared by the readout boxes, the stacked day-period switch and the text fields, so that they
// line up within a row.
constexpr int kTimeBoxHeight = 80;
constexpr int kCaptionHeight = 20;
constexpr int kActionRowHeight = 52;
constexpr int kSeparatorSize = 45;
const QColor kHand(0x15, 0x65, 0xC0);

// std::fmod keeps the sign of its first argument, so a negative result is moved up by one modulus:
// -1 with modulus 4 gives 3. Angles passed through this land in a single turn.
double positiveMod(double value, double modulus) {
  const double r = std::fmod(value, modulus);
  return r < 0 ? r + modulus : r;
}

// Pads with a zero: 7 becomes 07.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

// The standard easing curve of the hand.
QEasingCurve standardEasing() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // A spline easing curve has to end at (1, 1), which is why that is the last point.
  curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
  return curve;
}

// Only ASCII digits count; -1 otherwise.
int readNumber(const QString& text) {
  // With at most two characters the result lies between 0 and 99. The callers' range checks also
  // turn away the -1, so they need no separate test for it.
  if (text.isEmpty() || text.size() > 2) return -1;
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}
}  // namespace

// A readout box of the header, or a half of the day-period switch.
class TextBox : public QAbstractButton {
 public:
  TextBox(QString name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(std::move(name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  // Whoever changes this must ask for the repaint too, as the refresh functions of the header and
  // the day-period switch do.
  bool active = false;
  // The halves of the day-period switch set this to 0 so that they meet without a gap at the
  // corners.
  qreal radius = 4;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? FColors::secondaryInputBg : FColors::secondaryBackground);
    p.drawRoundedRect(rect(), radius, radius);
    p.setFont(appFont(FontSize::medium));
    p.setPen(FColors::secondaryTextColor);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// The day-period switch: "ق.ظ" and "ب.ظ", stacked (portrait) or side by side.
class DayPeriod : public QWidget {
 public:
  DayPeriod(PTimePickerDialog* picker, bool stacked, QWidget* parent) : QWidget(parent), _picker(picker) {
    auto* layout = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _am = new TextBox(QString::fromLatin1(PTimePickerDialog::amName), this);
    _am->setText(QStringLiteral("ق.ظ"));
    _pm = new TextBox(QString::fromLatin1(PTimePickerDialog::pmName), this);
    _pm->setText(QStringLiteral("ب.ظ"));
    for (TextBox* half : {_am, _pm}) {
      half->radius = 0;
      layout->addWidget(half);
      connect(half, &QAbstractButton::clicked, this, [this, half] {
        const bool afterNoon = _picker->selectedTime().hour() >= 12;
        // True when the clicked half is already the active one; the time then stays as it is and
        // nothing is reported.
        if ((half == _pm) == afterNoon) return;
        const QTime t = _picker->selectedTime();
        // Moves by half a day and keeps the minutes: 9:20 becomes 21:20, and 21:20 becomes 9:20.
        changeTo(QTime((t.hour() + 12) % 24, t.minute()));
      });
    }
    if (stacked) setFixedSize(52, kTimeBoxHeight);
    else setFixedHeight(40);
    refresh();
  }
  // Has to be set before the first click, because the click handler calls it without testing it.
  // The header and the keyboard entry both do so right after making the switch.
  std::function<void(QTime)> changeTo;
  // Left invalid, the switch follows the picker's time, as it does in the header. The keyboard
  // entry sets it, so its switch shows the time being edited there.
  QTime time;

  void refresh() {
    const bool afterNoon = time.isValid() ? time.hour() >= 12 : _picker->selectedTime().hour() >= 12;
    _am->active = !afterNoon;
    _pm->active = afterNoon;
    update();
    _am->update();
    _pm->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FColors::splitterLine, 1));
    p.setBrush(Qt::NoBrush);
    // The inset of half a unit keeps the whole width of the 1-wide outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }

 private:
  PTimePickerDialog* _picker;
  TextBox* _am;
  TextBox* _pm;
};

QLabel* separatorLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral(":"), parent);
  label->setFont(appFont(kSeparatorSize));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, FColors::primaryTextColor);
  label->setPalette(pal);
  label->setContentsMargins(6, 0, 6, 0);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The time readout: hour box, separator, minute box, always left to right.
class Header : public QWidget {
 public:
  Header(PTimePickerDialog* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addSpacing(kCaptionHeight);
    auto* row = new QWidget(this);
    // Forced, so that the hour stays to the left of the minute when the application runs right to
    // left.
    row->setLayoutDirection(Qt::LeftToRight);
    row->setFixedHeight(kReadoutHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    _hour = new TextBox(QString::fromLatin1(PTimePickerDialog::hourBoxName), row);
    _minute = new TextBox(QString::fromLatin1(PTimePickerDialog::minuteBoxName), row);
    _hour->setFixedHeight(kTimeBoxHeight);
    _minute->setFixedHeight(kTimeBoxHeight);
    line->addWidget(_hour, 1);
    line->addWidget(separatorLabel(row));
    line->addWidget(_minute, 1);
    // The switch exists only with the 12-hour dial. Upright it stands beside the minute box; in
    // landscape, where the header is narrow, it goes on a line of its own below.
    if (!picker->use24HourDial() && !picker->landscape()) {
      line->addSpacing(12);
      _period = new DayPeriod(picker, true, row);
      line->addWidget(_period);
    }
    column->addWidget(row);
    if (!picker->use24HourDial() && picker->landscape()) {
      _period = new DayPeriod(picker, false, this);
      column->addWidget(_period);
    }
    if (_period) _period->changeTo = [picker](QTime t) { picker->handleTimeChanged(t); };
    column->addStretch(1);
    connect(_hour, &QAbstractButton::clicked, this, [picker] { picker->setDialMode(PTimePickerMode::hour); });
    connect(_minute, &QAbstractButton::clicked, this, [picker] { picker->setDialMode(PTimePickerMode::minute); });
    refresh();
  }

  // Copies the picker's state into the boxes and keeps none of its own, so it can be called at any
  // time. The highlighted box is the one the dial is setting.
  void refresh() {
    const QTime t = _picker->selectedTime();
    _hour->setText(_picker->hourText(t));
    _minute->setText(twoDigits(t.minute()));
    _hour->active = _picker->dialMode() == PTimePickerMode::hour;
    _minute->active = _picker->dialMode() == PTimePickerMode::minute;
    // Screen readers step the hour and the minute; the box names say what a step gives.
    _hour->setAccessibleName(_hour->text());
    _minute->setAccessibleName(_minute->text());
    _hour->update();
    _minute->update();
    if (_period) _period->refresh();
  }

 private:
  PTimePickerDialog* _picker;
  TextBox* _hour;
  TextBox* _minute;
  DayPeriod* _period = nullptr;
};

// The clock face: twelve labels, the hand, taps and drags.
class Dial : public QWidget {
 public:
  Dial(PTimePickerDialog* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    setObjectName(QString::fromLatin1(PTimePickerDialog::dialName));
    setCursor(Qt::PointingHandCursor);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(200);
    _animation->setEasingCurve(standardEasing());
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _angle = value.toDouble();
      update();
    });
    // The hand starts in place, and the mode and time are noted as shown, so the first refresh
    // finds no difference and starts no slide.
    _angle = angleOf(picker->selectedTime());
    _shownMode = picker->dialMode();
    _shownTime = picker->selectedTime();
  }

  double angle() const { return _angle; }

  // Angles are in radians, counted anticlockwise from the three o'clock position, so the top is
  // π/2 and later times have smaller angles. Three o'clock on the 12-hour dial gives 0; 18 on the
  // 24-hour dial is three quarters round and gives π.
  double angleOf(QTime time) const {
    double fraction = 0;
    if (_picker->dialMode() == PTimePickerMode::hour) {
      const int h = _picker->use24HourDial() ? 24 : 12;
      fraction = static_cast<double>(time.hour() % h) / h;
    } else {
      fraction = (time.minute() % 60) / 60.0;
    }
    return positiveMod(kPi / 2 - kTwoPi * fraction, kTwoPi);
  }

  QTime timeOf(double theta, bool snap) const {
    // Undoes angleOf: it turns the angle into a share of a clockwise turn from the top. An angle
    // of π gives 0.25 - 0.5, wrapped to 0.75.
    const double fraction = positiveMod(0.25 - positiveMod(theta, kTwoPi) / kTwoPi, 1.0);
    const QTime t = _picker->selectedTime();
    if (_picker->dialMode() == PTimePickerMode::hour) {
      int hour = 0;
      if (_picker->use24HourDial()) {
        hour = static_cast<int>(std::round(24 * fraction)) % 24;
      } else {
        // The dial cannot tell morning from afternoon, so that half comes from the selected time:
        // 0.75 means 9 before noon and 21 after. The remainder turns a rounded 12 back into 0,
        // just left of the top.
        hour = static_cast<int>(std::round(12 * fraction)) % 12 + (t.hour() >= 12 ? 12 : 0);
      }
      return QTime(hour, t.minute());
    }
    int minute = static_cast<int>(std::round(60 * fraction)) % 60;
    // Rounds to the nearest five: 32 gives 30, 33 gives 35, and 58 gives 60, which wraps to 0. The
    // hour is not moved on when that happens.
    if (snap) minute = ((minute + 2) / 5 * 5) % 60;
    return QTime(t.hour(), minute);
  }

  // Follows the picker after a change that did not come from the pointer.
  void refresh() {
    // Reporting a dragged time leads back here through the picker. Without this test a slide would
    // start and pull the hand away from the pointer.
    if (_dragging) return;
    // Stops calls that bring nothing new, including the one that follows a tap, for which report
    // has already stored the time.
    if (_shownMode == _picker->dialMode() && _shownTime == _picker->selectedTime()) return;
    _shownMode = _picker->dialMode();
    _shownTime = _picker->selectedTime();
    animateTo(angleOf(_shownTime));
  }

  QPointF centre() const { return QRectF(rect()).center(); }
  // The inset of 28 leaves room for the selector, which has a radius of 24, and 4 more. A face 256
  // wide puts the labels at a radius of 100.
  double labelRadius() const { return std::min(width(), height()) / 2.0 - 28; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const double r = labelRadius();
    // The sine is subtracted because y grows downwards on screen while the angles grow
    // anticlockwise.
    const QPointF handEnd(c.x() + r * std::cos(_angle), c.y() - r * std::sin(_angle));

    QFont font = appFont(FontSize::small);
    p.setFont(font);
    const QStringList texts = labels();
    const auto labelAt = [&](int i) {
      const double theta = kPi / 2 - kTwoPi * i / 12.0;
      return QPointF(c.x() + r * std::cos(theta), c.y() - r * std::sin(theta));
    };
    p.setPen(FColors::primaryTextColor);
    for (int i = 0; i < 12; ++i) {
      const QPointF at = labelAt(i);
      p.drawText(QRectF(at.x() - 20, at.y() - 14, 40, 28), Qt::AlignCenter, texts[i]);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(kHand);
    p.drawEllipse(c, 4, 4);
    p.setPen(QPen(kHand, 2));
    p.drawLine(c, handEnd);
    p.setPen(Qt::NoPen);
    p.drawEllipse(handEnd, 24, 24);

    // The labels under the selector are white.
    QPainterPath selector;
    // The labels are painted a second time, in white and clipped to this circle, so one that is
    // only half covered shows both colours. The clip is undone by the restore that follows.
    selector.addEllipse(handEnd, 24, 24);
    p.save();
    p.setClipPath(selector);
    p.setPen(Qt::white);
    for (int i = 0; i < 12; ++i) {
      const QPointF at = labelAt(i);
      p.drawText(QRectF(at.x() - 20, at.y() - 14, 40, 28), Qt::AlignCenter, texts[i]);
    }
    p.restore();

    // A value between two labels: a dot marks the selector's centre.
    const double step = kTwoPi / 12;
    // How far the hand is past the last label, in radians, out of a step of about 0.52. Minute 17
    // is 12 degrees past the 15, or 0.21, and gets the dot; minute 15 gives 0 and gets none. The
    // limits keep small rounding errors on a label from showing one.
    const double past = positiveMod(kPi / 2 - _angle, step);
    if (past > 0.1 && past < 0.45) {
      p.setBrush(FColors::cardBg);
      p.drawEllipse(handEnd, 2, 2);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _dragging = false;
    _pressAt = event->position();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!_pressed) return;
    // A move of up to 3 still counts as a tap, which matters because only taps snap minutes to
    // fives.
    if (!_dragging && (event->position() - _pressAt).manhattanLength() > 3) {
      _dragging = true;
      _animation->stop();
      // Takes up the place of the press first, so the drag begins where the pointer went down and
      // not where it crossed the limit.
      follow(_pressAt);
    }
    if (_dragging) follow(event->position());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed || event->button() != Qt::LeftButton) return;
    _pressed = false;
    if (_dragging) {
      _dragging = false;
      follow(event->position());
      const bool wasHour = _picker->dialMode() == PTimePickerMode::hour;
      // Once the hour is set the dial goes on to the minutes, after a drag as well as after a tap.
      if (wasHour) switchToMinutes();
      _shownMode = _picker->dialMode();
      _shownTime = _picker->selectedTime();
      // The drag leaves the hand at the pointer's exact angle. This slides it to the angle of the
      // whole hour or minute that was chosen, or to the minute if the mode has just changed.
      animateTo(angleOf(_shownTime));
      return;
    }
    // A tap: the value snaps (minutes to fives) and the hand slides to it.
    const double theta = pointerAngle(event->position());
    // The hand is put under the pointer first, so the slide to the snapped value starts there.
    _angle = theta;
    const QTime t = timeOf(theta, true);
    if (t != _picker->selectedTime()) report(t);
    // Has to come before the switch to minutes, since it reads the mode to tell which number was
    // picked.
    setAccessibleDescription(QString::number(_picker->dialMode() == PTimePickerMode::hour ? t.hour() : t.minute()));
    if (_picker->dialMode() == PTimePickerMode::hour) switchToMinutes();
    _shownMode = _picker->dialMode();
    _shownTime = _picker->selectedTime();
    animateTo(angleOf(_shownTime));
  }

 private:
  // Every label is a twelfth of a turn: minutes in fives, even hours on the 24-hour dial, and 1 to
  // 12 otherwise, with the 12 at the top.
  QStringList labels() const {
    QStringList out;
    for (int i = 0; i < 12; ++i) {
      if (_picker->dialMode() == PTimePickerMode::minute) out << twoDigits(i * 5);
      else if (_picker->use24HourDial()) out << twoDigits(i * 2);
      else out << QString::number(i == 0 ? 12 : i);
    }
    return out;
  }

  double pointerAngle(const QPointF& at) const {
    const QPointF offset = at - centre();
    // With x given first, atan2 measures from straight down, and taking off a quarter turn moves
    // zero to three o'clock. A point straight above the centre gives π - π/2 = π/2, the same as
    // angleOf gives for the top.
    return positiveMod(std::atan2(offset.x(), offset.y()) - kPi / 2, kTwoPi);
  }

  void follow(const QPointF& at) {
    _angle = pointerAngle(at);
    update();
    const QTime t = timeOf(_angle, false);
    // The pointer sends many moves within one minute, so the picker hears only of a time that
    // differs. The hand itself still follows each move.
    if (t != _picker->selectedTime()) report(t);
  }

  void report(QTime t) {
    // Stored before the picker is told, because handleTimeChanged calls back into refresh, which
    // would otherwise take this for a change from outside.
    _shownTime = t;
    _picker->handleTimeChanged(t);
  }

  // Only sets the mode: no announcement after an hour picked on the dial.
  void switchToMinutes() {
    _picker->_mode = PTimePickerMode::minute;
    _picker->refresh();
  }

  void animateTo(double target) {
    _animation->stop();
    if (!PTimePickerDialog::animate) {
      _angle = target;
      update();
      return;
    }
    // The short way round.
    double from = _angle;
    // Of the three equal ways to write the current angle, the one nearest the target is used. From
    // 350 to 10 degrees, the slide runs from -10 to 10 and not back through the whole turn.
    for (double candidate : {_angle + kTwoPi, _angle - kTwoPi})
      if (std::abs(candidate - target) < std::abs(from - target)) from = candidate;
    _animation->setStartValue(from);
    _animation->setEndValue(target);
    _animation->start();
  }

  PTimePickerDialog* _picker;
  QVariantAnimation* _animation;
  // In radians, and outside a single turn for part of a slide that crosses three o'clock.
  double _angle = 0;
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressAt;
  // The mode and time the hand was last sent to. refresh compares them with the picker's to see
  // whether a change still has to be shown.
  PTimePickerMode _shownMode = PTimePickerMode::hour;
  QTime _shownTime;
};

// Keyboard entry: an hour field and a minute field, read when submitted or left.
class Input : public QWidget {
 public:
  Input(PTimePickerDialog* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addSpacing(kCaptionHeight);
    auto* row = new QWidget(this);
    row->setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    _hour = field(PTimePickerDialog::hourFieldName, row);
    _minute = field(PTimePickerDialog::minuteFieldName, row);
    auto* separator = separatorLabel(row);
    separator->setFixedHeight(kTimeBoxHeight);
    separator->setContentsMargins(6, 8, 6, 0);
    grid->addWidget(_hour, 0, 0);
    grid->addWidget(separator, 0, 1, Qt::AlignTop);
    grid->addWidget(_minute, 0, 2);
    grid->addWidget(caption(QStringLiteral("ساعت"), row), 1, 0);
    grid->addWidget(caption(QStringLiteral("دقیقه"), row), 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    if (!picker->use24HourDial()) {
      grid->setColumnMinimumWidth(3, 12);
      _period = new DayPeriod(picker, true, row);
      // _time has to change along with the picker. The fields hold no day half, so the next save
      // takes it from _time and would bring the old one back.
      _period->changeTo = [this](QTime t) {
        _time = t;
        _period->time = t;
        _period->refresh();
        _picker->handleTimeChanged(t);
      };
      grid->addWidget(_period, 0, 4, Qt::AlignTop);
    }
    column->addWidget(row);
    column->addStretch(1);

    connect(_hour, &QLineEdit::textChanged, this, [this](const QString& text) {
      // Goes on to the minutes once two characters make a valid hour. A single 9 stays, since a
      // second digit may follow, and so does 45. Leaving the field triggers editingFinished, which
      // saves the hour.
      if (text.size() == 2 && _picker->readHour(text, _time).isValid()) _minute->setFocus(Qt::OtherFocusReason);
    });
    connect(_hour, &QLineEdit::editingFinished, this, [this] { saveHour(); });
    connect(_minute, &QLineEdit::editingFinished, this, [this] { saveMinute(); });
  }

  // Starts from the picker's time.
  void start() {
    _time = _picker->selectedTime();
    // Filling in the hour would otherwise set off textChanged and move the focus to the minute
    // field.
    const QSignalBlocker hourBlock(_hour);
    const QSignalBlocker minuteBlock(_minute);
    _hour->setText(_picker->hourText(_time));
    _minute->setText(twoDigits(_time.minute()));
    if (_period) {
      _period->time = _time;
      _period->refresh();
    }
  }

  // Both steps build on _time, so the minute is combined with the hour just read. A field that
  // cannot be read keeps its earlier value: 9 with 75 changes only the hour.
  void save() {
    saveHour();
    saveMinute();
  }

 private:
  void saveHour() {
    const QTime t = _picker->readHour(_hour->text(), _time);
    // Text that gives no valid hour leaves the last good time in place, and nothing is reported.
    if (!t.isValid()) return;
    _time = t;
    _picker->handleTimeChanged(t);
  }
  void saveMinute() {
    const QTime t = PTimePickerDialog::readMinute(_minute->text(), _time);
    if (!t.isValid()) return;
    _time = t;
    _picker->handleTimeChanged(t);
  }

  static QLineEdit* field(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Matches the two characters that readNumber accepts.
    edit->setMaxLength(2);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedHeight(kTimeBoxHeight);
    edit->setFont(appFont(kSeparatorSize));
    // Only a hint for on-screen keyboards. Other characters can still be typed, and readNumber is
    // what turns them away.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    const QColor onSurface = FColors::primaryTextColor;
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:2px solid transparent;"
                                       "border-radius:4px;}"
                                       "QLineEdit:focus{background:transparent;border-color:%3;}")
                            .arg(withAlpha(onSurface, 0.12).name(QColor::HexArgb), onSurface.name(),
                                 QColor(0x19, 0x76, 0xD2).name()));
    return edit;
  }

  static QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appFont(FontSize::xSmall));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    return label;
  }

  PTimePickerDialog* _picker;
  QLineEdit* _hour;
  QLineEdit* _minute;
  DayPeriod* _period = nullptr;
  // The time the fields are edited against. It supplies the part a field does not hold: the minute
  // and day half when the hour is read, the hour when the minute is read.
  QTime _time;
};

// The keyboard or clock button of the action row.
class EntryModeButton : public QAbstractButton {
 public:
  explicit EntryModeButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QString::fromLatin1(PTimePickerDialog::entryModeName));
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
  }
  // Filled in by the dialog's refresh, which runs before the button is first shown.
  QString icon;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(FColors::secondaryTextColor, isDown() ? 0.16 : 0.08));
      p.drawEllipse(rect());
    }
    FIcons::paint(p, QRectF(12, 12, 24, 24), icon, FColors::secondaryTextColor);
  }
};

}  // namespace time_picker

using namespace time_picker;

// Seconds are dropped from the initial time. The dial builds times from hour and minute only, and
// leftover seconds would make an unchanged time compare as different.
PTimePickerDialog::PTimePickerDialog(QTime initialTime, std::function<void(QTime)> onTimeChanged,
                                     bool alwaysUse24HourFormat, QWidget* parent)
    : QWidget(parent),
      _selected(QTime(initialTime.hour(), initialTime.minute())),
      _onTimeChanged(std::move(onTimeChanged)),
      _use24(alwaysUse24HourFormat) {
  // The window's shape is used only if it is already on screen. Otherwise showEvent compares the
  // shape and lays the page out again if it differs.
  if (QWidget* top = parent ? parent->window() : nullptr; top && top->isVisible())
    _landscape = top->width() > top->height();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _stack = new QStackedWidget(this);
  column->addWidget(_stack, 1);
  auto* actions = new QWidget(this);
  actions->setFixedHeight(kActionRowHeight);
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(10, 0, 10, 0);
  auto* entry = new EntryModeButton(actions);
  _entryButton = entry;
  row->addWidget(entry);
  row->addStretch(1);
  column->addWidget(actions);
  connect(entry, &QAbstractButton::clicked, this, [this] { toggleEntryMode(); });

  // Has to exist before layOut, which puts it in the stack. The entry button is made earlier for
  // the same reason, as layOut ends with a refresh that sets its icon.
  _input = new Input(this, _stack);
  _resize = new QVariantAnimation(this);
  _resize->setDuration(200);
  _resize->setEasingCurve(QEasingCurve::InCubic);
  connect(_resize, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setFixedSize(value.toSize()); });
  layOut();
  setFixedSize(targetSize(_entryMode));
  setAccessibleDescription(QStringLiteral("%1:%2").arg(hourText(_selected), twoDigits(_selected.minute())));
}

PTimePickerDialog::~PTimePickerDialog() {
  // A field losing the focus while the children go must not report into a picker that is
  // half gone, nor to an owner that may be gone already.
  _onTimeChanged = nullptr;
  // Leaving a field would run saveHour or saveMinute, which call back into this dialog, so the
  // fields are silenced before the child widgets are destroyed.
  for (QLineEdit* field : findChildren<QLineEdit*>()) field->blockSignals(true);
  _resize->stop();
}

// Makes the header and dial from scratch, while the keyboard page is kept together with what was
// typed in it. Everything the dial page shows comes from the dialog's own fields, so nothing is
// lost with the old one.
void PTimePickerDialog::layOut() {
  // The dial page is made anew for the window's orientation.
  const bool inDial = _entryMode == PTimePickerEntryMode::dial;
  if (_dialPage) {
    _stack->removeWidget(_dialPage);
    _dialPage->deleteLater();
  }
  _dialPage = new QWidget;
  auto* grid = new QGridLayout(_dialPage);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  _header = new Header(this, _dialPage);
  auto* dialBox = new QWidget(_dialPage);
  auto* dialLayout = new QVBoxLayout(dialBox);
  _dial = new Dial(this, dialBox);
  dialLayout->addWidget(_dial);
  if (_landscape) {
    // The header beside the dial, which keeps 24 free on every side.
    _header->setFixedWidth(264);
    dialLayout->setContentsMargins(24, 24, 24, 24);
    grid->addWidget(_header, 0, 0);
    grid->addWidget(dialBox, 0, 1);
    grid->setColumnStretch(1, 1);
  } else {
    dialLayout->setContentsMargins(36, 24, 36, 24);
    grid->addWidget(_header, 0, 0);
    grid->addWidget(dialBox, 1, 0);
    grid->setRowStretch(1, 1);
  }
  _stack->insertWidget(0, _dialPage);
  // The keyboard page is added only the first time; on later calls it is already in the stack.
  if (_stack->indexOf(_input) < 0) _stack->addWidget(_input);
  // Taking out and putting in pages can change which one is current, so it is chosen again from
  // the entry mode.
  _stack->setCurrentWidget(inDial ? _dialPage : static_cast<QWidget*>(_input));
  refresh();
}

void PTimePickerDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const bool landscapeNow = window()->width() > window()->height();
  // The page is rebuilt only if the shape is not the one it was made for, so an ordinary show
  // keeps the header and dial as they are.
  if (landscapeNow != _landscape) {
    _landscape = landscapeNow;
    layOut();
    // A resize still running would overwrite the size set on the next line.
    _resize->stop();
    setFixedSize(targetSize(_entryMode));
  }
}

// Keyboard entry has one size for both orientations; only the dial page depends on the window's
// shape.
QSize PTimePickerDialog::targetSize(PTimePickerEntryMode mode) const {
  if (mode == PTimePickerEntryMode::input || mode == PTimePickerEntryMode::inputOnly) return {328, 226};
  return _landscape ? QSize(528, 316) : QSize(328, 496);
}

QString PTimePickerDialog::hourText(QTime time) const {
  if (_use24) return twoDigits(time.hour());
  // On the 12-hour clock the remainder 0 is written as 12, so 0 and 12 both read 12, and 13 reads
  // 1.
  const int h = time.hour() % 12;
  return QString::number(h == 0 ? 12 : h);
}

// An invalid QTime means the text was not accepted. With 24 hours the number is the hour itself,
// from 0 to 23.
QTime PTimePickerDialog::readHour(const QString& text, QTime current) const {
  const int value = readNumber(text);
  if (_use24) return value >= 0 && value <= 23 ? QTime(value, current.minute()) : QTime();
  if (value < 1 || value > 12) return QTime();
  // The typed hour stays in the half of the day that the current time is in. In the afternoon 3
  // becomes 15 and 12 stays 12; in the morning, on the line below, 12 becomes 0.
  if (current.hour() >= 12) return QTime(value == 12 ? 12 : value + 12, current.minute());
  return QTime(value == 12 ? 0 : value, current.minute());
}

// Keeps the hour of the time passed in, and returns an invalid time for text outside 0 to 59.
QTime PTimePickerDialog::readMinute(const QString& text, QTime current) {
  const int value = readNumber(text);
  return value >= 0 && value <= 59 ? QTime(current.hour(), value) : QTime();
}

void PTimePickerDialog::handleTimeChanged(QTime time) {
  // Stored before the owner is called, so the owner reads the new time if it asks for it. There is
  // no test for an equal time: saving an unedited field reports the same value again.
  _selected = time;
  if (_onTimeChanged) _onTimeChanged(time);
  refresh();
}

// Sets the name that screen readers get and lets refresh slide the hand to the value of the new
// mode. The dial itself does not come through here when it goes on to the minutes.
void PTimePickerDialog::setDialMode(PTimePickerMode mode) {
  if (_mode == mode) return;
  _mode = mode;
  setAccessibleName(mode == PTimePickerMode::hour ? QStringLiteral("انتخاب ساعت") : QStringLiteral("انتخاب دقیقه"));
  refresh();
}

void PTimePickerDialog::toggleEntryMode() {
  // The size at this moment, which may lie between the two targets, so switching back during a
  // resize goes on from there.
  const QSize from = size();
  if (_entryMode == PTimePickerEntryMode::dial) {
    _entryMode = PTimePickerEntryMode::input;
    // The fields are filled before their page is shown, as the time may have changed on the dial
    // since they were last used.
    _input->start();
    _stack->setCurrentWidget(_input);
  } else {
    // Both fields are read before the dial comes back.
    _input->save();
    _entryMode = PTimePickerEntryMode::dial;
    _stack->setCurrentWidget(_dialPage);
  }
  refresh();
  const QSize to = targetSize(_entryMode);
  _resize->stop();
  if (!animate) {
    setFixedSize(to);
  } else {
    _resize->setStartValue(from);
    _resize->setEndValue(to);
    _resize->start();
  }
}

// Brings the header, dial and entry button in line with the dialog's state. It sends changed on
// every call, including calls where nothing differs.
void PTimePickerDialog::refresh() {
  if (_header) _header->refresh();
  if (_dial) _dial->refresh();
  // The dial's own refresh may return early, so the repaint is asked for here as well.
  if (_dial) _dial->update();
  if (auto* entry = static_cast<EntryModeButton*>(_entryButton)) {
    const bool dial = _entryMode == PTimePickerEntryMode::dial;
    // The icon and tooltip name the mode that a click leads to, not the current one.
    entry->icon = dial ? QStringLiteral("keyboard-outline") : QStringLiteral("clock-outline");
    entry->setToolTip(dial ? QStringLiteral("تغییر به حالت ورود دستی") : QStringLiteral("تغییر به حالت انتخاب از ساعت"));
    entry->update();
  }
  emit changed();
}

}  // namespace app
