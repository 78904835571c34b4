/*
 * Runs the chat's input bar: a text field with its buttons, a strip for the message being answered
 * or edited, and voice recording by holding the microphone. The record control turns mouse events
 * into calls on the input, which holds the recording state and drives the recorder through
 * coroutines that start and stop it. The overlay and the lock badge own no state: they read the
 * input's fields when painted, and refreshRecording places them. A separate refresh decides which
 * buttons show. Text lives twice, with "\n" in the field and "\r\n" in the controller.
 */
#include "app/common/chat/chat_input.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_network_image.h"
#include "platform/audio_recorder.h"

namespace app {

namespace {

// Matches the strip's content: a thumbnail of 60 between margins of 10 above and below.
constexpr int kStripHeight = 80;
const QColor kBlueStart(0x5A8DE3);
const QColor kBlueEnd(0x3778D6);
const QColor kRedAccent(0xFF5252);

// The colour is baked into the pixmap, which is rendered at twice the density. Callers that need
// another size set it after this returns.
QToolButton* iconButton(const QString& name, const QString& icon, const QColor& color, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIcon(QIcon(FIcons::pixmap(icon, color, 26, 2.0)));
  b->setIconSize(QSize(26, 26));
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  return b;
}

// Smooths a phase between 0 and 1. A phase of 0.5 stays 0.5, which the recording look treats as no
// displacement.
double eased(double phase) { return QEasingCurve(QEasingCurve::InOutSine).valueForProgress(phase); }

// Ends a recording nobody will send and removes what it wrote. Runs from the event loop, so that
// nothing waiting on the recorder resumes inside a destructor that calls it.
void discardRecording(std::shared_ptr<platform::AudioRecorder> recorder, QString path) {
  QTimer::singleShot(0, QCoreApplication::instance(), [recorder = std::move(recorder), path = std::move(path)] {
    // The recorder and path are parameters and not captures: a coroutine keeps copies of its
    // parameters in its frame, while the enclosing lambda may be gone by the time stop() answers.
    [](std::shared_ptr<platform::AudioRecorder> recorder, QString path) -> QCoro::Task<> {
      if (recorder) {
        const std::optional<QString> written = co_await recorder->stop();
        if (written) QFile::remove(*written);
      }
      // The planned path is removed as well as the one reported, since the recorder may report
      // another path or none.
      if (!path.isEmpty()) QFile::remove(path);
    }(recorder, path);
  });
}

}  // namespace

// --- the clock ---

ChatRecordClock::ChatRecordClock(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &ChatRecordClock::tick);
}
// In manual mode this is ignored, and the elapsed time advances only when something else emits
// tick.
void ChatRecordClock::start() {
  if (!manual_) timer_->start();
}
void ChatRecordClock::stop() { timer_->stop(); }
bool ChatRecordClock::isActive() const { return timer_->isActive(); }
void ChatRecordClock::setManual(bool manual) {
  // Leaving manual mode does not bring a stopped timer back; that takes another start().
  manual_ = manual;
  if (manual) timer_->stop();
}

// --- pieces of the recording look ---

// The pill with the red dot, the elapsed time and, while not locked, the cancel hint.
class ChatRecordingIndicator : public QWidget {
 public:
  // Holds a reference to the input and reads the elapsed time, the slide and the armed flag on
  // each paint, so it needs an update() after they change. The locked look is narrower because it
  // shows just the dot and the time.
  ChatRecordingIndicator(ChatInput& input, bool locked, QWidget* parent)
      : QWidget(parent), input_(input), locked_(locked) {
    setObjectName(QStringLiteral("chatRecordingIndicator"));
    setFixedHeight(36);
  }
  QSize sizeHint() const override { return {locked_ ? 110 : 300, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool night = FColors::nightMode;
    const bool armed = input_.cancelArmed_;
    const QFontMetrics fm(appFont(15, QFont::DemiBold));
    const double pillWidth = locked_ ? 110 : width();
    const QRectF pill(locked_ ? 0 : width() - pillWidth, 2, pillWidth, 32);
    QColor fill = night ? QColor(255, 255, 255, armed ? 46 : 31) : QColor(0, 0, 0, armed ? 20 : 13);
    QPainterPath path;
    path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, fill);
    if (armed) {
      QColor border = kRedAccent;
      border.setAlphaF(0.6);
      p.setPen(QPen(border, 1.2));
      p.drawPath(path);
    }
    // Right to left: the dot at the right end, the time beside it.
    const double right = pill.right() - 14;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE53935));
    p.drawEllipse(QPointF(right - 5, pill.center().y()), 5, 5);
    p.setFont(appFont(15, QFont::DemiBold));
    p.setPen(night ? Qt::white : QColor(0x1A1A1A));
    // Counted from the right: 10 for the dot, a gap of 4, then a box of 64. In a pill 300 wide the
    // inner edge is at 286, the dot covers 276 to 286, and the time box runs from 208 to 272.
    const QRectF timeBox(right - 10 - 64 - 4, pill.top(), 64, pill.height());
    p.drawText(timeBox, Qt::AlignVCenter | Qt::AlignRight, ChatInput::durationText(input_.elapsedMs_));
    if (locked_) return;
    // The cancel hint drifts left with the finger and floats by ±8.
    const double phase = input_.cancelFloat_ ? input_.cancelFloat_->currentValue().toDouble() : 0.5;
    // A larger drift moves the hint further left. The finger adds a sixth of its path, at most
    // about 17 at 100 or beyond, and the float adds between -8 and 8. A slide of 60 at phase 0.5
    // therefore gives exactly 10.
    const double drift = std::min(input_.slideLeft_, 100.0) / 6 + (eased(phase) - 0.5) * 16;
    QColor hint = FColors::primaryTextColor;
    hint.setAlphaF(0.85);
    if (armed) hint = kRedAccent;
    const QString text = armed ? QStringLiteral("Release to cancel") : QStringLiteral("Slide to cancel");
    QFont font = appFont(14, armed ? QFont::Bold : QFont::Normal);
    p.setFont(font);
    p.setPen(hint);
    // The hint is placed from its right end, next to the time, so its width has to be measured in
    // the font just chosen: the armed text is bold and of another length. The arrow is 18 wide and
    // starts 22 left of the text, leaving a gap of 4.
    const double textRight = timeBox.left() - 22 - drift;
    const double textWidth = QFontMetrics(font).horizontalAdvance(text);
    p.drawText(QRectF(textRight - textWidth, pill.top(), textWidth, pill.height()), Qt::AlignVCenter, text);
    FIcons::paint(p, QRectF(textRight - textWidth - 22, pill.center().y() - 9, 18, 18),
                  QStringLiteral("arrow-left"), hint);
  }

 private:
  ChatInput& input_;
  bool locked_;
};

