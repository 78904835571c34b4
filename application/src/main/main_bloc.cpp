#include "app/main/main_bloc.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/advanced_search/advanced_search_dialog.h"
#include "app/navigation/router.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/file/create/file_open_model.h"
#include "app/shelves/shelves_open_model.h"
#include "broadcast/event_bus.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"
#include "repository/common_repository.h"
#include "repository/file_repository.h"
#include "repository/note_repository.h"
#include "repository/settings_repository.h"
#include "repository/shelves_repository.h"
#include "repository/task_repository.h"
#include "repository/wallpapers_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcMain, "folvan.main")

using repository::ShelvesModel;

namespace {

// Runs one step of a load; a step that fails is logged and leaves what it would have set.
template <class Step>
void attempt(const char* name, Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    qCWarning(lcMain) << name << "failed:" << error.what();
  } catch (...) {
    qCWarning(lcMain) << name << "failed";
  }
}

// Says when a page pushed on a router has been popped, or its router has gone.
class PageWaiter : public QObject {
  Q_OBJECT

 public:
  // Once only: the awaiting coroutine's slot is queued, and a second emission would reach it
  // after the first one had ended the coroutine (the router gone while its page closes).
  void finish() {
    if (finished_) return;
    finished_ = true;
    emit closed();
  }

 signals:
  void closed();

 private:
  bool finished_ = false;
};

// Pushes the route and waits until its page is closed.
QCoro::Task<> pushAndWait(Router* router, QString name, QueryParams params = {}) {
  if (!router->routeNamed(name)) co_return;
  // Deleted later: the coroutine resumes inside the waiter's own signal.
  std::unique_ptr<PageWaiter, void (*)(PageWaiter*)> waiter(new PageWaiter, [](PageWaiter* w) { w->deleteLater(); });
  QPointer<PageWaiter> guard = waiter.get();
  QObject::connect(router, &QObject::destroyed, waiter.get(), &PageWaiter::finish);
  Utility::pushPage(router, name, params, [guard](const QVariant&) {
    if (guard) guard->finish();
  });
  co_await qCoro(waiter.get(), &PageWaiter::closed);
}

// The router through which the main screen opens pages, when it is shown.
Router* usableContext() {
  Router* router = Utility::navigationContext();
  return router && Utility::isMounted(router) ? router : nullptr;
}

// The file editor's argument: a new property file (0) or a new request (1).
QString newFileQuery(int pageType) { return FileOpenModel::newFile(pageType == 1).toJson(); }

std::vector<ShelvesModel>::iterator findEntry(std::vector<ShelvesModel>& list, const MainShelfKey& key) {
  return std::find_if(list.begin(), list.end(), [&](const ShelvesModel& entry) { return key.matches(entry); });
}

// What the opening and a reload read from the store, each with the value it keeps when its
// read fails.
struct Loaded {
  std::vector<ShelvesModel> shelves;
  std::int64_t wallpapers = 0;
  std::vector<localdb::Wallpapers> wallpapersList;
  std::optional<std::int64_t> activeWallpaper;
  localdb::Settings settings;
  std::optional<localdb::UserModel> user;
  std::int64_t notes = 0;
  std::int64_t tasks = 0;
};

Loaded loadLocal(repository::ApplicationRepository& repository, const MainState& state) {
  Loaded loaded;
  loaded.wallpapers = state.wallpapers;
  loaded.wallpapersList = state.wallpapersList;
  loaded.settings.wallpaperColor = state.wallpaperColor;
  loaded.settings.wallpaper = state.wallpaper;
  loaded.user = state.user;
  if (state.shelvesList) {
    for (const ShelvesModel& entry : *state.shelvesList)
      if (!entry.isAnnouncement.value_or(false)) loaded.shelves.push_back(entry);
  }
  attempt("shelves", [&] { loaded.shelves = repository.shelvesRepository().getShelves(); });
  attempt("wallpapers", [&] {
    const repository::WallpapersRepository wallpapers(repository.folvanDatabase());
    loaded.wallpapers = wallpapers.getCount();
    loaded.wallpapersList = wallpapers.getWallpapers();
    loaded.activeWallpaper = wallpapers.getActive();
  });
  attempt("settings", [&] { loaded.settings = repository::SettingsRepository(repository).getSettings(); });
  attempt("user", [&] { loaded.user = repository.accountRepository().getCurrentUserModel(); });
  return loaded;
}

