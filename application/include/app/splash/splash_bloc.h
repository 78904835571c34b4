#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// Where start-up stands. The last three are final: the splash page puts the next page in its
// place. `offline` is the panel that asks for a connection and offers to check again.
enum class SplashStatus { open, error, offline, navigateToHome, navigateToCloud, navigateToLogin };

// Why start-up stopped at `error` or `offline`, for the words the user reads: the network is
// down, the server did not answer or refused, or the downloaded archive could not be opened.
enum class SplashFailure { none, network, server, archive };

struct FOLVAN_APP_EXPORT SplashState {
  SplashStatus status = SplashStatus::open;
  bool animateRoll = false;
  bool rollVisible = false;
  bool logoVisible = false;
  bool assetsLoading = false;
  std::int64_t assetsTotal = 1;     // bytes while downloading, entries while unpacking
  std::int64_t assetsProgress = 0;  // done so far of the same
  SplashFailure failure = SplashFailure::none;  // with `error` and `offline`

  // Without `assetsLoading`: a state that differs only there is not emitted.
  bool operator==(const SplashState& other) const;

  SplashState copyWith(std::optional<SplashStatus> status = {}, std::optional<bool> animateRoll = {},
                       std::optional<bool> rollVisible = {}, std::optional<bool> logoVisible = {},
                       std::optional<bool> assetsLoading = {}, std::optional<std::int64_t> assetsTotal = {},
                       std::optional<std::int64_t> assetsProgress = {}) const;
};

struct SplashInitial {};
// The version check and the downloads.
struct SplashForUpdateEvent {};
// The local first-run work.
struct SplashStartEvent {};
// The decision, after 3 s when `wait` is set.
struct SplashNavigate {
  bool wait = true;
};
// "تلاش مجدد" on the error or offline panel: the whole check again.
struct SplashRetryEvent {};

// The state holder of the splash screen: brings the installation up to date with the server
// (form structure and assets archives, wallpapers, build migration), fills the form tables and
// the cities on a first run, then decides between sign-in, the first full download and the
// main screen. An archive that cannot be had stops start-up only when none is installed yet.
class FOLVAN_APP_EXPORT SplashBloc : public Bloc<SplashState> {
  Q_OBJECT

 public:
  static constexpr int kTries = 3;

  // The waits of start-up; tests shorten them.
  struct Timing {
    int versionTimeoutMs = 5000;
    int logoMs = 3000;
    int firstRunMs = 7000;
    int pollMs = 200;
  };
  static Timing& timing();

  explicit SplashBloc(repository::ApplicationRepository& repository);

  // Tells whether the repository still exists; a step that resumes after it went does nothing.
  // Pages outlive the interface's root repository when the program shuts down.
  void setRepositoryCheck(std::function<bool()> alive) { repositoryAlive_ = std::move(alive); }

  // The name a downloaded archive is cached under: the URL's last segment when it is a plain
  // file name, else the hex SHA-1 of the URL.
  static QString cacheName(const QString& url);
  // The notice when a newer archive failed and the installed one stays in use.
  static const QString& keptInstalledMessage();
  // How many archive unpackings have not yet ended, also those of holders that went.
  static int unpacksRunning();

 signals:
  // The server offers a newer program: the page shows the update sheet; start-up stops.
  void updateAvailable(const QString& url);

 private:
  OwnedTask<> checkForUpdate();
  OwnedTask<> start();
  OwnedTask<> navigate(SplashNavigate event);
  OwnedTask<> retry();
  // Up to three tries of download-and-unpack: none once one succeeded, else what the last
  // one came to.
  OwnedTask<SplashFailure> fetchArchive(QString url, bool nested);
  // Stops start-up at `error` for an archive that could not be had.
  OwnedTask<> archiveFailed(SplashFailure failure);
  // What one try came to: none when the archive is unpacked, else what failed.
  OwnedTask<SplashFailure> downloadAndUnpack(QString url, bool nested);
  void put(SplashState next);
  void report(std::int64_t total, std::int64_t progress);
  // Stops start-up at `status`, telling whether the network or the server failed.
  OwnedTask<> stop(SplashStatus status);
  // Offline or no reply: go on with what is installed, else ask for a connection.
  void noReply(std::int64_t assetsVersion, bool online);

  bool gone() const;

  repository::ApplicationRepository& repository_;
  std::function<bool()> repositoryAlive_;
  bool checking_ = false;
};

}  // namespace app
