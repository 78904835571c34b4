// The splash state holder over the real root repository, a fresh world of the server double
// (its version check and password archives) and a temporary data directory.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QSettings>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "app/navigation/owned_task.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/splash/splash_bloc.h"
#include "app/splash/splash_view.h"
#include "local_database/api/account_db_api.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/form_repository.h"
#include "repository/settings_repository.h"
#include "repository/wallpapers_repository.h"
#include "repository_test_bed.h"
#include "splash_zip.h"

#include <gtest/gtest.h>

namespace {

using app::SplashBloc;
using app::SplashState;
using app::SplashStatus;
using repotest::Json;

// The statuses at which start-up rests. SplashStatus::open is not among them, so a start-up that
// stops at the update offer never satisfies this and can't be awaited with run().
bool final(SplashStatus s) {
  return s == SplashStatus::navigateToHome || s == SplashStatus::navigateToCloud ||
         s == SplashStatus::navigateToLogin || s == SplashStatus::error || s == SplashStatus::offline;
}

// The base class supplies the server double, the data directory and the app. A test prepares the
// server's answers and the stored versions, calls run(), and then compares the state, the recorded
// requests, the files and the database. Several run() calls in one test act as successive starts
// of one installation, since the app and its data stay.
class SplashBlocTest : public repotest::RepositoryWorld {
 protected:
  // The base comes first because the deployment is filled from its world and directory, and the
  // deployment is set before initApp() so that the app starts with it.
  void SetUp() override {
    RepositoryWorld::SetUp();
    platform::Deployment d;
    d.server = world.endpoint();
    d.dataDir = dir.path();
    d.siteHost = QStringLiteral("127.0.0.1");
    d.archivePassword = world.archivePassword();
    // The deployment is shared by the whole process, so the earlier one is kept here and put back
    // in TearDown.
    saved_ = platform::Deployment::current();
    platform::Deployment::setCurrent(d);
    // Short waits keep the tests quick. The version check gives up after 1500 ms, which the
    // delayed-reply test exceeds with its 4000 ms.
    SplashBloc::timing() = {.versionTimeoutMs = 1500, .logoMs = 20, .firstRunMs = 20, .pollMs = 20};
    initApp();
  }
  void TearDown() override {
    // The state holder goes first, while the app it was built on and the list its subscription
    // writes to still exist.
    bloc_.reset();
    SplashBloc::timing() = {};
    platform::Deployment::setCurrent(saved_);
    RepositoryWorld::TearDown();
  }

  localdb::Config& config() { return app->folvanDatabase().config(); }

  // A new state holder started as the page starts it; answers when start-up came to rest.
  SplashState run(int ms = 20000) {
    states_.clear();
    // Replacing the pointer ends the state holder of the previous run.
    bloc_ = app::makeBloc<SplashBloc>(*app);
    // Subscribed before the first event is added, so that states passed through quickly are
    // recorded too.
    bloc_->subscribe(&receiver_, [this](const SplashState& s) { states_.push_back(s); });
    bloc_->add(app::SplashInitial{});
    // An EXPECT does not stop the function: after a timeout the state reached so far is still
    // returned, and the caller's own comparison fails as well.
    EXPECT_TRUE(repotest::waitFor([this] { return final(bloc_->state().status); }, ms));
    // The final status can be set while a handler is still finishing; waiting for the handlers
    // lets their last writes land before a test reads the database.
    repotest::waitFor([this] { return bloc_->runningHandlers() == 0; }, 3000);
    return bloc_->state();
  }

  // The archive requests that fetched bytes (a size look-up may go before them).
  std::vector<Json> gets(const QString& path) const {
    std::vector<Json> out;
    for (const Json& r : requests(path))
      if (r["method"] == "GET") out.push_back(r);
    return out;
  }
  QString assets() const { return dir.path() + QStringLiteral("/cache/assets"); }
  // Searches the states recorded since the last run() began, so a test can ask about a state that
  // has already passed.
  bool seen(const std::function<bool(const SplashState&)>& p) const {
    return std::any_of(states_.begin(), states_.end(), p);
  }

