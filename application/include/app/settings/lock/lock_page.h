#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "app/app/bloc.h"
#include "app/common/common_export.h"

class QLabel;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;
class NumberInputRow;
class NumberInputState;

enum class LockStatus {
  open,    // nothing read yet
  normal,  // the page can be used
  lock,    // the lock is on: the current code must be typed first
};

struct fLockState {
  LockStatus status = LockStatus::open;
  bool locked = false;
  bool fingerprint = false;
};

struct LockInitialEvent {};
struct LockChangeFingerprintEvent {
  bool enabled = false;
};
struct LockPasswordChangedEvent {
  QString password;
};
struct LockPasswordEnteredEvent {};
struct LockPasswordDisableEvent {};

// The state holder of the lock settings: every change is stored at once through the settings
// repository (which keeps only a salted hash of the code).
class FOLVAN_APP_EXPORT LockBloc : public Bloc<fLockState> {
 public:
  explicit LockBloc(repository::ApplicationRepository& repository);

  static const QString& unsupportedMessage();  // "دستگاه شما قادر به پشتیبانی از این قابلیت نمی باشد!"
  // Said once a new code is stored: changed while the lock was on, or the lock turned on with it.
  static const QString& changedMessage();
  static const QString& enabledMessage();
  static const QString& notStoredMessage();

 private:
  void onInitial();
  void onChangeFingerprint(const LockChangeFingerprintEvent& event);
  void onPasswordChanged(const LockPasswordChangedEvent& event);
  void onPasswordEntered();
  void onPasswordDisable();

  repository::ApplicationRepository& repository_;
};

// The two-step dialog that asks for a new four-digit code and its repeat.
class FOLVAN_APP_EXPORT ChangePasswordDialog {
 public:
  ChangePasswordDialog(QString title, QString heading, QString hint, std::function<void(const QString&)> onSubmit);

  QPointer<ModalRoute> show(QWidget* context);

  static constexpr int errorMs = 2500;
  static const QString& repeatHeading();  // "تکرار رمز عبور"
  static const QString& shortError();     // "رمز عبور نمیتواند کمتر از 4 عدد باشد"
  static const QString& mismatchError();  // "رمز عبور و تکرار آن یکسان نمی باشند"
  static constexpr const char* rowName = "changePasswordBoxes";
  static constexpr const char* headingName = "changePasswordHeading";
  static constexpr const char* hintName = "changePasswordHint";
  static constexpr const char* errorName = "changePasswordError";

  struct Data {
    QString title, heading, hint;
    std::function<void(const QString&)> onSubmit;
    QString first, second;
    bool firstStep = true;
    QString error;
    int errorSerial = 0;
  };

 private:
  std::shared_ptr<Data> data_;
};

class FOLVAN_APP_EXPORT LockView : public QWidget {
  Q_OBJECT
 public:
  explicit LockView(LockBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  static const QString& title();  // "تنظیمات قفل برنامه"
  static constexpr const char* lockRowName = "lockSwitchRow";
  static constexpr const char* changeRowName = "lockChangeRow";
  static constexpr const char* fingerprintRowName = "lockFingerprintRow";

  void tapLock();
  void tapChange();
  void tapFingerprint();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const fLockState& state);
  void openPasswordDialog(const QString& title);

  LockBloc& bloc_;
  repository::ApplicationRepository& repository_;
  QWidget* column_ = nullptr;
  QWidget* lockRow_ = nullptr;
  QWidget* fingerprintRow_ = nullptr;
  QWidget* secondCard_ = nullptr;
  bool lockShown_ = false;
};

class FOLVAN_APP_EXPORT LockPage : public QWidget {
  Q_OBJECT
 public:
  explicit LockPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~LockPage() override;

  LockBloc& bloc() const { return *bloc_; }
  LockView* view() const { return view_; }

 private:
  BlocPtr<LockBloc> bloc_;
  LockView* view_ = nullptr;
};

}  // namespace app
