#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

class FirstDownloadWorker;

// Where the first-download screen stands, in the order it passes through them; `failed` when
// the download ended without completing (the screen offers to try again).
enum class InitialStatus { opened, openDoor, loading, finishRain, end, failed };

struct FOLVAN_APP_EXPORT InitialState {
  InitialStatus status = InitialStatus::opened;
  // Percent done as the worker last reported it (not capped); none before the first report.
  std::optional<double> progress;
  // The failure's text in status failed.
  std::optional<QString> error;

  // Each argument, when given, produces the new value; the others stay.
  InitialState copyWith(std::optional<std::function<InitialStatus()>> status = std::nullopt,
                        std::optional<std::function<std::optional<double>()>> progress = std::nullopt,
                        std::optional<std::function<std::optional<QString>()>> error = std::nullopt) const;

  bool operator==(const InitialState&) const = default;
};

struct InitialOpened {};
struct InitialLoading {};
struct InitialFinished {};
struct InitialProgressEvent {
  double progress;
};
struct InitialFailed {
  QString error;
};
struct InitialRetry {};

// The state holder of the first-download screen. It closes the interface's store, runs the
// download on a FirstDownloadWorker and turns the worker's messages into states; after the
// finish message it reopens the store and re-reads the settings. A failure reopens the store as
// well, is shown as an error toast and leaves status failed, from which InitialRetry runs the
// download again.
//
// Going away during the download stops the worker after its page, waits for it and reopens the
// store, so no two store environments are ever open on the directory.
class FOLVAN_APP_EXPORT InitialBloc : public Bloc<InitialState> {
 public:
  explicit InitialBloc(repository::ApplicationRepository& repository);
  ~InitialBloc() override;

  // How long the door takes to open before the rain shows alone, and how long the after-rain
  // picture shows before the start button.
  static constexpr int kOpenDoorMs = 2200;
  static constexpr int kFinishRainMs = 2500;

  // One message of the worker (JSON text); unknown types are ignored.
  void onMessage(const QString& json);

  // The worker while it runs (tests look at it).
  FirstDownloadWorker* worker() const { return worker_.get(); }

 private:
  OwnedTask<> onLoading();
  OwnedTask<> onFinished();
  void startDownload();
  // Waits for the worker to end, then reopens the interface's store and re-reads the settings;
  // false when the store would not open.
  bool takeStoreBack();

  repository::ApplicationRepository& repository_;
  std::unique_ptr<FirstDownloadWorker> worker_;
  bool storeClosed_ = false;
};

}  // namespace app