// The lock badge above the microphone: it bobs by ±6 and rises with the finger.
class ChatLockBadge : public QWidget {
 public:
  // The badge lies over widgets outside the bar, so it lets mouse events through to them.
  explicit ChatLockBadge(ChatInput& input, QWidget* parent) : QWidget(parent), input_(input) {
    setObjectName(QStringLiteral("chatLockBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(40, 56);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Coming in: fades in 160 ms, rises from 55 % of its height below in 180 ms, grows from 75 %
    // in 200 ms (one 200 ms clock).
    const double ms = input_.badgeIn_ ? input_.badgeIn_->currentValue().toDouble() : 200;
    // One clock feeds three ramps that end at different moments. At 90 ms the fade is at 0.56, the
    // rise at 0.5 and the growth at 0.45. The caps hold a ramp at its end while the slower ones
    // finish.
    const double fade = std::min(1.0, ms / 160), rise = std::min(1.0, ms / 180), grow = std::min(1.0, ms / 200);
    p.setOpacity(fade);
    p.translate(0, (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(rise)) * 0.55 * height());
    // OutBack runs slightly past 1 before settling, so the badge briefly grows beyond full size.
    const double scale = 0.75 + 0.25 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(grow);
    // Moving the centre to the origin and back makes the badge scale around its middle and not its
    // top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, width() - 4, height() - 4), 18, 18);
    p.fillPath(path, FColors::cardTitle);
    FIcons::paint(p, QRectF(width() / 2.0 - 11, 9, 22, 22), QStringLiteral("lock"), Qt::white);
    FIcons::paint(p, QRectF(width() / 2.0 - 8, 32, 16, 16), QStringLiteral("chevron-up"), Qt::white);
  }

 private:
  ChatInput& input_;
};

// --- the input ---

const QString& ChatInput::permissionMessage() {
  static const QString text = QStringLiteral("برای ضبط صدا نیاز به دسترسی میکروفن است.");
  return text;
}

const QString& ChatInput::noMicrophoneMessage() {
  static const QString text = QStringLiteral("میکروفنی پیدا نشد؛ برای ضبط صدا یک میکروفن وصل کنید.");
  return text;
}

const QString& ChatInput::holdToRecordMessage() {
  static const QString text = QStringLiteral("برای ضبط صدا دکمه میکروفن را نگه دارید.");
  return text;
}

const QString& ChatInput::startFailedMessage() {
  static const QString text = QStringLiteral("امکان شروع ضبط وجود ندارد.");
  return text;
}

// Formats minutes, seconds and tenths: 65430 ms gives "1:05,4". Tenths are cut off and not
// rounded, and a negative value is shown without its sign.
QString ChatInput::durationText(qint64 ms) {
  const qint64 m = std::abs(ms);
  const qint64 rest = m % 60000;
  return QStringLiteral("%1:%2,%3")
      .arg(m / 60000)
      .arg(rest / 1000, 2, 10, QLatin1Char('0'))
      .arg((rest % 1000) / 100);
}

// Brings text into the stored form: each break is "\r\n", and an empty line between two breaks
// holds one blank. "a\n\nb" becomes "a\r\n \r\nb". Text already in this form comes out unchanged,
// so applying it again does no harm.
QString ChatInput::normaliseLineBreaks(const QString& text) {
  // The lookbehind skips a newline that already follows a carriage return, which would otherwise
  // gain a second one.
  static const QRegularExpression bare(QStringLiteral("(?<!\r)\n"));
  QString out = text;
  out.replace(bare, QStringLiteral("\r\n"));
  // One pass replaces pairs that do not overlap, so in a longer run every second gap is still
  // empty afterwards. The next pass fills those.
  out.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n \r\n"));
  // A third break in a row needs the same again.
  out.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n \r\n"));
  return out;
}

// Names the file after the current time in milliseconds and counts upwards while that name is
// taken: with 1000.m4a present it tries 1001.m4a. The folder is created if needed, but the file is
// not, so the name is reserved by nothing.
QString ChatInput::newVoiceNotePath() {
  const QString dir = FileUtil::supportDir() + QStringLiteral("/temp");
  QDir().mkpath(dir);
  qint64 ms = QDateTime::currentMSecsSinceEpoch();
  QString path = dir + QStringLiteral("/%1.m4a").arg(ms);
  while (QFile::exists(path)) path = dir + QStringLiteral("/%1.m4a").arg(++ms);
  return path;
}

ChatInput::ChatInput(Inputs inputs, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chatInput"));
  clock_ = new ChatRecordClock(this);
  connect(clock_, &ChatRecordClock::tick, this, &ChatInput::onTick);
  // The cosine curve starts, passes its middle and ends at 0.5, swinging up to 1 and down to 0
  // between, so the endless loop has no jump. The two periods differ, which keeps the badge and
  // the hint from moving in step.
  for (QVariantAnimation** a : {&lockHover_, &cancelFloat_}) {
    *a = new QVariantAnimation(this);
    (*a)->setStartValue(0.0);
    (*a)->setEndValue(1.0);
    (*a)->setDuration(a == &lockHover_ ? 1300 : 1600);
    (*a)->setLoopCount(-1);
    (*a)->setEasingCurve(QEasingCurve::CosineCurve);
    connect(*a, &QVariantAnimation::valueChanged, this, [this] { refreshRecording(); });
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The strip of the message being answered or edited.
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("chatEditStrip"));
  strip_->setFixedHeight(0);
  strip_->hide();
  // The strip grows to its height and shrinks away.
  stripHeight_ = new QVariantAnimation(this);
  stripHeight_->setDuration(kStripMs);
  connect(stripHeight_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    strip_->setFixedHeight(v.toInt());
  });
  // Hidden only when the animation was running towards 0; the end of growing comes through here as
  // well.
  connect(stripHeight_, &QVariantAnimation::finished, this, [this] {
    if (stripHeight_->endValue().toInt() == 0) strip_->hide();
  });
  strip_->setAttribute(Qt::WA_StyledBackground);
  {
    setLiveStyleSheet(strip_, [] {
      QColor back = FColors::tertiaryBackground;
      back.setAlpha(200);
      return QStringLiteral("#chatEditStrip { background: %1; border-top-left-radius: 15px; border-top-right-radius: 15px; }")
          .arg(back.name(QColor::HexArgb));
    });
    // Right to left whatever the direction around: the texts at the right, the picture left of them.
    strip_->setLayoutDirection(Qt::RightToLeft);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    stripIcon_ = new QLabel(strip_);
    title->addWidget(stripIcon_);
    stripTitle_ = new QLabel(strip_);
    stripTitle_->setObjectName(QStringLiteral("chatEditStripTitle"));
    stripTitle_->setFont(appFont(15, QFont::Bold));
    title->addWidget(stripTitle_, 1);
    auto* close = iconButton(QStringLiteral("chatEditStripClose"), QStringLiteral("close"),
                             FColors::secondaryTextColor, strip_);
    close->setFixedSize(30, 30);
    close->setIconSize(QSize(20, 20));
    // The owner hears of the cancel first and the field is emptied afterwards, so text the
    // callback puts into the field does not survive.
    connect(close, &QToolButton::clicked, this, [this] {
      if (inputs_.onCancelEdit) inputs_.onCancelEdit();
      setFieldText(QString());
    });
    title->addWidget(close);
    texts->addLayout(title);
    stripText_ = new ChatElidedLabel(QString(), strip_);
    stripText_->setObjectName(QStringLiteral("chatEditStripText"));
    stripText_->setFont(appFont(14));
    // The label's own hint can reach 400. Ignoring it lets the label take the room that is left,
    // so a long quoted text does not widen the bar.
    stripText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(stripText_);
    row->addLayout(texts, 1);
    stripThumb_ = new QWidget(strip_);
    stripThumb_->setObjectName(QStringLiteral("chatEditStripThumb"));
    stripThumb_->setFixedSize(60, 60);
    // Constructing the layout with the widget as its parent installs it; refreshStrip later puts
    // the picture or glyph into it.
    new QHBoxLayout(stripThumb_);
    stripThumb_->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(stripThumb_);
  }
  column->addWidget(strip_);

  // The input row.
  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("chatInputRow"));
  row_->setAttribute(Qt::WA_StyledBackground);
  setLiveStyleSheet(row_, [] { return QStringLiteral("#chatInputRow { background: %1; }").arg(FColors::tertiaryBackground.name()); });
  // The overlays are in no layout, so the filter watches for the row's size and layout changes and
  // has them placed anew.
  row_->installEventFilter(this);
  // The microphone at the right end, the palette at the left, whatever the direction around.
  row_->setLayoutDirection(Qt::RightToLeft);
  auto* line = new QHBoxLayout(row_);
  line->setContentsMargins(6, 4, 6, 4);
  line->setSpacing(2);
  QColor idle = FColors::secondaryTextColor;
  idle.setAlpha(150);
  recordControl_ = new ChatRecordControl(*this, row_);
  line->addWidget(recordControl_, 0, Qt::AlignBottom);
  sendButton_ = iconButton(QStringLiteral("chatSendButton"), QStringLiteral("send"), kBlueEnd, row_);
  sendButton_->setFixedSize(54, 54);
  // Mirrored under right-to-left text: the arrow points the way the text runs.
  sendButton_->setIcon(QIcon(QPixmap::fromImage(
      FIcons::pixmap(QStringLiteral("send"), kBlueEnd, 28, 2.0).toImage().mirrored(true, false))));
  sendButton_->setIconSize(QSize(28, 28));
  connect(sendButton_, &QToolButton::clicked, this, [this] { submit(); });
  line->addWidget(sendButton_, 0, Qt::AlignBottom);
  attachButton_ = iconButton(QStringLiteral("chatAttachButton"), QStringLiteral("paperclip"), idle, row_);
  connect(attachButton_, &QToolButton::clicked, this, [this] {
    if (inputs_.onPickMedia) inputs_.onPickMedia();
  });
  line->addWidget(attachButton_, 0, Qt::AlignBottom);
  field_ = new QPlainTextEdit(row_);
  field_->setObjectName(QStringLiteral("chatInputField"));
  field_->setFont(appFont(18));
  field_->setLayoutDirection(Qt::RightToLeft);
  field_->setFrameShape(QFrame::NoFrame);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLiveStyleSheet(field_, [] {
    // What is typed reads as text, not as a hint: the full text colour. The row is the page's
    // colour by night, so the field's box has a blue grey edge (3:1 on the grounds of both modes).
    return QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 12px; padding: 0 6px; }")
        .arg(FColors::primaryTextColor.name(), FColors::dark10.name());
  });
  {
    // Right-aligned, right to left, also while empty.
    QTextOption option = field_->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    field_->document()->setDefaultTextOption(option);
  }
  field_->installEventFilter(this);
  connect(field_, &QPlainTextEdit::textChanged, this, &ChatInput::onTextChanged);
  line->addWidget(field_, 1, Qt::AlignVCenter);
  paletteButton_ = iconButton(QStringLiteral("chatPaletteButton"), QStringLiteral("palette"), idle, row_);
  connect(paletteButton_, &QToolButton::clicked, this, [this] {
    if (inputs_.onPaletteTap) inputs_.onPaletteTap();
  });
  line->addWidget(paletteButton_, 0, Qt::AlignBottom);
  column->addWidget(row_);

  // The recording overlays over the field.
  overlayActive_ = new QWidget(row_);
  overlayActive_->setObjectName(QStringLiteral("recording-overlay-active"));
  // Nothing on this look can be clicked. The locked overlay below does not set this, because its
  // CANCEL button needs the mouse.
  overlayActive_->setAttribute(Qt::WA_TransparentForMouseEvents);
  {
    auto* l = new QHBoxLayout(overlayActive_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ChatRecordingIndicator(*this, false, overlayActive_));
  }
  overlayLocked_ = new QWidget(row_);
  overlayLocked_->setObjectName(QStringLiteral("recording-overlay-locked"));
  {
    // The row around it runs right to left, so the direction is set back here to keep the pill at
    // the left, with the button centred in the space that remains.
    overlayLocked_->setLayoutDirection(Qt::LeftToRight);
    auto* l = new QHBoxLayout(overlayLocked_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ChatRecordingIndicator(*this, true, overlayLocked_));
    l->addStretch(1);
    auto* cancel = new QToolButton(overlayLocked_);
    cancel->setObjectName(QStringLiteral("recording-hud-cancel"));
    cancel->setText(QStringLiteral("CANCEL"));
    QFont f = appFont(15, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    cancel->setFont(f);
    cancel->setAutoRaise(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QToolButton { color: #5A8DE3; border: none; background: transparent; }"));
    connect(cancel, &QToolButton::clicked, this, [this] { stopRecording(false).detach(); });
    l->addWidget(cancel);
    l->addStretch(1);
  }
  overlayActive_->hide();
  overlayLocked_->hide();
  // refreshRecording casts each overlay's effect to this type without a check, so both overlays
  // must keep an opacity effect.
  for (QWidget* overlay : {overlayActive_, overlayLocked_}) overlay->setGraphicsEffect(new QGraphicsOpacityEffect(overlay));
  overlayIn_ = new QVariantAnimation(this);
  overlayIn_->setStartValue(0.0);
  overlayIn_->setEndValue(1.0);
  overlayIn_->setDuration(220);
  overlayIn_->setEasingCurve(QEasingCurve::OutCubic);
  connect(overlayIn_, &QVariantAnimation::valueChanged, this, [this] { refreshRecording(); });
  badgeIn_ = new QVariantAnimation(this);
  // Running from 0 to 200 in 200 ms with no easing, the value is the elapsed time in milliseconds,
  // which is how the badge's painting reads it. Change the end value and the duration together.
  badgeIn_->setStartValue(0.0);
  badgeIn_->setEndValue(200.0);
  badgeIn_->setDuration(200);
  connect(badgeIn_, &QVariantAnimation::valueChanged, this, [this] {
    if (lockBadge_) lockBadge_->update();
  });

  // Comes last because it writes to the field, the strip and the buttons, which all have to exist
  // by then.
  setInputs(std::move(inputs));
}

ChatInput::~ChatInput() {
  // The children go after this body: nothing of theirs may reach this object any more.
  field_->removeEventFilter(this);
  row_->removeEventFilter(this);
  field_->disconnect(this);
  // The handlers are cut off before the animations stop, so no signal from stopping them runs code
  // on a half-destroyed input.
  for (QVariantAnimation* a : {lockHover_, cancelFloat_, stripHeight_, overlayIn_, badgeIn_}) {
    a->disconnect(this);
    a->stop();
  }
  // A recording still running (or starting) is ended and its file removed.
  if (recorder_) discardRecording(std::move(recorder_), recordPath_);
  // The badge is a child of the widget around the input when there is one. It would then outlive
  // the input while still holding a reference to it, so it is deleted here.
  if (lockBadge_) delete lockBadge_;
}

// Can be called again at any time with new inputs. A controller passed in is shared with the
// caller. Without one, the input keeps the controller it made itself, so typed text survives the
// call, and makes a new one only when there was none or the last one came from the caller.
void ChatInput::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  if (inputs_.controller) {
    controller_ = inputs_.controller;
    ownController_ = false;
  } else if (!controller_ || !ownController_) {
    controller_ = std::make_shared<TextController>();
    ownController_ = true;
  }
  // The field shows plain "\n"; the controller keeps the stored "\r\n".
  QString shown = controller_->text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The field is rewritten only when its text really differs, since setting it moves the cursor to
  // the end.
  if (shown != field_->toPlainText()) setFieldText(controller_->text);
  refreshStrip();
  refreshControls();
}

// Replaces the text from code. Setting the field emits textChanged at once, and settingText_ keeps
// onTextChanged from treating that as typing. That handler is therefore skipped, so the controller
// is updated here by hand.
void ChatInput::setFieldText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  settingText_ = true;
  field_->setPlainText(shown);
  QTextCursor c = field_->textCursor();
  c.movePosition(QTextCursor::End);
  field_->setTextCursor(c);
  settingText_ = false;
  controller_->text = normaliseLineBreaks(shown);
  refreshControls();
}

