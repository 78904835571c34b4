// The file list following changes made elsewhere: the notification client has already written
// them into the store and posts on the bus; the page patches what it shows from the store.

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "app/common/util/utility_lookups.h"
#include "app/file/list/state/file_list_bloc.h"
#include "broadcast/event_bus.h"
#include "file_list_patch.h"
#include "local_database/entities/file.h"
#include "local_database/entities/folvan.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"

namespace app {

using localdb::FileModel;
using Json = nlohmann::ordered_json;

using patch::textAt;

namespace {

// Reported under one of these keys, a file no longer belongs to any list that shows it.
bool removingKey(const std::string& key) {
  static const std::set<std::string> keys{"archive", "delete", "die", "trade_ref", "bin", "status.delete"};
  return keys.count(key) > 0;
}

}  // namespace

void FileListBloc::registerLiveHandlers() {
  on<FileListActionListUIEvent>([this](FileListActionListUIEvent e) { return onActionListUI(std::move(e)); });
  on<FileListUpdateUIEvent>([this](FileListUpdateUIEvent e) { return onUpdateUI(std::move(e)); });
  on<FileListFolvanChangeEvent>([this](const FileListFolvanChangeEvent& e) { onFolvanChanged(e); });
  on<FileListUserChangedEvent>([this](const FileListUserChangedEvent&) { onUserChanged(); });
  on<FileListFolvanWithdrawnEvent>([this](const FileListFolvanWithdrawnEvent&) {
    FileListState next = nextState();
    next.status = FileListStatus::close;
    emitState(std::move(next));
  });
}

void FileListBloc::listenToBus() {
  if (isClosed() || broadcastId_.empty()) return;
  broadcast::EventBus& bus = repository_.bus();
  bus.registerHandler("property_notify", broadcastId_, [this](const Json& m) { handleFileNotification(m); }, this);
  bus.registerHandler("activity_notify", broadcastId_, [this](const Json& m) { handleFileNoteDialog(m); }, this);
  if (state().pageType == FileListPageType::folvan)
    bus.registerHandler("folvan_notify", broadcastId_, [this](const Json& m) { handleFolvanNotification(m); }, this);
  // The signed-in member's rights decide what the page offers (selection bar, menus).
  bus.registerHandler(
      "account_notify", broadcastId_,
      [this](const Json& m) {
        const auto& user = state().user;
        if (user && user->user.serverId && textAt(m, "id") == *user->user.serverId) add(FileListUserChangedEvent{});
      },
      this);
}

void FileListBloc::handleFileNotification(const Json& message) {
  ++noticesHeard_;
  const std::string type = textAt(message, "type").value_or(std::string());
  if (type == "action") {
    const auto it = message.find("action");
    if (it == message.end() || !it->is_array()) return;
    add(FileListActionListUIEvent{std::make_shared<const Json>(*it), textAt(message, "key").value_or(std::string())});
  } else if (type == "create" || type == "edit" || type == "copy" || type == "send") {
    if (auto id = textAt(message, "id")) add(FileListUpdateUIEvent{std::move(*id), type == "create"});
  }
}

void FileListBloc::handleFileNoteDialog(const Json& message) {
  ++noticesHeard_;
  const std::string type = textAt(message, "type").value_or(std::string());
  if (type != "create" && type != "delete") return;
  const auto fileId = textAt(message, "fileId");
  if (fileId && !fileId->empty()) add(FileListUpdateUIEvent{*fileId, false});
}

void FileListBloc::handleFolvanNotification(const Json& message) {
  ++noticesHeard_;
  const std::string type = textAt(message, "type").value_or(std::string());
  if ((type == "agent_access" || type == "access") && state().folvanId) {
    // An access change, whichever binder it names, may have taken the listed one from the member.
    const auto visible = repository_.folvanRepository().getUserFolvans();
    const bool sees = std::any_of(visible.begin(), visible.end(), [&](const repository::FolvanModel& f) {
      return f.folvan.id == *state().folvanId;
    });
    if (!sees) {
      add(FileListFolvanWithdrawnEvent{});
      return;
    }
  }
  if (type != "edit" && type != "agent_access") return;
  std::optional<repository::FolvanModel> folvan =
      repository_.folvanRepository().findByServerId(textAt(message, "id").value_or(std::string()));
  if (!folvan || !state().folvanId || folvan->folvan.id != *state().folvanId) return;
  add(FileListFolvanChangeEvent{std::move(*folvan)});
}

std::string FileListBloc::liveTitle(const FileListState& state) const {
  if (state.pageType != FileListPageType::search) return state.pageTitle;
  // Past a page, the rows loaded so far are not what the page found: the store counts it.
  const std::int64_t count =
      state.loadMore ? matchingFileCount(state, queryOf(state).filters) : std::int64_t(state.files.size());
  return "تعداد " + std::to_string(count) + " فایل پیدا شد";
}

OwnedTask<> FileListBloc::onActionListUI(FileListActionListUIEvent event) {
  std::vector<std::string> ids;
  if (event.items && event.items->is_array()) {
    for (const Json& item : *event.items) {
      if (auto id = textAt(item, "file_id")) ids.push_back(std::move(*id));
    }
  }
  // A file moved to another trade leaves a page of one trade; a page of every trade (a quick
  // search, which spans the archive too) judges it as any other change, so that its tabs count
  // what it lists.
  const std::optional<std::int64_t> shownTrade = state().tradeType;
  const bool movedTrade = event.key == "archive" || event.key == "trade_ref";
  const bool removing = removingKey(event.key) && !(movedTrade && (!shownTrade || *shownTrade == -1));
  const repository::FileRepository files = repository_.fileRepository();

  // The copies of the shown files that still belong, read before the list is patched. A file not
  // shown is added by one action only: on the channel page, a file just published to the channel
  // (there or on another device) joins it at the top.
  std::map<std::string, std::optional<FileModel>> copies;
  std::vector<std::string> joining;
  if (!removing) {
    const FileListState snapshot = state();
    const PageQuery query = queryOf(snapshot);
    std::unordered_set<std::string> shown;
    for (std::size_t i = 0; i < snapshot.files.size(); ++i) shown.insert(snapshot.files.serverIdAt(i));
    const bool published = event.key == "status.ad" && snapshot.pageType == FileListPageType::channel;
    std::vector<std::string> named;
    for (const std::string& id : ids) {
      if (copies.count(id) || (!shown.count(id) && !published)) continue;
      if (!shown.count(id)) joining.push_back(id);
      copies.emplace(id, std::nullopt);
      named.push_back(id);
    }
    // The stored files that still pass the page's query, all in one query: a message may name
    // thousands of shown files. Those it does not give no longer belong.
    std::vector<FileModel> matching =
        co_await files.getFilesByServerIdsWithFilter(named, query.filters, query.keyword,
                                                     patch::restricting(query.propertyType),
                                                     patch::restricting(query.tradeType));
    for (FileModel& file : matching) {
      auto copy = copies.find(patch::serverIdOf(file));
      // An id stored twice: its first file, as a look-up by server id finds it.
      if (copy != copies.end() && !copy->second) copy->second = std::move(file);
    }
    // An agent's list holds only the files of the binders it may open.
    if (!joining.empty() && underAccessRule(snapshot)) {
      const auto folvans = selectFolvans(accessibleFolvans(), query.tradeType, query.propertyType);
      std::erase_if(joining, [&](const std::string& id) {
        return !files.isInFolvans(id, folvans, query.filters, query.keyword);
      });
    }
  }

  FileListState next = nextState();
  if (removing) {
    // Gone from the store too, maybe (a file deleted for ever): it leaves all the same.
    const std::unordered_set<std::string> gone(ids.begin(), ids.end());
    next.files.eraseIfServerId([&](const std::string& id) { return gone.count(id) > 0; });
    next.recycleBinCount = next.pageType == FileListPageType::folvan
                               ? recycleBinCount(next.filters, next.propertyType, next.tradeType)
                               : 0;
  } else {
    for (const std::string& id : joining) {
      auto copy = copies.find(id);
      if (copy != copies.end() && copy->second && patch::indexOf(next.files, id) < 0)
        next.files.pushFront(std::move(*copy->second));
      if (copy != copies.end()) copies.erase(copy);
    }
    patch::replaceEach(next.files, copies);
  }
  // The user's selection outlives the change: only the files that left are no longer counted.
  next.selectedCount = patch::selectedCount(next.files);
  next.pageTitle = liveTitle(next);
  next.refreshList = false;
  recountTabs(next);
  emitState(std::move(next));
}

QCoro::Task<bool> FileListBloc::listsFile(std::string fileServerId) const {
  const FileListState snapshot = state();
  const PageQuery query = queryOf(snapshot);
  const repository::FileRepository files = repository_.fileRepository();
  const std::optional<FileModel> matching = co_await files.getFileByServerIdWithFilter(
      fileServerId, query.filters, query.keyword.value_or(std::string()), patch::restricting(query.propertyType),
      patch::restricting(query.tradeType));
  if (!matching) co_return false;
  if (underAccessRule(snapshot) &&
      !files.isInFolvans(fileServerId, selectFolvans(accessibleFolvans(), query.tradeType, query.propertyType),
                         query.filters, query.keyword))
    co_return false;
  co_return true;
}

OwnedTask<> FileListBloc::onUpdateUI(FileListUpdateUIEvent event) {
  const repository::FileRepository files = repository_.fileRepository();
  const FileListState snapshot = state();
  const PageQuery query = queryOf(snapshot);
  std::optional<FileModel> stored = files.findByServerId(event.fileServerId);
  if (!stored) co_return;
  std::optional<FileModel> matching = co_await files.getFileByServerIdWithFilter(
      event.fileServerId, query.filters, query.keyword.value_or(std::string()),
      patch::restricting(query.propertyType), patch::restricting(query.tradeType));
  // An agent's list holds only the files of the binders it may open.
  if (matching && underAccessRule(snapshot) &&
      !files.isInFolvans(event.fileServerId, selectFolvans(accessibleFolvans(), query.tradeType, query.propertyType),
                         query.filters, query.keyword))
    matching.reset();
  if (matching && snapshot.pageType == FileListPageType::match) {
    std::vector<FileModel> one{*matching};
    tagFiles(snapshot, one);
    matching = std::move(one.front());
    stored = matching;
  }

  FileListState next = nextState();
  const int at = patch::indexOf(next.files, event.fileServerId);
  // The store changed: a file written elsewhere may count under any tab, shown here or not.
  const bool recounted = recountTabs(next);
  if (at >= 0) {
    patch::replaceAt(next.files, at, matching ? std::move(stored) : std::nullopt);
  } else if (matching && event.created) {
    next.files.pushFront(std::move(*matching));
  } else if (recounted) {
    next.refreshList = false;
    emitState(std::move(next));
    co_return;
  } else {
    co_return;
  }
  next.selectedCount = patch::selectedCount(next.files);
  next.pageTitle = liveTitle(next);
  next.refreshList = false;
  emitState(std::move(next));
}

void FileListBloc::onFolvanChanged(const FileListFolvanChangeEvent& event) {
  const auto& user = state().user;
  const std::string me = user && user->user.serverId ? *user->user.serverId : std::string();
  const auto& access = event.folvan.folvan.access;
  const bool allowed = access && std::find(access->begin(), access->end(), me) != access->end();
  FileListState next = nextState();
  if (allowed || (user && user->isManagerLevel())) {
    next.actionBarColor = UtilityLookups::getFolvanColor(int(event.folvan.folvan.color));
  } else {
    next.status = FileListStatus::close;
  }
  emitState(std::move(next));
}

void FileListBloc::onUserChanged() {
  FileListState next = nextState();
  next.user = repository_.accountRepository().getCurrentUserModel();
  if (next.user->user.id == 0) next.user.reset();
  emitState(std::move(next));
}

}  // namespace app
