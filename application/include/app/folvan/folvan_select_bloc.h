#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/shelves.h"
#include "repository/folvan_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class FolvanSelectStatus {
  open,    // nothing loaded yet
  normal,  // after the load and after every change
  close,   // the shelf was saved: the page leaves
};

struct FOLVAN_APP_EXPORT FolvanSelectState {
  FolvanSelectStatus status = FolvanSelectStatus::open;
  int selectedTab = 0;
  // Every candidate binder of the shelf; their `checked` flags are the user's ticks.
  std::vector<repository::FolvanModel> allFolvans;
  // Those the tab and the search let through, in the order of `allFolvans`, with the same ticks.
  std::vector<repository::FolvanModel> folvans;
  std::optional<localdb::Shelves> shelves;
  std::shared_ptr<TextController> searchController;
  bool saving = false;  // a save is under way
};

struct FolvanSelectInitialEvent {
  QString shelvesId;  // the route's text; "null" when it had none
};
struct FolvanSelectTabEvent {
  int tab = 0;
};
// The text is read from the state's search controller.
struct FolvanSelectSearchEvent {};
struct FolvanSelectSubmitEvent {};
struct FolvanSelectRemoveEvent {
  std::string serverId;  // empty when the binder has none
};
// A tap on a tile. A stored binder is named by its local id; a default binder never stored
// (local id 0) by its trade and property type.
struct FolvanSelectCheckEvent {
  std::int64_t id = 0;
  std::int64_t tradeType = 0;
  std::int64_t propertyType = 0;

  static FolvanSelectCheckEvent of(const localdb::Folvan& folvan);
};

// The binder selection of one shelf: every candidate binder (the default binder of each trade
// and property type, and every binder with filters) in four tabs with a text search, each
// ticked when it should stand on the shelf. A save makes the shelf hold exactly the ticked
// binders (server first); a binder with filters can be deleted outright.
class FOLVAN_APP_EXPORT FolvanSelectBloc : public Bloc<FolvanSelectState> {
 public:
  static const QStringList kTabs;

  explicit FolvanSelectBloc(repository::ApplicationRepository& repository);

  // The binders of `list` a tab and a keyword let through, in order: tabs 0 to 2 hold binders
  // without filters of trade types up to 4, 5 to 8 and from 9; tab 3 those with filters.
  static std::vector<repository::FolvanModel> filter(const std::vector<repository::FolvanModel>& list, int tab,
                                                     const QString& keyword);

 private:
  void onInitial(const FolvanSelectInitialEvent& event);
  void onTab(const FolvanSelectTabEvent& event);
  void onSearch();
  void onCheck(const FolvanSelectCheckEvent& event);
  OwnedTask<> onSubmit();
  OwnedTask<> onRemove(FolvanSelectRemoveEvent event);
  QString keyword() const;

  repository::ApplicationRepository& repository_;
};

}  // namespace app
