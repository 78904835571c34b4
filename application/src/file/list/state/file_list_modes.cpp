// The list's modes (pins, recycle bin, an agent's private files, search and labels), the removal
// of filter conditions, the change between cards and rows, and the binder's remembered offset.
// Every new first page is read through queryOf, the same builder that load more uses, so the
// pages of one mode always agree.

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cmath>

#include "app/common/util/statics.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/scroll_position.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_repository.h"
#include "repository/settings_repository.h"

namespace app {

namespace {

constexpr std::int64_t kModesPageSize = 100;

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

void FileListBloc::registerModeHandlers() {
  on<FileListPinChangedEvent>([this](const FileListPinChangedEvent& e) {
    onModeChanged(FileListStatus::pinMode, e.on, "فایل های سنجاق شده ");
  });
  on<FileListBinChangedEvent>([this](const FileListBinChangedEvent& e) {
    onModeChanged(FileListStatus::binMode, e.on, "سطل آشغال ");
  });
  on<FileListIsPrivateChangedEvent>([this](const FileListIsPrivateChangedEvent& e) {
    onModeChanged(FileListStatus::isPrivateMode, e.on, "فایلهای شخصی ", e.agentId.value_or(0));
  });
  on<FileListSearchModeChangedEvent>([this](const FileListSearchModeChangedEvent& e) { onSearchModeChanged(e); });
  on<FileListSearchEvent>([this](FileListSearchEvent) { onSearch(); });
  on<FileListLabelModeChangedEvent>([this](const FileListLabelModeChangedEvent& e) { onLabelModeChanged(e); });
  on<FileListLabelChangedEvent>([this](const FileListLabelChangedEvent& e) { onLabelChanged(e); });
  on<FileListRemoveFilterEvent>([this](const FileListRemoveFilterEvent& e) { onFilterRemoved(e); });
  on<FileListRemoveFiltersEvent>([this](FileListRemoveFiltersEvent) { onFiltersRemoved(); });
  on<FileListChangeViewEvent>([this](FileListChangeViewEvent) { onChangeView(); });
  on<FileListCheckScrollPositionEvent>([this](FileListCheckScrollPositionEvent) { return onCheckScroll(); });
}

void FileListBloc::onModeChanged(FileListStatus mode, bool on, const char* titlePrefix,
                                 std::optional<std::int64_t> agentId) {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  // Each mode starts from the base filters: turning one on ends any other.
  next.status = on ? mode : FileListStatus::normal;
  // The private mode's agent is set on and off, before the query names it.
  if (agentId) next.agentId = agentId;
  startOver(next, fetch(next, queryOf(next), 1));
  next.pageTitle = (on ? std::string(titlePrefix) : std::string()) + next.basePageTitle;
  emitState(std::move(next));
}

void FileListBloc::onSearchModeChanged(const FileListSearchModeChangedEvent& event) {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  next.isSearchMode = event.on;
  next.isLabelMode = false;
  next.searchKeyword.reset();
  next.searchController = std::make_shared<TextController>();
  // Opening the search keeps the list shown; closing it reads the list without a keyword. A
  // list narrowed by a label or a keyword that no longer applies is read again too, so that
  // its further pages agree with it.
  const bool narrowed = shownNarrowed();
  const bool refetch = !event.on || narrowed;
  // A list kept as shown is not copied file by file (its dropped pages stay dropped).
  FileList kept = next.files;
  PageResult result;
  if (refetch) result = fetch(next, queryOf(next), 1);
  result.hasMore = std::int64_t(refetch ? result.files.size() : kept.size()) == kModesPageSize;
  startOver(next, std::move(result));
  if (!refetch) next.files = std::move(kept);
  emitState(std::move(next));
}

void FileListBloc::onSearch() {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  // Blanks around the text are not part of what is looked for.
  next.searchKeyword = next.searchController ? trimmed(next.searchController->text) : std::string();
  startOver(next, fetch(next, queryOf(next), 1));
  emitState(std::move(next));
}

void FileListBloc::onLabelModeChanged(const FileListLabelModeChangedEvent& event) {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  next.isLabelMode = event.on;
  next.isSearchMode = false;
  next.label.reset();
  next.searchKeyword.reset();
  next.searchController = std::make_shared<TextController>();
  next.actionIcon = event.on ? QStringLiteral("dotsHorizontalCircleOutline") : QStringLiteral("dotsHorizontalCircle");
  const bool narrowed = shownNarrowed();
  const bool refetch = !event.on || narrowed;
  // A list kept as shown is not copied file by file (its dropped pages stay dropped).
  FileList kept = next.files;
  PageResult result;
  if (refetch) result = fetch(next, queryOf(next), 1);
  result.hasMore = std::int64_t(refetch ? result.files.size() : kept.size()) == kModesPageSize;
  startOver(next, std::move(result));
  if (!refetch) next.files = std::move(kept);
  emitState(std::move(next));
}

bool FileListBloc::shownNarrowed() const {
  const FileListState& now = state();
  return (now.isLabelMode && now.label) || (now.searchKeyword && !now.searchKeyword->empty());
}

void FileListBloc::onLabelChanged(const FileListLabelChangedEvent& event) {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  next.label = event.label;
  PageQuery query = queryOf(next);
  // The label is a condition of label mode; chosen outside it, it still narrows this page.
  if (!next.isLabelMode)
    query.filters.emplace_back("label", localdb::FilterValueModel(std::to_string(event.label)));
  startOver(next, fetch(next, query, 1));
  emitState(std::move(next));
}

void FileListBloc::onFilterRemoved(const FileListRemoveFilterEvent& event) {
  const int count = int(state().filters.size());
  // A position outside the filters changes nothing, and nothing is shown anew.
  if (state().status == FileListStatus::open || event.index < 0 || event.index >= count) return;
  FileListState next = nextState();
  next.filters.erase(next.filters.begin() + event.index);
  showFilters(std::move(next));
}

void FileListBloc::onFiltersRemoved() {
  if (state().status == FileListStatus::open) return;
  FileListState next = nextState();
  next.filters.clear();
  showFilters(std::move(next));
}

void FileListBloc::showFilters(FileListState next) {
  next.status = FileListStatus::normal;
  next.searchKeyword.reset();
  startOver(next, fetch(next, queryOf(next), 1));
  recountTabs(next);
  next.pageTitle = "تعداد " + std::to_string(matchingFileCount(next, next.filters)) + " فایل پیدا شد";
  emitState(std::move(next));
}

void FileListBloc::onChangeView() {
  if (!Statics::currentSettings) return;
  const auto itemTemplate = Statics::currentSettings->fileItemTemplate.target();
  if (!itemTemplate) return;
  localdb::FileItemTemplate changed = *itemTemplate;
  changed.isRow = !changed.isRow;
  if (!repository::SettingsRepository(repository_).setFileItemTemplate(changed)) return;
  // The body reads the template again with this state.
  emitState(nextState());
}

OwnedTask<> FileListBloc::onCheckScroll() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(250));
  if (state().pageType != FileListPageType::folvan) co_return;
  const auto remembered = repository_.folvanRepository().getScrollPosition(state().folvanId.value_or(0));
  if (!remembered) co_return;
  const FileItemInfo info = itemMeasure_ ? itemMeasure_() : DbFileUtil::getFileItemInfo();
  // Without a window nothing is measured, and nothing can be scrolled back to.
  if (info.height <= 0 || info.rowCount <= 0) co_return;
  const double offset = remembered->position;
  const double items = std::ceil(offset) / std::ceil(info.height) * info.rowCount;
  if (items > kModesPageSize) {
    // Only the plain binder list is paged on to the offset; a mode entered meanwhile keeps its list.
    const FileListState& now = state();
    if (now.status != FileListStatus::normal || now.isSearchMode || now.isLabelMode || now.page != 1) co_return;
    const std::int64_t pages = std::int64_t(std::ceil(items / kModesPageSize));
    PageQuery query = queryOf(now);
    query.keyword.reset();
    FirstPages first = fetchFirst(now, query, pages);
    FileListState next = nextState();
    next.files = std::move(first.files);
    next.pageEnd = first.end;
    next.page = first.read;
    next.loadMore = first.hasMore;
    next.refreshList = false;
    emitState(std::move(next));
    // The list lays the new pages out before it moves.
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
  }
  if (scroller_) scroller_(offset);
}

}  // namespace app
