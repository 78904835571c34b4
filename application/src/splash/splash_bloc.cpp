/*
 * Runs the start-up sequence behind the splash screen as a chain of events. SplashInitial leads to
 * checkForUpdate(), which fetches newer archives and wallpapers and then queues SplashStartEvent;
 * start() prepares the form, settings and cities and queues SplashNavigate, which picks the next
 * screen. Downloads and waits are coroutines, while unpacking has its own thread that shares only
 * a small record of atomics and an error text with them. After a wait the code asks gone() before
 * it touches the state or the repository again. A failed start can be sent back to the check by
 * SplashRetryEvent.
 */
#include "app/splash/splash_bloc.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/splash/archive_unpack.h"
#include "local_database/config.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/common_repository.h"
#include "repository/download_repository.h"
#include "repository/form_repository.h"
#include "repository/settings_repository.h"
#include "repository/wallpapers_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcSplash, "folvan.splash")

namespace {

using std::chrono::milliseconds;

// Awaits a task for at most `limit`; nothing when it did not end in time or failed. The task
// runs on to its end either way; its answer is then dropped.
template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<std::optional<T>> task, int limitMs, int pollMs) {
  struct Slot {
    bool over = false;
    std::optional<T> value;
  };
  // Shared with the inner coroutine, which may still write its answer after this one has timed out
  // and returned.
  auto slot = std::make_shared<Slot>();
  // The lambda takes its data as parameters rather than captures: parameters are moved into the
  // coroutine's frame, while captures would vanish with the temporary lambda at its first
  // suspension.
  [](QCoro::Task<std::optional<T>> running, std::shared_ptr<Slot> into) -> QCoro::Task<> {
    try {
      into->value = co_await std::move(running);
    } catch (const std::exception& e) {
      qCWarning(lcSplash) << "version check failed:" << e.what();
    }
    into->over = true;
  }(std::move(task), slot);
  // Keeps the step between 10 and 50 ms: a pollMs of 200 gives 50, one of 0 gives 10. The limit
  // counts these steps rather than clock time, so the real wait can be somewhat longer.
  const int step = std::max(10, std::min(pollMs, 50));
  for (int waited = 0; !slot->over && waited < limitMs; waited += step) co_await QCoro::sleepFor(milliseconds(step));
  if (!slot->over) co_return std::nullopt;
  co_return slot->value;
}

// The unpacking of one downloaded archive. Its owner lets it go with release(): it is then
// stopped before its next entry and deletes itself once it ends; one still running when the
// application goes is stopped and waited for then (it is the application's child), so none
// runs past the program's end.
class UnpackThread : public QThread {
 public:
  // The record both threads use. It is held by shared_ptr so that the coroutine can still read it
  // after the thread object is deleted.
  struct Shared {
    std::atomic_bool stop = false;
    std::atomic_bool over = false;
    std::atomic<std::int64_t> total = 1;
    std::atomic<std::int64_t> done = 0;
    QString error;  // read once `over` is set
  };

  UnpackThread(ArchiveUnpack unpack, QString path)
      : QThread(QCoreApplication::instance()), unpack_(std::move(unpack)), path_(std::move(path)) {
    // A plain int, so workers must be created and destroyed on one and the same thread.
    ++running();
    unpack_.stop = &shared_->stop;
    // The raw pointer is enough here: the thread object owns both the record and the unpacker, and
    // its destructor waits before either goes.
    unpack_.progress = [shared = shared_.get()](std::int64_t total, std::int64_t done) {
      shared->total = total;
      shared->done = done;
    };
  }
  ~UnpackThread() override {
    shared_->stop = true;
    // A QThread must not be destroyed while it runs, and run() uses the members until it returns.
    wait();
    --running();
  }

  std::shared_ptr<Shared> shared() const { return shared_; }
  static int& running() {
    static int count = 0;
    return count;
  }

  void release() {
    shared_->stop = true;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // A thread that ended before the connect has already sent its finished signal, so its deletion
    // is asked for here. Asking twice does no harm.
    if (isFinished()) deleteLater();
  }

 protected:
  void run() override {
    QFile file(path_);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    file.close();
    // Either way the cached copy goes, once read: a damaged one must not be resumed or kept.
    QFile::remove(path_);
    shared_->error = bytes.isEmpty() ? QStringLiteral("the downloaded archive is empty") : unpack_.run(bytes);
    // Set last: a reader that sees over as true can then read error without a lock.
    shared_->over = true;
  }

