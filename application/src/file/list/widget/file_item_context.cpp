// A file's context menu: which entries it offers under the user's rights, the page and the
// file, and what each entry does once chosen. The state holder does the work, server first.

#include "app/file/list/widget/file_item_context.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "api/models/channel.h"
#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/file/create/file_open_model.h"
#include "app/file/list/channel_entry.h"
#include "app/file/list/dialog/archive_date_dialog.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_widget.h"
#include "local_database/entities/file.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/user.h"
#include "local_database/enums/ad_status.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

namespace {

// Shared title of the confirmation sheets. Only the move back out of the archive sets a title of
// its own.
const QString kSure = QStringLiteral("آیا مطمئن هستید؟");

// The key is what operate() later compares by exact text, so a key used here needs a matching row
// in its handler table.
MenuModel entry(const QString& title, const char* key, const char* icon) {
  MenuModel model(title, std::nullopt, QString::fromLatin1(key));
  model.icon = QString::fromLatin1(icon);
  return model;
}

// Live trade types run to 8 and each archived one sits 8 above its live form: 3 is live, 11 is the
// same kind archived. selectArchiveDate() relies on this offset.
bool archived(const localdb::File& file) { return file.tradeType > 8; }

// An applicant's file: a buyer's or a tenant's, archived or not.
bool request(const localdb::File& file) {
  // 5 to 8 are the live requests and 13 to 16 the same four after the archive offset of 8, so 6
  // and 14 both count while 2 and 10 do not.
  return (file.tradeType >= 5 && file.tradeType <= 8) || (file.tradeType >= 13 && file.tradeType <= 16);
}

bool published(const localdb::File& file) { return file.adStatus == localdb::AdStatus::published; }

// The recycle bin's entries: only what makes sense for a binned file.
QList<MenuModel> binEntries(const FileMenuPage& page, const localdb::UserModel& user) {
  // Each entry has its own condition, so the list may come back empty, and showContextMenu() then
  // opens nothing. Selecting and emptying need the page itself to be in bin mode; deleting and
  // restoring depend on the user's level alone.
  QList<MenuModel> items;
  if (page.binMode && page.canMultiSelect) items << entry(QStringLiteral("انتخاب کنید"), "select", "select");
  if (user.isManagerLevel()) {
    items << entry(QStringLiteral("حذف برای همیشه"), "deleteForever", "delete-forever");
    items << entry(QStringLiteral("بازیابی فایل"), "restore", "delete-restore");
  }
  if (page.binMode) items << entry(QStringLiteral("خالی کردن سطل "), "deleteEmpty", "delete-empty");
  if (user.isManager() && !page.channelPage) items << entry(QStringLiteral("تاریخچه فایل"), "file_log", "history");
  return items;
}

}  // namespace

// Reduces the list state to the few flags the menu depends on, so prepareContextItems() can decide
// from plain values without the widget or its bloc.
FileMenuPage FileMenuPage::of(const FileListState& state) {
  FileMenuPage page;
  page.canMultiSelect = state.canMultiSelect;
  page.canSetArchiveDate = state.canSetArchiveDate;
  page.binMode = state.status == FileListStatus::binMode;
  page.channelPage = state.pageType == FileListPageType::channel;
  page.matchPage = state.pageType == FileListPageType::match;
  return page;
}