void ChatInput::onTextChanged() {
  if (settingText_) return;
  const QString text = field_->toPlainText();
  const int cursor = field_->textCursor().position();
  QString stored = normaliseLineBreaks(text);
  // Looks only at the character before the cursor, so the field is rewritten just after a break
  // and not on each letter typed.
  if (!text.isEmpty() && cursor > 0 && text.at(cursor - 1) == QLatin1Char('\n')) {
    // An empty line gets one blank in the field too.
    QString shown = stored;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown != text) {
      settingText_ = true;
      field_->setPlainText(shown);
      QTextCursor c = field_->textCursor();
      // The cursor moves on by the number of blanks added. With "a\n\n" and the cursor at 3, the
      // field becomes "a\n \n" and the cursor goes to 4, still behind the last break.
      c.setPosition(std::min<int>(cursor + static_cast<int>(shown.size() - text.size()), shown.size()));
      field_->setTextCursor(c);
      settingText_ = false;
    }
  }
  controller_->text = stored;
  refreshControls();
}

void ChatInput::submit() {
  // A copy, because clearing the field below also clears the controller. The callback receives the
  // stored form with "\r\n".
  const QString text = controller_->text;
  if (inputs_.onSendText) inputs_.onSendText(text);
  setFieldText(QString());
}

