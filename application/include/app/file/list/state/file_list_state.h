#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <objectstore/page_cursor.h>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"
#include "app/common/util/text_controller.h"
#include "app/file/list/state/file_list.h"
#include "app/file/list/model/file_action_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/enums/match_tag_type.h"
#include "local_database/models/file_model.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/property_model.h"
#include "local_database/models/user_model.h"
#include "repository/folvan_model.h"

namespace app {

// Only the identity of a status matters; nothing stores or sends one.
enum class FileListStatus {
  open,           // before the first load
  normal,
  binMode,        // the recycle bin is shown
  pinMode,        // pinned files are shown
  isPrivateMode,  // private files of `agentId` are shown
  close,          // the view pops the page
  chatMode,       // only on the one-file state the chat builds to show a shared file
};

// A success notice the view shows once; the next state no longer carries it.
struct FileListToast {
  QString message;
  ToastStatus status = ToastStatus::success;
};

// One file list page: which files it shows and how. A new state is a copy of the last with
// changes; the view renders every emitted state.
struct FOLVAN_APP_EXPORT FileListState {
  FileListStatus status = FileListStatus::open;
  FileListPageType pageType = FileListPageType::unknown;  // fixed by the first load
  bool multiSelectMode = false;
  std::optional<localdb::UserModel> user;
  std::optional<std::int64_t> agentId;  // whose private files the private mode shows
  bool userHasAgent = false;
  std::optional<std::int64_t> tradeType;     // -1: all trades
  std::optional<std::int64_t> propertyType;  // -1: all kinds
  std::vector<localdb::FilterModel> filters;  // the page's own conditions, without mode conditions
  std::optional<std::string> orderField;
  std::optional<std::string> orderType;  // "desc" descending, anything else ascending
  FileList files;  // in display order, shared with the states before
  std::int64_t page = 1;                  // pages of 100 loaded
  // The place of the last file read from the store in the list's order: the next page starts
  // after it, so files put or removed meanwhile neither repeat a file nor pass one over. None
  // where pages are read by number (across binders under the access rule).
  std::optional<objectstore::PageCursor> pageEnd;
  bool loadMore = true;                   // a further page may exist
  std::string lottieEmptyAnimation;
  std::optional<std::int64_t> folvanId;  // binder pages only
  std::optional<std::int64_t> folvanColor;
  std::optional<QColor> actionBarColor;
  bool canMultiSelect = true;
  bool canSetArchiveDate = false;
  std::optional<localdb::FileModel> matchFile;  // match pages: the file whose counterparts are listed
  std::string pageTitle;
  std::string basePageTitle;  // the title without mode prefixes
  std::optional<QString> actionIcon;  // an icon name of the Material Design Icons set
  std::vector<localdb::PropertyModel> tabs;
  std::optional<std::string> searchKeyword;  // the keyword last searched
  // The text of the action bar's search field; a new, empty one whenever search or label mode
  // is switched.
  std::shared_ptr<TextController> searchController;
  // Changes with every new first page: the view then starts its list from the top.
  std::uint64_t scrollGeneration = 0;
  std::int64_t recycleBinCount = 0;
  bool isSearchMode = false;
  bool isLabelMode = false;
  std::optional<std::int64_t> label;
  bool refreshList = true;  // true: rebuild the list from the top; false: update it in place
  int selectedCount = 0;
  std::optional<FileListToast> toast;
  bool scrolled = false;  // scrolled beyond 300 pixels
  int matchListTag = 0;   // match tab 0 (not reviewed) to 3
  bool requiresAccessCheck = true;

  // The files a match tab lists: 0 those not reviewed, 1 not suitable, 2 visited, 3 part paid.
  std::vector<localdb::FileModel> matchTabFiles(int tab) const;
};

// --- events, one per action; the handler of each is named in FileListBloc ---

struct FileListInitialEvent {
  QString query;  // the open model as JSON text
};
struct FileListTabChangedEvent {
  localdb::PropertyModel tab;
};
struct FileListTradeTypeChangedEvent {
  std::int64_t tradeType = 0;
};
struct FileListSortChangedEvent {
  std::string orderField;
  std::string orderType;
};
struct FileListPinChangedEvent {
  bool on = false;
};
struct FileListBinChangedEvent {
  bool on = false;
};
struct FileListIsPrivateChangedEvent {
  bool on = false;
  std::optional<std::int64_t> agentId;
};
struct FileListSearchModeChangedEvent {
  bool on = false;
};
struct FileListSearchEvent {};
struct FileListLabelModeChangedEvent {
  bool on = false;
};
struct FileListLabelChangedEvent {
  std::int64_t label = 0;
};
struct FileListRemoveFilterEvent {
  int index = 0;  // in `filters`
};
struct FileListRemoveFiltersEvent {};
// One action on one file ("label", "pin", "bin", "delete", "archive", "empty", "status.ad",
// "date.register").
struct FileListActionEvent {
  FileActionModel action;
};
struct FileListActionListEvent {
  std::vector<std::string> fileServerIds;
  std::string key;
  FileActionValue value;
  std::optional<std::int64_t> date;
};
struct FileListActionListUIEvent {
  std::shared_ptr<const nlohmann::ordered_json> items;  // the action items of a notification
  std::string key;
};
struct FileListCopyEvent {
  int index = 0;  // in `files`
};
struct FileListRemoveEvent {
  std::string fileServerId;
};
struct FileListMatchFilterEvent {
  std::optional<std::vector<localdb::FilterModel>> filters;
  bool useDefaults = false;
};
struct FileListMatchTagEvent {
  localdb::FileModel file;
  localdb::MatchTagType tag = localdb::MatchTagType::unknown;
};
struct FileListRemoveDraftEvent {
  localdb::FileModel draft;
};
struct FileListLoadMoreEvent {};
struct FileListMultiSelectEvent {
  int index = -1;  // in `files`, or -1
};
struct FileListSelectionEvent {
  int index = 0;
  bool selected = false;
};
struct FileListHashtagEvent {
  std::string fileServerId;
  int index = 0;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};
struct FileListRefreshItemEvent {
  std::string fileServerId;
};
struct FileListFolvanChangeEvent {
  repository::FolvanModel folvan;
};
// The signed-in user's own record changed (its rights among others).
struct FileListUserChangedEvent {};
// The binder listed is no longer the member's to see.
struct FileListFolvanWithdrawnEvent {};
struct FileListChangeViewEvent {};
struct FileListSendEvent {
  std::vector<std::string> fileServerIds;
  std::vector<std::string> recipients;
};
struct FileListUpdateUIEvent {
  std::string fileServerId;
  bool created = false;
};
struct FileListCheckScrollPositionEvent {};
struct FileListScrolledChangedEvent {
  bool scrolled = false;
};
struct FileListScrollToTopEvent {};
struct FileListMatchTagTabEvent {
  int tab = 0;  // 0 to 3
};

}  // namespace app
