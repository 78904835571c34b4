/*
 * Shows how many files are marked and offers the batch actions that the user may run on them. The
 * static helpers derive everything from a FileListState: which buttons appear, which are enabled,
 * which ids are marked and whether pinning means on or off. setState draws that result, and
 * onClicked works it out again from the bloc's current state before it runs an action. Moving to
 * the bin, restoring, archiving, deleting and emptying ask for confirmation first, sending and
 * assigning let the user pick people, and pinning runs at once; all of them end in an event to the
 * bloc.
 */
#include "app/file/list/action_bar/file_list_selection_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

#include <algorithm>
#include <any>
#include <memory>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/file/list/dialog/archive_date_dialog.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/entities/file.h"
#include "local_database/entities/user.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

namespace {

constexpr int kButtonRadius = 21;

QString lottie(const char* name) { return UtilityLookups::assetsRoot() + QStringLiteral("/lottie/") + QLatin1String(name); }

// The confirmation of a batch action; confirming runs `then`.
void confirm(QWidget* context, const QString& title, const QString& message, const char* animation,
             std::function<void()> then) {
  ConfirmBottomSheet sheet;
  sheet.title = title;
  sheet.message = message;
  sheet.animation = lottie(animation);
  sheet.onConfirm = std::move(then);
  sheet.show(context);
}

// True when at least one file is marked and every marked file passes the check. With nothing
// marked it is false, so the buttons that depend on it are disabled.
bool allSelected(const FileListState& state, const std::function<bool(const localdb::File&)>& check) {
  bool any = false;
  // Marked files are never dropped: only they are read.
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    if (!state.files.isSelectedAt(i)) continue;
    any = true;
    // One refusal settles it: if the second of three marked files fails, the third is not asked.
    if (!check(*state.files[i].file())) return false;
  }
  return any;
}

}  // namespace

FileListSelectionBar::FileListSelectionBar(FileListBloc& bloc, repository::ApplicationRepository& repository,
                                           QWidget* parent)
    : QWidget(parent), bloc_(&bloc), repository_(repository) {
  setObjectName(QStringLiteral("fileListSelectionBar"));
  setLayoutDirection(Qt::RightToLeft);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  // The action buttons have a holder of their own, so that setState can clear and refill their
  // layout without touching the count and the close button.
  buttonRow_ = new QWidget(this);
  buttonLayout_ = new QHBoxLayout(buttonRow_);
  buttonLayout_->setContentsMargins(0, 0, 0, 0);
  buttonLayout_->setSpacing(10);
  row->addWidget(buttonRow_);
  row->addStretch(1);
  count_ = new QLabel(QStringLiteral("0"), this);
  count_->setObjectName(QStringLiteral("fileListBatchCount"));
  count_->setFont(appFont(20, QFont::Bold));
  QPalette ink = count_->palette();
  ink.setColor(QPalette::WindowText, Qt::white);
  count_->setPalette(ink);
  row->addWidget(count_);
  auto* close = new CircleIcon(QStringLiteral("close"), kButtonRadius, this);
  close->setObjectName(QLatin1String(closeName));
  close->setColor(FColors::cardBg);
  close->setElevation(0);
  close->setIconColor(FColors::primaryIconColor);
  close->setIconSize(24);
  close->setTapAction([this] { cancelMultiSelect(); });
  row->addWidget(close);
}

// Returns the server ids of the marked files in list order, or an empty list if none is marked.
std::vector<std::string> FileListSelectionBar::selectedIds(const FileListState& state) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < state.files.size(); ++i)
    if (state.files.isSelectedAt(i)) out.push_back(state.files.serverIdAt(i));
  return out;
}

bool FileListSelectionBar::pinValue(const FileListState& state) {
  const std::string me = state.user ? state.user->user.serverId.value_or(std::string()) : std::string();
  int selected = 0;
  int pinned = 0;
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    if (!state.files.isSelectedAt(i)) continue;
    ++selected;
    if (state.files[i].isPinned(me)) ++pinned;
  }
  // A mixed selection is pinned as a whole: with 2 of 3 pinned the result is true. Only when all 3
  // are pinned does it become false, which unpins them.
  return pinned < selected;
}