// Returning true keeps the event from the field. Both the press and the release of Enter are
// swallowed, so the field never sees half of the pair.
bool ChatInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The main Enter key only; the keypad's Enter goes to the field.
    if (key->key() == Qt::Key_Return && !(key->modifiers() & Qt::KeypadModifier)) {
      if (key->modifiers() & Qt::ShiftModifier) {
        // The inserted break triggers textChanged like a typed one, so it gets the same handling
        // of empty lines.
        if (event->type() == QEvent::KeyPress) field_->textCursor().insertText(QStringLiteral("\n"));
        return true;
      }
      // Holding Enter down sends once: repeated presses are swallowed without submitting.
      if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) submit();
      return true;
    }
  }
  if (watched == row_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    // The filter runs before the row has handled the event itself, so the field may not be in its
    // new place yet. The next turn of the event loop sees the final geometry.
    QTimer::singleShot(0, this, [this] { refreshRecording(); });
  }
  return QWidget::eventFilter(watched, event);
}

void ChatInput::refreshControls() {
  // One to five lines.
  const int lineHeight = QFontMetrics(field_->font()).lineSpacing();
  // Counts paragraphs, so a long line that wraps still counts as one. An empty field gets one
  // line, three paragraphs give three line heights plus 18, and beyond five the height stays and
  // the field scrolls.
  const int lines = std::clamp(static_cast<int>(field_->document()->blockCount()), 1, 5);
  field_->setFixedHeight(lines * lineHeight + 18);
  const bool hasText = !field_->toPlainText().isEmpty();
  const bool recording = isRecording_;
  // The send button and the microphone exclude each other. While recording the microphone stays
  // even if there is text, because it carries the gesture and, once locked, the tap that sends.
  sendButton_->setVisible(hasText && !recording);
  recordControl_->setVisible(!hasText || recording);
  attachButton_->setVisible(!hasText && !recording);
  paletteButton_->setVisible(!hasText && !recording);
  paletteButton_->setEnabled(static_cast<bool>(inputs_.onPaletteTap));
  field_->setCursorWidth(recording ? 0 : 1);
  field_->setReadOnly(recording);
}