  platform::Deployment saved_;
  app::BlocPtr<SplashBloc> bloc_;
  // The context object the subscription is tied to.
  QObject receiver_;
  std::vector<SplashState> states_;
};

TEST_F(SplashBlocTest, AFreshInstallationDownloadsEverythingFillsTheFormAndGoesToSignIn) {
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);

  const auto checks = requests("version/check");
  ASSERT_EQ(checks.size(), 1u);
  // A version of -1 stands for nothing stored yet. Comparing the whole body as text also catches a
  // field that is added or missing.
  EXPECT_EQ(checks[0]["body"].dump(),
            R"({"application_version":233,"assets_version":-1,"structure_version":-1,"wallpapers_version":-1,"platform":64})");
  // Both archives unpacked under the assets root, the assets through their inner archive.
  EXPECT_TRUE(QFileInfo::exists(assets() + "/db_structure/database.json"));
  EXPECT_TRUE(QFileInfo::exists(assets() + "/image/folvan/img_folvan_01.webp"));
  EXPECT_TRUE(QFileInfo::exists(assets() + "/lottie/anim_logo_roll.json"));
  EXPECT_FALSE(QFileInfo::exists(assets() + "/assets_inner.zip"));
  EXPECT_EQ(app::UtilityLookups::assetsRoot(), assets());
  // The cached downloads are gone.
  EXPECT_TRUE(QDir(dir.path() + "/cache").entryList(QDir::Files).isEmpty());
  // These are the versions the server double offers unless a test changes them; other tests count
  // on them, for example by storing assets version 5 as newer than 4.
  EXPECT_EQ(config().getFormVersion(), 3);
  EXPECT_EQ(config().getAssetsVersion(), 4);
  EXPECT_EQ(config().getWallpapersVersion(), 2);
  EXPECT_EQ(config().getAppBuild(), 233);

  // The wallpaper list in reverse order.
  const auto walls = repository::WallpapersRepository(app->folvanDatabase()).getWallpapers();
  ASSERT_EQ(walls.size(), 20u);
  EXPECT_EQ(walls.front().name, "img_wall_20");
  EXPECT_EQ(walls.back().name, "img_wall_01");
  EXPECT_TRUE(walls.back().active);
  EXPECT_EQ(walls.front().type, 1);
  EXPECT_EQ(walls[2].type, 2);  // img_wall_18

  // The form tables filled, the settings made current, the cities loaded.
  EXPECT_FALSE(repository::FormRepository(app->folvanDatabase()).findCards(1, 50).empty());
  ASSERT_TRUE(app::Statics::currentSettings.has_value());
  EXPECT_TRUE(app::Statics::currentSettings->fileItemTemplate.hasTarget());
  EXPECT_FALSE(app->accountRepository().needToGetCities());

  // The panel showed the transfer, then the roll played (a first run), then the logo stood.
  EXPECT_TRUE(seen([](const SplashState& s) { return s.assetsLoading && s.assetsTotal > 1 && s.assetsProgress > 0; }));
  // The roll and the logo take turns: while the roll plays the logo is hidden, and the last state
  // has it the other way round.
  EXPECT_TRUE(seen([](const SplashState& s) { return s.rollVisible && s.animateRoll && !s.logoVisible; }));
  EXPECT_TRUE(states_.back().logoVisible);
  EXPECT_FALSE(states_.back().rollVisible);
  EXPECT_FALSE(states_.back().assetsLoading);

  // With the form of the version this build reads, the next start is an ordinary one: nothing
  // to download, the form kept, no roll.
  world.post(QStringLiteral("versions"), QJsonObject{{"structure", 1}});
  config().setFormVersion(1);
  // The request log runs on across starts; without clearing it the first start's download would be
  // found again below.
  clearRequests();
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  EXPECT_TRUE(gets("/files/archives/structure.zip").empty());
  EXPECT_FALSE(seen([](const SplashState& s) { return s.rollVisible; }));
  EXPECT_TRUE(states_.back().logoVisible);
}

