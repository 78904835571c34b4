#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "app/navigation/owned_task.h"

class QLabel;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QStackedWidget;

namespace platform {
class AudioRecorder;
}

namespace app {

class ChatRecordControl;
class ChatElidedLabel;

// The recording's 100 ms tick. Tests stop it and step it by hand.
class FOLVAN_APP_EXPORT ChatRecordClock : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 100;
  explicit ChatRecordClock(QObject* parent = nullptr);
  void start();
  void stop();
  bool isActive() const;
  // Runs the clock by hand: one tick now, whether or not it runs by itself.
  void step() { emit tick(); }
  // Only ticks by hand from now on.
  void setManual(bool manual);

 signals:
  void tick();

 private:
  QTimer* timer_ = nullptr;
  bool manual_ = false;
};

// The bar under the chat: a multi-line field that sends on Enter (Shift+Enter breaks the
// line), the attach and palette buttons, and the microphone held to record a voice note (slide
// left past 80 to cancel, up past 120 to lock). Above it the strip of the message being
// answered or edited. The conversation stays with the host; the bar reports through actions.
class FOLVAN_APP_EXPORT ChatInput : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::shared_ptr<TextController> controller;  // the host's; the bar keeps its own without one
    std::function<void()> onPickMedia;
    std::function<void()> onPaletteTap;
    std::function<void()> onCancelEdit;
    std::function<void(const QString&)> onSendText;
    std::optional<ChatMessage> selectedMessage;
    std::optional<ChatMessage> repliedMessage;
    std::function<void(const QString&)> onAudioRecorded;
    std::function<void()> onVisitTap;  // kept; the bar offers no control for it
  };

  static constexpr int kMinRecordMs = 2000;
  static constexpr int kStripMs = 200;
  static constexpr double kCancelDistance = 80;
  static constexpr double kLockDistance = 120;

  static const QString& permissionMessage();  // "برای ضبط صدا نیاز به دسترسی میکروفن است."
  static const QString& startFailedMessage();  // "امکان شروع ضبط وجود ندارد."
  // The start refused for want of any microphone; a tap too short to record.
  static const QString& noMicrophoneMessage();
  static const QString& holdToRecordMessage();

  explicit ChatInput(Inputs inputs, QWidget* parent = nullptr);
  ~ChatInput() override;

  // New inputs from the chat view; the field follows the controller's text.
  void setInputs(Inputs inputs);

  // "m:ss,t" of a duration in milliseconds.
  static QString durationText(qint64 ms);
  // Line breaks as stored: every "\n" not after "\r" becomes "\r\n", then an empty line gets
  // one blank ("\r\n\r\n" -> "\r\n \r\n").
  static QString normaliseLineBreaks(const QString& text);

  enum class RecordState { idle, recording, locked };
  RecordState recordState() const;
  bool isRecording() const { return isRecording_; }
  bool isLocked() const { return isLocked_; }
  bool cancelArmed() const { return cancelArmed_; }
  qint64 elapsedMs() const { return elapsedMs_; }
  double slideLeft() const { return slideLeft_; }
  double slideUp() const { return slideUp_; }
  // Where the note being recorded is written; empty when idle.
  const QString& recordPath() const { return recordPath_; }
  // A start or stop of the recorder is under way.
  bool recorderBusy() const { return busy_; }
  ChatRecordClock* recordClock() const { return clock_; }
  QPlainTextEdit* field() const { return field_; }
  ChatRecordControl* recordControl() const { return recordControl_; }
  const std::shared_ptr<TextController>& controller() const { return controller_; }

  // The voice note file: "<data>/temp/<ms since epoch>.m4a", the folder made when missing,
  // never the name of an existing file.
  static QString newVoiceNotePath();

  // The recording steps, in the order the microphone's gestures call them.
  OwnedTask<> startRecording();
  void handleRecordGesture(QPointF offset);
  void handleRecordRelease();
  OwnedTask<> stopRecording(bool send = true);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void submit();
  void onTextChanged();
  void refreshControls();
  void refreshStrip();
  void refreshRecording();
  void setFieldText(const QString& text);
  void onTick();
  void startLoops();
  void stopLoops();
  OwnedTask<> doStart();
  OwnedTask<> doStop(bool send);

  Inputs inputs_;
  std::shared_ptr<TextController> controller_;
  bool ownController_ = false;
  QWidget* strip_ = nullptr;
  QWidget* stripThumb_ = nullptr;
  QLabel* stripTitle_ = nullptr;
  QLabel* stripIcon_ = nullptr;
  ChatElidedLabel* stripText_ = nullptr;
  QWidget* row_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QToolButton* paletteButton_ = nullptr;
  QToolButton* attachButton_ = nullptr;
  QToolButton* sendButton_ = nullptr;
  ChatRecordControl* recordControl_ = nullptr;
  QPointer<QWidget> lockBadge_;  // stands over the parent, which may go first
  QWidget* overlayActive_ = nullptr;
  QWidget* overlayLocked_ = nullptr;
  ChatRecordClock* clock_ = nullptr;
  QVariantAnimation* lockHover_ = nullptr;
  QVariantAnimation* cancelFloat_ = nullptr;
  QVariantAnimation* stripHeight_ = nullptr;
  QVariantAnimation* overlayIn_ = nullptr;  // the overlay just switched to fades and slides in
  QVariantAnimation* badgeIn_ = nullptr;    // the lock badge fades, rises and grows in
  QWidget* overlayShown_ = nullptr;
  std::shared_ptr<platform::AudioRecorder> recorder_;
  qint64 elapsedMs_ = 0;
  bool isRecording_ = false;
  bool isLocked_ = false;
  bool cancelArmed_ = false;
  double slideUp_ = 0;
  double slideLeft_ = 0;
  QString recordPath_;
  bool settingText_ = false;
  // Start and stop run one after the other: a release during the start stops right after it.
  bool busy_ = false;
  bool starting_ = false;
  std::optional<bool> pendingStop_;
  friend class ChatRecordControl;
  friend class ChatRecordingIndicator;
  friend class ChatLockBadge;
};

// The 54 by 54 microphone: held to record (moves and the release follow the press), a tap
// when locked sends.
class FOLVAN_APP_EXPORT ChatRecordControl : public QWidget {
  Q_OBJECT
 public:
  explicit ChatRecordControl(ChatInput& input, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {54, 54}; }
  // A press held this long starts a recording.
  static int longPressMs();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ChatInput& input_;
  QTimer* longPress_ = nullptr;
  QPointF pressAt_;
  bool pressed_ = false;
  bool longPressed_ = false;
};

}  // namespace app