void loadNoteCounts(repository::ApplicationRepository& repository, Loaded& loaded) {
  attempt("notes", [&] { loaded.notes = repository.noteRepository().getNoteCount(true); });
  attempt("tasks", [&] { loaded.tasks = repository.taskRepository().getTasksCount(false); });
}

// Refreshes the channel the root repository keeps (the drawer looks at it); nobody waits.
void refreshChannel(repository::ApplicationRepository& repository) {
  attempt("channel", [&] {
    static_cast<void>(repository::ChannelRepository(repository.folvanApi(), repository.folvanDatabase(), repository).get());
  });
}

template <class T>
QCoro::Task<std::optional<T>> fetch(const char* name, QCoro::Task<std::optional<T>> request) {
  try {
    co_return co_await std::move(request);
  } catch (const std::exception& error) {
    qCWarning(lcMain) << name << "failed:" << error.what();
  } catch (...) {
    qCWarning(lcMain) << name << "failed";
  }
  co_return std::nullopt;
}

}  // namespace

MainShelfKey MainShelfKey::of(const ShelvesModel& entry) {
  MainShelfKey key;
  if (entry.isAnnouncement.value_or(false)) {
    key.announcementId = entry.announcement ? entry.announcement->serverId.value_or(std::string()) : std::string();
  } else {
    key.shelvesId = entry.shelf.id;
  }
  return key;
}

bool MainShelfKey::matches(const ShelvesModel& entry) const {
  const bool announcement = entry.isAnnouncement.value_or(false);
  if (announcementId) {
    return announcement && entry.announcement && entry.announcement->serverId.value_or(std::string()) == *announcementId;
  }
  return !announcement && entry.shelf.id == shelvesId;
}

const ShelvesModel* MainState::selectedEntry() const {
  if (!shelvesList || selectedShelves < 0) return nullptr;
  for (const ShelvesModel& entry : *shelvesList)
    if (!entry.isAnnouncement.value_or(false) && entry.shelf.id == selectedShelves) return &entry;
  return nullptr;
}

MainBloc::MainBloc(MainState initial, repository::ApplicationRepository& repository)
    : Bloc<MainState>(std::move(initial)), repository_(repository) {
  on<MainOpenEvent>([this](MainOpenEvent) { return onOpen(); });
  on<MainInitialEvent>([this](MainInitialEvent) { return onInitial(); });
  on<MainAccessEvent>([this](const MainAccessEvent& e) { onChangeAccess(e); });
  on<MainAccessChangedEvent>([this](MainAccessChangedEvent e) { return onAccessChanged(std::move(e)); });
  on<MainShelvesCreatedEvent>([this](const MainShelvesCreatedEvent& e) { onShelvesCreated(e); });
  on<MainShelvesRemovedEvent>([this](MainShelvesRemovedEvent e) { return onShelvesRemoved(std::move(e)); });
  on<MainShelvesEditEvent>([this](const MainShelvesEditEvent& e) { onShelvesEdit(e); });
  on<MainRefreshShelvesEvent>([this](const MainRefreshShelvesEvent& e) { onRefreshShelves(e); });
  on<MainWallpaperEvent>([this](const MainWallpaperEvent& e) { onWallpaperChange(e); });
  on<MainWallpaperColorEvent>([this](const MainWallpaperColorEvent& e) { onWallpaperColorChange(e); });
  on<MainRefreshEvent>([this](MainRefreshEvent) { return onRefresh(); });
  on<MainRefreshCountEvent>([this](MainRefreshCountEvent) { return onRefreshCount(); });
  on<MainRebuildEvent>([this](MainRebuildEvent) { onRebuild(); });
}

// The bus drops this holder's handlers when it is deleted (they are bound to it), and a
// handler that comes between closing and deletion only adds an event, which a closed holder
// ignores. The registrant name is not cleared wholesale: a newer main screen may use it.
MainBloc::~MainBloc() = default;

void MainBloc::showError() { Utility::showSnack(QStringLiteral("خطایی رخ داده است (کد 102)"), true); }

