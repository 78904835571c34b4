#pragma once

// What the chat view's tests share: messages, a recorder and a microphone permission standing
// in for the device, and synthetic mouse events.

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <QCoroSignal>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/common/chat/chat_message.h"
#include "platform/audio_recorder.h"

namespace chattest {

inline app::ChatAuthor author(const std::string& id, const std::string& first, const std::string& last = "") {
  app::ChatAuthor a;
  a.id = id;
  a.firstName = first;
  a.lastName = last;
  return a;
}

inline app::ChatMessage text(const std::string& id, const app::ChatAuthor& who, std::int64_t created,
                             const std::string& body) {
  app::ChatMessage m;
  m.kind = app::ChatMessageKind::text;
  m.id = id;
  m.author = who;
  m.created = created;
  m.text = body;
  return m;
}

inline app::ChatMessage media(app::ChatMessageKind kind, const std::string& id, const app::ChatAuthor& who,
                              std::int64_t created, const std::string& address, const std::string& caption) {
  app::ChatMessage m;
  m.kind = kind;
  m.id = id;
  m.author = who;
  m.created = created;
  m.address = address;
  if (!caption.empty()) m.metadata = app::ChatMessage::Json{{"message", caption}};
  return m;
}

// Opens when told to and stays open; a gated recorder's start or stop waits for it.
class Gate : public QObject {
  Q_OBJECT
 public:
  void open() {
    open_ = true;
    emit opened();
  }
  bool isOpen() const { return open_; }
 signals:
  void opened();

 private:
  bool open_ = false;
};

// Writes a few bytes where it is asked to record, as a started recording leaves a file.
class StandInRecorder : public platform::AudioRecorder {
 public:
  struct Log {
    int made = 0;
    int started = 0;
    int stopped = 0;
    int alive = 0;
    bool failStart = false;
    bool noDevice = false;     // a failed start is for want of a microphone
    Gate* gate = nullptr;      // when set, each start waits for it
    Gate* stopGate = nullptr;  // when set, each stop waits for it
  };
  explicit StandInRecorder(std::shared_ptr<Log> log) : log_(std::move(log)) {
    ++log_->made;
    ++log_->alive;
  }
  ~StandInRecorder() override { --log_->alive; }

  QCoro::Task<bool> start(QString path, Config) override {
    if (log_->gate && !log_->gate->isOpen()) co_await qCoro(log_->gate, &Gate::opened);
    if (log_->failStart) {
      QFile partial(path);
      if (partial.open(QIODevice::WriteOnly)) partial.write("x");
      co_return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) co_return false;
    f.write("voice");
    path_ = path;
    recording_ = true;
    ++log_->started;
    co_return true;
  }
  QCoro::Task<bool> isRecording() override { co_return recording_; }
  QCoro::Task<std::optional<QString>> stop() override {
    if (log_->stopGate && !log_->stopGate->isOpen()) co_await qCoro(log_->stopGate, &Gate::opened);
    ++log_->stopped;
    recording_ = false;
    if (path_.isEmpty()) co_return std::nullopt;
    co_return path_;
  }
  QString errorString() const override { return {}; }
  bool noDevice() const override { return log_->failStart && log_->noDevice; }

 private:
  std::shared_ptr<Log> log_;
  QString path_;
  bool recording_ = false;
};

// Installs the stand-in recorder for the life of the object.
struct RecorderScope {
  RecorderScope() {
    platform::AudioRecorder::install([log = log] { return std::make_unique<StandInRecorder>(log); });
  }
  ~RecorderScope() { platform::AudioRecorder::install({}); }
  std::shared_ptr<StandInRecorder::Log> log = std::make_shared<StandInRecorder::Log>();
};

// Answers from a list, then granted.
class StandInPermission : public platform::MicrophonePermission {
 public:
  QCoro::Task<Status> request() override {
    ++requests;
    if (answers.empty()) co_return Status::granted;
    const Status s = answers.front();
    answers.pop_front();
    co_return s;
  }
  QCoro::Task<> openSettings() override {
    ++settingsOpened;
    co_return;
  }
  std::deque<Status> answers;
  int requests = 0;
  int settingsOpened = 0;
};

inline void mouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace chattest
