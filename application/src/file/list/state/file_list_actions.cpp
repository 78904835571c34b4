// The file list's actions on one file or a selection, and the selection itself. Changes the
// server must know go to it first; only once it accepted them (and the store took them) is the
// shown list patched.

#include <QLoggingCategory>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "app/common/util/utility.h"
#include "api/models/channel.h"
#include "app/file/list/state/file_list_bloc.h"
#include "file_list_patch.h"
#include "local_database/entities/file.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"

namespace app {

using localdb::FileModel;

namespace {

// What a successful action does to the shown list.
enum class Patch { none, replace, remove, empty };

// The register dates a rent-due list keeps: about 13 to 11 months before now, both ends in.
constexpr std::int64_t kRentDueOldest = 34186659000;
constexpr std::int64_t kRentDueNewest = 28927173000;

bool insideRentDueWindow(std::int64_t date) {
  const std::int64_t now = FileListOpenModel::now();
  return date >= now - kRentDueOldest && date <= now - kRentDueNewest;
}

const QString kDone = QStringLiteral("فایل با موفقیت ");

// After the bin was emptied: what the server removed is gone from the store, and what it kept
// (another member's file this one may not delete) stays listed.
void dropEmptied(FileList& files, const repository::FileRepository& repository) {
  std::vector<std::int64_t> ids;
  ids.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) ids.push_back(files.idAt(i));
  std::unordered_set<std::string> kept;
  for (const FileModel& copy : repository.findByLocalIds(ids)) kept.insert(copy.file()->serverId.value_or(std::string()));
  files.eraseIfServerId([&](const std::string& id) { return kept.count(id) == 0; });
}

}  // namespace

void FileListBloc::registerActionHandlers() {
  on<FileListActionEvent>([this](FileListActionEvent e) { return onAction(std::move(e)); });
  on<FileListActionListEvent>([this](FileListActionListEvent e) { return onActionList(std::move(e)); });
  on<FileListCopyEvent>([this](FileListCopyEvent e) { return onCopy(e); });
  on<FileListRemoveEvent>([this](const FileListRemoveEvent& e) { onRemove(e); });
  on<FileListRemoveDraftEvent>([this](const FileListRemoveDraftEvent& e) { onRemoveDraft(e); });
  on<FileListHashtagEvent>([this](FileListHashtagEvent e) { return onHashtag(std::move(e)); });
  on<FileListSendEvent>([this](FileListSendEvent e) { return onSendFiles(std::move(e)); });
  on<FileListRefreshItemEvent>([this](FileListRefreshItemEvent e) { return onItemRefresh(std::move(e)); });
  on<FileListMultiSelectEvent>([this](const FileListMultiSelectEvent& e) { onMultiSelect(e); });
  on<FileListSelectionEvent>([this](const FileListSelectionEvent& e) { onSelectionChanged(e); });
}

bool FileListBloc::patchFile(FileList& files, const std::string& serverId, bool remove) const {
  const int at = patch::indexOf(files, serverId);
  if (at < 0) return false;
  std::optional<FileModel> copy;
  if (!remove) copy = repository_.fileRepository().findByLocalId(files[at].file()->id);
  patch::replaceAt(files, at, std::move(copy));
  return true;
}