// A server whose form is of another version has the form rebuilt at every start; what the user
// chose (lock, flat binders, card look, chat colour) must outlive it.
TEST_F(SplashBlocTest, RebuildingTheFormKeepsTheUsersSettings) {
  // The first start fills the database, so there are settings to change.
  ASSERT_EQ(run().status, SplashStatus::navigateToLogin);
  const repository::SettingsRepository settings(*app);
  ASSERT_TRUE(settings.setPassword("1234"));
  ASSERT_TRUE(settings.setLock(true));
  ASSERT_TRUE(settings.setFlatDesign(true));
  ASSERT_TRUE(settings.setChatColor(5));
  ASSERT_TRUE(settings.setFolvanSize(2));
  // A copy of the stored template: changing its fields has no effect on the database until
  // setFileItemTemplate() stores it.
  localdb::FileItemTemplate look = *settings.getSettings().fileItemTemplate.target();
  look.isRow = true;
  look.shade500 = "#8e24aa";
  ASSERT_TRUE(settings.setFileItemTemplate(look));

  // Makes sure the next start really rebuilds; otherwise the settings would survive trivially and
  // the test would show nothing.
  ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).needToInitDb()) << "the form is rebuilt";
  ASSERT_EQ(run().status, SplashStatus::navigateToLogin);

  const localdb::Settings kept = settings.getSettings();
  EXPECT_TRUE(kept.locked);
  EXPECT_TRUE(kept.verifyLockPassword("1234"));
  // The setters and the stored fields differ in name: setFlatDesign(true) is read back as
  // largeFileItems, and setFolvanSize(2) as the list type xLarge.
  EXPECT_TRUE(kept.largeFileItems);
  EXPECT_EQ(kept.folvanListType, localdb::FolvanListType::xLarge);
  EXPECT_EQ(kept.chatColor, 5);
  ASSERT_TRUE(kept.fileItemTemplate.hasTarget());
  EXPECT_TRUE(kept.fileItemTemplate.target()->isRow);
  EXPECT_EQ(kept.fileItemTemplate.target()->shade500, "#8e24aa");
}

TEST_F(SplashBlocTest, StoredVersionsAreSentAndOnlyWhatIsNewerComes) {
  // Stored before the first start: form 3 equals what the server offers and assets 5 is above its
  // 4, so neither archive is fetched, while the wallpapers, still at -1, are.
  config().setFormVersion(3);
  config().setAssetsVersion(5);
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  const auto checks = requests("version/check");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["body"].dump(),
            R"({"application_version":233,"assets_version":5,"structure_version":3,"wallpapers_version":-1,"platform":64})");
  EXPECT_TRUE(gets("/files/archives/structure.zip").empty());
  EXPECT_TRUE(gets("/files/archives/assets.zip").empty());
  EXPECT_EQ(config().getWallpapersVersion(), 2);
}

TEST_F(SplashBlocTest, AHostileArchiveFailsThreeTimesWritesNothingOutsideAndShowsTheError) {
  // The intact archive is kept so that the server can be given it back at the end.
  const auto sound = world.call("GET", QStringLiteral("files/archives/structure.zip"));
  ASSERT_EQ(sound.status, 200);
  for (const char* name : {"../evil", "/evil", "a\\b"}) {
    // A valid folder entry stands before the bad name. If entries were written as they are read,
    // db_structure would appear under the assets root, which is checked below.
    const QByteArray zip = splashtest::makeZip({{"db_structure/", {}}, {name, "x"}}, world.archivePassword().toUtf8());
    // The archive travels inside JSON, which holds text, hence the base64.
    world.post(QStringLiteral("archives/structure"), QJsonObject{{"base64", QString::fromLatin1(zip.toBase64())}});
    clearRequests();
    EXPECT_EQ(run().status, SplashStatus::error) << name;
    // One start makes three attempts and downloads the archive afresh for each.
    EXPECT_EQ(gets("/files/archives/structure.zip").size(), 3u) << name;
    // The structure archive comes first, and its failure ends the start before the assets are
    // asked for.
    EXPECT_TRUE(gets("/files/archives/assets.zip").empty()) << name;
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/cache/evil")) << name;
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/evil")) << name;
    EXPECT_FALSE(QFileInfo::exists(assets() + "/db_structure")) << name;
    // The failed download is not kept to be resumed.
    EXPECT_TRUE(QDir(dir.path() + "/cache").entryList(QDir::Files).isEmpty()) << name;
    // Still nothing stored, so a later check asks for the structure again.
    EXPECT_EQ(config().getFormVersion(), -1);
    EXPECT_FALSE(bloc_->state().logoVisible);
  }
  // Checking again after the server mends the archive goes on.
  world.post(QStringLiteral("archives/structure"), QJsonObject{{"base64", QString::fromLatin1(sound.body.toBase64())}});
  // Sent to the state holder of the last failed run, without building a new one.
  bloc_->add(app::SplashRetryEvent{});
  EXPECT_TRUE(repotest::waitFor([this] { return bloc_->state().status == SplashStatus::navigateToLogin; }, 20000));
}

