#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/wallpapers.h"
#include "local_database/models/user_model.h"
#include "repository/shelves_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

class Router;

// What the main screen shows and does now, in the order the opening passes through them.
enum class MainStatus {
  open,           // opened; the door (when used) still covers the screen
  door,           // the door slides away
  normal,         // in use after a later change
  loadingData,    // in use, application lock off
  lock,           // the application lock is on: the view shows the lock dialog
  shelvesAccess,  // the view shows the access dialog of the shelf `selectedShelves`
};

// Which entry of the shelf list an event means: a shelf by its local id, an announcement tile
// by its server id. Entries are found again by key after every wait, so a reload in between
// never makes a handler touch another entry.
struct FOLVAN_APP_EXPORT MainShelfKey {
  std::int64_t shelvesId = 0;
  std::optional<std::string> announcementId;

  static MainShelfKey of(const repository::ShelvesModel& entry);
  bool matches(const repository::ShelvesModel& entry) const;
};

struct FOLVAN_APP_EXPORT MainState {
  // Whether the door and the long opening pause are used; the same in every later state.
  bool openDoor = false;
  std::optional<localdb::UserModel> user;
  MainStatus status = MainStatus::open;
  // Announcement tiles first, then the shelves in the repository's order; none before the
  // first load.
  std::optional<std::vector<repository::ShelvesModel>> shelvesList;
  std::optional<std::int64_t> chatCount;  // conversations with unread messages
  std::optional<std::int64_t> noteCount;  // today's notes plus open tasks
  std::int64_t wallpapers = 0;
  std::vector<localdb::Wallpapers> wallpapersList;
  std::int64_t wallpaper = 17;
  std::int64_t wallpaperColor = 1;
  std::int64_t oldFileCount = 0;
  std::optional<std::int64_t> rentDueCount;
  // The stored settings; only together with status lock.
  std::optional<localdb::Settings> settings;
  // Local id of the shelf whose access dialog is asked for; -1 for none.
  std::int64_t selectedShelves = -1;
  // What closes the shelf menu that is open; the shelf wall keeps at most one. Shared by the
  // states that follow, so the wall may fill it.
  std::shared_ptr<std::vector<std::function<void()>>> menuDismiss =
      std::make_shared<std::vector<std::function<void()>>>();

  // The entry of the shelf `selectedShelves`, or nothing.
  const repository::ShelvesModel* selectedEntry() const;
};

struct MainOpenEvent {};
struct MainInitialEvent {};
// Asks for the access dialog of a shelf (its local id).
struct MainAccessEvent {
  std::int64_t shelvesId = 0;
};
// The access dialog's answer for the shelf with that server id.
struct MainAccessChangedEvent {
  std::string shelvesId;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};
struct MainShelvesCreatedEvent {
  repository::ShelvesModel model;
};
struct MainShelvesRemovedEvent {
  MainShelfKey key;
};
// Replaces the entry of the same shelf.
struct MainShelvesEditEvent {
  repository::ShelvesModel model;
};
// Reads one shelf again with its binders.
struct MainRefreshShelvesEvent {
  std::int64_t shelvesId = 0;
};
struct MainWallpaperEvent {
  std::int64_t id = 0;
};
struct MainWallpaperColorEvent {
  std::int64_t color = 1;
};
struct MainRefreshEvent {};
struct MainRefreshCountEvent {};
struct MainRebuildEvent {};

// The state holder of the main screen: the shelves with their binders and the announcement
// tiles, the wallpapers, the badge counters and the signed-in user; the opening with its door;
// the application lock; live updates from the bus (registrant "main_page"); a home-screen
// command pending since start-up; and a new manager sent to the profile and first-shelf pages.
//
// Failures keep the state: a step of the opening that fails is logged and its field keeps its
// value, and the opening still reaches the lock and MainInitialEvent; a refused server change
// shows "خطایی رخ داده است (کد 102)".
class FOLVAN_APP_EXPORT MainBloc : public Bloc<MainState> {
 public:
  static constexpr int kDoorDelayMs = 500;
  static constexpr int kOpenDoorMs = 2200;
  static constexpr const char* kRegistrant = "main_page";

  MainBloc(MainState initial, repository::ApplicationRepository& repository);
  ~MainBloc() override;

 private:
  OwnedTask<> onOpen();
  OwnedTask<> onInitial();
  OwnedTask<> onAccessChanged(MainAccessChangedEvent event);
  OwnedTask<> onShelvesRemoved(MainShelvesRemovedEvent event);
  OwnedTask<> onRefresh();
  OwnedTask<> onRefreshCount();
  void onChangeAccess(const MainAccessEvent& event);
  void onShelvesCreated(const MainShelvesCreatedEvent& event);
  void onShelvesEdit(const MainShelvesEditEvent& event);
  void onRefreshShelves(const MainRefreshShelvesEvent& event);
  void onWallpaperChange(const MainWallpaperEvent& event);
  void onWallpaperColorChange(const MainWallpaperColorEvent& event);
  void onRebuild();

  void registerTopics();
  OwnedTask<> widgetRoute(QString command);
  OwnedTask<> openNewFile(int pageType);
  OwnedTask<> checkInfo();

  // Announcement tiles (those with an address), each put in front: the last one first.
  static void insertAnnouncements(std::vector<repository::ShelvesModel>& shelves,
                                  const std::optional<std::vector<api::AnnouncementModel>>& announcements);
  static void showError();

  repository::ApplicationRepository& repository_;
};

}  // namespace app
