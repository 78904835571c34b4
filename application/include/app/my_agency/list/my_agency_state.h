#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/user.h"
#include "local_database/models/user_model.h"

namespace app {

enum class MyAgencyStatus {
  open,         // before the first load
  normal,       // resting
  newAgent,     // asks the view for the new-member dialog
  contextMenu,  // asks the view for the menu of `selectedAgent`
  denied,       // the user is not manager level: the view shows the refusal and closes
};

// The agency members page: the members shown, the one whose menu was opened last, the
// ordering in force and the search field's text. Every emission reaches the view, also one
// whose fields did not change (a menu asked for again opens again).
struct FOLVAN_APP_EXPORT MyAgencyState {
  MyAgencyStatus status = MyAgencyStatus::open;
  std::optional<localdb::UserModel> user;
  std::vector<localdb::User> agents;
  std::optional<localdb::User> selectedAgent;
  // -1 store order; 1 and 2 name ascending and descending; 3 and 4 kind ascending and descending.
  std::int64_t order = -1;
  std::shared_ptr<TextController> searchController;

  // The column codes: a tap on a title gives the next code of its column.
  static constexpr std::int64_t kNameAscending = 1;
  static constexpr std::int64_t kKindAscending = 3;
  // Ascending, then descending, then none; from another column's code, ascending.
  static std::int64_t nextOrder(std::int64_t current, std::int64_t ascending);
};

struct MyAgencyInitialEvent {};
struct MyAgencyNewUserEvent {};
struct MyAgencyContextMenuEvent {
  localdb::User agent;
};
struct MyAgencyAgentRemoveEvent {};
struct MyAgencyChangeStatusEvent {};
struct MyAgencyAgentSaveEvent {};
struct MyAgencyFolvanAccessEvent {
  std::vector<std::string> add;
  std::vector<std::string> remove;
};
struct MyAgencyShelvesAccessEvent {
  std::vector<std::string> add;
  std::vector<std::string> remove;
};
struct MyAgencySearchEvent {
  QString text;
};
struct MyAgencyRefreshEvent {};
struct MyAgencyOrderEvent {
  std::int64_t order = -1;
};

}  // namespace app