void ChatInput::refreshStrip() {
  // A reply takes precedence when both messages are set. The title chosen further down follows the
  // same order.
  const std::optional<ChatMessage>& shown = inputs_.repliedMessage ? inputs_.repliedMessage : inputs_.selectedMessage;
  const int target = shown ? kStripHeight : 0;
  // Restarts the animation only for a new target, or when it is idle and the strip has the wrong
  // height. Repeated calls with the same message thus leave a strip that is still growing
  // undisturbed.
  if (stripHeight_->endValue().toInt() != target || (stripHeight_->state() != QAbstractAnimation::Running &&
                                                      strip_->height() != target)) {
    stripHeight_->stop();
    // Starting from the present height lets a strip turn round midway: one cancelled at 50 shrinks
    // from 50 and not from 80.
    stripHeight_->setStartValue(strip_->isVisible() ? strip_->height() : 0);
    stripHeight_->setEndValue(target);
    if (shown) strip_->show();
    stripHeight_->start();
  }
  // The old title and text are left in place so that the strip still has its content while it
  // shrinks.
  if (!shown) return;
  const ChatMessage& m = *shown;
  QColor title = FColors::cardTitle;
  QPalette pal = stripTitle_->palette();
  pal.setColor(QPalette::WindowText, title);
  stripTitle_->setPalette(pal);
  if (inputs_.repliedMessage) {
    stripTitle_->setText(QStringLiteral("پاسخ به ") + QString::fromStdString(m.author.firstName));
    stripIcon_->setPixmap(FIcons::pixmap(QStringLiteral("reply"), title, 20, devicePixelRatioF()));
  } else {
    stripTitle_->setText(QStringLiteral("ویرایش یادداشت"));
    stripIcon_->setPixmap(FIcons::pixmap(QStringLiteral("pencil"), title, 20, devicePixelRatioF()));
  }
  QString text;
  switch (m.kind) {
    case ChatMessageKind::text: text = QString::fromStdString(m.text); break;
    case ChatMessageKind::image:
    case ChatMessageKind::video: text = QString::fromStdString(m.metadataText("message")); break;
    case ChatMessageKind::audio: text = QStringLiteral("یادداشت صوتی"); break;
    case ChatMessageKind::custom: break;
  }
  QColor textColor = FColors::primaryTextColor;
  textColor.setAlphaF(0.5);
  pal = stripText_->palette();
  pal.setColor(QPalette::WindowText, textColor);
  stripText_->setPalette(pal);
  stripText_->setProperty("fullText", text);
  stripText_->setFullText(text);
  // The thumbnail by kind: the picture, or a glyph on black.
  for (QWidget* old : stripThumb_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  // Text and custom messages have no picture, and hiding the empty box gives its width to the
  // texts.
  stripThumb_->setVisible(m.kind != ChatMessageKind::text && m.kind != ChatMessageKind::custom);
  if (m.kind == ChatMessageKind::image) {
    FNetworkImage::Options o;
    o.url = QString::fromStdString(m.address);
    o.width = 60;
    o.height = 60;
    o.fit = ImageFit::cover;
    o.borderRadius = 5;
    auto* image = new FNetworkImage(o, stripThumb_);
    image->setObjectName(QStringLiteral("chatEditStripImage"));
    stripThumb_->layout()->addWidget(image);
  } else if (m.kind == ChatMessageKind::video || m.kind == ChatMessageKind::audio) {
    auto* glyph = new QLabel(stripThumb_);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("background: black;"));
    glyph->setPixmap(FIcons::pixmap(m.kind == ChatMessageKind::video ? QStringLiteral("play")
                                                                      : QStringLiteral("account-voice"),
                                    Qt::white, 30, devicePixelRatioF()));
    stripThumb_->layout()->addWidget(glyph);
  }
  // While the strip shows, the field keeps the keyboard.
  QTimer::singleShot(0, field_, [f = QPointer<QPlainTextEdit>(field_)] {
    // Focus is set a turn later, so the field may be gone or hidden by then, and both are checked.
    if (f && f->isVisible()) f->setFocus();
  });
}