// Builds the entries in display order. The checks here decide only what is offered; the handlers
// behind the entries do not repeat the rights checks.
QList<MenuModel> prepareContextItems(const FileMenuPage& page, const localdb::FileModel& model,
                                     const localdb::UserModel& user) {
  const localdb::File& file = *model.file();
  // The owner link may have no target, in which case isWe() is asked with an empty optional. A
  // refusal gives an empty list, so no menu opens for that file.
  const auto owner = file.user.target();
  if (!user.isWe(owner ? std::optional<localdb::User>(*owner) : std::nullopt)) return {};
  // A binned file leaves here with its own short list, so none of the rules below need to consider
  // the bin.
  if (file.recycleBin) return binEntries(page, user);

  const bool channel = page.channelPage;
  // canEditFile() answers with an optional, and an empty one means editing is allowed, hence the
  // negation.
  const bool mayEdit = !user.canEditFile(file).has_value();
  const bool mayArchive = user.canArchiveFile(file);
  QList<MenuModel> items;
  if (page.canMultiSelect) items << entry(QStringLiteral("انتخاب کنید"), "select", "select");
  if (!channel) items << entry(QStringLiteral("کپی"), "copy", "content-copy");
  // Both variants carry the key "pin". pinFile() works out the direction again from the file's
  // state, so only the title and icon differ here.
  if (model.isPinned(user.user.serverId.value_or(std::string())))
    items << entry(QStringLiteral("برداشتن سنجاق"), "pin", "pin-off");
  else
    items << entry(QStringLiteral("سنجاق"), "pin", "pin");
  if (mayEdit) items << entry(QStringLiteral("ویرایش"), "edit", "pencil");
  if (user.canDeleteFile(file) && !channel) items << entry(QStringLiteral("حذف"), "delete", "delete-variant");
  // This condition and the one for live files exclude each other, so at most one "archive" entry
  // appears. Both use the same key, and archiveFile() reads the direction from the trade type.
  // Setting a new archive date is offered only for a file already archived, on pages that permit
  // it.
  if (mayArchive && archived(file)) {
    items << entry(QStringLiteral("انتقال به فولوان اصلی"), "archive", "archive-arrow-up");
    if (page.canSetArchiveDate) items << entry(QStringLiteral("بایگانی"), "archive_date", "archive");
  }
  if (mayArchive && !archived(file)) items << entry(QStringLiteral("بایگانی"), "archive", "archive-arrow-down");
  if (mayEdit && !channel) items << entry(QStringLiteral("برچسب"), "hashtag", "pound-box");
  // Matches are offered for live files only, and not from a page that already lists matches. Trade
  // type 6 is a request and gets related files, 2 gets related applicants, and 10 is archived and
  // gets neither.
  if (!page.matchPage && !archived(file) && !channel) {
    items << (request(file) ? entry(QStringLiteral("فایل های مرتبط"), "match", "attachment")
                            : entry(QStringLiteral("متقاضیان مرتبط"), "match", "account-box"));
  }
  if (!archived(file) && user.isManagerLevel() && !channel)
    items << entry(QStringLiteral("ارسال فایل"), "send", "file-arrow-up-down");
  if (user.isManagerLevel() && !channel) items << entry(QStringLiteral("تاریخچه فایل"), "file_log", "history");
  if (user.canShareFile(file)) {
    // The publish state picks one of two different keys, so the entry leads either to
    // removeShareToPublic() or to shareToPublic(), never to both.
    items << (published(file) ? entry(QStringLiteral("حذف از کانال"), "remove_public_ad", "television-classic")
                              : entry(QStringLiteral("آگهی عمومی"), "share_to_public", "television-classic"));
  }
  if (channel) items << entry(QStringLiteral("پیش نمایش"), "file_preview", "web");
  return items;
}

// --- the item's side ---

void FileWidget::showContextMenu(std::optional<QPoint> at) {
  // Drafts are handled before the user check, so they can be deleted even when the list state
  // holds no user.
  if (model_.file()->draft) {
    // A draft lives only here: its one action is asked for at once.
    FileItemContext(*this).operate(QStringLiteral("deleteForever"));
    return;
  }
  // The entries are judged by the user's rights, so without a user in the list state there is
  // nothing to offer.
  if (!state_->user) return;
  QList<MenuModel> entries = prepareContextItems(FileMenuPage::of(*state_), model_, *state_->user);
  if (entries.isEmpty()) return;
  // The menu's callback runs later, when the widget may be gone or showing another file. The
  // guarded pointer covers the first case and the remembered id the second.
  QPointer<FileWidget> self = this;
  const std::int64_t fileId = model_.file()->id;
  // Clamped before narrowing to int, so the menu gets a label from 0 to 6: a stored 9 becomes 6
  // and -1 becomes 0.
  const int label = int(std::clamp<std::int64_t>(model_.file()->label, 0, 6));
  showMenu(
      std::move(entries), label,
      [self, fileId](const QString& key) {
        // Checked at the moment of choice. If the row no longer shows the file the menu was opened
        // for, the user is asked to try again, since the action would otherwise hit a different
        // file.
        if (!FileItemContext::onScreen(self, fileId)) {
          Utility::showSnack(QStringLiteral("لطفا مجدد تلاش نمایید"));
          return;
        }
        // A fresh context is built from the row as it is now. It is a temporary that ends with
        // this statement, which is why handlers that open a dialog capture a copy of themselves.
        FileItemContext(*self).operate(key);
      },
      at);
}

