#include "app/file/details/state/file_details_bloc.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "../../list/state/file_list_patch.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/widget/media_model.h"
#include "app/file/create/file_bloc.h"
#include "app/file/create/file_open_model.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/navigation/window_manager_taskbar.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/file.h"
#include "local_database/util/document_metadata_utils.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_files_result.h"

namespace app {

using localdb::FileModel;
using localdb::MatchTagType;

namespace {

// The match tab a tag belongs to: 1 not suitable, 2 visited, 3 part paid, 0 the rest.
int tabOf(const std::optional<MatchTagType>& tag) {
  const MatchTagType t = tag.value_or(MatchTagType::unknown);
  return t == MatchTagType::notSuitable ? 1 : t == MatchTagType::visited ? 2 : t == MatchTagType::partPaid ? 3 : 0;
}

int clampIndex(std::int64_t index, std::size_t size) {
  if (size == 0 || index < 0) return 0;
  return int(std::min<std::int64_t>(index, std::int64_t(size) - 1));
}

// A draft is kept here only, never on the server: its pictures change on the draft itself, as
// the edit form would change them, and nothing is sent. False when the picture is not there.
bool changeDraftMedia(const repository::FileRepository& files, const FileModel& draft,
                      const FileDetailsMediaEvent& event) {
  localdb::File& file = *draft.file();
  if (!file.documents) return false;
  std::vector<std::string>& documents = *file.documents;
  const auto at = std::find(documents.begin(), documents.end(), event.address);
  if (at == documents.end()) return false;
  if (event.cover) {
    file.cover = event.address;
  } else {
    if (file.cover.value_or(std::string()) == event.address) {
      // The heir the edit form would name, found among the draft's media as it shows them.
      MediaList media;
      std::shared_ptr<MediaModel> removed;
      for (const std::string& d : documents) {
        const QString url = QString::fromStdString(d);
        media.push_back(std::make_shared<MediaModel>(FileUtil::isImage(url) ? MediaType::image : MediaType::video,
                                                     std::nullopt, url));
        if (d == event.address && !removed) removed = media.back();
      }
      file.cover = coverAfterRemoving(media, removed);
    }
    documents.erase(at);
    if (documents.empty()) file.documents.reset();
    file.documentsMetadata = localdb::DocumentMetadataUtils::removeBySrc(file.documentsMetadata, event.address);
  }
  return files.saveDraft(draft).has_value();
}

}  // namespace

const QString FileDetailsBloc::kMediaNotSaved = QStringLiteral("تغییر تصاویر فایل ذخیره نشد.");
const QString FileDetailsBloc::kMediaNeedsCustomer =
    QStringLiteral("تغییر تصاویر ذخیره نشد: نام و تلفن همراه مشتری این فایل کامل نیست؛ فایل را ویرایش کنید.");

FileDetailsBloc::FileDetailsBloc(repository::ApplicationRepository& repository)
    : Bloc<FileDetailsState>(FileDetailsState{}), repository_(repository) {
  on<FileDetailsInitialEvent>([this](FileDetailsInitialEvent e) { return onInitial(std::move(e)); });
  on<FileDetailsCurrentChangedEvent>([this](const FileDetailsCurrentChangedEvent& e) { onCurrentChanged(e); });
  on<FileDetailsActionEvent>([this](FileDetailsActionEvent e) { return onAction(std::move(e)); });
  on<FileDetailsRefreshEvent>([this](FileDetailsRefreshEvent e) { return onRefresh(std::move(e)); });
  on<FileDetailsHashtagEvent>([this](FileDetailsHashtagEvent e) { return onHashtag(std::move(e)); });
  on<FileDetailsSendEvent>([this](FileDetailsSendEvent e) { return onSend(std::move(e)); });
  on<FileDetailsSeenEvent>([this](FileDetailsSeenEvent e) { return onSeen(std::move(e)); });
  on<FileDetailsChangedEvent>([this](const FileDetailsChangedEvent& e) { onChanged(e); });
  on<FileDetailsMediaEvent>([this](FileDetailsMediaEvent e) { return onMedia(std::move(e)); });
  on<FileDetailsUserChangedEvent>([this](FileDetailsUserChangedEvent) {
    if (state().status == FileDetailsStatus::open) return;
    FileDetailsState next = state();
    next.user = repository_.accountRepository().getCurrentUserModel();
    if (next.user->user.id == 0) next.user.reset();
    emitState(std::move(next));
  });
  // The creator of a file is shown by the form itself; nothing changes here.
  on<FileDetailsCreatorEvent>([](const FileDetailsCreatorEvent&) {});
}

bool FileDetailsBloc::maySee(const FileModel& file) const {
  const std::optional<localdb::File> found =
      repository_.fileRepository().findByCode(std::to_string(file.file()->autoCode));
  return found && found->id == file.file()->id;
}

FileDetailsBloc::Page FileDetailsBloc::readPage(std::int64_t page) const {
  const FileDetailsOpenModel& m = *model_;
  const repository::FileRepository files = repository_.fileRepository();
  Page out;
  if (!m.requiresAccessCheck ||
      (m.pageType != FileListPageType::filtered && m.pageType != FileListPageType::search) || managerLevel_) {
    out.files = files.getFiles(m.filters, page, patch::restricting(m.propertyType), patch::restricting(m.tradeType),
                               m.keyword, m.orderField, m.orderType);
    out.hasMore = out.files.size() == 100;
  } else {
    // An agent lists the files of the binders on its shelves, as its list did.
    const auto folvans = FileListBloc::selectFolvans(FileListBloc::accessibleFolvans(repository_), m.tradeType,
                                                     m.propertyType);
    if (!folvans.empty()) {
      repository::FolvanFilesResult found =
          files.getFilesForFolvans(folvans, m.filters, page, m.keyword, m.orderField, m.orderType);
      out.files = std::move(found.files);
      out.hasMore = found.hasMore;
    }
  }
  if (m.matchTag) {
    const std::string other = m.matchFileId.value_or(std::string());
    std::erase_if(out.files, [&](FileModel& file) {
      file.setTag(other, repository_.folvanDatabase());
      return tabOf(file.matchTag()) != (*m.matchTag >= 1 && *m.matchTag <= 3 ? *m.matchTag : 0);
    });
  }
  return out;
}

OwnedTask<> FileDetailsBloc::onInitial(FileDetailsInitialEvent event) {
  model_ = FileDetailsOpenModel::fromJsonText(event.params);
  if (!model_) co_return;
  const FileDetailsOpenModel& m = *model_;
  FileDetailsState next = state();
  next.user = repository_.accountRepository().getCurrentUserModel();
  if (next.user->user.id == 0) next.user.reset();
  managerLevel_ = next.user && next.user->isManagerLevel();

  if (m.fileId) {
    std::optional<FileModel> file = co_await repository_.fileRepository().getFileByLocalId(*m.fileId);
    if (file && maySee(*file)) next.files.push_back(std::move(*file));
  } else {
    // The window: the page the file was on as the list saw it, and its neighbours. Without the
    // file's position every page the list had loaded is read, so that the file is found.
    const std::int64_t loaded = std::max<std::int64_t>(1, m.page);
    std::int64_t to = loaded;
    if (m.currentIndex) {
      const std::int64_t around = std::clamp<std::int64_t>(*m.currentIndex / 100 + 1, 1, loaded);
      next.firstPage = std::max<std::int64_t>(1, around - kWindowPages);
      to = around + kWindowPages;
    }
    next.lastPage = next.firstPage - 1;
    bool more = true;
    while (more && next.lastPage < to) {
      Page page = readPage(++next.lastPage);
      more = page.hasMore;
      next.files.insert(next.files.end(), std::make_move_iterator(page.files.begin()),
                        std::make_move_iterator(page.files.end()));
    }
    next.moreBefore = next.firstPage > 1;
    next.moreAfter = more;
  }
  const auto it = std::find_if(next.files.begin(), next.files.end(),
                               [&](const FileModel& f) { return f.file()->id == m.currentId; });
  next.currentIndex = clampIndex(it == next.files.end() ? 0 : it - next.files.begin(), next.files.size());
  next.status = FileDetailsStatus::normal;
  next.pageType = m.pageType;
  next.folvanName = m.folvanName;
  next.folvanColor = m.folvanColor;
  emitState(std::move(next));
  listenToBus();
}

void FileDetailsBloc::listenToBus() {
  if (isClosed()) return;
  // The holder is the registration's context: the bus forgets it with the holder.
  const std::string tag = "file_details_page_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  repository_.bus().registerHandler(
      "property_notify", tag,
      [this](const nlohmann::ordered_json& message) {
        const std::string type = patch::textAt(message, "type").value_or(std::string());
        FileDetailsChangedEvent event;
        if (type == "action") {
          const auto it = message.find("action");
          if (it == message.end() || !it->is_array()) return;
          for (const auto& item : *it)
            if (auto id = patch::textAt(item, "file_id")) event.serverIds.push_back(std::move(*id));
        } else if (type == "edit" || type == "send" || type == "copy" || type == "hashtag") {
          if (auto id = patch::textAt(message, "id")) event.serverIds.push_back(std::move(*id));
        }
        if (!event.serverIds.empty()) add(std::move(event));
      },
      this);
  // Her rights decide the cards' menus (bin, archive, hashtags): taken away or given back while
  // the page is open, the menus follow at once, as the server will refuse or accept.
  repository_.bus().registerHandler(
      "account_notify", tag,
      [this](const nlohmann::ordered_json& message) {
        const auto& user = state().user;
        if (!user || !user->user.serverId || patch::textAt(message, "id") == *user->user.serverId)
          add(FileDetailsUserChangedEvent{});
      },
      this);
  QObject::connect(&GlobalRefreshNotifier::instance(), &GlobalRefreshNotifier::refresh, this,
                   [this] { add(FileDetailsUserChangedEvent{}); });
}