void MainBloc::insertAnnouncements(std::vector<ShelvesModel>& shelves,
                                   const std::optional<std::vector<api::AnnouncementModel>>& announcements) {
  if (!announcements) return;
  for (const api::AnnouncementModel& announcement : *announcements) {
    if (!announcement.url) continue;
    ShelvesModel tile;
    tile.isAnnouncement = true;
    tile.announcement = announcement;
    shelves.insert(shelves.begin(), std::move(tile));
  }
}

OwnedTask<> MainBloc::onOpen() {
  repository::ApplicationRepository& repository = repository_;
  Loaded loaded = loadLocal(repository, state());
  const repository::CommonRepository common = repository.commonRepository();
  // Each wait ends this handler once the screen has closed: its page is gone then, and possibly the
  // store and the server facade with it (sign-out, reset, shutdown).
  const std::optional<api::CountModel> counts = co_await fetch("counts", common.getCounts());
  const auto announcements = co_await fetch("announcements", common.getAnnouncements());
  loadNoteCounts(repository, loaded);
  refreshChannel(repository);
  // Without an active wallpaper the stored choice stays as it is.
  if (loaded.activeWallpaper) {
    attempt("wallpaper", [&] { repository::SettingsRepository(repository).changeWallpaper(*loaded.activeWallpaper); });
  }
  // Counted from the file summary, built aside: read from the files, the counts would stall the
  // screen and keep the whole store in memory.
  co_await repository.fileRepository().fileSummaryReady();
  std::int64_t oldFiles = state().oldFileCount;
  std::optional<std::int64_t> rentDue = state().rentDueCount;
  attempt("old files", [&] { oldFiles = repository.fileRepository().getOldFileCount(); });
  attempt("rent due", [&] { rentDue = repository.fileRepository().getRentDueCount(); });
  insertAnnouncements(loaded.shelves, announcements);

  MainState next = state();
  next.status = MainStatus::open;
  next.user = loaded.user;
  next.wallpapers = loaded.wallpapers;
  next.wallpapersList = loaded.wallpapersList;
  next.wallpaper = loaded.activeWallpaper.value_or(loaded.settings.wallpaper);
  next.wallpaperColor = loaded.settings.wallpaperColor;
  next.shelvesList = std::move(loaded.shelves);
  next.chatCount = counts ? counts->conversation.value_or(0) : 0;
  next.noteCount = loaded.notes + loaded.tasks;
  next.menuDismiss = std::make_shared<std::vector<std::function<void()>>>();
  next.oldFileCount = oldFiles;
  next.rentDueCount = rentDue;
  emitState(std::move(next));

  co_await QCoro::sleepFor(std::chrono::milliseconds(kDoorDelayMs));
  MainState door = state();
  door.status = MainStatus::door;
  emitState(std::move(door));
  if (state().openDoor) co_await QCoro::sleepFor(std::chrono::milliseconds(kOpenDoorMs));
  add(MainInitialEvent{});
}

OwnedTask<> MainBloc::onInitial() {
  localdb::Settings settings;
  attempt("settings", [&] { settings = repository::SettingsRepository(repository_).getSettings(); });
  registerTopics();
  MainState next = state();
  if (settings.locked) {
    next.status = MainStatus::lock;
    next.settings = settings;
  } else {
    next.status = MainStatus::loadingData;
  }
  emitState(std::move(next));

  if (Statics::pendingShortcutCommand) {
    const QString command = *Statics::pendingShortcutCommand;
    // Cleared once its page has closed, or as this screen closes while that page is still open
    // (this wait then never ends here): either way the next main screen does not run it again.
    const QMetaObject::Connection clearOnClose =
        connect(this, &BlocBase::closing, [] { Statics::pendingShortcutCommand.reset(); });
    const auto clear = qScopeGuard([clearOnClose] {
      QObject::disconnect(clearOnClose);
      Statics::pendingShortcutCommand.reset();
    });
    co_await widgetRoute(command);
  }
  co_await checkInfo();
}

