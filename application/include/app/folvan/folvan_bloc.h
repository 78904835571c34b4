#pragma once

#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/models/user_model.h"
#include "repository/folvan_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class FolvanStatus {
  open,     // nothing loaded yet
  normal,   // after every load and every completed change
  color,    // a colour is being chosen for the binder `selectedId`
  reorder,  // binders are being dragged into a new order
};

struct FOLVAN_APP_EXPORT FolvanState {
  std::optional<localdb::UserModel> user;
  FolvanStatus status = FolvanStatus::open;
  std::int64_t shelvesId = 0;
  std::string shelvesServerId;
  int background = 0;  // the shelf's type: its wall and board pictures
  QColor actionBarColor = Qt::white;
  // The shelf's stored binders in shelf order, then the virtual tiles.
  std::vector<repository::FolvanModel> folvans;
  QString title;
  // List index and local id of the binder whose colour is being chosen; -1 when none.
  int selectedIndex = -1;
  std::int64_t selectedId = -1;
  bool hasAgent = false;
  int itemSize = 0;  // tile size 0, 1 or 2

  // The entry of the binder with that local id, or -1.
  int indexOf(std::int64_t folvanId) const;
  // How many virtual tiles end the list for the state's user.
  int virtualCount() const;
  int storedCount() const { return int(folvans.size()) - virtualCount(); }
};

// Tiles name a binder by its local id; a handler finds the entry again after every wait, so
// a reload in between never makes it touch another binder.
struct FolvanInitialEvent {};
struct FolvanCreatedEvent {
  repository::FolvanModel folvan;
};
struct FolvanColorChooseEvent {
  std::int64_t id = 0;
};
struct FolvanColorEvent {
  int color = 0;
};
struct FolvanViewCancelEvent {};
struct FolvanAccessChangedEvent {
  std::int64_t id = 0;
  std::string serverId;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};
struct FolvanNameChangedEvent {
  std::int64_t id = 0;
  std::string name;
};
struct FolvanRemoveEvent {
  std::int64_t id = 0;
};
struct FolvanRemoveFromShelvesEvent {
  std::int64_t id = 0;
};
struct FolvanReorderEvent {};
// List indexes of the drag grid.
struct FolvanChangeOrderEvent {
  int oldIndex = 0;
  int newIndex = 0;
};
struct FolvanRefreshEvent {};
struct FolvanSizeEvent {
  int size = 0;
};
struct FolvanRefreshItem {
  std::int64_t id = 0;
};

// The binders of one shelf and every change a user makes to them from a tile: colour, name,
// agents' access, deletion, removal from the shelf, order and tile size. Server first: the
// list changes only once the server (and then the store) has the change. Reloads on the bus
// topics "folvan_notify", "shelf_notify" (this shelf) and "property_notify" (changes that move
// files between binders).
//
// Each holder registers on the bus under its own name, so closing one list never silences
// another.
class FOLVAN_APP_EXPORT FolvanBloc : public Bloc<FolvanState> {
 public:
  static constexpr std::int64_t kPhoneBookColor = -2000;
  static constexpr std::int64_t kAddColor = -3000;
  static const QString kError;

  FolvanBloc(FolvanState initial, repository::ApplicationRepository& repository);
  ~FolvanBloc() override;

  // The first state of the binder list page of the shelf with that local id.
  static FolvanState pageState(std::optional<std::int64_t> shelvesId);
  repository::ApplicationRepository& repository() const { return repository_; }
  // The name this holder registers its bus handlers under.
  const std::string& registrant() const { return registrant_; }

 private:
  OwnedTask<> onLoad(bool initial);
  void onCreated(const FolvanCreatedEvent& event);
  void onColorChoose(const FolvanColorChooseEvent& event);
  OwnedTask<> onColor(FolvanColorEvent event);
  OwnedTask<> onAccessChanged(FolvanAccessChangedEvent event);
  OwnedTask<> onNameChanged(FolvanNameChangedEvent event);
  OwnedTask<> onRemove(FolvanRemoveEvent event);
  OwnedTask<> onRemoveFromShelves(FolvanRemoveFromShelvesEvent event);
  void onChangeOrder(const FolvanChangeOrderEvent& event);
  void onSize(const FolvanSizeEvent& event);
  void onRefreshItem(const FolvanRefreshItem& event);
  void emitStatus(FolvanStatus status);
  void registerTopics();
  // Counts the binder's files (all and unseen) into it.
  void recount(localdb::Folvan& folvan) const;

  repository::ApplicationRepository& repository_;
  std::string registrant_;
  bool registered_ = false;
};

}  // namespace app
