#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/db_file_util.h"
#include "app/file/list/state/file_list_state.h"

namespace repository {
class ApplicationRepository;
struct FolvanFilesResult;
}  // namespace repository

namespace app {

// The state holder of every file list page: it decodes the page's open model, loads the first
// page of 100 files with property tabs and counts, pages on, changes tab, trade and order, keeps
// agents below manager level to the files of the binders on their shelves (on filtered and
// search pages), and tags the counterparts on a match page.
//
// Every page query of a mode is built in one place (the page's filters with the mode
// conditions, its types, order and last searched keyword), so a first page, a further page and a
// re-read of the same mode always agree. Match pages always query through the match form of
// their filters.
//
// The holder registers on the bus as "file_list_page_<µs>" once its argument decoded, and
// unregisters when closed. Store reads run on the interface thread; a load more that arrives
// while one runs is dropped, and paging, tab, trade and order events that come before the first
// page are ignored.
class FOLVAN_APP_EXPORT FileListBloc : public Bloc<FileListState> {
 public:
  explicit FileListBloc(repository::ApplicationRepository& repository);
  ~FileListBloc() override;

  repository::ApplicationRepository& repository() const { return repository_; }
  // Empty until the first load registered the page on the bus.
  const std::string& broadcastId() const { return broadcastId_; }
  // The bus notices heard since the first load.
  int noticesHeard() const { return noticesHeard_; }
  // Unregisters from the bus, then closes.
  void close();
  // How the shown list jumps to an offset in pixels; the list body sets it while it shows the
  // page's list (the scroll-to-top control and the restored binder offset use it).
  void setScroller(std::function<void(double offset)> jump) { scroller_ = std::move(jump); }
  // How the items of the page in front measure; by default those of the current window
  // (DbFileUtil::getFileItemInfo). A remembered offset is restored only while they have a height.
  void setItemMeasure(std::function<FileItemInfo()> measure) { itemMeasure_ = std::move(measure); }

  // The binders on the user's shelves, each once by local id, in shelf order.
  std::vector<repository::FolvanModel> accessibleFolvans() const { return accessibleFolvans(repository_); }
  static std::vector<repository::FolvanModel> accessibleFolvans(repository::ApplicationRepository& repository);
  // The binders among `folvans` the rule selects for the trade and property type.
  static std::vector<repository::FolvanModel> selectFolvans(const std::vector<repository::FolvanModel>& folvans,
                                                            std::optional<std::int64_t> tradeType,
                                                            std::optional<std::int64_t> propertyType);

 private:
  OwnedTask<> onInitial(FileListInitialEvent event);
  void onTabChanged(const FileListTabChangedEvent& event);
  void onTradeChanged(const FileListTradeTypeChangedEvent& event);
  void onSortChanged(const FileListSortChangedEvent& event);
  OwnedTask<> onLoadMore();
  OwnedTask<> onMatchFilter(FileListMatchFilterEvent event);
  OwnedTask<> onMatchTag(FileListMatchTagEvent event);
  void onMatchTabChanged(const FileListMatchTagTabEvent& event);
  void onScrolledChanged(const FileListScrolledChangedEvent& event);

  // Modes, search, labels, filter removal and the change of view (file_list_modes.cpp): each
  // shows a new first page read through queryOf, except the change of view.
  void registerModeHandlers();
  // Pin, bin and private mode: `mode` when on, `normal` when off, over the base filters.
  void onModeChanged(FileListStatus mode, bool on, const char* titlePrefix,
                     std::optional<std::int64_t> agentId = std::nullopt);
  void onSearchModeChanged(const FileListSearchModeChangedEvent& event);
  void onSearch();
  void onLabelModeChanged(const FileListLabelModeChangedEvent& event);
  void onLabelChanged(const FileListLabelChangedEvent& event);
  // The list shown is narrowed by a chosen label or a searched keyword.
  bool shownNarrowed() const;
  void onFilterRemoved(const FileListRemoveFilterEvent& event);
  void onFiltersRemoved();
  // After a removal of filters: the page lists the rest anew and tells how many files match.
  void showFilters(FileListState next);
  void onChangeView();
  // Back to where the binder was last scrolled (file_list_modes.cpp).
  OwnedTask<> onCheckScroll();

  // Actions and selection (file_list_actions.cpp): server first, then the store, then the list.
  void registerActionHandlers();
  OwnedTask<> onAction(FileListActionEvent event);
  OwnedTask<> onActionList(FileListActionListEvent event);
  OwnedTask<> onCopy(FileListCopyEvent event);
  void onRemove(const FileListRemoveEvent& event);
  void onRemoveDraft(const FileListRemoveDraftEvent& event);
  OwnedTask<> onHashtag(FileListHashtagEvent event);
  OwnedTask<> onSendFiles(FileListSendEvent event);
  OwnedTask<> onItemRefresh(FileListRefreshItemEvent event);
  void onMultiSelect(const FileListMultiSelectEvent& event);
  void onSelectionChanged(const FileListSelectionEvent& event);
  // Takes the shown file with that server id out (`remove`), or puts its stored copy, read by
  // its local id, in its place; a file not shown is left alone. True when it was shown.
  bool patchFile(FileList& files, const std::string& serverId, bool remove) const;

