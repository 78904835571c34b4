#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Records one voice note into a file. A recorder serves one recording: it is made for it,
// started, stopped and dropped. The built-in one records the default microphone through Qt
// Multimedia; where there is none (servers, CI) its start fails and `errorString` says why.
// Tests install a factory of their own.
class AudioRecorder {
 public:
  // AAC-LC in an MP4 container; no gain control, echo cancelling or noise suppression is asked for.
  struct Config {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
  };
  using Factory = std::function<std::unique_ptr<AudioRecorder>()>;

  virtual ~AudioRecorder() = default;

  // True once the recording runs; false when it could not start (no device, no encoder, the
  // file cannot be written).
  virtual QCoro::Task<bool> start(QString path, Config config) = 0;
  virtual QCoro::Task<bool> isRecording() = 0;
  // Ends the recording and closes the file; the path written, or nothing when none was.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  // Why the last start or stop failed; empty when nothing failed.
  virtual QString errorString() const = 0;
  // Whether the last start failed because there is no microphone at all.
  virtual bool noDevice() const { return false; }

  // A new recorder from the installed factory, else the built-in one.
  static std::unique_ptr<AudioRecorder> create();
  // Installs `factory`; an empty one restores the built-in recorder.
  static void install(Factory factory);
};

// Whether the program may use the microphone. Linux desktops ask nothing: the built-in layer
// answers granted and opening the settings does nothing.
class MicrophonePermission {
 public:
  enum class Status { granted, denied, permanentlyDenied };

  virtual ~MicrophonePermission() = default;
  virtual QCoro::Task<Status> request();
  // Shows the system's settings of the program, where the user may allow the microphone.
  virtual QCoro::Task<> openSettings();

  // The layer in use: the one installed last, else the built-in one.
  static MicrophonePermission& current();
  // Installs `layer` (not owned; it must outlive its use); nullptr restores the built-in one.
  static void install(MicrophonePermission* layer);
};

}  // namespace platform