// The server's archives changed their password (its world started again while the program
// kept the old one): a newer archive that does not open fails the same way on every retry.
// An installed copy then stays in use; only a first installation stops, saying what failed.
TEST_F(SplashBlocTest, ANewerArchiveThatDoesNotOpenLeavesTheInstalledCopyInUse) {
  // With form version 1, the one this build reads, the form is not rebuilt at each start, so the
  // later check that its cards are kept means something.
  world.post(QStringLiteral("versions"), QJsonObject{{"structure", 1}});
  ASSERT_EQ(run().status, SplashStatus::navigateToLogin);
  ASSERT_EQ(config().getFormVersion(), 1);
  const QByteArray locked = splashtest::makeZip({{"db_structure/", {}}, {"db_structure/database.json", "{}"}},
                                                QByteArrayLiteral("another-password"));
  // Without encryption the archive would open whatever its password, and the failure this test
  // needs would not happen.
  ASSERT_TRUE(splashtest::encrypts());
  world.post(QStringLiteral("archives/structure"), QJsonObject{{"base64", QString::fromLatin1(locked.toBase64())}});
  // The server now offers 3 against the stored 1, which is what makes start-up fetch the archive
  // that won't open.
  world.post(QStringLiteral("versions"), QJsonObject{{"structure", 3}});
  clearRequests();
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  EXPECT_EQ(gets("/files/archives/structure.zip").size(), 3u);
  EXPECT_EQ(config().getFormVersion(), 1) << "asked for again at the next start";
  EXPECT_FALSE(seen([](const SplashState& s) { return s.status == SplashStatus::error; }));
  EXPECT_FALSE(repository::FormRepository(app->folvanDatabase()).findCards(1, 50).empty()) << "the form kept";

  // Nothing installed: start-up stops, naming the archive; the server's download refusal and
  // a network that is down are named as such.
  config().setFormVersion(-1);
  EXPECT_EQ(run().status, SplashStatus::error);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::archive);
  // No "times" is given, so the refusal stays in force, and the retry at the end of the test meets
  // it again.
  fault({{"path", "/files/archives/structure.zip"}, {"status", 403}});
  EXPECT_EQ(run().status, SplashStatus::error);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::server);
  platform::Deployment d = platform::Deployment::current();
  d.siteHost = QStringLiteral("no-such-host.invalid");
  platform::Deployment::setCurrent(d);
  // Now neither the structure nor the assets count as installed, so an unreachable host ends in
  // offline; with an installed copy start-up would go on.
  config().setAssetsVersion(-1);
  EXPECT_EQ(run().status, SplashStatus::offline);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::network);
  // Checking again starts from a clean state.
  d.siteHost = QStringLiteral("127.0.0.1");
  platform::Deployment::setCurrent(d);
  bloc_->add(app::SplashRetryEvent{});
  // Read without waiting: the retry has to clear the old status and failure before add() returns,
  // or the error would stay on show while it works.
  EXPECT_EQ(bloc_->state().status, SplashStatus::open);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::none);
  EXPECT_TRUE(repotest::waitFor([this] { return final(bloc_->state().status); }, 20000));
  // The network is back, so the check gets as far as the download, which the server still refuses.
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::server);
  // Lets the handlers finish before TearDown takes the state holder away.
  repotest::waitFor([this] { return bloc_->runningHandlers() == 0; }, 3000);
}

