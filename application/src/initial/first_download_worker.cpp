#include "app/initial/first_download_worker.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>
#include <QCoroFuture>
#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <mutex>

#include "api/folvan_api.h"
#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/api/account_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "repository/generic.h"
#include "repository/initial_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFirstDownload, "folvan.initial")

const char* const FirstDownloadWorker::kFailedText = "دریافت اطلاعات از سرور با خطا مواجه شد";

namespace {

QString progressMessage(double percent) {
  nlohmann::ordered_json m;
  m["type"] = "progress";
  m["progress"] = percent;
  return QString::fromStdString(m.dump());
}

QString finishMessage() { return QStringLiteral(R"({"type":"finish"})"); }

// Stores each page on a thread of its own, one page at a time, while this thread's event loop
// keeps receiving and reading the next page. `guard` is held while a page is stored, so that
// nothing else of the download writes the store meanwhile.
repository::InitialRepository::PageStorer pageStorer(QThreadPool& lane, std::mutex& guard) {
  return [&lane, &guard](std::function<void()> store) -> QCoro::Task<> {
    // Shared with the lane: finishing the promise there can resume this task here, which may
    // end before the lane has left finish().
    struct Run {
      QPromise<void> promise;
      std::function<void()> store;
      std::exception_ptr failure;
    };
    auto run = std::make_shared<Run>();
    run->store = std::move(store);
    QFuture<void> stored = run->promise.future();
    run->promise.start();
    lane.start([run, &guard] {
      {
        std::lock_guard<std::mutex> held(guard);
        try {
          run->store();
        } catch (...) {
          run->failure = std::current_exception();
        }
      }
      run->promise.finish();
    });
    co_await stored;
    if (run->failure) std::rethrow_exception(run->failure);
  };
}

QString errorMessage(const std::string& text) {
  nlohmann::ordered_json m;
  m["type"] = "error";
  m["error"] = text.empty() ? std::string(FirstDownloadWorker::kFailedText) : text;
  // Server texts may carry anything; never fail on one that is no valid UTF-8.
  return QString::fromStdString(m.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

FirstDownloadWorker::FirstDownloadWorker(QString dataDir, QUrl endpoint, QObject* parent)
    : QThread(parent), dataDir_(std::move(dataDir)), endpoint_(std::move(endpoint)) {
  setObjectName(QStringLiteral("first-download"));
}

FirstDownloadWorker::~FirstDownloadWorker() {
  requestStop();
  wait();
}

void FirstDownloadWorker::requestStop() {
  if (stop_.exchange(true)) return;
  emit stopAsked();
}

void FirstDownloadWorker::run() {
  // Every object of the download lives and dies inside download(): by the time a failure is
  // reported here, the worker's store is closed.
  try {
    download();
    return;
  } catch (const std::exception& error) {
    qCDebug(lcFirstDownload) << "first download failed:" << error.what();
  } catch (...) {
    qCDebug(lcFirstDownload) << "first download failed";
  }
  if (!stop_) emit message(errorMessage(kFailedText));
}

void FirstDownloadWorker::download() {
  localdb::FolvanDatabase database(dataDir_);
  // Only opens the store: the interface thread has already loaded the preferences and checked
  // the schema.
  database.init(false);
  // Until this download completes the account is not downloaded, whatever an earlier
  // synchronisation marked: a download cut short sends the next start here again.
  database.getDao<localdb::UserDao>().clearSyncData();

  // A live client that is never initialised: it stays off the network.
  broadcast::EventBus bus;
  broadcast::FolvanBroadcast live(bus);
  // The thread pages are stored on, and the lock that keeps a renewal's write of the tokens
  // (on this thread) apart from a page being stored.
  QThreadPool lane;
  lane.setMaxThreadCount(1);
  std::mutex storing;
  // Tokens renewed during the download are stored, so the interface finds the pair the server
  // now holds; the other callbacks have nothing to act on here.
  const auto storeTokens = [&database, &storing](const std::string& access, const std::string& refresh) {
    std::lock_guard<std::mutex> held(storing);
    try {
      localdb::AccountDbApi accounts(database);
      auto user = accounts.getCurrentUser(false);
      if (!user) return;
      user->accessToken = access;
      user->refreshToken = refresh;
      accounts.saveUser(*user);
    } catch (const std::exception& error) {
      qCDebug(lcFirstDownload) << "storing the renewed tokens failed:" << error.what();
    }
  };
  api::FolvanApi facade({}, {}, {}, {}, storeTokens, [&live] { return live.joined(); }, {}, endpoint_);
  // A stop cuts off the request under way: lives in this thread, so the abort runs here.
  QObject stopper;
  QObject::connect(
      this, &FirstDownloadWorker::stopAsked, &stopper, [&facade] { facade.connection()->abortTransfers(); },
      Qt::QueuedConnection);
  if (stop_) {
    database.openCloseStore(false);
    return;
  }

  emit message(progressMessage(0.0));
  const repository::InitialRepository initial(facade, database);
  const repository::Generic result = QCoro::waitFor(initial.runFirstDownload(
      [this](double percent) { emit message(progressMessage(percent)); }, [this] { return stop_.load(); },
      pageStorer(lane, storing)));
  database.openCloseStore(false);

  if (stop_) return;  // nobody waits for a message any more
  if (result.succeeded()) {
    emit message(finishMessage());
  } else {
    emit message(errorMessage(result.error.value_or(std::string())));
  }
}

}  // namespace app