std::vector<FileListSelectionBar::Button> FileListSelectionBar::buttons(const FileListState& state) {
  std::vector<Button> out;
  // Without a user no rights can be checked, so no button is offered.
  if (!state.user) return out;
  const localdb::UserModel& user = *state.user;
  const auto mayDelete = [&](const localdb::File& file) { return user.canDeleteFile(file); };
  const auto mayArchive = [&](const localdb::File& file) { return user.canArchiveFile(file); };
  const bool managerLevel = user.isManagerLevel();
  // The bin has a set of its own and returns early; none of the ordinary actions are offered
  // there.
  if (state.status == FileListStatus::binMode) {
    // Restoring and deleting for good both require the right to delete every marked file.
    const bool restorable = allSelected(state, mayDelete);
    out.push_back({QStringLiteral("restore"), QStringLiteral("restore"), restorable});
    out.push_back({QStringLiteral("die"), QStringLiteral("delete-forever"), restorable});
    // Emptying depends on the user's role and not on the single files, but it still takes a
    // selection to enable it.
    out.push_back({QStringLiteral("empty"), QStringLiteral("delete-empty"),
                   state.selectedCount > 0 && (managerLevel || user.canDelete())});
    return out;
  }
  // A type above 8 means that the list shows archived files, as archiveConfirm adds 8 to archive
  // and takes 8 off to bring back. A missing type counts as 0 and so as not archived.
  const std::int64_t trade = state.tradeType.value_or(0);
  out.push_back({QStringLiteral("bin"), QStringLiteral("delete-empty"), allSelected(state, mayDelete)});
  // The check accepts every file, so this only asks whether anything is marked.
  out.push_back({QStringLiteral("pin"), QStringLiteral("pin"), allSelected(state, [](const localdb::File&) { return true; })});
  out.push_back({QStringLiteral("archive"), trade > 8 ? QStringLiteral("package-up") : QStringLiteral("archive"),
                 allSelected(state, mayArchive)});
  // Sending and assigning are for manager-level users, and only outside the archive.
  if (managerLevel && trade <= 8) {
    const bool any = state.selectedCount > 0;
    out.push_back({QStringLiteral("send"), QStringLiteral("send"), any});
    out.push_back({QStringLiteral("assignTo"), QStringLiteral("clipboard-account"), any});
  }
  return out;
}

CircleIcon* FileListSelectionBar::button(const QString& key) const {
  return buttonRow_->findChild<CircleIcon*>(QLatin1String(buttonPrefix) + key);
}