TEST_F(SplashBlocTest, AnArchiveWithoutAddressIsTriedThreeTimesAndFails) {
  fault({{"path", "/files/archives/assets.zip"}, {"status", 404}});
  EXPECT_EQ(run().status, SplashStatus::error);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::server);
  EXPECT_EQ(gets("/files/archives/assets.zip").size(), 3u);
  // Each archive's version is stored once that archive is done, not at the end of all of them, so
  // the next start doesn't repeat the structure.
  EXPECT_EQ(config().getFormVersion(), 3) << "the structure before it was stored";
  EXPECT_EQ(config().getAssetsVersion(), -1);
}

// Closed while it unpacks an archive (its window closed, a reset): the unpacking stops on its own
// thread before its next entry, which nothing destroys under it, the thread goes, and the
// downloaded copy goes. The second entry's place is a named pipe: the unpacking waits there until
// the test reads it.
TEST_F(SplashBlocTest, ClosedWhileItUnpacksTheUnpackingStopsOnItsOwn) {
  const QByteArray content(1000, 'x');
  const std::vector<splashtest::Entry> entries = {
      {"big/0.bin", content}, {"big/1.bin", content}, {"big/2.bin", content}, {"big/3.bin", content}};
  const QByteArray zip = splashtest::makeZip(entries, world.archivePassword().toUtf8());
  world.post(QStringLiteral("archives/structure"), QJsonObject{{"base64", QString::fromLatin1(zip.toBase64())}});
  // The folder has to exist before the pipe can be made in it; the unpacking then finds both
  // already there.
  ASSERT_TRUE(QDir().mkpath(assets() + "/big"));
  const QString pipe = assets() + "/big/1.bin";
  // Opening a named pipe for writing blocks until somebody opens it for reading, which holds the
  // unpacking thread at a known entry.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // The count before this page starts, used below to tell when its own coroutine has gone.
  const int running = app::ownedCoroutinesRunning();

  bloc_ = app::makeBloc<SplashBloc>(*app);
  bool unpacking = false;
  bloc_->subscribe(&receiver_, [&](const SplashState& s) {
    // Four entries in all and one done: big/0.bin is written and the thread is on its way to the
    // pipe.
    if (s.assetsTotal == int(entries.size()) && s.assetsProgress == 1) unpacking = true;
  });
  bloc_->add(app::SplashInitial{});
  ASSERT_TRUE(repotest::waitFor([&] { return unpacking; }, 20000));

  // The pipe is read once the page has ended, or after 10 s: an interface thread that waits for
  // the unpacking meanwhile is freed only by that read.
  std::mutex mutex;
  std::condition_variable told;
  // Shared between the two threads, so it is read and written under the mutex.
  bool ended = false;
  bool freed = false;
  QByteArray read;
  std::thread reader([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns the condition's value, so false means that 10 s went by without the page
    // ending; freed then records that the reader had to break the wait itself.
    freed = !told.wait_for(lock, std::chrono::seconds(10), [&] { return ended; });
    // Released before the read, which can block, so that the test thread can still take the mutex.
    lock.unlock();
    QFile fifo(pipe);
    // Opening the pipe lets the writer go on, and readAll() returns once the writer has closed its
    // end.
    if (fifo.open(QIODevice::ReadOnly)) read = fifo.readAll();
  });
  // Dropped while the unpacking thread is held at the pipe. If this waited for that thread, the
  // reader would free it after 10 s and freed would be true.
  bloc_.reset();
  // The reader has not been told yet, so the coroutine must end while the unpacking is still held.
  const bool endedWithThePage = repotest::waitFor([&] { return app::ownedCoroutinesRunning() == running; });
  {
    // Setting the flag under the lock keeps the notification from falling between the reader's
    // look at the flag and its going to sleep.
    const std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  told.notify_one();
  // freed and read are written by the reader thread, so they may be looked at only after the join.
  reader.join();
  EXPECT_TRUE(endedWithThePage) << "the start-up did not end with the page";
  EXPECT_FALSE(freed) << "the interface thread waited for the unpacking to end";
  // The entry under way is written to its end; the stop takes effect before the next one.
  EXPECT_EQ(read, content);
  // The thread outlives the state holder for a moment, so its end is waited for before looking for
  // the files it must not have made.
  EXPECT_TRUE(repotest::waitFor([] { return SplashBloc::unpacksRunning() == 0; })) << "the unpacking thread stays";
  EXPECT_FALSE(QFileInfo::exists(assets() + "/big/2.bin")) << "the unpacking went on after its page";
  EXPECT_FALSE(QFileInfo::exists(assets() + "/big/3.bin")) << "the unpacking went on after its page";
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/cache/structure.zip")) << "the downloaded copy stays";
}

TEST_F(SplashBlocTest, AnInterruptedDownloadIsResumedFromWhereItStopped) {
  const auto whole = world.call("GET", QStringLiteral("files/archives/structure.zip"));
  ASSERT_EQ(whole.status, 200);
  QDir().mkpath(dir.path() + "/cache");
  // The name under which an unfinished download is kept: the cache name with .part added.
  QFile part(dir.path() + "/cache/structure.zip.part");
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  part.write(whole.body.left(1000));
  // Closing writes out the buffered bytes, so that start-up finds the full 1000.
  part.close();
  clearRequests();
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  const auto fetched = gets("/files/archives/structure.zip");
  ASSERT_FALSE(fetched.empty());
  // Bytes 0 to 999 are on disk, so the request begins at offset 1000. The last GET is the one
  // examined, as others may precede it.
  EXPECT_EQ(fetched.back()["headers"].value("range", ""), "bytes=1000-");
  // The archive opens, so the stored part and the fetched rest were joined at the right place.
  EXPECT_TRUE(QFileInfo::exists(assets() + "/db_structure/database.json"));
}

TEST_F(SplashBlocTest, AWallpaperEntryWithoutASizeKeepsTheStoredListAndStartUpGoesOn) {
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  world.post(QStringLiteral("versions"), QJsonObject{{"wallpapers", 3}});
  // The second entry has no height. The whole list is refused for it, although the first entry is
  // complete.
  world.post(QStringLiteral("version-walls"),
             QJsonObject{{"walls", QJsonArray{QJsonObject{{"name", "a"}, {"type", 1}, {"width", 10}, {"height", 10}, {"active", true}},
                                              QJsonObject{{"name", "b"}, {"type", 1}, {"width", 10}, {"active", false}}}}});
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  // The version stays at 2 together with the 20 old wallpapers, so the next start asks for the
  // list again and can take the mended one.
  EXPECT_EQ(config().getWallpapersVersion(), 2);
  EXPECT_EQ(repository::WallpapersRepository(app->folvanDatabase()).getCount(), 20);

  // A whole list replaces it.
  world.post(QStringLiteral("version-walls"),
             QJsonObject{{"walls", QJsonArray{QJsonObject{{"name", "a"}, {"type", 1}, {"width", 10}, {"height", 10}, {"active", true}},
                                              QJsonObject{{"name", "b"}, {"type", 2}, {"width", 20}, {"height", 30}, {"active", false}}}}});
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  EXPECT_EQ(config().getWallpapersVersion(), 3);
  const auto walls = repository::WallpapersRepository(app->folvanDatabase()).getWallpapers();
  ASSERT_EQ(walls.size(), 2u);
  // Stored in reverse order of the server's list, so the second entry, b, comes first.
  EXPECT_EQ(walls[0].name, "b");
  EXPECT_EQ(walls[0].height, 30);
  EXPECT_EQ(walls[1].name, "a");
}

TEST_F(SplashBlocTest, ANewerProgramOffersTheUpdateAndStartUpStops) {
  world.post(QStringLiteral("versions"), QJsonObject{{"app", 240}});
  states_.clear();
  // Built by hand and not through run(), because this start stops without reaching a final status.
  bloc_ = app::makeBloc<SplashBloc>(*app);
  // The spy is attached before the event is added, so the signal can't be missed.
  QSignalSpy offered(bloc_.get(), &SplashBloc::updateAvailable);
  bloc_->add(app::SplashInitial{});
  ASSERT_TRUE(offered.wait(20000));
  EXPECT_EQ(offered.at(0).at(0).toString(), world.baseUrl() + "download/folvan");
  repotest::waitFor([this] { return bloc_->runningHandlers() == 0; }, 3000);
  // The offer is a signal and not a status: the state stays open, and the page has to act on the
  // signal.
  EXPECT_EQ(bloc_->state().status, SplashStatus::open);
  EXPECT_FALSE(bloc_->state().logoVisible);
  EXPECT_EQ(config().getAppBuild(), -1) << "stopped before the build is stored";
}

TEST_F(SplashBlocTest, OldBuildsLoseTheirSyncMarkersAndTheDecisionFollowsTheOwner) {
  signIn(QStringLiteral("manager"));
  struct Case {
    qint64 storedBuild;
    bool synced;
    SplashStatus expected;
  };
  // 210 is the lowest of these builds that keeps its sync marker and 209 loses it, so the same
  // synced account goes home in one case and to the cloud in the other. The third case has a
  // current build but an account that was never synced.
  for (const Case& c : {Case{210, true, SplashStatus::navigateToHome}, Case{209, true, SplashStatus::navigateToCloud},
                        Case{233, false, SplashStatus::navigateToCloud}}) {
    // Read and saved anew for each case, since the run before may have cleared the marker.
    auto user = app->accountRepository().getCurrentManager();
    ASSERT_TRUE(user.has_value());
    user->syncData = c.synced;
    ASSERT_TRUE(localdb::AccountDbApi(app->folvanDatabase()).saveUser(*user));
    {
      // The inner block ends the QSettings object, which writes the file, before config() reads it
      // again in sync().
      QSettings prefs(dir.path() + "/preferences.ini", QSettings::IniFormat);
      prefs.setValue("app_build", c.storedBuild);
    }
    config().sync();
    ASSERT_EQ(config().getAppBuild(), c.storedBuild);
    EXPECT_EQ(run().status, c.expected) << c.storedBuild;
    EXPECT_EQ(config().getAppBuild(), 233);
  }
}

TEST_F(SplashBlocTest, WithoutAReplyOnlyAnInstalledCopyGoesOnAndRetryingChecksAgain) {
  // The 4000 ms delay outlasts the 1500 ms limit of the version check. It applies once, so the
  // retry below gets its answer.
  fault({{"path", "version/check"}, {"delay", 4000}, {"times", 1}});
  EXPECT_EQ(run().status, SplashStatus::offline);
  EXPECT_EQ(bloc_->state().failure, app::SplashFailure::server) << "online, but the server did not answer";
  EXPECT_FALSE(bloc_->state().logoVisible);

  bloc_->add(app::SplashRetryEvent{});
  EXPECT_TRUE(repotest::waitFor([this] { return bloc_->state().status == SplashStatus::navigateToLogin; }, 20000));

  // Installed before: start-up goes on with what it has.
  fault({{"path", "version/check"}, {"status", 500}, {"times", 1}});
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);

  // An unreachable site host counts as offline.
  platform::Deployment d = platform::Deployment::current();
  // The .invalid domain is reserved and never resolves. The server's own address is unchanged, so
  // it is the site host that decides here.
  d.siteHost = QStringLiteral("no-such-host.invalid");
  platform::Deployment::setCurrent(d);
  clearRequests();
  EXPECT_EQ(run().status, SplashStatus::navigateToLogin);
  // The host is tried before the version check, which is not sent at all when the host can't be
  // reached.
  EXPECT_TRUE(requests("version/check").empty());
}

