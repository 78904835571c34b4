/*
 * Drives the first download from the opening of the page to the start button and turns the
 * worker's JSON messages into states. Opening leads through a timed wait for the door to
 * startDownload(), which closes the store here before a worker thread opens the same data
 * directory. The worker's messages are queued to this thread, where onMessage() turns them into
 * events. worker_ and storeClosed_ record who has the store: takeStoreBack() and the destructor
 * both wait for the worker to end before they reopen it.
 */
#include "app/initial/initial_bloc.h"

#include <QLoggingCategory>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <exception>

#include "api/folvan_api.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/initial/first_download_worker.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"

namespace app {

// Only declares the category, which the download worker's source defines in this same namespace.
Q_DECLARE_LOGGING_CATEGORY(lcFirstDownload)

InitialState InitialState::copyWith(std::optional<std::function<InitialStatus()>> status,
                                    std::optional<std::function<std::optional<double>()>> progress,
                                    std::optional<std::function<std::optional<QString>()>> error) const {
  // Each argument has two levels: an empty one keeps the field, while a function that returns
  // nullopt clears it. So passing std::nullopt for progress leaves 40.0 in place, and passing
  // none() empties it.
  InitialState next = *this;
  if (status) next.status = (*status)();
  if (progress) next.progress = (*progress)();
  if (error) next.error = (*error)();
  return next;
}

namespace {

auto is(InitialStatus status) {
  return std::function<InitialStatus()>([status] { return status; });
}
auto none() { return std::function<std::optional<double>()>([] { return std::nullopt; }); }
auto noError() { return std::function<std::optional<QString>()>([] { return std::nullopt; }); }

// A wait that is never shorter than asked (a coarse timer may end up to 5 % early).
QCoro::Task<> waitMs(int ms) {
  // Lives in the coroutine's frame, so it survives the suspension; the wait ends through this
  // thread's event loop.
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}

}  // namespace

InitialBloc::InitialBloc(repository::ApplicationRepository& repository)
    : Bloc(InitialState{}), repository_(repository) {
  on<InitialOpened>([this](InitialOpened) { add(InitialLoading{}); });

  on<InitialLoading>([this](InitialLoading) { return onLoading(); });
  on<InitialFinished>([this](InitialFinished) { return onFinished(); });

  on<InitialProgressEvent>([this](InitialProgressEvent event) {
    emitState(state().copyWith(std::nullopt, [p = event.progress]() -> std::optional<double> { return p; }));
  });

  on<InitialFailed>([this](InitialFailed event) {
    // Progress is passed as "keep", so the view still shows how far the download came.
    emitState(state().copyWith(is(InitialStatus::failed), std::nullopt,
                               [text = event.error]() -> std::optional<QString> { return text; }));
    Utility::showSnack(event.error, true);
  });

  on<InitialRetry>([this](InitialRetry) {
    // A second tap finds the status already back at loading and is dropped, so two workers cannot
    // run at once.
    if (state().status != InitialStatus::failed || worker_) return;
    emitState(state().copyWith(is(InitialStatus::loading), none(), noError()));
    startDownload();
  });
}

InitialBloc::~InitialBloc() {
  if (worker_) {
    // The page goes away (or the program closes) mid-download: the worker ends after its page.
    worker_->requestStop();
    // The worker must be gone before the store is reopened below, or both sides would have it
    // open.
    worker_->wait();
    worker_.reset();
  }
  // Still set after a stop in mid-download or a reopening that failed earlier. An exception
  // leaving a destructor would end the program, so a failure here is only logged.
  if (storeClosed_) {
    try {
      repository_.folvanDatabase().openCloseStore(true);
    } catch (const std::exception& error) {
      qCDebug(lcFirstDownload) << "reopening the store failed:" << error.what();
    }
  }
}

OwnedTask<> InitialBloc::onLoading() {
  emitState(state().copyWith(is(InitialStatus::openDoor)));
  co_await waitMs(kOpenDoorMs);
  emitState(state().copyWith(is(InitialStatus::loading)));
  startDownload();
}

// Shows the after-rain picture for kFinishRainMs before the end status lets the view fade in the
// start button.
OwnedTask<> InitialBloc::onFinished() {
  emitState(state().copyWith(is(InitialStatus::finishRain)));
  co_await waitMs(kFinishRainMs);
  emitState(state().copyWith(is(InitialStatus::end)));
}

void InitialBloc::startDownload() {
  localdb::FolvanDatabase& database = repository_.folvanDatabase();
  try {
    database.openCloseStore(false);
  } catch (const std::exception& error) {
    qCDebug(lcFirstDownload) << "closing the store failed:" << error.what();
    // No worker exists yet and storeClosed_ is unchanged, so the user can simply retry from the
    // failed state.
    add(InitialFailed{QString::fromUtf8(FirstDownloadWorker::kFailedText)});
    return;
  }
  // Set only once closing has succeeded, and from here on someone has to reopen the store.
  storeClosed_ = true;
  worker_ = std::make_unique<FirstDownloadWorker>(database.dataDirectory(),
                                                  repository_.folvanApi().connection()->endpoint());
  // Queued: the messages come from the worker's thread and are handled here, in order.
  QObject::connect(
      worker_.get(), &FirstDownloadWorker::message, this, [this](const QString& json) { onMessage(json); },
      Qt::QueuedConnection);
  worker_->start();
}

// Ends the worker, reopens the store and reloads the settings. Returns false if reopening fails;
// storeClosed_ then stays true, so the destructor tries again.
bool InitialBloc::takeStoreBack() {
  if (worker_) {
    // The closing message is the worker's last act: this returns at once.
    worker_->wait();
    // An empty worker_ is also what lets a later retry through.
    worker_.reset();
  }
  if (storeClosed_) {
    try {
      repository_.folvanDatabase().openCloseStore(true);
      storeClosed_ = false;
    } catch (const std::exception& error) {
      qCDebug(lcFirstDownload) << "reopening the store failed:" << error.what();
      return false;
    }
  }
  // Needs the open store. The settings held in Statics are replaced with those read after the
  // download.
  const repository::SettingsRepository settings(repository_);
  settings.reset();
  Statics::currentSettings = settings.getSettings();
  Statics::flatDesign = Statics::currentSettings->largeFileItems;
  return true;
}

void InitialBloc::onMessage(const QString& json) {
  if (isClosed()) return;
  // With exceptions off, a broken text yields a discarded value, which is no object and is dropped
  // on the next line.
  const auto message = nlohmann::ordered_json::parse(json.toStdString(), nullptr, false);
  if (!message.is_object()) return;
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return;
  const std::string& kind = type->get_ref<const std::string&>();

  if (kind == "progress") {
    const auto progress = message.find("progress");
    if (progress != message.end() && progress->is_number()) add(InitialProgressEvent{progress->get<double>()});
  } else if (kind == "finish") {
    // A complete download counts as finished only if the store can be opened again here.
    if (takeStoreBack()) {
      add(InitialFinished{});
    } else {
      add(InitialFailed{QString::fromUtf8(FirstDownloadWorker::kFailedText)});
    }
  } else if (kind == "error") {
    // The result is not needed, since the failure is shown either way.
    takeStoreBack();
    const auto error = message.find("error");
    QString text = error != message.end() && error->is_string()
                       ? QString::fromStdString(error->get<std::string>())
                       : QString();
    // Covers an error field that is missing, not a string or empty.
    if (text.isEmpty()) text = QString::fromUtf8(FirstDownloadWorker::kFailedText);
    add(InitialFailed{text});
  }
}

}  // namespace app