void FileWidget::dismissContextMenu() {
  if (overlay_) overlay_->dismiss();
}

// --- the chosen entry ---

FileItemContext::FileItemContext(FileWidget& item)
    : repository_(&item.repository()),
      bloc_(item.bloc()),
      item_(&item),
      file_(item.model()),
      user_(item.listState().user ? *item.listState().user : item.repository().accountRepository().getCurrentUserModel()),
      index_(item.index()),
      state_(item.sharedListState()) {
  // Dialogs and pages open over the router above the row, or over the row's window when there is
  // no router, and not over the row itself.
  QWidget* router = Router::of(&item);
  context_ = router ? router : item.window();
}

// The null test comes first, so a cleared guarded pointer can be passed in directly. The id
// comparison catches a row that has since been given another file.
bool FileItemContext::onScreen(const FileWidget* item, std::int64_t fileId) {
  return item && item->isVisible() && item->model().file()->id == fileId;
}

void FileItemContext::operate(const QString& key) const {
  using Handler = void (FileItemContext::*)() const;
  // Built once and searched in order for an exact match. A new menu entry needs its row here; a
  // key that is neither listed nor a label key does nothing.
  static const std::pair<const char*, Handler> handlers[] = {
      {"select", &FileItemContext::enableMultiSelect},
      {"copy", &FileItemContext::copyFile},
      {"edit", &FileItemContext::editFile},
      {"delete", &FileItemContext::moveFileToRecycleBin},
      {"deleteForever", &FileItemContext::deleteFile},
      {"deleteEmpty", &FileItemContext::emptyRecycleBin},
      {"restore", &FileItemContext::restoreFile},
      {"pin", &FileItemContext::pinFile},
      {"archive", &FileItemContext::archiveFile},
      {"send", &FileItemContext::sendToContacts},
      {"match", &FileItemContext::showMatchFiles},
      {"archive_date", &FileItemContext::setArchiveDate},
      {"hashtag", &FileItemContext::showHashtagList},
      {"share_to_public", &FileItemContext::shareToPublic},
      {"remove_public_ad", &FileItemContext::removeShareToPublic},
      {"file_log", &FileItemContext::showFileLogs},
      {"file_preview", &FileItemContext::showFilePreview},
  };
  for (const auto& [name, handler] : handlers) {
    if (key == QLatin1String(name)) return (this->*handler)();
  }
  if (key.contains(QLatin1String("label"))) {
    // A number that does not read is label 0 (none).
    QString rest = key;
    // "label_3" leaves "3" and sets label 3. A plain "label" is left unchanged, does not parse,
    // and so clears the label.
    rest.remove(QStringLiteral("label_"));
    bool ok = false;
    const qlonglong n = rest.toLongLong(&ok);
    labelFile(ok ? n : 0);
  }
}

// Empty when the file has no server id yet, as an optional without a value is turned into an empty
// string.
std::string FileItemContext::serverId() const { return file_.file()->serverId.value_or(std::string()); }

template <class Event>
void FileItemContext::send(Event event) const {
  // Without a bloc the event is silently dropped, so callers need no check of their own.
  if (bloc_) bloc_->add(std::move(event));
}

// Common path of the single-file actions: the action name, the file's server id, a value whose
// type depends on the action, and a date that only archiving passes.
void FileItemContext::sendAction(const std::string& action, FileActionValue value,
                                 std::optional<std::int64_t> date) const {
  send(FileListActionEvent{FileActionModel{action, serverId(), std::move(value), date}});
}

void FileItemContext::confirm(const QString& title, const QString& message, const QString& animation,
                              std::function<void()> onConfirm) const {
  // With no context the sheet is not shown and onConfirm is never called, so the action is dropped
  // and does not run unconfirmed.
  if (!context()) return;
  ConfirmBottomSheet sheet;
  sheet.title = title;
  sheet.message = message;
  sheet.animation = Utility::assetsRoot() + animation;
  sheet.onConfirm = std::move(onConfirm);
  sheet.show(context());
}

// Addressed by the row's index as taken when this context was built, not by server id; copying
// works the same way.
void FileItemContext::enableMultiSelect() const { send(FileListMultiSelectEvent{index_}); }