TEST_F(SplashBlocTest, ThePageShowsTheChosenPageInItsPlaceOrTheUpdateSheet) {
  app::FColors::setColors();
  {
    app::Splash page(app.get());
    page.resize(900, 640);
    page.show();
    // The page builds the next page itself and holds it in its own place, so a non-null next()
    // marks the end of start-up.
    ASSERT_TRUE(repotest::waitFor([&] { return page.next() != nullptr; }, 20000));
    EXPECT_EQ(page.next()->objectName(), "page_login");
    EXPECT_TRUE(page.next()->isVisible());
    EXPECT_FALSE(page.view()->isVisible());
    // The page is destroyed at the end of this block, so its handlers are given time to finish
    // first.
    repotest::waitFor([&] { return page.bloc()->runningHandlers() == 0; }, 3000);
  }
  world.post(QStringLiteral("versions"), QJsonObject{{"app", 240}});
  QWidget window;
  window.resize(900, 640);
  // The window is the parent and deletes the page with itself, so there is no delete here.
  auto* page = new app::Splash(app.get(), &window);
  page->resize(900, 640);
  window.show();
  QLabel* title = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    // Searched from the window down, which finds the sheet whether it belongs to the page or to
    // the window.
    title = window.findChild<QLabel*>(QStringLiteral("confirmSheetTitle"));
    return title != nullptr;
  }, 20000));
  EXPECT_EQ(title->text(), "فولوان 7.0.0 منتشر شد!");
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("confirmSheetMessage"))->text(), "لطفا برنامه را به آخرین نسخه ارتقا دهید.");
  // Without a cancel button the update can't be put off.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("confirmSheetCancel")), nullptr);
  EXPECT_EQ(page->next(), nullptr) << "start-up stops at the offer";
  QTest::qWait(400);  // the sheet has risen
  QDir().mkpath(QCoreApplication::applicationDirPath() + "/widget-shots");
  // A picture for looking at by eye; whether it was saved is not checked.
  window.grab().save(QCoreApplication::applicationDirPath() + "/widget-shots/splash_update_day.png");
  repotest::waitFor([&] { return page->bloc()->runningHandlers() == 0; }, 3000);
}