  // Live updates (file_list_live.cpp): the bus handlers only add events.
  void registerLiveHandlers();
  void listenToBus();
  void handleFileNotification(const nlohmann::ordered_json& message);
  void handleFileNoteDialog(const nlohmann::ordered_json& message);
  void handleFolvanNotification(const nlohmann::ordered_json& message);
  OwnedTask<> onActionListUI(FileListActionListUIEvent event);
  OwnedTask<> onUpdateUI(FileListUpdateUIEvent event);
  void onFolvanChanged(const FileListFolvanChangeEvent& event);
  void onUserChanged();
  // "تعداد <n> فایل پیدا شد" on a search page, n the files that match the page (the rows shown
  // once no further page exists, else the store's count); else the title as it is.
  std::string liveTitle(const FileListState& state) const;

  // What one page query needs besides its page number.
  struct PageQuery {
    std::vector<localdb::FilterModel> filters;
    std::optional<std::int64_t> propertyType;
    std::optional<std::int64_t> tradeType;
    std::optional<std::string> keyword;
    std::optional<std::string> orderField;
    std::optional<std::string> orderType;
  };
  struct PageResult {
    std::vector<localdb::FileModel> files;
    bool hasMore = false;
    std::optional<objectstore::PageCursor> end;  // the place of the last file, where the query pages by place
  };
  // The state's query for its current mode: its filters with the mode conditions (bin, pin,
  // label, private), in match form on match pages, its types, order and last searched keyword.
  PageQuery queryOf(const FileListState& state) const;
  // Page `page` of the query (across the accessible binders under the access rule, else plain),
  // or the page after `after` when that place is given.
  PageResult fetch(const FileListState& state, const PageQuery& query, std::int64_t page,
                   const std::optional<objectstore::PageCursor>& after = std::nullopt) const;
  // The page after the state's last file read (its `pageEnd`), else page `page` + 1.
  PageResult fetchNext(const FileListState& state, const PageQuery& query) const {
    return fetch(state, query, state.page + 1, state.pageEnd);
  }
  // Pages 1 to `pages` of the query read again, up to the last there is: the list they make,
  // whether a further page exists, the place of the last file read and how many pages were read.
  struct FirstPages {
    FileList files;
    bool hasMore = true;
    std::optional<objectstore::PageCursor> end;
    std::int64_t read = 0;
  };
  FirstPages fetchFirst(const FileListState& state, const PageQuery& query, std::int64_t pages) const;
  bool underAccessRule(const FileListState& state) const;
  // Each tab's count becomes the number of distinct files of the accessible binders of its
  // property type (and of trade `tradeType`, unless -1).
  void calculateAccessibleTabCounts(std::vector<localdb::PropertyModel>& tabs, std::int64_t tradeType,
                                    const std::vector<localdb::FilterModel>& filters) const;
  // The tabs' counts read again after the store or the filters changed, with the queries that
  // counted them first, so that the chosen tab's count and the rows listed agree; true when a
  // count changed. Nothing on a page without tabs.
  bool recountTabs(FileListState& next) const;
  // Whether the page, as it now stands, lists the stored file: its query and the access rule.
  QCoro::Task<bool> listsFile(std::string fileServerId) const;
  // The number of distinct files of the accessible binders of that property and trade type
  // (each unrestricted when absent or -1).
  std::int64_t fileCountForAccessibleFolvans(const std::vector<localdb::FilterModel>& filters,
                                             std::optional<std::int64_t> propertyType,
                                             std::optional<std::int64_t> tradeType) const;
  // The number of files of the state's trade and property type that pass `filters`: across the
  // accessible binders under the access rule, else among every stored file.
  std::int64_t matchingFileCount(const FileListState& state, const std::vector<localdb::FilterModel>& filters) const;
  std::int64_t recycleBinCount(const std::vector<localdb::FilterModel>& filters,
                               std::optional<std::int64_t> propertyType, std::optional<std::int64_t> tradeType) const;
  std::vector<localdb::FilterModel> matchListDefaultFilters(const localdb::FileModel& matchFile,
                                                            std::int64_t tradeType) const;
  // Fills the match tag of every file without one (match pages).
  void tagFiles(const FileListState& state, std::vector<localdb::FileModel>& files) const;
  // A copy of the state without the last one's notice.
  FileListState nextState() const;
  // A first page replaces the list: page 1, a new scroll generation, the list rebuilt.
  void startOver(FileListState& next, PageResult result);

  repository::ApplicationRepository& repository_;
  std::string broadcastId_;
  std::function<void(double)> scroller_;
  std::function<FileItemInfo()> itemMeasure_;
  bool loadingMore_ = false;
  int noticesHeard_ = 0;
};

}  // namespace app
