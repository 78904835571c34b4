// Saving the edited file: on the server (then in the store) or as a local draft, and the
// Telegram post of a new file.

#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <map>

#include <nlohmann/json.hpp>

#include "app/common/util/db_file_util.h"
#include "app/common/util/file_util.h"
#include "app/common/util/statics.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/util/utility.h"
#include "app/file/create/file_bloc.h"
#include "app/file/create/file_merge.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"

namespace app {

Q_DECLARE_LOGGING_CATEGORY(lcFileBloc)

const QString FileBloc::kDraftKept = QStringLiteral("پیش نویس ذخیره شد.");
const QString FileBloc::kSaveOnItsWay =
    QStringLiteral("ثبت این فایل در راه سرور است و پاسخ آن هنوز نرسیده است؛ پیش نویسی از آن نگه داشته نمی شود.");
const QString FileBloc::kFileGone = QStringLiteral("این فایل در این میان حذف شده است و تغییرات آن ذخیره نمی شود.");

namespace {

// Runs on its own: the editor has moved on to the next file by the time it ends. Holds only
// what outlives the editor (the root repository and copies), and stops if the root repository
// went meanwhile (a sign-out or reset).
QCoro::Task<> relayPost(repository::ApplicationRepository& repository, localdb::FileModel saved,
                        localdb::UserModel manager, std::string channel, std::vector<std::string> pictures) {
  const std::weak_ptr<const bool> root = repository.lifetime();
  try {
    const QString text = co_await DbFileUtil::getFileShareText(saved, manager, repository);
    if (root.expired()) co_return;
    const bool posted =
        co_await repository.fileRepository().sendToTelegram(std::move(channel), std::move(pictures), text.toStdString());
    // The relay's address holds its token: it is never logged.
    if (!posted) qCWarning(lcFileBloc) << "the Telegram relay did not take the new file";
  } catch (const std::exception& error) {
    qCWarning(lcFileBloc) << "the Telegram post failed:" << error.what();
  }
}

}  // namespace

std::optional<QString> FileBloc::submitRefusal() const {
  // An owner the user may not see is not asked for: the server keeps its own.
  if (hidden_.owner) return std::nullopt;
  const std::optional<localdb::FileModel>& model = state().fileModel;
  const std::shared_ptr<localdb::Contact> customer = model ? model->file()->customer.target() : nullptr;
  if (!customer || !customer->fullName || customer->fullName->empty()) return kNameRequired;
  if (!customer->mobile || customer->mobile->empty()) return kMobileRequired;
  // The server gets only a number the mobile field would have taken whole.
  if (!TypedInput::isMobile(localdb::Util::fixNumbers(*customer->mobile))) return TypedInput::kMobileForm;
  return std::nullopt;
}

void FileBloc::ask(FileQuestion question) {
  question.serial = ++questionSerial_;
  FileState next = state();
  next.status = FileStatus::normal;
  next.loading = false;
  next.question = std::move(question);
  emitState(std::move(next));
}

void FileBloc::onQuestionAnswered(const FileQuestionAnsweredEvent& event) {
  const std::optional<FileQuestion> asked = state().question;
  if (!asked) return;
  FileState next = state();
  next.question.reset();
  emitState(std::move(next));
  using Answer = FileQuestionAnsweredEvent::Answer;
  if (event.answer == Answer::cancel || (asked->binned && event.answer != Answer::mine)) {
    binAccepted_ = false;
    conflictAnswer_.reset();
    return;
  }
  if (asked->binned) binAccepted_ = true;
  else conflictAnswer_ = event.answer;
  add(FileSubmitEvent{});
}

OwnedTask<> FileBloc::onSubmit() {
  // A second press while the first save runs sends nothing.
  if (submitting_) co_return;
  if (const std::optional<QString> refused = submitRefusal()) {
    Utility::showSnack(*refused);
    co_return;
  }
  const std::optional<localdb::FileModel> model = state().fileModel;

  submitting_ = true;
  FileState loading = state();
  loading.loading = true;
  emitState(std::move(loading));

  std::optional<localdb::FileModel> saved;
  bool edit = false;
  bool failed = false;
  std::optional<FileQuestion> question;
  try {
    localdb::File& file = *model->file();
    edit = !file.serverId.value_or(std::string()).empty();
    prepareFile(file);
    nlohmann::ordered_json body = requestBody(*model);
    bool send = true;
    if (edit && !base_.empty()) {
      // What the user did not change goes out as the server holds it now, not as the store does,
      // which may lag another member's save: that change stays.
      const std::optional<localdb::FileModel> stored = co_await files_.getFileByLocalId(file.id);
      const bool here = stored && stored->file()->serverId == file.serverId;
      std::optional<localdb::FileModel> now;
      if (here) now = co_await files_.refreshFile(*file.serverId);
      if (!here) {
        Utility::showSnack(kFileGone);
        send = false;
      } else if (!now) {
        // The connection has shown why the server did not give it; the form keeps every value.
        send = false;
      } else if (now->file()->recycleBin && !openedInBin_ && !binAccepted_) {
        question = FileQuestion{true, {}};
        send = false;
      } else {
        const MergeChoice choice = !conflictAnswer_ ? MergeChoice::ask
                                   : *conflictAnswer_ == FileQuestionAnsweredEvent::Answer::theirs ? MergeChoice::theirs
                                                                                                   : MergeChoice::mine;
        FileMerge merge = mergeFileBodies(nlohmann::ordered_json::parse(base_), body, storedBody(*now), choice,
                                          hiddenPaths());
        if (!merge.conflicts.empty() && choice == MergeChoice::ask) {
          question = FileQuestion{false, fieldTitles(merge.conflicts)};
          send = false;
        }
        body = std::move(merge.body);
      }
    }
    if (send) {
      const std::optional<std::int64_t> localId = file.id != 0 ? std::optional<std::int64_t>(file.id) : std::nullopt;
      saved = co_await files_.saveFile(std::move(body), localId, file.serverId);
    }
  } catch (const std::exception& error) {
    qCWarning(lcFileBloc) << "saving the file failed:" << error.what();
    failed = true;
  }
  submitting_ = false;
  if (question) {
    ask(std::move(*question));
    co_return;
  }
  // The answers were for this save only.
  binAccepted_ = false;
  conflictAnswer_.reset();

  if (failed || !saved) {
    // The server layer has shown why; the form keeps every value for another try.
    FileState next = state();
    next.loading = false;
    emitState(std::move(next));
    co_return;
  }
  if (edit) {
    FileState next = state();
    next.status = FileStatus::close;
    next.loading = false;
    emitState(std::move(next));
    co_return;
  }
  if (state().toTelegram) postToTelegram(*saved);
  FileState next = nextFileState(saved->file()->id, saved->file()->autoCode);
  next.loading = false;
  next.toArchive = false;
  next.toTelegram = false;
  next.sendSMS = false;
  emitState(std::move(next));
  markPristine();
}

std::optional<localdb::FileModel> FileBloc::storeDraft(bool beyondLimit) {
  if (!state().fileModel) return std::nullopt;
  // The server is making the file now: a draft beside it would be a second one.
  if (submitting_) {
    Utility::showSnack(kSaveOnItsWay);
    return std::nullopt;
  }
  const localdb::FileModel model = *state().fileModel;
  // A draft stored before is saved in its place and adds none to the count.
  if (!beyondLimit && model.file()->id == 0 && files_.getDraftsCount() >= kDraftLimit) {
    Utility::showSnack(kDraftLimitReached);
    return std::nullopt;
  }
  prepareFile(*model.file());
  return files_.saveDraft(model);
}

bool FileBloc::keepDraft(bool beyondLimit) {
  if (!storeDraft(beyondLimit)) return false;
  // What is kept is not asked about again.
  markPristine();
  return true;
}

void FileBloc::onDraft() {
  if (!state().fileModel) return;
  const bool stored = state().fileModel->file()->id != 0;
  const std::optional<localdb::FileModel> saved = storeDraft(false);
  if (!saved) return;
  // A draft opened from a list goes back to that list's page. It is said, and what is kept is
  // not asked about again on the way out.
  if (stored) {
    if (const auto callback = pageResultCallback()) {
      markPristine();
      Utility::showSnack(kDraftKept);
      callback(QVariant::fromValue(*saved));
      return;
    }
  }
  emitState(nextFileState(saved->file()->id, -1));
  markPristine();
}

void FileBloc::postToTelegram(const localdb::FileModel& saved) const {
  if (!state().user) return;
  localdb::FolvanDatabase& database = repository_.folvanDatabase();
  const localdb::User manager = state().user->manager();
  const auto info = manager.info.target();
  std::string channel(localdb::StringUtil::trimmed(info ? info->telegram.value_or(std::string()) : std::string()));
  if (!channel.empty() && channel.front() != '@') channel.insert(channel.begin(), '@');
  // No channel: an id of "@" alone names none.
  if (channel.size() < 2) return;
  std::vector<std::string> pictures;
  if (saved.file()->documents) {
    for (const std::string& address : *saved.file()->documents)
      if (FileUtil::isImage(QString::fromStdString(address))) pictures.push_back(address);
  }
  static_cast<void>(relayPost(repository_, saved, localdb::UserModel(manager, database.getDao<localdb::UserDao>()), std::move(channel),
            std::move(pictures)));
}

}  // namespace app