TEST(SplashCacheName, PlainLastSegmentsAreKeptOthersHashed) {
  EXPECT_EQ(SplashBloc::cacheName("http://h/files/archives/structure.zip"), "structure.zip");
  // The query is not part of the name, so ?x=1 is dropped.
  EXPECT_EQ(SplashBloc::cacheName("https://h/a/assets_v4.zip?x=1"), "assets_v4.zip");
  // The last segments here are a parent reference, the folder itself, nothing, an encoded slash
  // and an encoded non-ASCII letter. None can serve as a plain file name.
  for (const char* odd : {"http://h/a/..", "http://h/a/.", "http://h/", "http://h/a/b%2F..", "http://h/a/%D9%81.zip"}) {
    const QString name = SplashBloc::cacheName(odd);
    // The replacement has a fixed length of 40 and holds no slash, so it names one file directly
    // in the cache folder.
    EXPECT_EQ(name.size(), 40) << odd;
    EXPECT_FALSE(name.contains('/')) << odd;
  }
}

TEST(SplashStateEquality, TheLoadingFlagAloneDoesNotMakeANewState) {
  const SplashState a;
  // An empty argument keeps the old value, so the copy differs in assetsLoading alone, and
  // equality leaves that field out.
  EXPECT_EQ(a.copyWith({}, {}, {}, {}, true), a);
  // The total does take part in the comparison, so a change of the flag that comes with a new
  // total is a new state.
  EXPECT_NE(a.copyWith({}, {}, {}, {}, true, 10), a);
  EXPECT_NE(a.copyWith(SplashStatus::error), a);
  const SplashState b = a.copyWith({}, true, true, false, true, 5, 3);
  // The copy still carries the flag even though comparing ignores it.
  EXPECT_TRUE(b.animateRoll && b.rollVisible && !b.logoVisible && b.assetsLoading);
  EXPECT_EQ(b.assetsTotal, 5);
  EXPECT_EQ(b.assetsProgress, 3);
}

}  // namespace