 private:
  ArchiveUnpack unpack_;
  QString path_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace

bool SplashState::operator==(const SplashState& o) const {
  return status == o.status && animateRoll == o.animateRoll && rollVisible == o.rollVisible &&
         logoVisible == o.logoVisible && assetsTotal == o.assetsTotal && assetsProgress == o.assetsProgress &&
         failure == o.failure;
}

// An argument left empty keeps the present value. failure is not among the parameters and is
// carried over, so callers that need another one set it on the copy.
SplashState SplashState::copyWith(std::optional<SplashStatus> status_, std::optional<bool> animateRoll_,
                                  std::optional<bool> rollVisible_, std::optional<bool> logoVisible_,
                                  std::optional<bool> assetsLoading_, std::optional<std::int64_t> assetsTotal_,
                                  std::optional<std::int64_t> assetsProgress_) const {
  SplashState s = *this;
  if (status_) s.status = *status_;
  if (animateRoll_) s.animateRoll = *animateRoll_;
  if (rollVisible_) s.rollVisible = *rollVisible_;
  if (logoVisible_) s.logoVisible = *logoVisible_;
  if (assetsLoading_) s.assetsLoading = *assetsLoading_;
  if (assetsTotal_) s.assetsTotal = *assetsTotal_;
  if (assetsProgress_) s.assetsProgress = *assetsProgress_;
  return s;
}

// One set of durations for the whole program, handed out by reference; a change takes effect the
// next time a value is read.
SplashBloc::Timing& SplashBloc::timing() {
  static Timing t;
  return t;
}

SplashBloc::SplashBloc(repository::ApplicationRepository& repository)
    : Bloc<SplashState>(SplashState{}), repository_(repository) {
  on<SplashInitial>([this](SplashInitial) { add(SplashForUpdateEvent{}); });
  on<SplashForUpdateEvent>([this](SplashForUpdateEvent) { return checkForUpdate(); });
  on<SplashNavigate>([this](SplashNavigate e) { return navigate(e); });
  on<SplashStartEvent>([this](SplashStartEvent) { return start(); });
  on<SplashRetryEvent>([this](SplashRetryEvent) { return retry(); });
}

// Names the cached file after the last part of the URL's path, leaving out the query:
// "/files/assets.zip" gives "assets.zip". An empty last part, as after a trailing slash, or one
// with other characters gives the SHA-1 of the whole URL in hex instead.
QString SplashBloc::cacheName(const QString& url) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
  const QString path = QUrl(url).path();
  const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (plain.match(last).hasMatch() && last != QLatin1String(".") && last != QLatin1String("..")) return last;
  return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Counts thread objects not yet destroyed, including released ones that are still finishing their
// current entry.
int SplashBloc::unpacksRunning() { return UnpackThread::running(); }

// Has to be asked again after each co_await, since the bloc can be closed or the repository can go
// during the wait. Without a repositoryAlive_ callback only closing counts.
bool SplashBloc::gone() const { return isClosed() || (repositoryAlive_ && !repositoryAlive_()); }

// Dropping equal states lets the polling loops report unchanged progress without emitting it
// again.
void SplashBloc::put(SplashState next) {
  if (next == state()) return;
  emitState(std::move(next));
}

void SplashBloc::report(std::int64_t total, std::int64_t progress) {
  put(state().copyWith({}, {}, {}, {}, true, total, progress));
}

// With assets already installed, start-up goes on without the server; otherwise it ends in the
// offline state, where retry() is accepted.
void SplashBloc::noReply(std::int64_t assetsVersion, bool online) {
  if (assetsVersion > 0) {
    add(SplashStartEvent{});
    return;
  }
  SplashState next = state().copyWith(SplashStatus::offline);
  next.failure = online ? SplashFailure::server : SplashFailure::network;
  put(std::move(next));
}

OwnedTask<> SplashBloc::stop(SplashStatus status) {
  // Connectivity is asked at the moment of failure, so a connection lost during a download is
  // shown as a network failure although downloadAndUnpack() returned server.
  const bool online = co_await Utility::isOnline();
  if (gone()) co_return;
  SplashState next = state().copyWith(status);
  next.failure = online ? SplashFailure::server : SplashFailure::network;
  put(std::move(next));
}

OwnedTask<> SplashBloc::retry() {
  if (checking_) co_return;
  const SplashStatus s = state().status;
  // Only a stopped start-up can be retried. Since the state goes back to open below, a second
  // press finds neither error nor offline and does nothing.
  if (s != SplashStatus::error && s != SplashStatus::offline) co_return;
  SplashState next = state().copyWith(SplashStatus::open, {}, {}, {}, false, 1, 0);
  next.failure = SplashFailure::none;
  put(std::move(next));
  add(SplashForUpdateEvent{});
}

OwnedTask<> SplashBloc::checkForUpdate() {
  if (checking_ || gone()) co_return;
  // There is no wait between the test and this line, so two checks cannot both get past it.
  checking_ = true;
  // Clears the flag on every way out, early returns and exceptions included; otherwise later
  // checks and retries would be ignored. It refers to a member, so the bloc must outlive this
  // coroutine.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{checking_};
  try {
    // Comes first because downloadAndUnpack() and start() take their paths from this root.
    UtilityLookups::setAssetsRoot(Utility::assetsRootFolder());
    localdb::Config& config = repository_.folvanDatabase().config();
    const std::int64_t formVersion = config.getFormVersion();
    const std::int64_t assetsVersion = config.getAssetsVersion();
    const std::int64_t wallpapersVersion = config.getWallpapersVersion();
    const std::int64_t build = config.getAppBuild();

    const bool online = co_await Utility::isOnline();
    if (gone()) co_return;
    if (!online) {
      noReply(assetsVersion, false);
      co_return;
    }
    const auto reply = co_await within(repository_.commonRepository().checkVersion(assetsVersion, formVersion,
                                                                                   wallpapersVersion),
                                       timing().versionTimeoutMs, timing().pollMs);
    // A timeout, an exception and an empty answer all arrive here alike.
    if (!reply) {
      noReply(assetsVersion, true);
      co_return;
    }
    if (gone()) co_return;

    // A newer archive that does not come (or does not open) leaves an installed copy in use
    // until the next start; without one, start-up stops and says what failed.
    bool keptInstalled = false;
    if (reply->structure.update && reply->structure.data) {
      const auto& data = *reply->structure.data;
      const SplashFailure failed = co_await fetchArchive(QString::fromStdString(data.url.value_or(std::string())), false);
      if (gone()) co_return;
      if (failed == SplashFailure::none) {
        // The version is stored only after the archive is unpacked, so after a failure the next
        // check still sends the old number.
        config.setFormVersion(data.version.value_or(0));
        (void)repository::FormRepository(repository_.folvanDatabase()).clearFormDb();
      } else if (formVersion > 0) {
        keptInstalled = true;
      } else {
        co_await archiveFailed(failed);
        co_return;
      }
    }
    if (reply->assets.update && reply->assets.data) {
      const auto& data = *reply->assets.data;
      // The assets archive is nested: its first entry is itself the ZIP to unpack, unlike the
      // structure archive above.
      const SplashFailure failed = co_await fetchArchive(QString::fromStdString(data.url.value_or(std::string())), true);
      if (gone()) co_return;
      if (failed == SplashFailure::none) {
        config.setAssetsVersion(data.version.value_or(0));
      } else if (assetsVersion > 0) {
        keptInstalled = true;
      } else {
        co_await archiveFailed(failed);
        co_return;
      }
    }
    if (keptInstalled) {
      qCWarning(lcSplash) << "the installed archives stay in use";
      Utility::showSnack(keptInstalledMessage());
    }
    if (reply->wallpapers.update && reply->wallpapers.data) {
      const auto& data = *reply->wallpapers.data;
      std::vector<localdb::Wallpapers> walls;
      bool whole = data.walls.has_value();
      if (data.walls) {
        // Walks from the back, so a list received as A, B, C is handed to replaceAll() as C, B, A.
        // The first entry lacking a type, width or height rejects the whole list.
        for (auto it = data.walls->rbegin(); it != data.walls->rend() && whole; ++it) {
          if (!it->type || !it->width || !it->height) {
            whole = false;
            break;
          }
          localdb::Wallpapers w;
          w.name = it->name;
          w.type = *it->type;
          w.width = *it->width;
          w.height = *it->height;
          w.active = it->active;
          walls.push_back(std::move(w));
        }
      }
      // A list the program cannot draw keeps the one it has; start-up goes on.
      if (!whole) {
        qCWarning(lcSplash) << "wallpaper list without sizes or types: the stored list is kept";
      } else if (repository::WallpapersRepository(repository_.folvanDatabase()).replaceAll(std::move(walls))) {
        // Reached only when replaceAll() succeeded, so the stored version does not run ahead of
        // the stored list.
        config.setWallpaperVersion(data.version.value_or(0));
      }
    }
    if (reply->app.update && reply->app.data) {
      emit updateAvailable(QString::fromStdString(reply->app.data->url.value_or(std::string())));
      // Leaves without queuing SplashStartEvent, so start-up goes no further here. The new build
      // number is not recorded either.
      co_return;
    }
    // A stored build of 209 that differs from the running one has its sync data cleared; 210 and
    // above, or -1, does not. Clearing comes before setAppBuild() so that an exception leaves the
    // old number and the next check tries again.
    if (build != -1 && build != localdb::Config::kAppBuild && build < 210)
      (void)repository_.accountRepository().clearSyncData();
    if (build != localdb::Config::kAppBuild) config.setAppBuild();
    add(SplashStartEvent{});
  } catch (const std::exception& e) {
    qCWarning(lcSplash) << "start-up check stopped:" << e.what();
  } catch (...) {
    qCWarning(lcSplash) << "start-up check stopped";
  }
}

// Tries up to kTries times and returns the last failure. The url is taken by value because a
// reference could dangle across the waits.
OwnedTask<SplashFailure> SplashBloc::fetchArchive(QString url, bool nested) {
  SplashFailure failure = SplashFailure::none;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    failure = co_await downloadAndUnpack(url, nested);
    if (failure == SplashFailure::none || gone()) co_return failure;
    qCWarning(lcSplash) << "archive try" << attempt << "failed";
  }
  co_return failure;
}

