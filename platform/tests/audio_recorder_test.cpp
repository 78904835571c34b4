// The built-in recorder and microphone permission: where there is no microphone (servers, CI)
// a start fails with a reason and leaves no recording behind; the permission asks nothing on
// Linux; an installed factory or layer replaces the built-in one.

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <QCoroTask>

#include "platform/audio_recorder.h"

#include <gtest/gtest.h>

namespace {

// Runs the Qt event loop until the coroutine has finished and hands back its result, so that a
// plain test body can check it.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

TEST(AudioRecorder, WithoutAMicrophoneTheStartFailsWithAReasonAndNothingRuns) {
  // The failing start can only be shown where no input device exists, so a machine with a
  // microphone skips the test.
  if (!QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "a microphone is connected";
  QTemporaryDir dir;
  std::unique_ptr<platform::AudioRecorder> recorder = platform::AudioRecorder::create();
  const QString path = dir.filePath(QStringLiteral("temp/1.m4a"));
  EXPECT_FALSE(await(recorder->start(path, {})));
  EXPECT_FALSE(recorder->errorString().isEmpty());
  EXPECT_FALSE(await(recorder->isRecording()));
  // After a failed start there must be no path, or a caller could take the asked one for a
  // finished recording.
  EXPECT_FALSE(await(recorder->stop()).has_value());
}

TEST(AudioRecorder, AnInstalledFactoryMakesTheRecordersUntilRemoved) {
  struct Fake : platform::AudioRecorder {
    // True only for these three values, so the start below with an empty config succeeds only if
    // they are the defaults of Config.
    QCoro::Task<bool> start(QString, Config c) override { co_return c.bitRate == 128000 && c.sampleRate == 44100 && c.channels == 2; }
    QCoro::Task<bool> isRecording() override { co_return true; }
    QCoro::Task<std::optional<QString>> stop() override { co_return QStringLiteral("x"); }
    QString errorString() const override { return QStringLiteral("fake"); }
  };
  platform::AudioRecorder::install([] { return std::make_unique<Fake>(); });
  auto made = platform::AudioRecorder::create();
  EXPECT_EQ(made->errorString(), QStringLiteral("fake"));
  EXPECT_TRUE(await(made->start(QString(), {})));  // the default format: AAC 128 kbit/s, 44.1 kHz, stereo
  // The installed factory is shared by the whole process: an empty one brings the built-in
  // recorder back, and without this step later tests would still get the fake.
  platform::AudioRecorder::install({});
  EXPECT_NE(platform::AudioRecorder::create()->errorString(), QStringLiteral("fake"));
}

TEST(MicrophonePermission, GrantedOnLinuxAndALayerAnswersInstead) {
  EXPECT_EQ(await(platform::MicrophonePermission::current().request()),
            platform::MicrophonePermission::Status::granted);
  struct Refusing : platform::MicrophonePermission {
    QCoro::Task<Status> request() override { co_return Status::permanentlyDenied; }
  } refusing;
  platform::MicrophonePermission::install(&refusing);
  EXPECT_EQ(await(platform::MicrophonePermission::current().request()),
            platform::MicrophonePermission::Status::permanentlyDenied);
  // The layer is a local object, so it has to be taken out before the test returns; with nullptr
  // the built-in answer is back, as the last check shows.
  platform::MicrophonePermission::install(nullptr);
  EXPECT_EQ(await(platform::MicrophonePermission::current().request()),
            platform::MicrophonePermission::Status::granted);
}

}  // namespace