void MainBloc::registerTopics() {
  broadcast::EventBus& bus = repository_.bus();
  const auto refresh = [this](const broadcast::EventBus::Json&) { add(MainRefreshEvent{}); };
  const auto counts = [this](const broadcast::EventBus::Json&) { add(MainRefreshCountEvent{}); };
  bus.registerHandler("shelf_notify", kRegistrant, refresh, this);
  bus.registerHandler("folvan_notify", kRegistrant, refresh, this);
  bus.registerHandler("folvan_order", kRegistrant, refresh, this);
  bus.registerHandler("task_notify", kRegistrant, counts, this);
  bus.registerHandler("note_notify", kRegistrant, counts, this);
  // A conversation read here (the chat pages post it once the server has its seen time), and a
  // message written or removed in any of the member's conversations.
  bus.registerHandler("conversation_seen", kRegistrant, counts, this);
  bus.registerHandler("message_notify", kRegistrant, counts, this);
  bus.registerHandler(
      "account_notify", kRegistrant,
      [this](const broadcast::EventBus::Json& message) {
        if (!message.is_object() || !message.contains("id") || !message["id"].is_string()) return;
        const auto& user = state().user;
        if (user && user->user.serverId && *user->user.serverId == message["id"].get<std::string>())
          add(MainRefreshEvent{});
      },
      this);
}

OwnedTask<> MainBloc::widgetRoute(QString command) {
  if (command == QLatin1String("start_new_file")) {
    co_await openNewFile(0);
  } else if (command == QLatin1String("start_new_request")) {
    co_await openNewFile(1);
  } else if (command == QLatin1String("start_search")) {
    if (Router* router = usableContext()) AdvancedSearchDialog(&repository_).show(router);
  }
}

OwnedTask<> MainBloc::openNewFile(int pageType) {
  Router* router = usableContext();
  if (!router) co_return;
  if (const auto& user = state().user) {
    if (const std::optional<std::string> refusal = user->canAddFile()) {
      Utility::showSnack(QString::fromStdString(*refusal));
      co_return;
    }
  }
  QueryParams params{{QStringLiteral("query"), newFileQuery(pageType)}};
  co_await pushAndWait(router, QStringLiteral("file"), std::move(params));
}

OwnedTask<> MainBloc::checkInfo() {
  std::optional<localdb::UserModel> user;
  attempt("user", [&] { user = repository_.accountRepository().getCurrentUserModel(); });
  if (!user || !user->isManager()) co_return;
  std::vector<ShelvesModel> shelves;
  attempt("shelves", [&] { shelves = repository_.shelvesRepository().getShelves(); });

  bool profileShown = false;
  if (Router* router = usableContext(); router && (!user->user.fullName || !user->user.city.target())) {
    co_await pushAndWait(router, QStringLiteral("profile"));
    profileShown = true;
  }
  // Found again: the window may have gone while the profile was open.
  if (Router* router = usableContext(); router && shelves.empty()) {
    QueryParams params{{QStringLiteral("query"), ShelvesOpenModel{true, std::nullopt}.toJson()}};
    co_await pushAndWait(router, QStringLiteral("shelves"), std::move(params));
    add(MainRefreshEvent{});
  } else if (profileShown) {
    add(MainRefreshEvent{});
  }
}

OwnedTask<> MainBloc::onRefresh() {
  repository::ApplicationRepository& repository = repository_;
  Loaded loaded = loadLocal(repository, state());
  const auto announcements = co_await fetch("announcements", repository.commonRepository().getAnnouncements());
  loadNoteCounts(repository, loaded);
  std::optional<std::int64_t> rentDue = state().rentDueCount;
  attempt("rent due", [&] { rentDue = repository.fileRepository().getRentDueCount(); });
  refreshChannel(repository);
  insertAnnouncements(loaded.shelves, announcements);

  MainState next = state();
  next.status = MainStatus::normal;
  next.user = loaded.user;
  next.wallpapers = loaded.wallpapers;
  next.wallpapersList = loaded.wallpapersList;
  next.wallpaper = loaded.activeWallpaper.value_or(loaded.settings.wallpaper);
  next.wallpaperColor = loaded.settings.wallpaperColor;
  next.shelvesList = std::move(loaded.shelves);
  next.noteCount = loaded.notes + loaded.tasks;
  next.rentDueCount = rentDue;
  emitState(std::move(next));
}

OwnedTask<> MainBloc::onRefreshCount() {
  const std::optional<api::CountModel> counts = co_await fetch("counts", repository_.commonRepository().getCounts());
  Loaded loaded;
  loadNoteCounts(repository_, loaded);
  MainState next = state();
  next.chatCount = counts ? counts->conversation.value_or(0) : 0;
  next.noteCount = loaded.notes + loaded.tasks;
  emitState(std::move(next));
}

