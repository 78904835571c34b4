#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/my_agency/list/my_agency_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The agency members page's state holder: lists the members of the signed-in user's agency,
// searches and orders them, and switches, removes and opens binders and shelves to the member
// whose menu was opened, each on the server first. Follows "account_notify" on the bus under
// the tag "my_agency" until it is destroyed.
//
// The right is checked here, not only by the drawer hiding the entry: the route opens by name.
// A user below manager level gets the `denied` status and every later event is ignored.
//
// Every list is read from the store at the moment it is emitted, with the ordering and the
// search text then in force, so an answer that waited on the server never brings back an older
// list.
class FOLVAN_APP_EXPORT MyAgencyBloc : public Bloc<MyAgencyState> {
 public:
  static const QString& deniedMessage();  // "دسترسی شما به این بخش توسط مدیریت محدود شده است."
  // Said once the server accepted a member's binder or shelf access.
  static const QString& folvanAccessSavedMessage();
  static const QString& shelvesAccessSavedMessage();
  static constexpr const char* kBusTag = "my_agency";

  explicit MyAgencyBloc(repository::ApplicationRepository& repository);
  ~MyAgencyBloc() override;

 private:
  void onInitial();
  void onRefresh();
  void onSearch(const MyAgencySearchEvent& event);
  void onOrderChanged(const MyAgencyOrderEvent& event);
  void onNewUser();
  void onContextMenu(const MyAgencyContextMenuEvent& event);
  void onSave();
  OwnedTask<> onStatusChange();
  OwnedTask<> onAgentRemove();
  OwnedTask<> onFolvanAccess(MyAgencyFolvanAccessEvent event);
  OwnedTask<> onShelvesAccess(MyAgencyShelvesAccessEvent event);

  // The members of the state's agency with the ordering and search text in force.
  std::vector<localdb::User> reload(std::optional<std::int64_t> order = std::nullopt) const;
  // The state with a fresh list and the selection cleared.
  void emitReloaded();
  std::string selectedServerId() const;

  repository::ApplicationRepository& repository_;
  bool allowed_ = false;
};

}  // namespace app