OwnedTask<> FileListBloc::onAction(FileListActionEvent event) {
  const FileActionModel action = std::move(event.action);
  const repository::FileRepository files = repository_.fileRepository();
  // Built outside the awaited calls: GCC 12 miscompiles braced lists inside co_await.
  const std::vector<std::string> one{action.id};
  const FileListState& before = state();
  Patch patch = Patch::none;
  QString notice;
  bool ok = false;

  if (action.action == "bin") {
    ok = co_await files.binFiles(one, action.flag());
    patch = Patch::remove;
    notice = kDone + (action.flag() ? QStringLiteral("به سطل آشغال انتقال یافت.") : QStringLiteral("بازیابی شد."));
  } else if (action.action == "delete") {
    ok = co_await files.deleteFiles(one, action.flag());
    patch = Patch::remove;
    notice = kDone + QStringLiteral("حذف شد.");
  } else if (action.action == "archive") {
    ok = co_await files.archiveFiles(action.date.value_or(0), one, action.number());
    // A page whose trades take in the archive (a quick search) still lists the file: it stays,
    // so that its tab counts what the page shows.
    patch = ok && co_await listsFile(action.id) ? Patch::replace : Patch::remove;
    notice = kDone + (action.number() > 8 ? QStringLiteral("بایگانی شد.") : QStringLiteral("به فولوان اصلی منتقل شد."));
  } else if (action.action == "empty") {
    ok = co_await files.emptyRecycleBin(before.filters, before.propertyType.value_or(0), before.tradeType.value_or(0));
    patch = Patch::empty;
  } else if (action.action == "pin") {
    ok = co_await files.pinFiles(one, action.flag());
    patch = Patch::replace;
    notice = QString::fromUtf8(FileActionModel::pinnedMessage(action.flag()));
  } else if (action.action == "status.ad") {
    patch = Patch::replace;
    if (std::holds_alternative<bool>(action.value)) {
      // Taken off the user's public channel; the channel page no longer lists it, silently.
      const auto& channel = repository_.channelModel();
      const std::string channelId = channel ? channel->serverId : std::string();
      ok = co_await repository_.channelRepository().removeFromChannel(channelId, action.id);
      if (state().pageType == FileListPageType::channel) patch = Patch::remove;
    } else {
      ok = true;  // published: the stored copy already says so
    }
  } else if (action.action == "label") {
    ok = co_await files.labelFile(action.id, action.number());
    patch = Patch::replace;
  } else if (action.action == "date.register") {
    ok = co_await files.dateFile(action.id, action.number());
    patch = Patch::replace;
    if (!insideRentDueWindow(action.number())) {
      patch = Patch::remove;
      notice = kDone + QStringLiteral("بایگانی شد.");
    }
  } else {
    co_return;
  }
  if (!ok) co_return;

  FileListState next = nextState();
  const bool removes = patch == Patch::remove || patch == Patch::empty;
  std::int64_t count = 0;
  if (removes && next.pageType == FileListPageType::folvan)
    count = recycleBinCount(next.filters, next.propertyType, next.tradeType);
  if (patch == Patch::empty) dropEmptied(next.files, files);
  else patchFile(next.files, action.id, patch == Patch::remove);
  next.selectedCount = patch::selectedCount(next.files);
  // A search page's title counts what it shows: a file leaving the list leaves the count.
  next.pageTitle = liveTitle(next);

  // Taking a file off the channel has no notice of its own: it just leaves the channel page.
  if (patch == Patch::remove && !notice.isEmpty()) {
    FileListState shown = next;
    shown.toast = FileListToast{notice, ToastStatus::success};
    shown.refreshList = false;
    emitState(std::move(shown));
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    // Other handlers may have changed the list meanwhile: this action's patch is applied to the
    // newest list.
    next.files = state().files;
    patchFile(next.files, action.id, true);
    next.selectedCount = patch::selectedCount(next.files);
    next.pageTitle = liveTitle(next);
  }
  if (removes) next.recycleBinCount = count;
  recountTabs(next);
  next.refreshList = false;
  // A file changed in place (pinned) says so in the same state that shows the change.
  if (patch == Patch::replace && !notice.isEmpty()) {
    FileListState shown = next;
    shown.toast = FileListToast{notice, ToastStatus::success};
    emitState(std::move(shown));
  }
  next.toast.reset();
  emitState(std::move(next));
}