// Brings the whole recording look in line with the present state. Clock ticks, gestures, animation
// frames and row resizes all come here, so it must stay cheap and give the same result when
// repeated.
void ChatInput::refreshRecording() {
  const bool active = isRecording_ && !isLocked_;
  const bool locked = isRecording_ && isLocked_;
  // Over the field from its left edge to 66 from the row's right edge.
  const QRect f = field_->geometry();
  const int left = std::min(f.left(), 6);
  // The 66 leaves the microphone free: 54 for the control, 6 for the row's margin and 6 of gap. In
  // a row of 400 with the left edge at 6, the overlay is 328 wide.
  const QRect over(left, 0, std::max(0, row_->width() - 66 - left), row_->height());
  // The overlay switched to slides in from 20 % of its width to the right while fading in.
  QWidget* shown = active ? overlayActive_ : locked ? overlayLocked_ : nullptr;
  if (shown != overlayShown_) {
    // Stored before the animation starts, because its value changes lead back into this method;
    // the nested call must find nothing left to switch.
    overlayShown_ = shown;
    overlayIn_->stop();
    if (shown) overlayIn_->start();
  }
  const double t = overlayIn_->state() == QAbstractAnimation::Running ? overlayIn_->currentValue().toDouble() : 1.0;
  for (QWidget* overlay : {overlayActive_, overlayLocked_}) {
    const bool on = overlay == shown;
    // At the start of the slide an overlay 328 wide stands 65 to the right, and at t = 1 it is in
    // place.
    overlay->setGeometry(on ? over.translated(static_cast<int>((1 - t) * 0.2 * over.width()), 0) : over);
    static_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect())->setOpacity(on ? t : 1.0);
    overlay->setVisible(on);
  }
  if (active) overlayActive_->update();
  if (locked) overlayLocked_->update();
  // The lock badge stands over whatever is above the bar.
  QWidget* host = parentWidget() ? parentWidget() : this;
  if (active) {
    // Made on first use and kept for later recordings, hidden in between.
    if (!lockBadge_) lockBadge_ = new ChatLockBadge(*this, host);
    // Has to come before show(): a hidden badge marks a new appearance, while on later frames it
    // is visible and its entrance must not start over.
    if (lockBadge_->isHidden()) badgeIn_->start();
    const QPoint micTop = recordControl_->mapTo(host, QPoint(0, 0));
    const double bob = (eased(lockHover_->currentValue().toDouble()) - 0.5) * 12;
    const double rise = std::min(slideUp_, 120.0);
    const int x = micTop.x() + (recordControl_->width() - lockBadge_->width()) / 2;
    // At rest the badge starts 84 above the top of the microphone: 54 - 62 - 20 - 56. It is 56
    // high, so 28 stay free beneath it. The bob adds up to 6 either way, and the finger lifts it
    // by up to 120.
    const int y = static_cast<int>(micTop.y() + recordControl_->height() - 62 - 20 - lockBadge_->height() + bob - rise);
    lockBadge_->move(x, y);
    lockBadge_->show();
    lockBadge_->raise();
  } else if (lockBadge_) {
    lockBadge_->hide();
  }
  recordControl_->update();
}

ChatInput::RecordState ChatInput::recordState() const {
  if (!isRecording_) return RecordState::idle;
  return isLocked_ ? RecordState::locked : RecordState::recording;
}

void ChatInput::onTick() {
  // Time is counted in ticks and not read from a clock. doStop compares this sum with the minimum
  // length.
  elapsedMs_ += ChatRecordClock::kTickMs;
  refreshRecording();
}