OwnedTask<> FileDetailsBloc::onMedia(FileDetailsMediaEvent event) {
  // One change at a time, each on the file as the one before left it: the server gets the whole
  // file, so a change sent while another is saving would bring back what that one removed.
  mediaChanges_.push_back(std::move(event));
  if (mediaChanges_.size() > 1) co_return;  // the running loop takes it in turn
  while (!mediaChanges_.empty()) {
    const std::int64_t fileId = mediaChanges_.front().fileId;
    const bool saved = co_await changeMedia(mediaChanges_.front());
    mediaChanges_.pop_front();
    if (!saved) continue;
    FileDetailsState after = state();
    for (FileModel& shown : after.files)
      if (shown.file()->id == fileId)
        if (auto copy = repository_.fileRepository().findByLocalId(fileId)) shown = std::move(*copy);
    emitState(std::move(after));
  }
}

OwnedTask<bool> FileDetailsBloc::changeMedia(FileDetailsMediaEvent event) {
  // The edit form's own state holder, unseen, loads the file, takes the change and saves it:
  // the server gets the whole file as the form sends it, never a part of it.
  std::optional<FileModel> stored = repository_.fileRepository().findByLocalId(event.fileId);
  if (!stored) co_return false;
  // The edit form would publish a draft as a new file.
  if (stored->file()->draft) co_return changeDraftMedia(repository_.fileRepository(), *stored, event);
  const std::int64_t t = stored->file()->tradeType;
  FileOpenModel open;
  open.fileId = event.fileId;
  open.pageType = (t >= 1 && t <= 4) || (t >= 9 && t <= 12) ? FilePageType::fileEdit : FilePageType::requestEdit;
  BlocPtr<FileBloc> editor = makeBloc<FileBloc>(repository_);
  // The editor closes with this page, and the wait below wakes, so that neither goes on after a
  // sign-out or reset that may follow the close.
  QObject::connect(this, &BlocBase::closing, editor.get(), [e = editor.get()] {
    e->close();
    emit e->stateChanged();
  });
  // No time limit of its own: loading reads the store, and the save's request has its deadline,
  // after which the form's loading ends and the server layer says why.
  const auto changed = [&] { return qCoro(editor.get(), &BlocBase::stateChanged); };
  editor->add(FileInitialEvent{open.toJson()});
  while (editor->state().status == FileStatus::open) co_await changed();
  const FileState& form = editor->state();
  if (!form.fileModel || !form.media) co_return false;
  const MediaList& media = *form.media;
  // Gone already (removed elsewhere meanwhile): a removal has nothing left to do.
  if (std::none_of(media.begin(), media.end(), [&](const std::shared_ptr<MediaModel>& m) {
        return m && m->url && m->url->toStdString() == event.address;
      }))
    co_return false;
  // The form would ask for its fields; the user did not open it, so this says what is wrong.
  if (editor->submitRefusal()) {
    Utility::showSnack(kMediaNeedsCustomer);
    co_return false;
  }
  if (event.cover) editor->add(FileChangeCoverEvent{event.address});
  else editor->add(FileMediaRemovedEvent{event.address});
  editor->add(FileSubmitEvent{});
  // Saved (the form closes) or refused (loading ends; the server layer has said why).
  while (editor->state().status != FileStatus::close) {
    co_await changed();
    if (!editor->state().loading && editor->state().status != FileStatus::close) {
      Utility::showSnack(kMediaNotSaved);
      co_return false;
    }
  }
  co_return true;
}

