/*
 * Drives a paged file list: an opening request is turned into a state, and each later event copies
 * that state, changes it, reads files again where needed and emits the result. The state is the
 * one source of a query: queryOf derives the conditions from it, fetch runs them and startOver
 * puts the first page in place, so a handler must set types, filters, order and status before it
 * fetches. Further pages are read on from the cursor of the last file, kept in pageEnd. Filtered
 * and search pages may fall under an access rule, and then files and counts are taken only from
 * the folvans the user's shelves hold. Handlers that wait for the server take the state again
 * afterwards, because other handlers may have run meanwhile.
 */
#include "app/file/list/state/file_list_bloc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "app/common/util/db_file_util.h"
#include "app/common/util/match_filter_util.h"
#include "app/common/util/utility_lookups.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/file.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_files_result.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileList, "folvan.file_list")

using localdb::FileModel;
using localdb::FilterModel;
using localdb::FilterValueModel;
using repository::FolvanModel;

namespace {

// Has to equal the page length the repository reads, because fetch takes a page of exactly this
// length as the sign that more follow. onItemRefresh rounds by the same 100: 250 shown files are
// read again as 3 pages.
constexpr std::int64_t kPageSize = 100;

// The value is held as text, so callers format it first: a flag becomes "true" and a number goes
// through std::to_string.
FilterModel condition(const char* key, std::string value) {
  return FilterModel(key, FilterValueModel(std::move(value)));
}

// With no user the answer is false, so somebody not signed in falls under the access rule instead
// of escaping it.
bool managerLevel(const std::optional<localdb::UserModel>& user) { return user && user->isManagerLevel(); }

// Turns the "no particular type" values into an absent one before a repository query: -1 and 0
// become nullopt, while 2 stays 2.
std::optional<std::int64_t> restricting(std::optional<std::int64_t> type) {
  return type && *type > 0 ? type : std::nullopt;
}

// Narrower than restricting: only a missing type or -1 means any, and 0 is compared like an
// ordinary code.
bool anyType(std::optional<std::int64_t> type) { return !type || *type == -1; }

}  // namespace

// Picks from the files already loaded and reads nothing from the store, so a tab grows as further
// pages are appended. The result holds copies in list order.
std::vector<FileModel> FileListState::matchTabFiles(int tab) const {
  std::vector<FileModel> out;
  for (const FileModel& file : files) {
    const auto tag = file.matchTag().value_or(localdb::MatchTagType::unknown);
    // Each file belongs to exactly one tab. A file with no tag, or with a tag not named here,
    // falls to tab 0; one tagged visited shows on tab 2 alone.
    const int of = tag == localdb::MatchTagType::notSuitable ? 1
                   : tag == localdb::MatchTagType::visited   ? 2
                   : tag == localdb::MatchTagType::partPaid  ? 3
                                                             : 0;
    if (of == tab) out.push_back(file);
  }
  return out;
}

// Handlers that may suspend take their event by value, since a coroutine can outlive the event it
// was started with; those that finish at once take a reference.
FileListBloc::FileListBloc(repository::ApplicationRepository& repository)
    : Bloc<FileListState>(FileListState{}), repository_(repository) {
  on<FileListInitialEvent>([this](FileListInitialEvent e) { return onInitial(std::move(e)); });
  on<FileListTabChangedEvent>([this](const FileListTabChangedEvent& e) { onTabChanged(e); });
  on<FileListTradeTypeChangedEvent>([this](const FileListTradeTypeChangedEvent& e) { onTradeChanged(e); });
  on<FileListSortChangedEvent>([this](const FileListSortChangedEvent& e) { onSortChanged(e); });
  on<FileListMatchFilterEvent>([this](FileListMatchFilterEvent e) { return onMatchFilter(std::move(e)); });
  on<FileListMatchTagEvent>([this](FileListMatchTagEvent e) { return onMatchTag(std::move(e)); });
  on<FileListLoadMoreEvent>([this](FileListLoadMoreEvent) { return onLoadMore(); });
  on<FileListMatchTagTabEvent>([this](const FileListMatchTagTabEvent& e) { onMatchTabChanged(e); });
  on<FileListScrolledChangedEvent>([this](const FileListScrolledChangedEvent& e) { onScrolledChanged(e); });
  // The offset is the list's own; the state does not change.
  on<FileListScrollToTopEvent>([this](FileListScrollToTopEvent) {
    // The scroller is a callback that may not be set, and calling an empty std::function would
    // throw.
    if (scroller_) scroller_(0);
  });
  registerModeHandlers();
  registerActionHandlers();
  registerLiveHandlers();
}

