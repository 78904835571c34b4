#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class FolvanCreateStatus {
  open,         // before the first event: nothing shown
  normal,       // the filter form
  colorSelect,  // the colour list
  close,        // the binder was created: the page leaves
};

struct FOLVAN_APP_EXPORT FolvanCreateState {
  std::optional<localdb::UserModel> user;
  FolvanCreateStatus status = FolvanCreateStatus::open;
  int color = 0;  // 1 to 48; 0 while none was chosen
  // The trade filter, the property filter, then the extra filters in the order added.
  std::vector<localdb::FilterModel> filters;
  // A property type was chosen, or a filter added or removed, since the last trade type.
  bool propertyAdded = false;
  std::optional<QString> name;
  QString shelvesId;  // the shelf's local id as the route gave it
  bool creating = false;  // a create call is under way

  // The extra filters' titles joined by blanks.
  QString getFiltersTitle() const;
};

struct FolvanCreateInitialEvent {
  QString shelvesId;
};
struct FolvanCreateColorEvent {};
struct FolvanCreateColorChooseEvent {
  int color = 0;
};
struct FolvanCreateTradeEvent {
  int tradeType = 0;
  QString title;
};
struct FolvanCreatePropertyEvent {
  int propertyType = 0;
  QString title;
};
struct FolvanCreateFilterEvent {
  localdb::FilterModel filter;
};
struct FolvanCreateFilterRemoveEvent {
  localdb::FilterModel filter;
};
struct FolvanCreateRenameEvent {
  QString name;
};
struct FolvanCreateAccessSelectedEvent {
  std::vector<std::string> access;  // the agents' server ids
};

// The binder editor: a new binder's colour, trade and property type, extra filters, name and
// the agents who may see it. It is created on the server (then stored and placed on its
// shelf); the new binder goes to the page-result slot when an opener filled it, and the page
// leaves.
class FOLVAN_APP_EXPORT FolvanCreateBloc : public Bloc<FolvanCreateState> {
 public:
  static const QString kDuplicate;

  explicit FolvanCreateBloc(repository::ApplicationRepository& repository);

  repository::ApplicationRepository& repository() const { return repository_; }
  // The trade or property code a filter of the list holds; 0 when missing or not a number.
  static int codeOf(const std::vector<localdb::FilterModel>& filters, std::size_t index);
  static localdb::FilterModel tradePlaceholder();
  static localdb::FilterModel propertyPlaceholder();

 private:
  void onInitial(const FolvanCreateInitialEvent& event);
  void onTrade(const FolvanCreateTradeEvent& event);
  void onProperty(const FolvanCreatePropertyEvent& event);
  void onFilter(const FolvanCreateFilterEvent& event);
  void onFilterRemove(const FolvanCreateFilterRemoveEvent& event);
  OwnedTask<> onAccessSelected(FolvanCreateAccessSelectedEvent event);
  void emitStatus(FolvanCreateStatus status);

  repository::ApplicationRepository& repository_;
};

}  // namespace app