void FileItemContext::copyFile() const {
  // The sheet answers after this object has gone, so the callback holds its own copy. Capturing
  // this would leave it pointing at a dead temporary.
  const FileItemContext self = *this;
  confirm(kSure, QStringLiteral("در صورت ادامه فایل مورد نظر کپی خواهد شد."), QStringLiteral("/lottie/anim_copy.json"),
          [self] { self.send(FileListCopyEvent{self.index_}); });
}

void FileItemContext::editFile() const {
  // Only a channel page has two things to edit and asks which one. Elsewhere, or without a list
  // state, the file editor opens directly.
  if (!state_ || state_->pageType != FileListPageType::channel) return editFileInfo();
  if (!context()) return;
  MenuDialog menu;
  menu.title = QStringLiteral("ویرایش");
  menu.icon = QStringLiteral("pencil");
  MenuModel details(QStringLiteral("جزئیات فایل"), 0);
  details.icon = QStringLiteral("file-document");
  MenuModel ad(QStringLiteral("مشخصات آگهی"), 1);
  ad.icon = QStringLiteral("television-classic");
  menu.items = {details, ad};
  const FileItemContext self = *this;
  menu.onSelected = [self](int chosen) {
    // The numbers are the ids given to the two menu rows above: 0 for the details, 1 for the
    // advert. The advert dialog is reached through a hook that may be unset, and then nothing
    // opens.
    if (chosen == 0) return self.editFileInfo();
    if (chosen == 1 && channel_entry::publicInfoDialog())
      channel_entry::publicInfoDialog()(self.context(), self.file_, self.user_);
  };
  menu.show(context());
}

void FileItemContext::editFileInfo() const {
  if (!context()) return;
  const std::int64_t trade = file_.file()->tradeType;
  FileOpenModel open;
  open.fileId = file_.file()->id;
  // Files and requests have separate editors, archived or not: 3 and 11 open the file editor, 6
  // and 14 the request editor. Any value outside the two ranges falls to the request editor.
  open.pageType = (trade >= 1 && trade <= 4) || (trade >= 9 && trade <= 12) ? FilePageType::fileEdit
                                                                             : FilePageType::requestEdit;
  const FileItemContext self = *this;
  // Whatever way the editor closes, the list reads the file again.
  Utility::pushPage(context(), QStringLiteral("file"), {{QStringLiteral("query"), open.toJson()}},
                    [self](const QVariant&) { self.send(FileListRefreshItemEvent{self.serverId()}); });
}

void FileItemContext::moveFileToRecycleBin() const {
  const FileItemContext self = *this;
  // Binning and restoring are the same "bin" action, told apart by its value: true here, false in
  // restoreFile().
  confirm(kSure, QStringLiteral("فایل حذف شده به سطل آشغال منتقل خواهد شد!"), QStringLiteral("/lottie/anim_delete.json"),
          [self] { self.sendAction("bin", true); });
}

void FileItemContext::deleteFile() const {
  const FileItemContext self = *this;
  confirm(kSure, QStringLiteral("بعد از حذف فایل قادر به بازگردانی آن نخواهید بود!"),
          QStringLiteral("/lottie/anim_delete_forever.json"), [self] {
            // A draft was never sent: it is removed here only.
            if (self.file_.file()->draft) return self.send(FileListRemoveDraftEvent{self.file_});
            // Reached only for a file that is not a draft, since the draft branch returns first.
            // This one goes out as an action under the server id.
            self.sendAction("delete", true);
          });
}

void FileItemContext::emptyRecycleBin() const {
  const FileItemContext self = *this;
  confirm(kSure, QStringLiteral("بعد از خالی کردن سطل آشغال قادر به بازگردانی فایلهای حذف شده نخواهید بود!"),
          QStringLiteral("/lottie/anim_empty_recyclebin.json"), [self] { self.sendAction("empty", true); });
}

void FileItemContext::restoreFile() const {
  const FileItemContext self = *this;
  confirm(kSure, QStringLiteral("بعد از بازگردانی ،فایل به فولوان اصلی منتقل می شود!"),
          QStringLiteral("/lottie/anim_restore.json"), [self] { self.sendAction("bin", false); });
}

