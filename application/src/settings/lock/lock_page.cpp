/*
 * Lets the user turn a four-digit application lock on or off, change its code and choose
 * fingerprint unlocking. LockView turns taps into events, LockBloc writes the change through
 * SettingsRepository and emits a new state, and render brings the widgets in line with that state.
 * Taps are ignored until the status is normal. If the stored settings say locked, the first event
 * leads to the lock status instead, which hides the rows behind a LockDialog until the code is
 * entered. New codes come from ChangePasswordDialog, which asks for them twice.
 */
#include "app/settings/lock/lock_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/lock_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/number_input_row.h"
#include "app/common/widget/simple_menu_widget.h"
#include "local_database/entities/settings.h"
#include "local_database/util/util.h"
#include "platform/biometric_auth.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"
#include "settings/settings_kit.h"

namespace app {

namespace kit = settings_kit;

namespace {

// A switch row whose whole width is the control.
class SwitchRow : public SettingSwitch {
 public:
  // A tap does not move the switch itself. It only calls onTap, and LockView::render sets the
  // value from the state, so a refused change leaves the switch where it was.
  SwitchRow(const QString& label, std::function<void()> onTap)
      : SettingSwitch(label, false, {}), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // A press that is dragged off the row before the release does nothing, which lets the user back
  // out of a tap.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// ---- LockBloc ----

LockBloc::LockBloc(repository::ApplicationRepository& repository) : Bloc(fLockState{}), repository_(repository) {
  on<LockInitialEvent>([this](const LockInitialEvent&) { onInitial(); });
  on<LockChangeFingerprintEvent>([this](const LockChangeFingerprintEvent& e) { onChangeFingerprint(e); });
  on<LockPasswordChangedEvent>([this](const LockPasswordChangedEvent& e) { onPasswordChanged(e); });
  on<LockPasswordEnteredEvent>([this](const LockPasswordEnteredEvent&) { onPasswordEntered(); });
  on<LockPasswordDisableEvent>([this](const LockPasswordDisableEvent&) { onPasswordDisable(); });
}

const QString& LockBloc::unsupportedMessage() {
  static const QString text = QStringLiteral("دستگاه شما قادر به پشتیبانی از این قابلیت نمی باشد!");
  return text;
}

// Stored settings with locked true give the status lock, so the code is asked for before the rows
// appear; with locked false the page goes straight to normal.
void LockBloc::onInitial() {
  const localdb::Settings settings = repository::SettingsRepository(repository_).getSettings();
  fLockState next = state();
  next.status = settings.locked ? LockStatus::lock : LockStatus::normal;
  next.locked = settings.locked;
  next.fingerprint = settings.canUnlockUsingFingerprint;
  emitState(next);
}

void LockBloc::onChangeFingerprint(const LockChangeFingerprintEvent& event) {
  // The same check in both directions: a device that cannot check biometrics changes nothing.
  if (!platform::BiometricAuth::current().isSupported()) {
    Utility::showSnack(unsupportedMessage(), true);
    return;
  }
  // When the setting is not stored, no state is emitted and the switch keeps its old value.
  if (!repository::SettingsRepository(repository_).setFingerprint(event.enabled)) return;
  fLockState next = state();
  next.status = LockStatus::normal;
  next.fingerprint = event.enabled;
  emitState(next);
}

const QString& LockBloc::changedMessage() {
  static const QString text = QStringLiteral("رمز عبور قفل برنامه تغییر کرد");
  return text;
}
const QString& LockBloc::enabledMessage() {
  static const QString text = QStringLiteral("قفل برنامه با رمز عبور جدید فعال شد");
  return text;
}
const QString& LockBloc::notStoredMessage() {
  static const QString text = QStringLiteral("رمز عبور ذخیره نشد، دوباره تلاش کنید");
  return text;
}

void LockBloc::onPasswordChanged(const LockPasswordChangedEvent& event) {
  // Persian and Arabic-Indic digits count as the same code as ASCII ones.
  const std::string code = localdb::Util::fixNumbers(event.password.toStdString());
  // A failed write leaves the state as it was, so a lock that was off still shows as off.
  if (!repository::SettingsRepository(repository_).setPassword(code)) {
    Utility::showSnack(notStoredMessage(), true);
    return;
  }
  // The message must be chosen before the new state is emitted: state() still holds the old value
  // here, where false means the lock has just been enabled and true means only its code changed.
  Utility::showSnack(state().locked ? changedMessage() : enabledMessage());
  fLockState next = state();
  next.status = LockStatus::normal;
  next.locked = true;
  emitState(next);
}

// Reached from the LockDialog callback in LockView::render. The normal status emitted here is what
// brings the hidden rows back.
void LockBloc::onPasswordEntered() {
  repository::SettingsRepository(repository_).setLock(true);
  fLockState next = state();
  next.status = LockStatus::normal;
  next.locked = true;
  emitState(next);
}

// No code is asked for at this point, since the status is normal only once the page is past its
// lock. The fingerprint choice is carried over unchanged in the state.
void LockBloc::onPasswordDisable() {
  if (!repository::SettingsRepository(repository_).setLock(false)) return;
  fLockState next = state();
  next.status = LockStatus::normal;
  next.locked = false;
  emitState(next);
}

// ---- ChangePasswordDialog ----

const QString& ChangePasswordDialog::repeatHeading() {
  static const QString text = QStringLiteral("تکرار رمز عبور");
  return text;
}
const QString& ChangePasswordDialog::shortError() {
  static const QString text = QStringLiteral("رمز عبور نمیتواند کمتر از 4 عدد باشد");
  return text;
}
const QString& ChangePasswordDialog::mismatchError() {
  static const QString text = QStringLiteral("رمز عبور و تکرار آن یکسان نمی باشند");
  return text;
}

// The texts, the callback and the progress through the two steps live in a shared Data block.
// openPasswordDialog uses this object as a temporary, so the widgets' lambdas hold the block and
// not the object.
ChangePasswordDialog::ChangePasswordDialog(QString title, QString heading, QString hint,
                                           std::function<void(const QString&)> onSubmit)
    : data_(std::make_shared<Data>()) {
  data_->title = std::move(title);
  data_->heading = std::move(heading);
  data_->hint = std::move(hint);
  data_->onSubmit = std::move(onSubmit);
}

// One row of boxes serves both steps: the first four digits are kept in data, the labels are
// switched, and the next four are compared with them. Only a match closes the dialog and calls
// onSubmit.
QPointer<ModalRoute> ChangePasswordDialog::show(QWidget* context) {
  DialogInfo info;
  info.width = 550;
  info.title = data_->title;
  info.icon = QStringLiteral("lock");
  auto data = data_;
  info.builder = [data](QWidget*, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    auto* heading = kit::text(data->heading, 20, FColors::primaryTextColor, true);
    heading->setObjectName(QLatin1String(headingName));
    heading->setAlignment(Qt::AlignCenter);
    auto* hint = kit::text(data->hint, 13, FColors::secondaryTextColor);
    hint->setObjectName(QLatin1String(hintName));
    hint->setAlignment(Qt::AlignCenter);
    auto* boxesState = new NumberInputState(4, std::nullopt, body);
    auto* row = new NumberInputRow(4, 0, boxesState);
    row->setObjectName(QLatin1String(rowName));
    row->setObscure(true);
    row->setDigitsOnly(true);
    // The boxes share the row's width: centred alone it would be as narrow as its hint, the
    // boxes slivers. Each gets a square of the login's code boxes and a small gap.
    row->setFixedWidth(4 * (NumberInputRow::boxHeight + 10));
    // A red that reads on the dialog's ground, light by night and dark by day.
    auto* error = kit::text(QString(), 14, FColors::nightMode ? QColor(0xE5, 0x73, 0x73) : QColor(0xC6, 0x28, 0x28));
    error->setObjectName(QLatin1String(errorName));
    error->setAlignment(Qt::AlignCenter);
    error->hide();
    column->addWidget(heading);
    column->addWidget(hint);
    column->addWidget(row, 0, Qt::AlignHCenter);
    column->addWidget(error);
    QPointer<QWidget> guard = body;
    // The first box takes the focus once the dialog is shown.
    QTimer::singleShot(200, body, [boxesState] {
      if (QWidget* first = boxesState->getFocus(0)) first->setFocus();
    });
    const auto showError = [data, error, guard](const QString& text) {
      error->setText(text);
      error->show();
      // Each error takes a new serial so that an older timer cannot hide a newer message. If error
      // 2 appears while the timer of error 1 is running, that timer finds 1 against 2 and leaves
      // the text alone.
      const int serial = ++data->errorSerial;
      QTimer::singleShot(errorMs, error, [data, error, serial] {
        if (serial == data->errorSerial) error->hide();
      });
    };
    // The boxes emptied for the next four digits, typed from the first box on.
    const auto restart = [boxesState] {
      boxesState->fill(QString());
      if (QWidget* first = boxesState->getFocus(0)) first->setFocus();
    };
    // Runs each time the row reports completion; firstStep tells which of the two entries it was.
    row->setOnComplete([data, boxesState, heading, hint, showError, restart, body] {
      if (data->firstStep) {
        // The digits must be read before restart empties the boxes.
        data->first = boxesState->text();
        restart();
        data->heading = repeatHeading();
        data->hint = QStringLiteral(" در صورت فراموش کردن رمز باید برنامه را حذف و مجددا نصب کنید.");
        heading->setText(data->heading);
        hint->setText(data->hint);
        data->firstStep = false;
        return;
      }
      data->second = boxesState->text();
      // A repeat refused leaves no digits behind: the repeat is typed again at once.
      if (data->first.size() < 4 || data->first != data->second) {
        // firstStep stays false and data->first is kept, so only the repeat is typed again. After
        // 1234 and then 1243, the mismatch error shows and the next entry is still compared with
        // 1234.
        restart();
        return showError(data->first.size() < 4 ? shortError() : mismatchError());
      }
      // Both are copied to locals before the close, so the call after it does not depend on
      // captures that may go with the dialog's widgets.
      const QString code = data->first;
      auto onSubmit = data->onSubmit;
      BaseDialog::close(body);
      if (onSubmit) onSubmit(code);
    });
    return body;
  };
  return BaseDialog(info).show(context);
}

// ---- LockView ----

const QString& LockView::title() {
  static const QString text = QStringLiteral("تنظیمات قفل برنامه");
  return text;
}

LockView::LockView(LockBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(bloc), repository_(repository) {
  setObjectName(QStringLiteral("lockView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 10, 0, 10);
  // The rows share one container so that render can hide them all at once while the lock is up.
  column_ = new QWidget;
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(10, 0, 10, 0);
  column->setSpacing(0);

  auto* first = new kit::Card;
  auto* firstLayout = new QVBoxLayout(first);
  firstLayout->setContentsMargins(10, 0, 10, 0);
  firstLayout->setSpacing(0);
  auto* lockRow = new SwitchRow(QStringLiteral("قفل برنامه"), [this] { tapLock(); });
  lockRow->setObjectName(QLatin1String(lockRowName));
  lockRow->setFixedHeight(50);
  lockRow_ = lockRow;
  MenuModel change(QStringLiteral("تغییر رمز عبور"));
  change.icon = QStringLiteral("form-textbox-password");
  auto* changeRow = new SimpleMenuWidget(change);
  changeRow->setObjectName(QLatin1String(changeRowName));
  changeRow->setTapAction([this] { tapChange(); });
  firstLayout->addWidget(lockRow);
  firstLayout->addWidget(kit::divider());
  firstLayout->addWidget(changeRow);
  column->addWidget(first);
  column->addSpacing(10);
  column->addWidget(kit::text(
      QStringLiteral("تذکر: در صورتی که رمز عبور خود را فراموش کنید، لازم است که برنامه را پاک کرده و دوباره نصب نمایید."),
      14, FColors::secondaryTextColor));
  column->addSpacing(20);
  secondCard_ = new kit::Card;
  auto* secondLayout = new QVBoxLayout(secondCard_);
  secondLayout->setContentsMargins(10, 0, 10, 0);
  auto* fingerprintRow =
      new SwitchRow(QStringLiteral("باز کردن با اثر انگشت"), [this] { tapFingerprint(); });
  fingerprintRow->setObjectName(QLatin1String(fingerprintRowName));
  fingerprintRow->setFixedHeight(50);
  fingerprintRow_ = fingerprintRow;
  secondLayout->addWidget(fingerprintRow);
  column->addWidget(secondCard_);
  column->addSpacing(10);
  column->addStretch(1);
  outer->addWidget(column_);
  // A subscription alone would leave the widgets unset until the next state, so the current one is
  // drawn by hand right after.
  bloc_.subscribe(this, [this](const fLockState& state) { render(state); });
  render(bloc_.state());
}

// The side margins depend on the width and are worked out anew at each resize; the 10 above and
// below stays fixed.
void LockView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int margin = kit::sideMargin(width());
  layout()->setContentsMargins(margin, 10, margin, 10);
}

// The lock status opens the dialog and returns early; any other status updates the rows. It must
// cope with being called repeatedly with the same state.
void LockView::render(const fLockState& state) {
  if (state.status == LockStatus::lock) {
    // A further lock state must not stack a second dialog on the first. The flag is cleared below
    // once another status arrives.
    if (lockShown_) return;
    lockShown_ = true;
    const localdb::Settings settings = repository::SettingsRepository(repository_).getSettings();
    const auto user = repository_.accountRepository().getCurrentUser();
    // With no current user, or a user without an image, the dialog gets an empty string.
    const QString image = user ? QString::fromStdString(user->image.value_or("")) : QString();
    column_->hide();
    // Shown once the page stands in its window: the state may come before that.
    QTimer::singleShot(0, this, [this, settings, image] {
      // The dialog's callbacks may run after the bloc or the view is gone, so both are held
      // through QPointer and checked before use.
      QPointer<LockBloc> bloc = &bloc_;
      QPointer<LockView> self = this;
      // The back handler needs the route, but show returns it only after the handler has been
      // handed over. The shared slot bridges that: it is empty at first and filled by the
      // assignment below.
      auto lock = std::make_shared<QPointer<ModalRoute>>();
      *lock = LockDialog(settings, image, [bloc] {
        if (bloc) bloc->add(LockPasswordEnteredEvent{});
      })
          // Escape leaves the page, the lock and its code as they were.
          .setOnBack([self, lock] {
            if (!self) return;
            // The dialog is popped first, then the page beneath it is left. The walk up the
            // parents finds the LockPage; if there is none, only the dialog goes.
            if (*lock) (*lock)->pop();
            QWidget* page = self;
            while (page && !qobject_cast<LockPage*>(page)) page = page->parentWidget();
            if (page) Utility::leavePage(page);
          })
          .show(this);
    });
    return;
  }
  lockShown_ = false;
  // Any status other than normal keeps the rows hidden.
  column_->setVisible(state.status == LockStatus::normal);
  static_cast<SettingSwitch*>(lockRow_)->setValue(state.locked);
  static_cast<SettingSwitch*>(fingerprintRow_)->setValue(state.fingerprint);
  // Offered only where the device can check a fingerprint: elsewhere the switch would only refuse.
  secondCard_->setVisible(state.locked && platform::BiometricAuth::current().isSupported());
}

// Serves both enabling the lock and changing its code; only the title differs. Either way the code
// comes back as a LockPasswordChangedEvent, and is dropped if the bloc no longer exists.
void LockView::openPasswordDialog(const QString& title) {
  QPointer<LockBloc> bloc = &bloc_;
  ChangePasswordDialog(title, QStringLiteral("رمز عبور جدید"),
                       QStringLiteral("لطفا یک رمز عبور 4 رقمی برای قفل برنامه وارد کنید."),
                       [bloc](const QString& code) {
                         if (bloc) bloc->add(LockPasswordChangedEvent{code});
                       })
      .show(this);
}

// Switching off takes effect at once, while switching on always asks for a new code first, so
// closing the dialog early leaves the lock off.
void LockView::tapLock() {
  if (bloc_.state().status != LockStatus::normal) return;
  if (bloc_.state().locked) {
    bloc_.add(LockPasswordDisableEvent{});
  } else {
    openPasswordDialog(QStringLiteral("فعال کردن قفل برنامه"));
  }
}

void LockView::tapChange() {
  // There is no code to change while the lock is off, so the row then ignores taps.
  if (bloc_.state().status != LockStatus::normal || !bloc_.state().locked) return;
  openPasswordDialog(QStringLiteral("تغییر رمز عبور"));
}

void LockView::tapFingerprint() {
  if (bloc_.state().status != LockStatus::normal) return;
  // Asks for the opposite of the value in the state, not of what the switch shows. The bloc may
  // refuse, and the switch then stays put.
  bloc_.add(LockChangeFingerprintEvent{!bloc_.state().fingerprint});
}

// ---- LockPage ----

LockPage::LockPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<LockBloc>(repository)) {
  setObjectName(QStringLiteral("page_lock"));
  // The page's texts are Persian, so its rows run from right to left.
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new LockView(*bloc_, repository);
  ScaffoldBody::Options body;
  body.title = LockView::title();
  body.pageIcon = QStringLiteral("lock");
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Added last, when the view has already subscribed and can receive the state this event
  // produces.
  bloc_->add(LockInitialEvent{});
}

LockPage::~LockPage() = default;

}  // namespace app