// The bus drops the registrations with this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
FileListBloc::~FileListBloc() = default;

// The id is empty until onInitial has built its first page, so a list closed before that has
// nothing to unregister.
void FileListBloc::close() {
  if (!broadcastId_.empty()) repository_.bus().unregister(broadcastId_);
  BlocBase::close();
}

namespace {

// Resumes a handler from a posted event of normal priority: after the events posted before it,
// ahead of the repaints widgets asked for (posted with a low priority).
struct AfterPostedEvents {
  // Never ready, so the handler suspends even when no event is waiting; the queue is what gives
  // the ordering.
  bool await_ready() const noexcept { return false; }
  // With the application object as context and a queued connection, the handler resumes from the
  // event loop of that object's thread and never inside this call.
  void await_suspend(std::coroutine_handle<> handler) const {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handler] { handler.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

}  // namespace

// --- queries ---

bool FileListBloc::underAccessRule(const FileListState& state) const {
  // The rule holds only if the opening request asked for it, on filtered and search pages, for a
  // user below manager level or none. fetch, recountTabs and matchingFileCount all branch on it,
  // so a change here moves both the listed files and their counts.
  return state.requiresAccessCheck &&
         (state.pageType == FileListPageType::filtered || state.pageType == FileListPageType::search) &&
         !managerLevel(state.user);
}

// Gathers the folvans of all shelves, one entry per id. A folvan standing on two shelves keeps the
// place of its first appearance and the data of its last.
std::vector<FolvanModel> FileListBloc::accessibleFolvans(repository::ApplicationRepository& repository) {
  std::vector<FolvanModel> out;
  // Maps a folvan id to its index in the result, so a repeat is found without a scan.
  std::map<std::int64_t, std::size_t> at;
  for (auto& shelf : repository.shelvesRepository().getShelves()) {
    for (FolvanModel& model : shelf.folvans) {
      // The phone-book and add tiles stand on shelves too; they hold no files.
      if (model.folvan.id <= 0 || model.folvan.color < 0) continue;
      // The size is read before the push, so for a new id it is the index the model is about to
      // get; for a known id emplace changes nothing and returns the earlier index.
      const auto [it, fresh] = at.emplace(model.folvan.id, out.size());
      if (fresh) out.push_back(std::move(model));
      else out[it->second] = std::move(model);
    }
  }
  return out;
}

// The two types are treated differently. A missing or negative trade type accepts every trade,
// while the property type must always be equal, a missing one being compared as -1. With trade -1
// and property 3, each folvan of property 3 is kept whatever its trade.
std::vector<FolvanModel> FileListBloc::selectFolvans(const std::vector<FolvanModel>& folvans,
                                                     std::optional<std::int64_t> tradeType,
                                                     std::optional<std::int64_t> propertyType) {
  std::vector<FolvanModel> out;
  const bool anyTrade = !tradeType || *tradeType < 0;
  for (const FolvanModel& model : folvans) {
    if (model.folvan.propertyType != propertyType.value_or(-1)) continue;
    if (!anyTrade && model.folvan.tradeType != *tradeType) continue;
    out.push_back(model);
  }
  return out;
}

// Translates the state into one query. The conditions of the bin, pin, label and private modes are
// added to a copy, never to state.filters, so leaving a mode takes only a change of status and the
// tab counts stay free of them.
FileListBloc::PageQuery FileListBloc::queryOf(const FileListState& state) const {
  PageQuery query;
  query.filters = state.filters;
  if (state.status == FileListStatus::binMode) query.filters.push_back(condition("status.delete", "true"));
  if (state.status == FileListStatus::pinMode) query.filters.push_back(condition("status.pin", "true"));
  // Label mode before a label was chosen lists every label.
  if (state.isLabelMode && state.label) query.filters.push_back(condition("label", std::to_string(*state.label)));
  // Private mode needs both conditions: the flag and the agent it belongs to. A missing agent is
  // sent as 0.
  if (state.status == FileListStatus::isPrivateMode) {
    query.filters.push_back(condition("status.is_private", "true"));
    query.filters.push_back(condition("agent_id", std::to_string(state.agentId.value_or(0))));
  }
  // Runs after the mode conditions were added, so it sees them too. The rewritten filters serve
  // this query only; the state keeps those that were chosen.
  if (state.pageType == FileListPageType::match && state.matchFile)
    query.filters = DbFileUtil::checkMatchFilters(query.filters);
  query.propertyType = state.propertyType;
  query.tradeType = state.tradeType;
  query.keyword = state.searchKeyword;
  query.orderField = state.orderField;
  query.orderType = state.orderType;
  return query;
}

// Reads one page, either by number or, when a cursor is given, from just after it; the number is
// then ignored. The cursor must come from a query with the same order field and direction, since
// it marks a place in that order.
FileListBloc::PageResult FileListBloc::fetch(const FileListState& state, const PageQuery& query, std::int64_t page,
                                             const std::optional<objectstore::PageCursor>& after) const {
  PageResult result;
  // A match page whose file is gone has no counterparts: its conditions were never made, and
  // the query without them would list every file.
  if (state.pageType == FileListPageType::match && !state.matchFile) return result;
  const repository::FileRepository files = repository_.fileRepository();
  if (underAccessRule(state)) {
    // Here the types act by choosing folvans, not as arguments of the query, so they are not
    // passed through restricting.
    auto folvans = selectFolvans(accessibleFolvans(), query.tradeType, query.propertyType);
    auto found = after ? files.getFilesForFolvansAfter(folvans, query.filters, *after, query.keyword,
                                                       query.orderField, query.orderType)
                       : files.getFilesForFolvans(folvans, query.filters, page, query.keyword, query.orderField,
                                                  query.orderType);
    result.files = std::move(found.files);
    result.hasMore = found.hasMore;
    // An empty page has no last file, so the cursor that was passed in is handed back and the
    // place reached is not lost.
    result.end = result.files.empty() ? after
                                      : repository::FileRepository::folvansCursorOf(
                                            result.files.back(), query.orderField, query.orderType);
  } else {
    // A page read on from the place of the last file shown, so that files that left or joined
    // the pages before since are neither skipped nor repeated.
    result.files = after ? files.getFilesAfter(query.filters, *after, restricting(query.propertyType),
                                               restricting(query.tradeType), query.keyword, query.orderField,
                                               query.orderType)
                         : files.getFiles(query.filters, page, restricting(query.propertyType),
                                          restricting(query.tradeType), query.keyword, query.orderField,
                                          query.orderType);
    // Only a full page promises more: 100 files give true, 99 give false. A list of exactly 200
    // still answers true on its second page, and the empty third one ends it.
    result.hasMore = std::int64_t(result.files.size()) == kPageSize;
    result.end = result.files.empty()
                     ? after
                     : repository::FileRepository::pageCursorOf(result.files.back(), query.orderField, query.orderType);
  }
  // Tags are relative to the matched file, so they are set on each page as it is read;
  // matchTabFiles sorts by them.
  if (state.pageType == FileListPageType::match) tagFiles(state, result.files);
  return result;
}

// Reads pages by number from the first until enough are read or one reports no more. Asked for 3
// pages of a plain list of 150 files, it stops after the second. The returned end lets onLoadMore
// carry on behind them.
FileListBloc::FirstPages FileListBloc::fetchFirst(const FileListState& state, const PageQuery& query,
                                                  std::int64_t pages) const {
  FirstPages out;
  while (out.read < pages && out.hasMore) {
    PageResult page = fetch(state, query, ++out.read);
    out.hasMore = page.hasMore;
    // No cursor is passed to fetch here, so an empty page comes back without an end. For a list of
    // exactly 100 files the second page is empty, and the end must stay at the hundredth file.
    if (page.end) out.end = page.end;
    out.files.append(std::move(page.files));
  }
  return out;
}

void FileListBloc::tagFiles(const FileListState& state, std::vector<FileModel>& files) const {
  const std::string other = state.matchFile ? state.matchFile->file()->serverId.value_or(std::string()) : std::string();
  for (FileModel& file : files) {
    // Caught per file, so one unreadable tag costs a log line and not the whole page.
    try {
      file.setTag(other, repository_.folvanDatabase());
    } catch (const std::exception& error) {
      qCWarning(lcFileList) << "match tag unreadable:" << error.what();
    }
  }
}

// Overwrites the counts getProperties gave with counts over the user's folvans only. The folvans
// are gathered once and then narrowed per tab by its code; a negative trade type counts all
// trades.
void FileListBloc::calculateAccessibleTabCounts(std::vector<localdb::PropertyModel>& tabs, std::int64_t tradeType,
                                                const std::vector<FilterModel>& filters) const {
  const auto folvans = accessibleFolvans();
  const repository::FileRepository files = repository_.fileRepository();
  for (localdb::PropertyModel& tab : tabs) {
    const auto of = selectFolvans(folvans, tradeType, tab.code);
    // A kind without an accessible folvan is 0 by definition, so the repository is not asked with
    // an empty choice.
    tab.count = of.empty() ? 0 : files.countFilesForFolvans(of, filters);
  }
}

// Refreshes only the numbers: order and selection of the tabs stay, and counts are matched by
// code. A tab whose code no longer comes back drops to 0. Returns whether a number moved, so 12
// becoming 11 gives true, and false for a page without tabs.
bool FileListBloc::recountTabs(FileListState& next) const {
  if (next.tabs.empty()) return false;
  std::vector<localdb::PropertyModel> counted =
      repository_.fileRepository().getProperties(next.filters, next.tradeType);
  if (underAccessRule(next)) calculateAccessibleTabCounts(counted, next.tradeType.value_or(-1), next.filters);
  bool changed = false;
  for (localdb::PropertyModel& tab : next.tabs) {
    const auto fresh = std::find_if(counted.begin(), counted.end(),
                                    [&](const localdb::PropertyModel& c) { return c.code == tab.code; });
    const std::int64_t count = fresh == counted.end() ? 0 : fresh->count;
    changed = changed || count != tab.count;
    tab.count = count;
  }
  return changed;
}

// Sums over the accessible folvans that fit. A missing property type accepts all kinds here,
// unlike in selectFolvans.
std::int64_t FileListBloc::fileCountForAccessibleFolvans(const std::vector<FilterModel>& filters,
                                                         std::optional<std::int64_t> propertyType,
                                                         std::optional<std::int64_t> tradeType) const {
  std::vector<FolvanModel> chosen;
  for (FolvanModel& model : accessibleFolvans()) {
    // anyType has to come first: it catches the missing type, which must not be dereferenced.
    if (!anyType(tradeType) && model.folvan.tradeType != *tradeType) continue;
    if (propertyType && model.folvan.propertyType != *propertyType) continue;
    chosen.push_back(std::move(model));
  }
  return chosen.empty() ? 0 : repository_.fileRepository().countFilesForFolvans(chosen, filters);
}

// Counts by the same access rule that fetch lists by. The filters come from the caller and not
// from the state, so conditions can be counted without being applied to the list.
std::int64_t FileListBloc::matchingFileCount(const FileListState& state, const std::vector<FilterModel>& filters) const {
  if (underAccessRule(state)) return fileCountForAccessibleFolvans(filters, state.propertyType, state.tradeType);
  return repository_.fileRepository().getFileCount(filters, std::nullopt, restricting(state.propertyType),
                                                   restricting(state.tradeType));
}

// Counts deleted files by adding the condition to a copy of the filters. The action handlers call
// it after the server accepted the change, so the number includes it; they and onInitial use it
// for binder pages only.
std::int64_t FileListBloc::recycleBinCount(const std::vector<FilterModel>& filters,
                                           std::optional<std::int64_t> propertyType,
                                           std::optional<std::int64_t> tradeType) const {
  std::vector<FilterModel> bin = filters;
  bin.push_back(condition("status.delete", "true"));
  return repository_.fileRepository().getFileCount(bin, std::nullopt, restricting(propertyType),
                                                   restricting(tradeType));
}

// onInitial and onMatchFilter both take the defaults from here, so going back to them gives what a
// first opening without saved conditions shows.
std::vector<FilterModel> FileListBloc::matchListDefaultFilters(const FileModel& matchFile,
                                                               std::int64_t tradeType) const {
  return MatchFilterUtil::buildDefaultFilters(matchFile, tradeType);
}

// Starting point for a handler's changes. The toast is dropped so that a notice is not shown again
// by whatever is emitted next; everything else, refreshList included, carries over. Take it after
// the last wait, or changes made meanwhile are overwritten.
FileListState FileListBloc::nextState() const {
  FileListState next = state();
  next.toast.reset();
  return next;
}

// Puts a freshly read first page in place of the list. Files, cursor and hasMore must change
// together: onLoadMore reads on from pageEnd, and a cursor of the former list would continue in
// the wrong place.
void FileListBloc::startOver(FileListState& next, PageResult result) {
  next.files = std::move(result.files);
  next.loadMore = result.hasMore;
  next.pageEnd = result.end;
  next.page = 1;
  next.refreshList = true;
  ++next.scrollGeneration;
}

// --- handlers ---

OwnedTask<> FileListBloc::onInitial(FileListInitialEvent event) {
  // A request that cannot be parsed ends here, before anything is emitted or registered on the
  // bus.
  const std::optional<FileListOpenModel> model = FileListOpenModel::fromJsonText(event.query);
  if (!model) co_return;

  FileListState next = nextState();
  next.pageType = model->pageType();
  next.requiresAccessCheck = model->requiresAccessCheck;
  // Missing types are kept as -1, which restricting later reads as no restriction. It also makes
  // the trade type safe to dereference below.
  next.propertyType = model->propertyType.value_or(-1);
  next.tradeType = model->tradeType.value_or(-1);
  next.filters = model->filters;
  next.orderField = model->orderField;
  next.orderType = model->orderType;
  // Has to be known before underAccessRule is asked, which decides whether the tab counts are
  // limited to the user's folvans.
  next.user = repository_.accountRepository().getCurrentUserModel();
  // An empty user is nobody signed in.
  if (next.user->user.id == 0) next.user.reset();

  // These pages are split by property type. The tab chosen here replaces the type the request
  // carried, and the first page is then read for that tab.
  if (model->isFiltered || model->channelPage) {
    next.tabs = repository_.fileRepository().getProperties(next.filters, next.tradeType);
    if (underAccessRule(next)) calculateAccessibleTabCounts(next.tabs, *next.tradeType, next.filters);
    if (!next.tabs.empty()) {
      // The first kind that holds a hit: a search whose only hit is a shop must not open on an
      // empty list of flats. With no hit at all, the first tab.
      auto chosen = std::find_if(next.tabs.begin(), next.tabs.end(),
                                 [](const localdb::PropertyModel& tab) { return tab.count > 0; });
      if (chosen == next.tabs.end()) chosen = next.tabs.begin();
      chosen->selected = true;
      next.propertyType = chosen->code;
    }
  }

  if (next.pageType == FileListPageType::match) {
    // If the file is not found, matchFile stays empty and fetch answers with an empty list.
    next.matchFile = co_await repository_.fileRepository().getFileByLocalId(model->matchFileId.value_or(0));
    if (next.matchFile) {
      const localdb::File& file = *next.matchFile->file();
      // Both types come from the matched file and not from the request. They are set before the
      // filters because value_or evaluates its argument in any case, so the defaults are built
      // from the trade type even when saved conditions exist.
      next.tradeType = MatchFilterUtil::counterpartTradeType(file.tradeType);
      next.propertyType = file.propertyType;
      // The conditions the account saved for this file, on whatever device; else the defaults.
      next.filters = repository_.accountRepository()
                         .savedMatchFilter(file.serverId.value_or(std::string()))
                         .value_or(matchListDefaultFilters(*next.matchFile, *next.tradeType));
    }
  }

  // Comes after types, filters, order and user are settled, since queryOf and the access rule read
  // all of them from next.
  startOver(next, fetch(next, queryOf(next), 1));

  // Set before listenToBus; close uses this id to unregister.
  broadcastId_ = "file_list_page_" + std::to_string(QDateTime::currentMSecsSinceEpoch() * 1000);
  next.recycleBinCount = 0;
  if (next.pageType == FileListPageType::folvan)
    next.recycleBinCount = recycleBinCount(next.filters, model->propertyType, next.tradeType);

  // From here on the tab, trade, sort and paging handlers work; they turn events away while the
  // status is open.
  next.status = FileListStatus::normal;
  next.folvanId = model->folvanId;
  next.folvanColor = model->folvanColor;
  if (model->actionBarColor) next.actionBarColor = UtilityLookups::getFolvanColor(int(*model->actionBarColor));
  next.pageTitle = model->pageTitle;
  next.basePageTitle = model->pageTitle;
  // A folvan takes precedence: the filter icon appears only when the request names neither a
  // folvan nor a trade type.
  if (model->folvanId) next.actionIcon = QStringLiteral("dotsHorizontalCircle");
  else if (!model->tradeType) next.actionIcon = QStringLiteral("filterVariant");
  next.canMultiSelect = next.pageType == FileListPageType::folvan;
  next.canSetArchiveDate = model->canSetArchiveDate;
  next.lottieEmptyAnimation = model->emptyAnimation;
  next.userHasAgent = next.user && next.user->hasAgent();
  emitState(std::move(next));
  // Registered once the page type is known: binder pages also hear their binder's changes.
  listenToBus();
  // Reads state() because next was moved away by the emit.
  if (state().pageType == FileListPageType::folvan) add(FileListCheckScrollPositionEvent{});
}

void FileListBloc::onTabChanged(const FileListTabChangedEvent& event) {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  // Every tab is assigned, so the one selected before is cleared in the same pass.
  for (localdb::PropertyModel& tab : next.tabs) tab.selected = tab.code == event.tab.code;
  next.propertyType = event.tab.code;
  startOver(next, fetch(next, queryOf(next), 1));
  emitState(std::move(next));
}

void FileListBloc::onTradeChanged(const FileListTradeTypeChangedEvent& event) {
  // Choosing the trade type already shown is ignored too, which spares a new read and keeps the
  // scroll position.
  if (state().status == FileListStatus::open || state().tradeType == event.tradeType) return;
  FileListState next = nextState();
  next.tradeType = event.tradeType;
  // The tabs are built anew for the trade type and their selection is made again below.
  next.tabs = repository_.fileRepository().getProperties(next.filters, event.tradeType);
  if (next.requiresAccessCheck && next.user && !next.user->isManagerLevel() &&
      (next.pageType == FileListPageType::search || next.pageType == FileListPageType::filtered))
    calculateAccessibleTabCounts(next.tabs, event.tradeType, next.filters);
  if (!next.tabs.empty()) {
    // The tab of the kind shown, by its code; without one the first tab, whose kind is then listed.
    auto chosen = std::find_if(next.tabs.begin(), next.tabs.end(),
                               [&](const localdb::PropertyModel& tab) { return tab.code == next.propertyType; });
    // If kind 3 was shown and the new tabs hold only 1 and 2, the list moves to 1, so the selected
    // tab and the files always agree.
    if (chosen == next.tabs.end()) {
      chosen = next.tabs.begin();
      next.propertyType = chosen->code;
    }
    // Compared by address, so exactly one tab is selected. The iterator stays valid because the
    // vector is not resized after the search.
    for (localdb::PropertyModel& tab : next.tabs) tab.selected = &tab == &*chosen;
  }
  startOver(next, fetch(next, queryOf(next), 1));
  emitState(std::move(next));
}

void FileListBloc::onSortChanged(const FileListSortChangedEvent& event) {
  if (state().status == FileListStatus::open) return;
  const repository::FolvanRepository folvans = repository_.folvanRepository();
  // Only a list opened on a folvan has its order stored; elsewhere it lasts as long as the page.
  if (state().folvanId) folvans.changeFolvanSort(event.orderField, event.orderType, *state().folvanId);
  FileListState next = nextState();
  next.orderField = event.orderField;
  next.orderType = event.orderType;
  // A new order leaves the pin, bin and private modes.
  next.status = FileListStatus::normal;
  startOver(next, fetch(next, queryOf(next), 1));
  // The list starts at its top again, so a stored position from the former order would point at
  // unrelated files.
  folvans.saveScrollPosition(next.folvanId.value_or(0), 0);
  emitState(std::move(next));
}

OwnedTask<> FileListBloc::onLoadMore() {
  // Nothing to page on before the first page, nor past the last one.
  if (state().status == FileListStatus::open || !state().loadMore || loadingMore_) co_return;
  loadingMore_ = true;
  // Requests made while the view scrolls near the end are dropped until this one is done; the
  // yield lets those already queued arrive and be dropped. It comes back before the repaint the
  // scroll asked for, so the page appended is drawn with the scroll in one frame, not after it.
  co_await AfterPostedEvents{};
  // Read after the yield, since a queued event may have replaced the list or its query. No wait
  // follows until the emit, so the page, its cursor and the list it joins belong together.
  const FileListState& now = state();
  PageResult more = fetchNext(now, queryOf(now));
  FileListState next = nextState();
  // The new page is added as one shared piece: the files before it are not copied.
  next.files.append(std::move(more.files));
  next.pageEnd = more.end;
  next.page += 1;
  next.loadMore = more.hasMore;
  next.refreshList = false;
  // Lowered before the emit, so that a request for the next page raised by the new state is not
  // dropped.
  loadingMore_ = false;
  emitState(std::move(next));
}

OwnedTask<> FileListBloc::onMatchFilter(FileListMatchFilterEvent event) {
  if (!state().matchFile) co_return;
  FileListState next = nextState();
  // Without defaults and without filters the list becomes unconditional: an empty set of
  // conditions, not the previous one.
  next.filters = event.useDefaults ? matchListDefaultFilters(*next.matchFile, next.tradeType.value_or(0))
                                   : event.filters.value_or(std::vector<FilterModel>());
  next.status = FileListStatus::normal;
  startOver(next, fetch(next, queryOf(next), 1));
  // The id and the conditions are copied out before next is moved. An absent set means forget what
  // was saved, which differs from saving an empty one.
  const std::string matchId = next.matchFile->file()->serverId.value_or(std::string());
  std::optional<std::vector<FilterModel>> saved;
  if (!event.useDefaults) saved = next.filters;
  emitState(std::move(next));
  // Kept for the next opening on every device of the account; going back to the defaults forgets
  // them. A refusal has been told by the connection; the list shows the conditions all the same.
  const bool kept = co_await repository_.accountRepository().saveMatchFilter(matchId, std::move(saved));
  if (!kept) qCDebug(lcFileList) << "match conditions not saved";
}

OwnedTask<> FileListBloc::onMatchTag(FileListMatchTagEvent event) {
  const auto current = event.file.matchTag();
  // Picking the tag a file already has takes it off: the code sent is then -1. A file without a
  // tag never equals the picked one, so it gets tagged.
  const std::int64_t code = current == event.tag ? -1 : localdb::code(event.tag);
  const std::string matchId =
      state().matchFile ? state().matchFile->file()->serverId.value_or(std::string()) : std::string();
  const std::string fileId = event.file.file()->serverId.value_or(std::string());
  const bool tagged =
      co_await repository_.fileRepository().tagFile(matchId, event.file.file()->propertyType, fileId, code);
  if (!tagged) co_return;
  // Taken after the server answered; the file is looked up by its server id because its index may
  // have shifted.
  FileListState next = nextState();
  for (std::size_t i = 0; i < next.files.size(); ++i) {
    if (next.files[i].file()->serverId.value_or(std::string()) != fileId) continue;
    // edit is called only for a matching file; the others are just read, so their shared pages
    // stay untouched.
    next.files.edit(i).setMatchTag(code == -1 ? localdb::MatchTagType::unknown : event.tag);
  }
  next.status = FileListStatus::normal;
  next.refreshList = false;
  emitState(std::move(next));
}

void FileListBloc::onMatchTabChanged(const FileListMatchTagTabEvent& event) {
  FileListState next = nextState();
  // Only the tab number changes. The files remain loaded, and matchTabFiles picks the tab's share
  // from them.
  next.matchListTag = event.tab;
  emitState(std::move(next));
}

void FileListBloc::onScrolledChanged(const FileListScrolledChangedEvent& event) {
  FileListState next = nextState();
  next.scrolled = event.scrolled;
  // nextState carries the flag over, so without this a scroll event would repeat the refresh an
  // earlier startOver asked for.
  next.refreshList = false;
  emitState(std::move(next));
}

}  // namespace app
