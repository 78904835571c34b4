/*
 * Records the default microphone to an AAC file in an MP4 container through Qt Multimedia, and
 * hands out the recorder and the microphone permission in use. start() refuses early when the
 * device, the encoder or the folder is missing, and only then builds the capture session; stop()
 * ends the recording and returns the file's path. Both are coroutines that wait a bounded time for
 * the backend's state to change, then judge by the state itself. A failed start leaves its reason
 * for errorString(). An installed factory or permission layer takes the place of the built-in one.
 */
#include "platform/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

#include <chrono>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcRecorder, "folvan.platform.recorder")

// How long the media backend may take to report that a recording started or ended.
constexpr std::chrono::seconds kStateWait{3};

// A function-local static is made at first use, so a factory can be installed whatever the order
// of static initialisation.
AudioRecorder::Factory& installedFactory() {
  static AudioRecorder::Factory factory;
  return factory;
}

MicrophonePermission* installedPermission = nullptr;

// The default microphone through Qt Multimedia.
class QtAudioRecorder final : public AudioRecorder {
 public:
  QCoro::Task<bool> start(QString path, Config config) override {
    error_.clear();
    noDevice_ = false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
      noDevice_ = true;
      error_ = QStringLiteral("no microphone is connected");
      qCDebug(lcRecorder) << "start refused:" << error_;
      co_return false;
    }
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    // Asks about container and codec together, since a backend may know one and not be able to
    // write the other.
    if (!format.isSupported(QMediaFormat::Encode)) {
      error_ = QStringLiteral("the media backend cannot write AAC in MP4");
      qCDebug(lcRecorder) << "start refused:" << error_;
      co_return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
      error_ = QStringLiteral("the folder of the recording cannot be made");
      co_return false;
    }
    // The media objects are made only now: without a device they would only warn.
    session_ = std::make_unique<QMediaCaptureSession>();
    // On a repeated start the old session is already replaced here, so the old recorder and input
    // go with nothing referring to them.
    recorder_ = std::make_unique<QMediaRecorder>();
    input_ = std::make_unique<QAudioInput>(device);
    session_->setAudioInput(input_.get());
    session_->setRecorder(recorder_.get());
    recorder_->setMediaFormat(format);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setAudioBitRate(config.bitRate);
    recorder_->setAudioSampleRate(config.sampleRate);
    recorder_->setAudioChannelCount(config.channels);
    recorder_->setOutputLocation(QUrl::fromLocalFile(path));
    path_ = path;
    recorder_->record();
    // record() may report its state later. A recorder already running or in error is not waited
    // for, as its signal could have passed and the wait would last the full three seconds.
    if (recorder_->recorderState() != QMediaRecorder::RecordingState && recorder_->error() == QMediaRecorder::NoError)
      co_await qCoro(recorder_.get(), &QMediaRecorder::recorderStateChanged, kStateWait);
    // The wait's own result is dropped: a time-out and a state change both end here, and the state
    // decides.
    if (recorder_->recorderState() != QMediaRecorder::RecordingState || recorder_->error() != QMediaRecorder::NoError) {
      error_ = recorder_->errorString().isEmpty() ? QStringLiteral("the recording did not start")
                                                  : recorder_->errorString();
      qCDebug(lcRecorder) << "start failed:" << error_;
      // Keeps a backend that is merely slow from recording on after the caller was told false.
      recorder_->stop();
      co_return false;
    }
    co_return true;
  }

  QCoro::Task<bool> isRecording() override {
    co_return recorder_ && recorder_->recorderState() == QMediaRecorder::RecordingState;
  }

  QCoro::Task<std::optional<QString>> stop() override {
    // Covers a stop before any start as well as a second stop; error_ stays as it was.
    if (!recorder_ || recorder_->recorderState() == QMediaRecorder::StoppedState) co_return std::nullopt;
    recorder_->stop();
    if (recorder_->recorderState() != QMediaRecorder::StoppedState)
      co_await qCoro(recorder_.get(), &QMediaRecorder::recorderStateChanged, kStateWait);
    if (recorder_->recorderState() != QMediaRecorder::StoppedState) {
      // The recorder is kept, so a later stop() can try again.
      error_ = QStringLiteral("the recording did not end in time");
      co_return std::nullopt;
    }
    // The backend may write under another name than the one asked for; the requested path is the
    // answer only when it names none.
    const QString written = recorder_->actualLocation().toLocalFile();
    co_return written.isEmpty() ? path_ : written;
  }

  QString errorString() const override { return error_; }
  bool noDevice() const override { return noDevice_; }

 private:
  // Declared so that the session goes before the recorder and the input it refers to.
  std::unique_ptr<QAudioInput> input_;
  std::unique_ptr<QMediaRecorder> recorder_;
  std::unique_ptr<QMediaCaptureSession> session_;
  QString path_;
  QString error_;
  bool noDevice_ = false;
};

}  // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::create() {
  if (installedFactory()) return installedFactory()();
  return std::make_unique<QtAudioRecorder>();
}

void AudioRecorder::install(Factory factory) { installedFactory() = std::move(factory); }

QCoro::Task<MicrophonePermission::Status> MicrophonePermission::request() { co_return Status::granted; }

QCoro::Task<> MicrophonePermission::openSettings() { co_return; }

MicrophonePermission& MicrophonePermission::current() {
  static MicrophonePermission builtIn;
  return installedPermission ? *installedPermission : builtIn;
}

// Keeps the bare pointer without owning it, so the layer must outlive its use; nullptr brings back
// the built-in one.
void MicrophonePermission::install(MicrophonePermission* layer) { installedPermission = layer; }

}  // namespace platform