void FileDetailsBloc::onChanged(const FileDetailsChangedEvent& event) {
  const std::unordered_set<std::string> changed(event.serverIds.begin(), event.serverIds.end());
  const repository::FileRepository files = repository_.fileRepository();
  FileDetailsState next = state();
  bool replaced = false;
  for (FileModel& shown : next.files) {
    const std::string id = shown.file()->serverId.value_or(std::string());
    if (id.empty() || !changed.count(id)) continue;
    // Gone from the store (deleted for ever): the card stays as it was, as after a refresh.
    if (auto stored = files.findByLocalId(shown.file()->id)) {
      shown = std::move(*stored);
      replaced = true;
    }
  }
  if (replaced) emitState(std::move(next));
}

void FileDetailsBloc::onCurrentChanged(const FileDetailsCurrentChangedEvent& event) {
  FileDetailsState next = state();
  next.currentIndex = clampIndex(event.index, next.files.size());
  if (model_ && !model_->fileId && next.status == FileDetailsStatus::normal) {
    // Files already held (a page read again after the list moved) are not shown twice.
    std::unordered_set<std::int64_t> held;
    for (const FileModel& f : next.files) held.insert(f.file()->id);
    if (next.moreAfter && next.currentIndex >= int(next.files.size()) - kReadAhead) {
      Page page = readPage(next.lastPage + 1);
      ++next.lastPage;
      next.moreAfter = page.hasMore;
      for (FileModel& f : page.files)
        if (held.insert(f.file()->id).second) next.files.push_back(std::move(f));
    }
    if (next.moreBefore && next.currentIndex < kReadAhead) {
      Page page = readPage(next.firstPage - 1);
      --next.firstPage;
      next.moreBefore = next.firstPage > 1;
      std::vector<FileModel> before;
      for (FileModel& f : page.files)
        if (held.insert(f.file()->id).second) before.push_back(std::move(f));
      next.currentIndex += int(before.size());
      next.files.insert(next.files.begin(), std::make_move_iterator(before.begin()),
                        std::make_move_iterator(before.end()));
    }
  }
  emitState(std::move(next));
}