void FileListSelectionBar::setState(const FileListState& state) {
  // Set before the early return below: the count can change while the buttons stay exactly the
  // same.
  count_->setText(QString::number(state.selectedCount));
  const std::vector<Button> wanted = buttons(state);
  if (wanted == shown_) return;
  bool sameKeys = wanted.size() == shown_.size();
  // The enabled flag is left out on purpose, since the loop further down updates it on the
  // existing buttons. The glyph counts because the archive button keeps its key but changes its
  // picture between archiving and bringing back.
  for (std::size_t i = 0; sameKeys && i < wanted.size(); ++i)
    sameKeys = wanted[i].key == shown_[i].key && wanted[i].glyph == shown_[i].glyph;
  if (!sameKeys) {
    // Items taken from the layout belong to the caller, so each is deleted together with its
    // button.
    while (QLayoutItem* item = buttonLayout_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const Button& b : wanted) {
      auto* icon = new CircleIcon(b.glyph, kButtonRadius, buttonRow_);
      icon->setObjectName(QLatin1String(buttonPrefix) + b.key);
      icon->setElevation(0);
      icon->setIconSize(24);
      // Copied for the tap action, because the list it comes from ends with this call.
      const QString key = b.key;
      icon->setTapAction([this, key] { onClicked(key); });
      buttonLayout_->addWidget(icon);
    }
  }
  for (const Button& b : wanted) {
    CircleIcon* icon = button(b.key);
    if (!icon) continue;
    icon->setEnabled(b.enabled);
    // A button that may not be pressed is drawn faint.
    QColor glyph = FColors::primaryIconColor;
    QColor fill = FColors::cardBg;
    if (!b.enabled) {
      glyph.setAlphaF(0.35);
      fill.setAlphaF(0.6);
    }
    icon->setColor(fill);
    icon->setIconColor(glyph);
    icon->setCursor(b.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  shown_ = wanted;
}

void FileListSelectionBar::onClicked(const QString& key) {
  if (!bloc_) return;
  // Only what the bar offers now may run.
  const auto offered = buttons(bloc_->state());
  const auto it = std::find_if(offered.begin(), offered.end(), [&](const Button& b) { return b.key == key; });
  if (it == offered.end() || !it->enabled) return;
  if (key == QLatin1String("bin")) binConfirm(true);
  else if (key == QLatin1String("restore")) binConfirm(false);
  else if (key == QLatin1String("pin")) pinFiles();
  else if (key == QLatin1String("archive")) archiveConfirm();
  else if (key == QLatin1String("die")) dieConfirm();
  else if (key == QLatin1String("empty")) emptyRecycleBin();
  else if (key == QLatin1String("send")) sendFiles();
  else if (key == QLatin1String("assignTo")) assignFilesTo();
}

// Serves both directions: true moves the marked files to the bin, false restores them. The flag
// picks the texts and the animation and also travels as the value of the event.
void FileListSelectionBar::binConfirm(bool toBin) {
  QPointer<FileListBloc> bloc = bloc_;
  confirm(this, QStringLiteral("آیا مطمئن هستید؟"),
          toBin ? QStringLiteral("فایل حذف شده به سطل آشغال منتقل خواهد شد!")
                : QStringLiteral("بعد از بازگردانی ،فایل به فولوان اصلی منتقل می شود!"),
          toBin ? "anim_delete.json" : "anim_restore.json", [bloc, toBin] {
            // The files selected when the user confirmed.
            if (bloc) bloc->add(FileListActionListEvent{selectedIds(bloc->state()), "bin", toBin, std::nullopt});
          });
}

void FileListSelectionBar::pinFiles() {
  // Ids and pin value come from the same state, so the value fits exactly the files it is sent
  // for. The bloc is not checked here, since onClicked has already done so.
  const FileListState& state = bloc_->state();
  bloc_->add(FileListActionListEvent{selectedIds(state), "pin", pinValue(state), std::nullopt});
}

void FileListSelectionBar::archiveConfirm() {
  const std::int64_t trade = bloc_->state().tradeType.value_or(0);
  // Archiving a file of type 3 gives 11, and bringing back one of type 11 gives 3.
  const bool back = trade > 8;
  QPointer<FileListBloc> bloc = bloc_;
  QPointer<FileListSelectionBar> self = this;
  confirm(this, back ? QStringLiteral("انتقال به فولوان اصلی") : QStringLiteral("آیا مطمئن هستید؟"),
          QStringLiteral("آیا میخواهید فایل را به فولوان") + QLatin1Char(' ') +
              (back ? QStringLiteral("اصلی") : QStringLiteral("بایگانی")) + QStringLiteral(" منتقل نمایید؟"),
          back ? "anim_unarchive.json" : "anim_archive.json", [bloc, self, trade, back] {
            if (!self) return;
            // The date dialog is a second step and opens only after confirmation. It needs the bar
            // as its parent, hence the guarded pointer. The marked ids are read when the date
            // arrives, while the type is the one noted at the tap.
            ArchiveDateDialog::show(self, !back, [bloc, trade, back](std::int64_t date) {
              if (!bloc) return;
              bloc->add(FileListActionListEvent{selectedIds(bloc->state()), "archive",
                                                std::int64_t(back ? trade - 8 : trade + 8), date});
            });
          });
}

void FileListSelectionBar::dieConfirm() {
  QPointer<FileListBloc> bloc = bloc_;
  confirm(this, QStringLiteral("آیا مطمئن هستید؟"), QStringLiteral("بعد از حذف فایل قادر به بازگردانی آن نخواهید بود!"),
          "anim_delete_forever.json", [bloc] {
            // The ids are read at the moment of confirmation, so the event matches what is marked
            // then and not what was marked when the sheet opened.
            if (bloc) bloc->add(FileListActionListEvent{selectedIds(bloc->state()), "delete", true, std::nullopt});
          });
}

void FileListSelectionBar::emptyRecycleBin() {
  QPointer<FileListBloc> bloc = bloc_;
  confirm(this, QStringLiteral("آیا مطمئن هستید؟"),
          QStringLiteral("بعد از خالی کردن سطل آشغال قادر به بازگردانی فایلهای حذف شده نخواهید بود!"),
          "anim_empty_recyclebin.json", [bloc] {
            // The whole bin of the binder, whatever is selected.
            if (bloc) bloc->add(FileListActionListEvent{{}, "empty", std::string(), std::nullopt});
          });
}

void FileListSelectionBar::sendFiles() {
  // Taken at the tap and kept, since the recipients arrive only after another page has been used.
  const std::vector<std::string> ids = selectedIds(bloc_->state());
  QPointer<FileListBloc> bloc = bloc_;
  // The callback is put in place before the page is pushed, so it is ready for whatever the page
  // hands back; the function given to pushPage empties it again.
  pageResultCallback() = [bloc, ids](const QVariant& result) {
    if (!bloc) return;
    QStringList chosen;
    // The type is checked because QVariant would also turn a plain string into a list of one,
    // which would then pass for a recipient. Any other result counts as nobody chosen.
    if (result.typeId() == QMetaType::QStringList || result.typeId() == QMetaType::QVariantList)
      chosen = result.toStringList();
    if (!chosen.isEmpty()) {
      std::vector<std::string> recipients;
      for (const QString& id : chosen) recipients.push_back(id.toStdString());
      bloc->add(FileListSendEvent{ids, std::move(recipients)});
    }
    // Whatever the picker handed back, the selection has served.
    bloc->add(FileListMultiSelectEvent{-1});
  };
  Utility::pushPage(this, QStringLiteral("friend"), {}, [](const QVariant&) { pageResultCallback() = nullptr; });
}

void FileListSelectionBar::assignFilesTo() {
  const std::vector<std::string> ids = selectedIds(bloc_->state());
  CheckListItems items;
  // The manager's row comes first and carries an empty string where the agents' rows carry a
  // server id.
  items.append(std::make_shared<CheckListItem>(QStringLiteral("مدیر"), false, std::string()));
  for (const localdb::User& agent : repository_.accountRepository().getUserAgents())
    items.append(std::make_shared<CheckListItem>(QString::fromStdString(agent.fullName.value_or(std::string())), false,
                                                 agent.serverId.value_or(std::string())));
  QPointer<FileListBloc> bloc = bloc_;
  // The dialog's rows are those of `items`: the ticked one names the agent.
  CheckListDialog shown(items, QStringLiteral("اختصاص به :"), QStringLiteral("clipboard-account"), false, true,
                        [bloc, ids, items] {
                          // The rows are shared pointers, so the copy held here sees the ticks
                          // made in the dialog. The first ticked row decides, and if none is
                          // ticked no event is sent.
                          for (const auto& item : items) {
                            if (!item->isChecked) continue;
                            // The pointer form of any_cast gives null for another type instead of
                            // throwing; an empty string is sent in that case.
                            const auto* agent = std::any_cast<std::string>(&item->data);
                            if (bloc) bloc->add(FileListActionListEvent{ids, "assignTo", agent ? *agent : std::string(), std::nullopt});
                            return;
                          }
                        });
  shown.show(this);
}

void FileListSelectionBar::cancelMultiSelect() {
  // The same event with -1 also ends the selection after sendFiles has had its result.
  if (bloc_) bloc_->add(FileListMultiSelectEvent{-1});
}

}  // namespace app