OwnedTask<> FileListBloc::onActionList(FileListActionListEvent event) {
  const repository::FileRepository files = repository_.fileRepository();
  const FileActionModel value{event.key, std::string(), event.value, event.date};
  Patch patch = Patch::none;
  bool ok = false;
  // The replaced files as the store wrote them: the list takes them without reading them again.
  const auto written = std::make_shared<std::vector<FileModel>>();
  const auto stillListed = std::make_shared<std::unordered_set<std::string>>();
  if (event.key == "bin") {
    ok = co_await files.binFiles(event.fileServerIds, value.flag());
    patch = Patch::remove;
  } else if (event.key == "pin") {
    ok = co_await files.pinFiles(event.fileServerIds, value.flag(), written);
    patch = Patch::replace;
  } else if (event.key == "archive") {
    ok = co_await files.archiveFiles(event.date.value_or(0), event.fileServerIds, value.number());
    patch = Patch::remove;
    // What the page still lists (a quick search takes in the archive) stays, as one file does.
    if (ok) {
      for (const std::string& id : event.fileServerIds)
        if (co_await listsFile(id)) stillListed->insert(id);
    }
  } else if (event.key == "delete") {
    ok = co_await files.deleteFiles(event.fileServerIds, value.flag());
    patch = Patch::remove;
  } else if (event.key == "assignTo") {
    ok = co_await files.filesAssignToAgent(value.text(), event.fileServerIds, written);
    patch = Patch::replace;
  } else if (event.key == "empty") {
    const FileListState& now = state();
    ok = co_await files.emptyRecycleBin(now.filters, now.propertyType.value_or(0), now.tradeType.value_or(0));
    patch = Patch::empty;
  } else {
    co_return;
  }
  if (!ok) co_return;

  FileListState next = nextState();
  if (patch == Patch::remove || patch == Patch::empty) {
    next.recycleBinCount = next.pageType == FileListPageType::folvan
                               ? recycleBinCount(next.filters, next.propertyType, next.tradeType)
                               : 0;
  }
  if (patch == Patch::empty) {
    dropEmptied(next.files, files);
  } else {
    // One look-up per shown file instead of one scan of the list per id, the acted-on files
    // taken as the store wrote them; only the pages holding one are copied.
    std::unordered_set<std::string> ids(event.fileServerIds.begin(), event.fileServerIds.end());
    std::unordered_set<std::string> gone;  // removed, or no longer stored
    if (patch == Patch::remove) {
      for (const std::string& id : ids)
        if (!stillListed->count(id)) gone.insert(id);
      // The ones still listed are read again below, as a replaced file is.
      ids = *stillListed;
    }
    if (patch != Patch::remove || !ids.empty()) {
      std::vector<std::size_t> acted;
      for (std::size_t i = 0; i < next.files.size(); ++i)
        if (ids.count(next.files.serverIdAt(i))) acted.push_back(i);
      std::unordered_map<std::int64_t, FileModel> stored;
      stored.reserve(written->size());
      for (FileModel& copy : *written) {
        const std::int64_t id = copy.file()->id;
        stored.emplace(id, std::move(copy));
      }
      // A shown file the write did not hand back (the store holds its server id under another
      // local id, or not at all) is read as before.
      std::vector<std::int64_t> unwritten;
      for (std::size_t i : acted)
        if (!stored.count(next.files.idAt(i))) unwritten.push_back(next.files.idAt(i));
      if (!unwritten.empty()) {
        for (FileModel& copy : repository_.fileRepository().findByLocalIds(unwritten)) {
          const std::int64_t id = copy.file()->id;
          stored.emplace(id, std::move(copy));
        }
      }
      for (std::size_t i : acted) {
        const auto copy = stored.find(next.files.idAt(i));
        if (copy != stored.end()) next.files.set(i, copy->second);
        else gone.insert(next.files.serverIdAt(i));
      }
    }
    if (!gone.empty()) next.files.eraseIfServerId([&](const std::string& id) { return gone.count(id) > 0; });
  }
  // A batch action ends the selection.
  patch::unselectAll(next.files);
  next.selectedCount = 0;
  next.multiSelectMode = false;
  next.pageTitle = liveTitle(next);
  next.refreshList = false;
  recountTabs(next);
  emitState(std::move(next));
}

OwnedTask<> FileListBloc::onCopy(FileListCopyEvent event) {
  const auto& shown = state().files;
  const std::string id =
      event.index >= 0 && event.index < int(shown.size()) ? shown.serverIdAt(std::size_t(event.index)) : std::string();
  const std::optional<localdb::File> copy = co_await repository_.fileRepository().copyFile(id);
  if (!copy) co_return;
  FileListState next = nextState();
  next.files.pushFront(repository::FileRepository::getFileModel(*copy));
  next.pageTitle = liveTitle(next);
  next.status = FileListStatus::normal;
  next.refreshList = false;
  recountTabs(next);
  emitState(std::move(next));
}