OwnedTask<> FileDetailsBloc::onAction(FileDetailsActionEvent event) {
  const FileActionModel& a = event.action;
  const repository::FileRepository files = repository_.fileRepository();
  // Built outside the awaited calls: GCC 12 miscompiles braced lists inside co_await.
  const std::vector<std::string> one{a.id};
  bool ok = false;
  bool leaves = false;
  if (a.action == "bin") {
    ok = co_await files.binFiles(one, a.flag());
    leaves = true;
  } else if (a.action == "delete") {
    // Deleting for ever is always sent as true, as the list sends it.
    ok = co_await files.deleteFiles(one, true);
    leaves = true;
  } else if (a.action == "archive") {
    ok = co_await files.archiveFiles(a.date.value_or(0), one, a.number());
    leaves = true;
  } else if (a.action == "pin") {
    ok = co_await files.pinFiles(one, a.flag());
  } else if (a.action == "label") {
    ok = co_await files.labelFile(a.id, a.number());
  }
  if (ok && leaves) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    FileDetailsState next = state();
    next.status = FileDetailsStatus::removed;
    next.removeId = a.id;
    emitState(std::move(next));
    co_return;
  }
  if (ok && a.action == "pin") Utility::showSnack(QString::fromUtf8(FileActionModel::pinnedMessage(a.flag())));
  FileDetailsState next = state();
  if (ok) {
    const int at = patch::indexOf(next.files, a.id);
    if (at >= 0) {
      if (auto copy = files.findByLocalId(next.files[at].file()->id)) next.files[at] = std::move(*copy);
    }
  }
  emitState(std::move(next));
}

