/*
 * Covers the app with a lock that opens by the right code or a passed biometric check, and pauses
 * typing for longer and longer after runs of wrong codes. show() copies what the dialog needs into
 * a LockConfig, which LockBody reads. A full row of boxes goes from edited() to check(), which
 * verifies it on a pool thread, and back to checked() on the interface thread. A pass of either
 * kind ends in unlock(); a wrong code shakes the row and counts in LockAttempts, which is shared
 * by the whole process and so outlives a single dialog.
 */
#include "app/common/dialog/lock_dialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoroTask>

#include <climits>
#include <cmath>
#include <exception>
#include <memory>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_network_image.h"
#include "common/dialog/frame_parts.h"
#include "local_database/entities/settings.h"
#include "local_database/util/util.h"
#include "platform/biometric_auth.h"

Q_LOGGING_CATEGORY(lcLock, "folvan.lock")

namespace app {

// ---- LockAttempts ----

qint64 LockAttempts::failed(qint64 nowMs) {
  ++wrong_;
  // Only each perPause-th wrong code in a row starts a pause; the others return 0. The count is
  // kept through a pause, so the next one needs perPause further wrong codes and lasts twice as
  // long.
  if (wrong_ % perPause != 0) return 0;
  // 30 s, 60 s, 120 s, ...; the doubling stops at about a day.
  const int doublings = qMin(wrong_ / perPause - 1, 12);
  // The first pause shifts by 0, the second by 1, the third by 2. From the thirteenth on the shift
  // stays at 12, a factor of 4096, which also keeps the shift from overflowing as the count grows.
  pausedUntil_ = nowMs + (firstPauseMs << doublings);
  return pausedUntil_;
}

// Clears the pause as well as the count, so a biometric pass during a pause lets typing start
// afresh.
void LockAttempts::succeeded() {
  wrong_ = 0;
  pausedUntil_ = 0;
}

// One count for all lock dialogs: closing the dialog and opening it again neither forgets the
// wrong codes nor ends a pause.
LockAttempts& LockAttempts::process() {
  static LockAttempts attempts;
  return attempts;
}

// ---- LockDialog ----

namespace {

constexpr int kBoxSide = 45;
constexpr int kBoxGap = 15;
// Room above and below the boxes for the rotated row while it shakes.
constexpr int kShakeRoom = 10;
constexpr int kShakeMs = 200;
constexpr qreal kShakeDegrees = 5;
constexpr qreal kShakesPerSecond = 8;

// Box fields show no text cursor.
class NoCursorStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// QWidget::setStyle does not take ownership, so one style object serves the boxes of every dialog
// and is never deleted; it has to outlive each field that uses it.
QStyle* noCursorStyle() {
  static auto* style = new NoCursorStyle;
  return style;
}

// The row of code boxes. While it shakes it draws a picture of the boxes turned about its
// centre instead of the boxes themselves.
class ShakeRow : public QWidget {
 public:
  explicit ShakeRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(LockDialog::rowName));
    setLayoutDirection(Qt::LeftToRight);
    const int width = LockDialog::boxCount * kBoxSide + (LockDialog::boxCount - 1) * kBoxGap;
    // With four boxes the row is 4 * 45 + 3 * 15 = 225 wide and 45 + 2 * 10 = 65 high. Turned by 5
    // degrees, the picture reaches about 32.2 above and below the centre, just inside the 32.5
    // there is. A larger angle or more boxes need more kShakeRoom.
    setFixedSize(width, kBoxSide + 2 * kShakeRoom);
    boxes_ = new QWidget(this);
    boxes_->setGeometry(0, kShakeRoom, width, kBoxSide);
    auto* row = new QHBoxLayout(boxes_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBoxGap);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kShakeMs);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      // Eight turns a second over the eased time, at most 5 degrees either way.
      const qreal seconds = value.toReal() * kShakeMs / 1000.0;
      angle_ = kShakeDegrees * std::sin(2 * M_PI * kShakesPerSecond * seconds);
      update();
    });
    // The sine does not end at zero: 0.2 s at 8 turns a second is 1.6 turns, which leaves the row
    // about 3 degrees off. The angle is therefore reset here, and the real boxes come back in
    // place of the picture.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
      angle_ = 0;
      snapshot_ = QPixmap();
      boxes_->show();
      update();
    });
  }

  QWidget* boxes() const { return boxes_; }
  QHBoxLayout* boxLayout() const { return static_cast<QHBoxLayout*>(boxes_->layout()); }
  bool isShaking() const { return animation_->state() == QAbstractAnimation::Running; }

  // The picture is taken once, at the start, so whatever the boxes should look like during the
  // shake has to be set before this call. The boxes are hidden only after the grab, or they would
  // show through behind the turning picture.
  void shake() {
    animation_->stop();
    snapshot_ = boxes_->grab();
    boxes_->hide();
    animation_->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A null picture means no shake is running: the boxes are then visible children and paint
    // themselves.
    if (snapshot_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    // The size in logical units, not pixels: on a screen with a ratio of 2, a 450 by 90 pixmap
    // still counts as 225 by 45 and stays centred on the origin moved above.
    const QSizeF size = snapshot_.deviceIndependentSize();
    painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), snapshot_);
  }

 private:
  QWidget* boxes_;
  QVariantAnimation* animation_;
  QPixmap snapshot_;
  qreal angle_ = 0;
};