void FileListBloc::onRemove(const FileListRemoveEvent& event) {
  if (patch::indexOf(state().files, event.fileServerId) < 0) return;
  FileListState next = nextState();
  next.recycleBinCount = next.pageType == FileListPageType::folvan
                             ? recycleBinCount(next.filters, next.propertyType, next.tradeType)
                             : 0;
  next.refreshList = false;
  emitState(std::move(next));
}

void FileListBloc::onRemoveDraft(const FileListRemoveDraftEvent& event) {
  if (!repository_.fileRepository().removeDraft(event.draft)) return;
  const std::int64_t localId = event.draft.file()->id;
  const auto& shown = state().files;
  std::size_t at = 0;
  while (at < shown.size() && shown.idAt(at) != localId) ++at;
  if (at == shown.size()) return;
  FileListState next = nextState();
  next.files.erase(at);
  next.pageTitle = liveTitle(next);
  recountTabs(next);
  next.selectedCount = patch::selectedCount(next.files);
  next.refreshList = false;
  emitState(std::move(next));
}

OwnedTask<> FileListBloc::onHashtag(FileListHashtagEvent event) {
  const bool ok = co_await repository_.fileRepository().fileHashtag(event.added, event.fileServerId, event.removed);
  if (!ok) co_return;
  FileListState next = nextState();
  // The list may have changed while the server answered: the file is found again by its id.
  const int at = patch::indexOf(next.files, event.fileServerId);
  if (at >= 0) {
    if (auto stored = repository_.fileRepository().findByServerId(event.fileServerId))
      patch::replaceAt(next.files, at, std::move(stored));
  }
  next.toast = FileListToast{QStringLiteral("برچسب های فایل با موفقیت ویرایش شد."), ToastStatus::success};
  emitState(next);
  co_await QCoro::sleepFor(std::chrono::seconds(1));
  FileListState after = nextState();
  after.status = FileListStatus::normal;
  after.refreshList = false;
  emitState(std::move(after));
}

OwnedTask<> FileListBloc::onSendFiles(FileListSendEvent event) {
  const bool ok = co_await repository_.fileRepository().sendFiles(event.fileServerIds, event.recipients);
  if (ok) Utility::showSnack(QStringLiteral("ارسال فایل با موفقیت انجام شد."));
}

OwnedTask<> FileListBloc::onItemRefresh(FileListRefreshItemEvent event) {
  const repository::FileRepository files = repository_.fileRepository();
  std::optional<FileModel> stored = files.findByServerId(event.fileServerId);
  const int at = patch::indexOf(state().files, event.fileServerId);
  if (!stored || at < 0) co_return;
  FileListState next = nextState();
  if (next.pageType == FileListPageType::folvan) {
    // The binder's pages are read again as the page shows them, so a file that no longer
    // belongs leaves and the order follows the edit.
    const std::int64_t pages = std::max<std::int64_t>(1, (std::int64_t(next.files.size()) + 99) / 100);
    FirstPages first = fetchFirst(next, queryOf(next), pages);
    next.files = std::move(first.files);
    next.pageEnd = first.end;
    next.selectedCount = patch::selectedCount(next.files);
  } else {
    patch::replaceAt(next.files, at, std::move(stored));
  }
  recountTabs(next);
  emitState(std::move(next));
  co_return;
}

void FileListBloc::onMultiSelect(const FileListMultiSelectEvent& event) {
  FileListState next = nextState();
  const bool starting = !next.multiSelectMode;
  // Leaving the selection, whatever the way, clears every mark.
  if (!starting || event.index < 0) {
    patch::unselectAll(next.files);
  }
  if (starting && event.index >= 0 && event.index < int(next.files.size())) next.files.edit(event.index).setSelected(true);
  next.multiSelectMode = !next.multiSelectMode;
  next.selectedCount = patch::selectedCount(next.files);
  next.refreshList = false;
  emitState(std::move(next));
}

void FileListBloc::onSelectionChanged(const FileListSelectionEvent& event) {
  FileListState next = nextState();
  if (event.index >= 0 && event.index < int(next.files.size()))
    next.files.edit(event.index).setSelected(event.selected);
  next.selectedCount = patch::selectedCount(next.files);
  next.refreshList = false;
  emitState(std::move(next));
}

}  // namespace app