OwnedTask<> FileDetailsBloc::onRefresh(FileDetailsRefreshEvent event) {
  FileDetailsState next = state();
  if (event.index >= 0 && event.index < int(next.files.size())) {
    std::optional<FileModel> record = event.file;
    if (!record) record = co_await repository_.fileRepository().getFileByLocalId(next.files[event.index].file()->id);
    next = state();
    if (record && event.index < int(next.files.size())) next.files[event.index] = std::move(*record);
  }
  next.status = FileDetailsStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> FileDetailsBloc::onHashtag(FileDetailsHashtagEvent event) {
  const repository::FileRepository files = repository_.fileRepository();
  const bool ok = co_await files.fileHashtag(event.added, event.fileId, event.removed);
  if (!ok) co_return;
  FileDetailsState next = state();
  // Found again by its id: the list may have moved while the server answered.
  const int at = patch::indexOf(next.files, event.fileId);
  if (at >= 0) {
    if (auto stored = files.findByServerId(event.fileId)) next.files[at] = std::move(*stored);
  }
  next.status = FileDetailsStatus::normal;
  emitState(std::move(next));
}

OwnedTask<> FileDetailsBloc::onSend(FileDetailsSendEvent event) {
  const std::vector<std::string> one{event.fileId};
  const bool ok = co_await repository_.fileRepository().sendFiles(one, event.receivers);
  if (ok) Utility::showSnack(QStringLiteral("ارسال فایل با موفقیت انجام شد."));
}

OwnedTask<> FileDetailsBloc::onSeen(FileDetailsSeenEvent event) {
  const bool ok = co_await repository_.fileRepository().seenFile(event.file.file()->autoCode);
  if (!ok) co_return;
  const auto& user = state().user;
  const std::string me = user && user->user.serverId ? *user->user.serverId : std::string();
  // The shown copy follows the store, which the repository has already changed.
  auto forget = [&](localdb::File& file) {
    if (file.notSeen) std::erase(*file.notSeen, me);
  };
  forget(*event.file.file());
  for (const FileModel& f : state().files)
    if (f.file()->id == event.file.file()->id && f.file() != event.file.file()) forget(*f.file());
}

}  // namespace app