void FileItemContext::pinFile() const {
  // Sends the wanted state, the opposite of the current one for this user, so a single menu key
  // serves both pinning and unpinning.
  sendAction("pin", !file_.isPinned(user_.user.serverId.value_or(std::string())));
}

void FileItemContext::archiveFile() const {
  const bool back = archived(*file_.file());
  const FileItemContext self = *this;
  // First of two steps: the sheet's wording and animation follow the direction, and confirming
  // only opens the date dialog. Nothing is sent until that dialog answers.
  confirm(back ? QStringLiteral("انتقال به فولوان اصلی") : kSure,
          QStringLiteral("آیا میخواهید فایل را به فولوان ") + (back ? QStringLiteral("اصلی") : QStringLiteral("بایگانی")) +
              QStringLiteral(" منتقل نمایید؟"),
          back ? QStringLiteral("/lottie/anim_unarchive.json") : QStringLiteral("/lottie/anim_archive.json"),
          [self] { self.selectArchiveDate(); });
}

void FileItemContext::selectArchiveDate() const {
  if (!context()) return;
  const std::int64_t trade = file_.file()->tradeType;
  // Moves across the offset of 8 in either direction: 3 becomes 11 and 11 becomes 3, so the kind
  // of file is kept. The target is fixed before the dialog opens.
  const std::int64_t target = trade <= 8 ? trade + 8 : trade - 8;
  const FileItemContext self = *this;
  // The flag tells the dialog the direction, true when going into the archive. The chosen date
  // travels beside the target type as the action's separate date.
  ArchiveDateDialog::show(context(), trade <= 8,
                          [self, target](std::int64_t date) { self.sendAction("archive", target, date); });
}

void FileItemContext::setArchiveDate() const {
  if (!context()) return;
  const FileItemContext self = *this;
  // Here the date is the action's value, not its extra date argument, because the trade type stays
  // as it is. The picker is handed the current time in milliseconds.
  FDatePicker picker([self](std::int64_t date) { self.sendAction("date.register", date); },
                     QDateTime::currentMSecsSinceEpoch(), PDatePickerMode::day, QStringLiteral("تاریخ بایگانی"));
  picker.show(context());
}

void FileItemContext::showHashtagList() const {
  const std::vector<localdb::Hashtag> hashtags = repository_->hashtagRepository().getHashtags();
  const std::vector<std::string> own = file_.file()->hashtags.value_or(std::vector<std::string>());
  CheckListItems items;
  for (const localdb::Hashtag& hashtag : hashtags) {
    const std::string id = hashtag.serverId.value_or(std::string());
    // A row starts ticked when the file already carries that hashtag's server id. The id is stored
    // as the row's data, so the submit can read it back as the same std::string type.
    const bool ticked = std::find(own.begin(), own.end(), id) != own.end();
    items << std::make_shared<CheckListItem>(QString::fromStdString(hashtag.title.value_or(std::string())), ticked,
                                             std::any(id));
  }
  // The row is checked again just before opening, so the dialog does not appear for a file that is
  // no longer shown there.
  if (!onScreen(item_, file_.file()->id) || !context()) return;
  const FileItemContext self = *this;
  // The dialog ticks these same rows; the submit reads what changed.
  CheckListDialog dialog(items, QStringLiteral("انتخاب برچسب"), QStringLiteral("pound-box"), true, false,
                         [self, items] {
                           // Only differences are sent. If the file has a and b, and the user
                           // unticks a and ticks c, removed holds a and added holds c, while b
                           // appears in neither. The rows are shared pointers, so the lambda sees
                           // the dialog's ticks.
                           FileListHashtagEvent event{self.serverId(), self.index_, {}, {}};
                           for (const auto& row : items) {
                             const std::string id = std::any_cast<std::string>(row->data);
                             if (row->initialChecked && !row->isChecked) event.removed.push_back(id);
                             if (!row->initialChecked && row->isChecked) event.added.push_back(id);
                           }
                           self.send(std::move(event));
                         });
  dialog.show(context());
}

void FileItemContext::showMatchFiles() const {
  if (!context()) return;
  FileListOpenModel open;
  open.channelPage = false;
  // The new list is tied to this file by its local id, not its server id.
  open.matchFileId = file_.file()->id;
  open.pageTitle = "فایل های مرتبط";
  open.removeWhenDelete = true;
  open.isSearch = false;
  open.isFiltered = false;
  open.canSetArchiveDate = false;
  open.requiresAccessCheck = true;
  Utility::pushPage(context(), QStringLiteral("file_list"), {{QStringLiteral("query"), open.toJsonText()}});
}