// A broken archive is reported as such; any other failure goes through stop(), which decides
// between network and server.
OwnedTask<> SplashBloc::archiveFailed(SplashFailure failure) {
  if (failure != SplashFailure::archive) {
    // Not downloaded: the network or the server.
    co_await stop(SplashStatus::error);
    co_return;
  }
  SplashState next = state().copyWith(SplashStatus::error);
  next.failure = failure;
  put(std::move(next));
}

const QString& SplashBloc::keptInstalledMessage() {
  static const QString text = QStringLiteral(
      "فایل\u200cهای تازهٔ برنامه دریافت یا باز نشد؛ برنامه با فایل\u200cهای نصب\u200cشده ادامه می\u200cدهد.");
  return text;
}

OwnedTask<SplashFailure> SplashBloc::downloadAndUnpack(QString url, bool nested) {
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  // An address the server gave that cannot be fetched is the server's fault.
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    co_return SplashFailure::server;

  struct Try {
    bool over = false;
    bool failed = false;
    QString file;
  };
  // The callbacks share ownership of this record, so one that fires after the coroutine has ended
  // still writes to valid memory.
  auto attempt = std::make_shared<Try>();
  // A download can outlast the bloc; the pointer then turns null and the progress callback does
  // nothing.
  const QPointer<SplashBloc> self(this);
  repository_.downloadRepository().download(
      cacheName(url), true,
      [attempt](const QString& path) {
        attempt->file = path;
        attempt->over = true;
      },
      [self](std::int64_t received, std::int64_t total, double) {
        // The download gives received before total, while report() takes the total first.
        if (self) self->report(total, received);
      },
      address,
      [attempt](const QString& error) {
        qCWarning(lcSplash) << "archive download failed:" << error;
        attempt->failed = true;
        attempt->over = true;
      });
  while (!attempt->over) co_await QCoro::sleepFor(milliseconds(timing().pollMs));
  // Every download failure is called server at this point; stop() looks at the connection later.
  if (attempt->failed || gone()) co_return SplashFailure::server;

  ArchiveUnpack unpack;
  unpack.root = UtilityLookups::assetsRoot();
  unpack.password = platform::Deployment::current().archivePassword.toUtf8();
  unpack.nested = nested;
  // Reading and unpacking run on a thread of their own, so the interface keeps drawing. The
  // thread only writes its progress down; this coroutine reads it on the interface thread, so
  // nothing is ever posted to a holder that may be gone.
  auto* worker = new UnpackThread(std::move(unpack), attempt->file);
  // Taken before the worker can be released, because a released worker deletes itself.
  const std::shared_ptr<UnpackThread::Shared> shared = worker->shared();
  // Closed while it unpacks, this coroutine ends at its next wait: the thread is told to stop
  // before its next entry and goes once it has. Destroyed here, it would hold the interface
  // thread until its end.
  auto letItGo = qScopeGuard([worker] { worker->release(); });
  worker->start();
  while (!shared->over) {
    report(shared->total, shared->done);
    co_await QCoro::sleepFor(milliseconds(std::min(timing().pollMs, 50)));
  }
  // Must come before the delete, or the guard would call release() on a destroyed object at the
  // end of the scope.
  letItGo.dismiss();
  // over is set inside run(), so the thread may still be finishing when the loop ends.
  worker->wait();
  delete worker;
  // The loop can end before it has shown the last numbers, so they are reported once more.
  report(shared->total, shared->done);
  const UnpackThread::Shared* outcome = shared.get();
  if (!outcome->error.isEmpty()) {
    qCWarning(lcSplash) << "archive unpack failed:" << outcome->error;
    co_return SplashFailure::archive;
  }
  co_return SplashFailure::none;
}

