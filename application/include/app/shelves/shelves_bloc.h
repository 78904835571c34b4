#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/user.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class ShelvesStatus {
  open,    // nothing loaded yet
  normal,  // loaded
  close,   // saved: the screen leaves
};

struct FOLVAN_APP_EXPORT ShelvesState {
  ShelvesStatus status = ShelvesStatus::open;
  std::shared_ptr<TextController> nameController;
  int bannerColor = 3;  // colour of the sign, 1 to 7
  int color = 2;        // colour and design of the shelf body, 0 to 13
  // Local id of the edited shelf; none for a new one.
  std::optional<std::int64_t> shelvesId;
  // Offer the agent page: a new shelf of a user who has agents.
  bool checkAccess = true;
  // The agency's agents; an agent's `checked` is its tick. `showAgents` are those the search
  // shows, with the same ticks.
  std::vector<localdb::User> agents;
  std::vector<localdb::User> showAgents;
  bool allAgentsSelected = false;
  bool firstShelves = false;
  bool loading = false;  // a save is under way
  // An edited shelf as the editor last knew it from the store (at opening, or after another
  // member's change reached it): what the user changed is told apart from it at saving.
  QString baseName;
  int baseColor = 3;
  int baseBannerColor = 3;
  // Another member (or device) changed the edited shelf while the editor was open.
  bool changedElsewhere = false;
};

struct ShelvesInitialEvent {
  QString query;  // the route's JSON text
};
struct ShelvesColorEvent {
  int index = 0;
};
struct ShelvesBannerColorEvent {
  int index = 0;
};
struct ShelvesSubmitEvent {};
// The live notice of the edited shelf reached the store.
struct ShelvesChangedElsewhereEvent {};
struct ShelvesAccessCheckedEvent {
  int row = 0;  // unused: the agent is found by its id
  std::int64_t userId = 0;
  bool ticked = false;
};
struct ShelvesAccessSelectAllEvent {
  bool ticked = false;
};
struct ShelvesAccessSearchEvent {
  QString text;
};

// The shelf editor's state holder: a new shelf (name, colours and, for an agency, the agents
// who may see it) or an existing one (name and colours), saved on the server and then in the
// store. The saved shelf goes to the page-result slot when an opener filled it.
//
// An edit sends the user's changes over the shelf as the server holds it at saving; while the
// editor is open, another member's change to the shelf shows in the values this user has not
// touched and is told in a short notice.
class FOLVAN_APP_EXPORT ShelvesBloc : public Bloc<ShelvesState> {
 public:
  static const QString kEmptyName;
  static const QString kChangedElsewhere;

  explicit ShelvesBloc(repository::ApplicationRepository& repository);

 private:
  void onInitial(const ShelvesInitialEvent& event);
  void onAccessChanged(const ShelvesAccessCheckedEvent& event);
  void onAccessSelectAll(const ShelvesAccessSelectAllEvent& event);
  void onAccessSearch(const ShelvesAccessSearchEvent& event);
  void onChangedElsewhere();
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
};

}  // namespace app