// At half its duration each loop has the value 0.5, which means no displacement, so the hint and
// the badge begin from their resting places.
void ChatInput::startLoops() {
  for (QVariantAnimation* a : {lockHover_, cancelFloat_}) {
    a->stop();
    a->setCurrentTime(a->duration() / 2);
    a->start();
    // Starting a stopped animation rewinds it to the beginning, so the middle is set once more.
    a->setCurrentTime(a->duration() / 2);
  }
}

// Leaves both loops stopped at their resting value, so nothing is painted displaced afterwards.
void ChatInput::stopLoops() {
  for (QVariantAnimation* a : {lockHover_, cancelFloat_}) {
    a->stop();
    a->setCurrentTime(a->duration() / 2);
  }
}

// --- recording ---

OwnedTask<> ChatInput::startRecording() {
  // busy_ is held through a whole start or stop, so a second request made meanwhile is dropped.
  // starting_ marks the start alone, which lets a release be remembered until the start is over.
  if (busy_ || isRecording_) co_return;
  busy_ = true;
  starting_ = true;
  pendingStop_.reset();
  co_await doStart();
  starting_ = false;
  // Must be cleared before the pending stop is carried out, since stopRecording turns back while
  // busy_ is set.
  busy_ = false;
  // A release that came during the start ends the recording now.
  if (pendingStop_) {
    const bool send = *pendingStop_;
    pendingStop_.reset();
    // A start that failed has nothing to stop.
    if (isRecording_) co_await stopRecording(send);
  }
}

OwnedTask<> ChatInput::doStart() {
  platform::MicrophonePermission& permission = platform::MicrophonePermission::current();
  platform::MicrophonePermission::Status status = co_await permission.request();
  if (status != platform::MicrophonePermission::Status::granted) {
    // After a permanent denial the settings are opened before asking again. A plain denial is
    // simply asked a second time. Only the second refusal ends the attempt with a message.
    if (status == platform::MicrophonePermission::Status::permanentlyDenied) co_await permission.openSettings();
    status = co_await permission.request();
    if (status != platform::MicrophonePermission::Status::granted) {
      pendingStop_.reset();
      Utility::showSnack(permissionMessage());
      co_return;
    }
  }
  if (!recorder_) recorder_ = platform::AudioRecorder::create();
  clock_->stop();
  // The recording look appears before the recorder has really started, so the press is answered
  // without delay. The failure branch below takes all of this back.
  isRecording_ = true;
  isLocked_ = false;
  cancelArmed_ = false;
  elapsedMs_ = 0;
  slideUp_ = slideLeft_ = 0;
  refreshControls();
  refreshRecording();
  startLoops();
  recordPath_ = newVoiceNotePath();
  // A reference of its own keeps the recorder alive across the wait, even if the member is given
  // up meanwhile.
  std::shared_ptr<platform::AudioRecorder> recorder = recorder_;
  // Closed while the recorder starts: what it began is ended and its file removed, also when it
  // began only after the close.
  auto abandoned = qScopeGuard([recorder, path = recordPath_] { discardRecording(recorder, path); });
  const bool started = co_await recorder->start(recordPath_, platform::AudioRecorder::Config{});
  // Reached only when the coroutine resumes. If its frame is destroyed during the wait, the guard
  // is still armed and does the clean-up.
  abandoned.dismiss();
  if (!started) {
    const bool noDevice = recorder->noDevice();
    // Undoes the early switch to recording. The recorder and path are dropped, so the next attempt
    // creates new ones, and a remembered release is forgotten because there is nothing for it to
    // end.
    isRecording_ = false;
    stopLoops();
    if (QFile::exists(recordPath_)) QFile::remove(recordPath_);
    recordPath_.clear();
    recorder_.reset();
    pendingStop_.reset();
    refreshControls();
    refreshRecording();
    Utility::showSnack(noDevice ? noMicrophoneMessage() : startFailedMessage(), true);
    co_return;
  }
  // Started only now, so the time the recorder needed to start does not count towards the note's
  // length.
  clock_->start();
}

// Takes the distance from the point of the press, where negative x is left and negative y is up:
// (-30, -50) gives a left slide of 30 and an upward slide of 50. Movement the other way counts as
// 0. Arming the cancel can be undone by sliding back, but locking cannot.
void ChatInput::handleRecordGesture(QPointF offset) {
  if (!isRecording_ || isLocked_) return;
  cancelArmed_ = offset.x() < -kCancelDistance;
  slideLeft_ = std::clamp(-offset.x(), 0.0, 120.0);
  slideUp_ = std::clamp(-offset.y(), 0.0, 140.0);
  if (offset.y() < -kLockDistance) {
    // Locking wins over a cancel armed by the same movement. The slides go back to zero because
    // the finger no longer steers anything.
    isLocked_ = true;
    cancelArmed_ = false;
    slideUp_ = slideLeft_ = 0;
    stopLoops();
  }
  refreshRecording();
}

// The start is checked first, as isRecording_ may still be false while permission is being asked.
// A release at that point is remembered instead of being lost.
void ChatInput::handleRecordRelease() {
  if (starting_) {
    // Still starting: the recording ends as soon as it runs.
    pendingStop_ = !cancelArmed_;
    return;
  }
  if (!isRecording_ || isLocked_) return;
  stopRecording(!cancelArmed_).detach();
}

OwnedTask<> ChatInput::stopRecording(bool send) {
  if (busy_) {
    // During a start the wish is noted and carried out when the start is over. During a stop a
    // further request is dropped, so the first decision about sending stands.
    if (starting_) pendingStop_ = send;
    co_return;
  }
  // Set here and cleared at the end of doStop, so no new recording can begin while the old one is
  // being finished.
  busy_ = true;
  co_await doStop(send);
}