void MainBloc::onRebuild() {
  MainState next = state();
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

void MainBloc::onChangeAccess(const MainAccessEvent& event) {
  MainState next = state();
  next.status = MainStatus::shelvesAccess;
  next.selectedShelves = event.shelvesId;
  emitState(std::move(next));
}

OwnedTask<> MainBloc::onAccessChanged(MainAccessChangedEvent event) {
  const bool changed =
      co_await repository_.shelvesRepository().changeAccess(event.added, event.shelvesId, event.removed);
  if (!changed) {
    showError();
    co_return;
  }
  MainState next = state();
  if (next.shelvesList) {
    for (ShelvesModel& entry : *next.shelvesList) {
      if (entry.isAnnouncement.value_or(false) || entry.shelf.serverId != event.shelvesId) continue;
      std::vector<std::string> access = entry.shelf.access.value_or(std::vector<std::string>());
      std::erase_if(access, [&](const std::string& id) {
        return std::find(event.removed.begin(), event.removed.end(), id) != event.removed.end();
      });
      access.insert(access.end(), event.added.begin(), event.added.end());
      entry.shelf.access = std::move(access);
    }
  }
  // The dialog is answered: the screen is back in use with the shelf's new access.
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

void MainBloc::onShelvesCreated(const MainShelvesCreatedEvent& event) {
  MainState next = state();
  if (next.shelvesList) next.shelvesList->push_back(event.model);
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> MainBloc::onShelvesRemoved(MainShelvesRemovedEvent event) {
  if (!state().shelvesList) co_return;
  const auto& list = *state().shelvesList;
  const auto found = std::find_if(list.begin(), list.end(), [&](const ShelvesModel& e) { return event.key.matches(e); });
  if (found == list.end()) co_return;
  const bool announcement = found->isAnnouncement.value_or(false);
  if (!announcement) {
    const std::string serverId = found->shelf.serverId.value_or(std::string());
    const bool removed = co_await repository_.shelvesRepository().removeShelves(serverId);
    if (!removed) showError();
    if (removed) {
      // Looked up again: the list may have been reloaded during the request.
      MainState next = state();
      if (next.shelvesList) {
        const auto entry = findEntry(*next.shelvesList, event.key);
        if (entry != next.shelvesList->end()) next.shelvesList->erase(entry);
      }
      next.status = MainStatus::normal;
      emitState(std::move(next));
    }
    // A manager who removed his last shelf is sent to make a new one.
    track(checkInfo());
    co_return;
  }
  MainState next = state();
  next.shelvesList->erase(findEntry(*next.shelvesList, event.key));
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

void MainBloc::onShelvesEdit(const MainShelvesEditEvent& event) {
  MainState next = state();
  if (!next.shelvesList) return;
  const auto entry = findEntry(*next.shelvesList, MainShelfKey{event.model.shelf.id, std::nullopt});
  if (entry == next.shelvesList->end()) return;
  *entry = event.model;
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

void MainBloc::onRefreshShelves(const MainRefreshShelvesEvent& event) {
  std::optional<ShelvesModel> model;
  attempt("shelf", [&] { model = repository_.shelvesRepository().findModelByLocalId(event.shelvesId); });
  if (!model) return;
  MainState next = state();
  if (!next.shelvesList) return;
  const auto entry = findEntry(*next.shelvesList, MainShelfKey{event.shelvesId, std::nullopt});
  if (entry == next.shelvesList->end()) return;
  *entry = std::move(*model);
  next.status = MainStatus::normal;
  emitState(std::move(next));
}

void MainBloc::onWallpaperChange(const MainWallpaperEvent& event) {
  attempt("wallpaper", [&] {
    // The active flag first: storing the settings starts a reload, which reads it.
    repository::WallpapersRepository(repository_.folvanDatabase()).setActive(event.id);
    repository::SettingsRepository(repository_).changeWallpaper(event.id);
  });
  MainState next = state();
  next.status = MainStatus::normal;
  next.wallpaper = event.id;
  emitState(std::move(next));
}

void MainBloc::onWallpaperColorChange(const MainWallpaperColorEvent& event) {
  attempt("wallpaper colour",
          [&] { repository::SettingsRepository(repository_).changeWallpaperColor(event.color); });
  MainState next = state();
  next.status = MainStatus::normal;
  next.wallpaperColor = event.color;
  emitState(std::move(next));
}

}  // namespace app

#include "main_bloc.moc"