OwnedTask<> SplashBloc::start() {
  if (gone()) co_return;
  put(state().copyWith({}, {}, {}, true, false));
  localdb::FolvanDatabase& db = repository_.folvanDatabase();
  const repository::FormRepository form(db);
  // Becomes true when either the form or the cities had to be set up; it decides the pause below
  // and whether navigate() waits.
  bool firstRun = false;
  if (form.needToInitDb()) {
    put(state().copyWith({}, true, true, false));
    QFile structure(UtilityLookups::assetsRoot() + QStringLiteral("/db_structure/database.json"));
    QByteArray text;
    // A file that cannot be opened leaves the text empty, and initDb() is still called with it; a
    // false result is logged and start-up goes on.
    if (structure.open(QIODevice::ReadOnly)) text = structure.readAll();
    if (!form.initDb(text.toStdString())) qCWarning(lcSplash) << "the form structure did not read";
    firstRun = true;
  }
  // The form is rebuilt whenever the server's form is of another version; the user's settings
  // are not the form's, so a record already there is kept and only a missing one is created.
  localdb::Settings settings = repository::SettingsRepository(repository_).getSettings();
  if (!settings.fileItemTemplate.hasTarget()) {
    (void)form.initSettings();
    // Read again, because the copy above was taken before initSettings() created the record.
    settings = repository::SettingsRepository(repository_).getSettings();
  }
  Statics::currentSettings = settings;

  bool citiesLoaded = true;
  const repository::AccountRepository accounts = repository_.accountRepository();
  if (accounts.needToGetCities()) {
    // When the form was just built, the roll is already on screen.
    if (!firstRun) put(state().copyWith({}, true, true, false));
    citiesLoaded = co_await accounts.initCities();
    firstRun = true;
  }
  if (gone()) co_return;
  if (firstRun) co_await QCoro::sleepFor(milliseconds(timing().firstRunMs));
  put(state().copyWith({}, false, false, true));
  if (citiesLoaded) {
    // After a first run the pause above has already been spent, so navigate() goes on at once;
    // otherwise it holds the logo for logoMs.
    add(SplashNavigate{!firstRun});
  } else {
    // Without cities nothing further works: ask for a connection instead of hanging.
    co_await stop(SplashStatus::offline);
  }
}

OwnedTask<> SplashBloc::navigate(SplashNavigate event) {
  if (event.wait) co_await QCoro::sleepFor(milliseconds(timing().logoMs));
  if (gone()) co_return;
  const repository::AccountRepository accounts = repository_.accountRepository();
  // The order matters: without a current manager the login comes first, and only with one does
  // isDownloaded() choose between cloud and home.
  if (!accounts.getCurrentManager()) {
    put(state().copyWith(SplashStatus::navigateToLogin));
  } else if (!accounts.isDownloaded()) {
    put(state().copyWith(SplashStatus::navigateToCloud));
  } else {
    put(state().copyWith(SplashStatus::navigateToHome));
  }
}

}  // namespace app