OwnedTask<> ChatInput::doStop(bool send) {
  // The path, the recorder and this copy are declared before the guard, which refers to them.
  // Locals are destroyed in reverse order, so they still exist when it runs.
  const QString chosen = recordPath_;
  QString path;
  std::shared_ptr<platform::AudioRecorder> recorder = std::move(recorder_);
  // Closed while the recorder stops (the destructor no longer has it): the note is thrown away,
  // the recorder stopped and its file removed all the same.
  auto abandoned = qScopeGuard([&] { discardRecording(recorder, path.isEmpty() ? chosen : path); });
  if (recorder) {
    // Has to be asked before stop(), after which the answer would say nothing about the state
    // until then.
    const bool wasRecording = co_await recorder->isRecording();
    const std::optional<QString> written = co_await recorder->stop();
    // The reported path is used if there is one. With no report, or an empty one from a recorder
    // that was not running, the planned path stands in. An empty report from a running recorder
    // stays empty, and the branch below discards the note.
    path = written.value_or(QString());
    if (!wasRecording && path.isEmpty()) path = chosen;
    if (!written) path = chosen;
  }
  abandoned.dismiss();
  clock_->stop();
  // A note is kept only if it is wanted, has a path and lasted longer than the minimum; one of
  // exactly the minimum is discarded. elapsedMs_ is reset further down, so it has to be read
  // before that.
  if (!send || path.isEmpty() || elapsedMs_ <= kMinRecordMs) {
    const QString doomed = path.isEmpty() ? chosen : path;
    if (!doomed.isEmpty() && QFile::exists(doomed)) QFile::remove(doomed);
    // Released too soon to keep (not cancelled): a tap, which would otherwise do nothing seen.
    if (send && elapsedMs_ <= kMinRecordMs) Utility::showSnack(holdToRecordMessage());
  } else if (inputs_.onAudioRecorded) {
    // From here on the file is the callback's to keep or remove. busy_ is still set during the
    // call, so a recording requested from inside it is refused.
    inputs_.onAudioRecorded(path);
  }
  isRecording_ = isLocked_ = cancelArmed_ = false;
  elapsedMs_ = 0;
  slideUp_ = slideLeft_ = 0;
  recordPath_.clear();
  stopLoops();
  busy_ = false;
  refreshControls();
  refreshRecording();
}

// --- the microphone ---

int ChatRecordControl::longPressMs() { return 500; }

ChatRecordControl::ChatRecordControl(ChatInput& input, QWidget* parent)
    : QWidget(parent), input_(input), longPress_(new QTimer(this)) {
  setObjectName(QStringLiteral("chatRecordControl"));
  setFixedSize(54, 54);
  setCursor(Qt::PointingHandCursor);
  longPress_->setSingleShot(true);
  longPress_->setInterval(longPressMs());
  // longPressed_ is set before the start is requested, so moves and the release that follow are
  // passed to the input even while permission is still being asked.
  connect(longPress_, &QTimer::timeout, this, [this] {
    if (!pressed_) return;
    longPressed_ = true;
    input_.startRecording().detach();
  });
}

void ChatRecordControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
  // Idle, the control is just a faint outline icon. The filled circle below is for both ways of
  // recording.
  if (!input_.isRecording()) {
    QColor c = FColors::secondaryTextColor;
    c.setAlpha(150);
    FIcons::paint(p, QRectF(circle.center() - QPointF(13, 13), QSizeF(26, 26)), QStringLiteral("microphone-outline"),
                  c);
    return;
  }
  QColor shadow(0, 0, 0, 50);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(circle.translated(0, 2));
  QLinearGradient g(circle.topLeft(), circle.bottomRight());
  g.setColorAt(0, kBlueStart);
  g.setColorAt(1, kBlueEnd);
  p.setBrush(g);
  p.drawEllipse(circle);
  const QRectF glyph(circle.center() - QPointF(13, 13), QSizeF(26, 26));
  if (input_.isLocked()) {
    // Flipping around the glyph's centre keeps it in place; flipping around the origin would throw
    // it out of the circle. The saved state confines the flip to this icon.
    p.save();
    // Mirrored under right-to-left text.
    p.translate(glyph.center());
    p.scale(-1, 1);
    p.translate(-glyph.center());
    FIcons::paint(p, glyph, QStringLiteral("send"), Qt::white);
    p.restore();
  } else {
    FIcons::paint(p, glyph, QStringLiteral("microphone"), Qt::white);
  }
}

void ChatRecordControl::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  longPressed_ = false;
  // Screen coordinates, so the measured slide depends on the pointer alone and not on where the
  // control lies.
  pressAt_ = event->globalPosition();
  // On a locked recording the long press is left out, so that the press can become the tap that
  // sends.
  if (!input_.isLocked()) longPress_->start();
}

void ChatRecordControl::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // Moves before the long press are ignored, but the distance is still measured from the original
  // press, so an early slide counts once recording begins.
  if (pressed_ && longPressed_) input_.handleRecordGesture(event->globalPosition() - pressAt_);
}

// The release ending a long press goes to the input, which ignores it if the running recording has
// just been locked. A later short press then arrives here as a tap.
void ChatRecordControl::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // Without this a short tap would still start a recording when the timer ran out, or leave it
  // running into the next press.
  longPress_->stop();
  if (longPressed_) {
    longPressed_ = false;
    input_.handleRecordRelease();
    return;
  }
  // A tap: on the locked control it sends, otherwise nothing.
  if (input_.isLocked() && rect().contains(event->position().toPoint())) input_.stopRecording(true).detach();
}

}  // namespace app