void FileItemContext::sendToContacts() const {
  if (!context()) return;
  const FileItemContext self = *this;
  // One answer is taken; the slot is emptied when the friends page closes, with or without one.
  auto answered = std::make_shared<bool>(false);
  // The slot is shared, so it must be filled before the friends page is pushed; its close handler
  // empties it. The answered flag is a shared pointer because the callback may be copied and all
  // copies must see the same flag.
  pageResultCallback() = [self, answered](const QVariant& result) {
    // Only a list of the chosen colleagues' server ids is an answer.
    const int type = result.typeId();
    if (*answered || (type != QMetaType::QStringList && type != QMetaType::QVariantList)) return;
    std::vector<std::string> recipients;
    for (const QVariant& id : result.toList()) {
      // One element that is not a string rejects the whole answer. As the flag is not yet set at
      // this point, a later valid answer is still accepted.
      if (id.typeId() != QMetaType::QString) return;
      recipients.push_back(id.toString().toStdString());
    }
    *answered = true;
    self.send(FileListSendEvent{{self.serverId()}, std::move(recipients)});
  };
  const nlohmann::ordered_json query{{"file_id", file_.file()->id}};
  Utility::pushPage(context(), QStringLiteral("friend"), {{QStringLiteral("query"), QString::fromStdString(query.dump())}},
                    [](const QVariant&) { pageResultCallback() = nullptr; });
}

void FileItemContext::shareToPublic() const {
  // Checked before the identity, so without channel data neither dialog opens and the user sees
  // only the notice.
  if (!repository_->channelModel()) {
    Utility::showSnack(QStringLiteral("اطلاعات کانال شما ناقص است."), true);
    return;
  }
  // Read anew and not taken from user_, because this method calls itself again after verification
  // and must then see the updated identity flag.
  const localdb::UserModel user = repository_->accountRepository().getCurrentUserModel(false);
  const FileItemContext self = *this;
  if (user.user.identityVerified.value_or(false)) {
    if (channel_entry::sendToChannelDialog())
      channel_entry::sendToChannelDialog()(context(), file_, user, [self] { self.sendAction("status.ad", std::int64_t(1)); });
    return;
  }
  // Once the identity is verified, the sharing starts over.
  if (channel_entry::identityVerificationDialog())
    channel_entry::identityVerificationDialog()(context(), user, [self] { self.shareToPublic(); });
}

void FileItemContext::removeShareToPublic() const {
  const FileItemContext self = *this;
  // Uses the same "status.ad" action as sharing, with false as its value where sharing sends the
  // integer 1.
  confirm(kSure, QStringLiteral("در صورت تایید فایل  از لیست کانال حذف خواهد شد."),
          QStringLiteral("/lottie/anim_delete_from_channel.json"), [self] { self.sendAction("status.ad", false); });
}

void FileItemContext::showFileLogs() const {
  if (!context()) return;
  // The log page is given the server id under "file_id", while the friends page gets the local id
  // under the same name.
  const nlohmann::ordered_json query{{"file_id", serverId()}};
  Utility::pushPage(context(), QStringLiteral("file_log"), {{QStringLiteral("query"), QString::fromStdString(query.dump())}});
}

void FileItemContext::showFilePreview() const {
  const auto& channel = repository_->channelModel();
  // Without the channel's name there is no public address to show.
  if (!channel) {
    Utility::showSnack(QStringLiteral("اطلاعات کانال شما ناقص است."), true);
    return;
  }
  QString base = platform::Deployment::current().publicSite.toString();
  // Adds the slash only when it is missing, so the parts join with exactly one. With link "abc"
  // and file code "12", the path after the site's address is abc/12.
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  Utility::openLink(base + QString::fromStdString(channel->link) + QLatin1Char('/') +
                    QString::fromStdString(file_.getAutoFileCode()));
}

void FileItemContext::labelFile(std::int64_t label) const {
  // Choosing the label the file already has sends nothing. Label 0 passes through like any other
  // and removes the current one.
  if (label == file_.file()->label) return;
  sendAction("label", label);
}

}  // namespace app
