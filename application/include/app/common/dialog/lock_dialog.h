#pragma once

#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>

#include "app/common/common_export.h"

class QWidget;

namespace localdb {
struct Settings;
}

namespace app {

class ModalRoute;

// Wrong lock codes typed in a row. Every fifth one pauses typing: 30 s the first time, twice as
// long each time after. A right code starts the count again.
class FOLVAN_APP_EXPORT LockAttempts {
 public:
  static constexpr int perPause = 5;
  static constexpr qint64 firstPauseMs = 30'000;

  // Counts a wrong code typed at `nowMs`; answers the end of the pause it starts, or 0.
  qint64 failed(qint64 nowMs);
  void succeeded();

  int wrongInARow() const { return wrong_; }
  // Typing is paused until then (epoch milliseconds); 0 when it never was.
  qint64 pausedUntil() const { return pausedUntil_; }
  bool isPaused(qint64 nowMs) const { return nowMs < pausedUntil_; }

  // The count of the running program: reopening the lock does not reset it.
  static LockAttempts& process();

 private:
  int wrong_ = 0;
  qint64 pausedUntil_ = 0;
};

// The application lock: the user's picture, the words asking for the code and four code boxes,
// closed only by the right code or the device's biometric check. It cannot be dismissed: a click
// beside it does nothing and Escape runs the opener's way out (leaving the page or the program),
// if any, with the lock still standing. A typed code is checked against the settings record's stored verifier on a worker
// thread (the check is slow on purpose); the right one closes the lock and then runs
// `onSubmitted`, a wrong one empties the boxes, shows them red and shaking for 220 ms and
// gives the first box the focus 100 ms later; a line under them says the code was wrong until
// the next code is typed. A biometric success also closes it and runs
// `onSubmitted`.
class FOLVAN_APP_EXPORT LockDialog {
 public:
  // The verifier and the fingerprint permission are read from `settings`.
  LockDialog(const localdb::Settings& settings, QString profileImage, std::function<void()> onSubmitted = {});

  // Opens the lock over the whole application and returns at once. A record without a lock
  // password could never be opened by a code: nothing is shown then (nullptr).
  QPointer<ModalRoute> show(QWidget* context) const;

  // What Escape does instead of closing the lock.
  LockDialog& setOnBack(std::function<void()> onBack) {
    onBack_ = std::move(onBack);
    return *this;
  }

  bool fingerprintEnabled() const { return fingerprintEnabled_; }
  const QString& profileImage() const { return profileImage_; }

  static constexpr int boxCount = 4;
  // The boxes are named "lockBox1" to "lockBox4", left to right.
  static QString boxName(int number);
  static constexpr const char* rowName = "lockBoxes";
  static constexpr const char* avatarName = "lockAvatar";
  // The words above the boxes saying what to type.
  static constexpr const char* promptName = "lockPrompt";
  static const QString& promptText();
  static constexpr const char* biometricName = "lockBiometric";
  // Under the boxes after a wrong code, until the next one is typed.
  static constexpr const char* errorName = "lockError";
  static const QString& wrongCodeText();

  static constexpr int errorMs = 220;
  static constexpr int refocusMs = 100;
  static constexpr int firstFocusMs = 200;

 private:
  bool fingerprintEnabled_;
  std::optional<std::string> verifier_;
  QString profileImage_;
  std::function<void()> onSubmitted_;
  std::function<void()> onBack_;
};

}  // namespace app
