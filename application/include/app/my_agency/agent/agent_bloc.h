#pragma once

#include <QMetaType>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/dialog/common_dialogs.h"
#include "local_database/entities/user.h"
#include "local_database/enums/agent_access.h"
#include "local_database/enums/agent_type.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class AgentStatus {
  open,     // before the first load
  normal,   // while the user works
  close,    // saved: the view closes the page
  denied,   // the user is not manager level: the view shows the refusal and closes
  missing,  // the member to edit is no longer stored: the view says so and closes
};

// The agent editor: the member's kind and rights, and when adding the binders and shelves
// opened to it. The access items are shared between the full and the shown lists, so a tick in
// a shown list is a tick in the full one.
struct FOLVAN_APP_EXPORT AgentState {
  AgentStatus status = AgentStatus::open;
  bool isEditing = false;
  localdb::AgentType type = localdb::AgentType::agent;
  std::int64_t access = 0;
  QString image;
  QString fullName;
  QString mobile;
  std::string agentId;
  int currentPage = 0;  // 0 kind and rights, 1 binders, 2 shelves
  CheckListItems folvans;
  CheckListItems shelves;
  CheckListItems showFolvans;
  CheckListItems showShelves;
  bool allFolvanSelected = false;
  bool allShelvesSelected = false;
  // The member's kind and rights as the editor last knew them (from the list that opened it, or
  // from another manager's change that reached the store since): a save changes only what the
  // user changed against them.
  localdb::AgentType baseType = localdb::AgentType::agent;
  std::int64_t baseAccess = 0;
  // Another manager changed this member while the editor was open.
  bool changedElsewhere = false;
};

struct AgentInitialEvent {
  QString query;
};
struct AgentTypeChangeEvent {
  localdb::AgentType type = localdb::AgentType::agent;
};
struct AgentAccessChangeEvent {
  localdb::AgentAccess access = localdb::AgentAccess::unknown;
  bool value = false;
};
struct AgentChangePageEvent {
  int page = 0;
};
struct AgentAccessSearchEvent {
  QString text;
};
struct AgentAccessSelectAllEvent {
  bool value = false;
};
struct AgentSubmitEvent {};
// The live notice of the edited member reached the store.
struct AgentChangedElsewhereEvent {};

// The agent editor's state holder: reads the open model and the agency's binders and shelves,
// follows the kind, the rights, the page and the access lists, and saves on the server, then
// in the store, handing the saved member to the page-result slot.
//
// An edit sends only what the user changed, over the member as the server holds it at saving:
// the rights bit by bit, so a right another manager gave or took meanwhile is not undone. While
// the editor is open, another manager's change shows in what this user has not touched and is
// told in a short notice.
//
// A submit while a save runs sends nothing. Like the members page, it refuses users below
// manager level (`denied`).
class FOLVAN_APP_EXPORT AgentBloc : public Bloc<AgentState> {
 public:
  static const QString& missingMessage();  // "این کاربر در بنگاه شما یافت نشد"
  static const QString& changedElsewhereMessage();

  explicit AgentBloc(repository::ApplicationRepository& repository);

  bool isSaving() const { return saving_; }

 private:
  void onInitial(const AgentInitialEvent& event);
  void onTypeChange(const AgentTypeChangeEvent& event);
  void onAccessChanged(const AgentAccessChangeEvent& event);
  void onPageChanged(const AgentChangePageEvent& event);
  void onSearchAccess(const AgentAccessSearchEvent& event);
  void onAccessSelectAll(const AgentAccessSelectAllEvent& event);
  void onChangedElsewhere();
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
  bool allowed_ = false;
  bool saving_ = false;
};

}  // namespace app

Q_DECLARE_METATYPE(localdb::User)