// The tappable biometric control: a fingerprint and its text on a pale box.
class BiometricButton : public QWidget {
 public:
  BiometricButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QString::fromLatin1(LockDialog::biometricName));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 5, 10, 5);
    column->setSpacing(5);
    auto* icon = new frame::IconView(QStringLiteral("fingerprint"), 45, [] { return FColors::secondaryTextColor; }, this);
    icon->setFixedSize(45, 45);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("ورود با اثر انگشت یا تشخیص چهره"), this);
    label->setFont(appFont(FontSize::medium));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
    label->setPalette(pal);
    column->addWidget(label, 0, Qt::AlignHCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = FColors::primaryBackground;
    fill.setAlphaF(0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // QWidget ignores a press by default, which would pass it to the parent, and the release would
  // go there too. Accepting it brings the release back here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  // The tap counts on release and only inside the button, so sliding off before letting go cancels
  // it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// What one opening of the dialog needs, filled by show() and read-only for the body. show()
// returns early without a lock password, so verifier holds a non-empty value here.
struct LockConfig {
  bool fingerprint = false;
  bool biometricOffered = false;
  std::optional<std::string> verifier;
  QString profileImage;
  std::function<void()> onSubmitted;
};

// The biometric check; any exception of the layer counts as a failure.
QCoro::Task<bool> biometricCheck() {
  // Callers get a single answer: an unsupported device, a refused check and an exception all come
  // out as false.
  platform::BiometricAuth& layer = platform::BiometricAuth::current();
  try {
    if (!layer.isSupported()) co_return false;
    platform::BiometricAuth::Prompt prompt;
    prompt.reason = QStringLiteral("احراز هویت توسط اثر انگشت");
    prompt.title = QStringLiteral("لطفا انگشت خود را روی حسگر قرار دهید");
    prompt.alternativeButton = QStringLiteral("با رمز عبور وارد می شوم");
    co_return co_await layer.authenticate(prompt);
  } catch (const std::exception& error) {
    qCDebug(lcLock) << "biometric check failed:" << error.what();
  } catch (...) {
    qCDebug(lcLock) << "biometric check failed";
  }
  co_return false;
}

class LockBody : public QWidget {
 public:
  LockBody(std::shared_ptr<const LockConfig> config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("lockBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(50, 20, 50, 20);
    column->setSpacing(0);
    column->addSpacing(20);
    FNetworkImage* avatar = FNetworkImage::avatar(config_->profileImage, 120, 120, std::nullopt, this);
    avatar->setObjectName(QString::fromLatin1(LockDialog::avatarName));
    avatar->setFixedSize(120, 120);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* prompt = new QLabel(LockDialog::promptText(), this);
    prompt->setObjectName(QString::fromLatin1(LockDialog::promptName));
    prompt->setFont(appFont(FontSize::medium));
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    QPalette promptPalette = prompt->palette();
    promptPalette.setColor(QPalette::WindowText, FColors::primaryTextColor);
    prompt->setPalette(promptPalette);
    column->addWidget(prompt);
    // The row already has kShakeRoom of empty space above its boxes, so 12 - 10 = 2 more makes the
    // visible gap 12.
    column->addSpacing(12 - kShakeRoom);
    row_ = new ShakeRow(this);
    for (int i = 0; i < LockDialog::boxCount; ++i) {
      auto* box = new FInputView2(QString(), 1, 1, row_->boxes());
      box->setObjectName(LockDialog::boxName(i + 1));
      box->setFixedSize(kBoxSide, kBoxSide);
      box->setMaxLength(1);
      box->setObscure(true);
      box->setFontSize(FontSize::xxLarge);
      box->setCornerRadius(4);
      box->setOutlined(true);
      box->setTextAlignment(Qt::AlignCenter);
      box->lineEdit()->setStyle(noCursorStyle());
      box->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
      box->setChangeAction([this, i](const QString& text) { edited(i, text); });
      row_->boxLayout()->addWidget(box);
      boxes_[i] = box;
    }
    column->addWidget(row_, 0, Qt::AlignHCenter);
    // The red and the shake are gone in a third of a second: the words stay.
    error_ = new QLabel(LockDialog::wrongCodeText(), this);
    error_->setObjectName(QString::fromLatin1(LockDialog::errorName));
    error_->setFont(appFont(FontSize::medium));
    error_->setAlignment(Qt::AlignCenter);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, materialColor(MaterialSwatch::red, FColors::nightMode ? 300 : 700));
    error_->setPalette(errorPalette);
    // Its room is kept while hidden, so that the dialog does not jump.
    QSizePolicy keep = error_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    error_->setSizePolicy(keep);
    error_->hide();
    column->addWidget(error_, 0, Qt::AlignHCenter);
    column->addSpacing(kShakeRoom);
    if (config_->biometricOffered) {
      column->addSpacing(10);
      auto* button = new BiometricButton([this] { startBiometric(); }, this);
      column->addWidget(button, 0, Qt::AlignHCenter);
      column->addSpacing(10);
    }
    QTimer::singleShot(LockDialog::firstFocusMs, this, [this] { focusFirst(); });
    // The dialog may open while a pause from an earlier one is still running; the boxes then start
    // disabled and the timer for its end is set here.
    applyPause();
    if (config_->biometricOffered) startBiometric();
  }

 private:
  void focusFirst() {
    if (boxes_[0]->isEnabled()) boxes_[0]->lineEdit()->setFocus(Qt::OtherFocusReason);
  }

  // Moves the focus along with typing: a character in the first box leads to the second, and
  // emptying the third leads back to the second. The code is checked as soon as every box is
  // filled, in whatever order that happened, so there is no submit button.
  void edited(int index, const QString& text) {
    // Changes that arrive while a code is being checked must not start a second check or move the
    // focus.
    if (checking_) return;
    if (!text.isEmpty()) error_->hide();
    if (!text.isEmpty() && index < LockDialog::boxCount - 1) {
      boxes_[index + 1]->lineEdit()->setFocus(Qt::OtherFocusReason);
    } else if (text.isEmpty() && index > 0) {
      boxes_[index - 1]->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
    QString code;
    for (FInputView2* box : boxes_) code += box->text();
    if (code.size() != LockDialog::boxCount) return;
    check(code);
  }

  // The stored verifier is a slow hash: it is checked off the interface thread, the boxes
  // read-only meanwhile.
  void check(const QString& code) {
    checking_ = true;
    for (FInputView2* box : boxes_) box->setReadOnly(true);
    localdb::Settings record;
    record.lockPassword = config_->verifier;
    const std::string typed = code.toStdString();
    // Codes are set with ASCII digits; one set before as typed still opens.
    const std::string ascii = localdb::Util::fixNumbers(typed);
    QPointer<LockBody> self(this);
    QThreadPool::globalInstance()->start([self, record, typed, ascii] {
      // Two checks at most: when the typed code is already ASCII both strings are equal and the
      // slow hash runs once.
      const bool right = record.verifyLockPassword(ascii) || (ascii != typed && record.verifyLockPassword(typed));
      // `self` is only read on the interface thread, where the posted call runs.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [self, right] { if (self) self->checked(right); }, Qt::QueuedConnection);
    });
  }

  // Runs on the interface thread with the result of check(). The steps for a wrong code are
  // ordered: the boxes are emptied and marked red before shake() takes its picture, and the
  // attempt is counted before applyPause() reads the count's outcome.
  void checked(bool right) {
    checking_ = false;
    for (FInputView2* box : boxes_) box->setReadOnly(false);
    if (right) {
      LockAttempts::process().succeeded();
      unlock(true);
      return;
    }
    for (FInputView2* box : boxes_) {
      box->setText(QString());
      box->lineEdit()->deselect();
      box->setError(true);
    }
    hasError_ = true;
    error_->show();
    row_->shake();
    QTimer::singleShot(LockDialog::errorMs, this, [this] {
      hasError_ = false;
      for (FInputView2* box : boxes_) box->setError(false);
      // The focus returns to the first box only after the red is gone; focusFirst() does nothing
      // if a pause has disabled the boxes by then.
      QTimer::singleShot(LockDialog::refocusMs, this, [this] { focusFirst(); });
    });
    LockAttempts::process().failed(QDateTime::currentMSecsSinceEpoch());
    applyPause();
  }

  // While the wrong codes in a row have paused typing, the boxes stay disabled.
  void applyPause() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const LockAttempts& attempts = LockAttempts::process();
    const bool paused = attempts.isPaused(now);
    for (FInputView2* box : boxes_) box->setEnabled(!paused);
    if (!paused) return;
    qCDebug(lcLock) << "too many wrong codes: typing paused for" << (attempts.pausedUntil() - now) / 1000 << "s";
    // The extra millisecond puts the timer past the end of the pause rather than on it, and the
    // cap keeps the wait within the int a timer takes. Should it fire while the pause still holds,
    // applyPause() disables the boxes again and waits for the rest.
    QTimer::singleShot(static_cast<int>(qMin<qint64>(attempts.pausedUntil() - now + 1, INT_MAX)), this, [this] {
      applyPause();
      focusFirst();
    });
  }

  // Runs once when the dialog opens and again on each tap of the button. A failed check is not
  // counted as a wrong code and leaves the boxes as they are. The callback is tied to this body,
  // so a result that comes after the body is destroyed is dropped.
  void startBiometric() {
    QCoro::connect(biometricCheck(), this, [this](bool passed) {
      if (!passed) return;
      LockAttempts::process().succeeded();
      unlock(false);
    });
  }

  // Closes the lock and runs the caller's action.
  void unlock(bool) {
    ModalRoute* route = ModalRoute::of(this);
    // A code and a biometric check can be under way together and both pass. The second one stops
    // here, so the route is popped and onSubmitted called only once.
    if (!route || route->isClosing() || unlocked_) return;
    unlocked_ = true;
    route->pop();
    // Any opening, by code or biometric check, lets the opener go on.
    if (config_->onSubmitted) config_->onSubmitted();
  }

  std::shared_ptr<const LockConfig> config_;
  FInputView2* boxes_[LockDialog::boxCount] = {};
  ShakeRow* row_ = nullptr;
  QLabel* error_ = nullptr;
  bool hasError_ = false;
  // True from the moment a full code is handed to the pool until its result is back on the
  // interface thread.
  bool checking_ = false;
  bool unlocked_ = false;
};

}  // namespace

LockDialog::LockDialog(const localdb::Settings& settings, QString profileImage, std::function<void()> onSubmitted)
    : fingerprintEnabled_(settings.canUnlockUsingFingerprint),
      verifier_(settings.lockPassword),
      profileImage_(std::move(profileImage)),
      onSubmitted_(std::move(onSubmitted)) {}

const QString& LockDialog::wrongCodeText() {
  static const QString text = QStringLiteral("رمز عبور اشتباه است");
  return text;
}

const QString& LockDialog::promptText() {
  static const QString text = QStringLiteral("رمز عبور 4 رقمی قفل برنامه را وارد کنید");
  return text;
}

// Numbers start at 1: the box at index 0 is named lockBox1.
QString LockDialog::boxName(int number) { return QStringLiteral("lockBox%1").arg(number); }

// Returns null and opens nothing when no lock password is set. onSubmitted is not called in that
// case, so an opener that waits for it has to look at the returned route.
QPointer<ModalRoute> LockDialog::show(QWidget* context) const {
  if (!verifier_ || verifier_->empty()) {
    qCDebug(lcLock) << "the lock is not shown: the settings hold no lock password, so no code could open it";
    return nullptr;
  }
  auto config = std::make_shared<LockConfig>();
  config->fingerprint = fingerprintEnabled_;
  // Where the device offers no biometric check there is neither a prompt nor its button.
  config->biometricOffered = fingerprintEnabled_ && platform::BiometricAuth::current().isSupported();
  config->verifier = verifier_;
  config->profileImage = profileImage_;
  config->onSubmitted = onSubmitted_;

  DialogInfo info;
  info.width = 550;
  info.hasHeader = false;
  info.hasDivider = false;
  info.hasCloseButton = false;
  // With no close button, no dismissal by the barrier and no going back, the user leaves through
  // unlock().
  info.barrierDismissible = false;
  info.backAllowed = false;
  info.onBack = onBack_;
  info.builder = [config](QWidget* parent, const std::function<void()>&) -> QWidget* {
    return new LockBody(config, parent);
  };
  return BaseDialog(std::move(info)).show(context);
}

}  // namespace app
