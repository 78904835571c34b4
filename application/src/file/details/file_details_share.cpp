/*
 * Builds the share and advertisement menus for the file currently shown in a details page and
 * carries out the chosen action. Both dialogs first pick the current file from the state, refuse
 * drafts, and copy what they need into the selection callback. Choosing pictures runs a chain:
 * missing images are fetched into the cache, cached ones are copied to a folder, then the folder
 * opens or a dialog offers to open it. Folders, folder opening and link dialogs are reached
 * through replaceable function objects held in statics.
 */
#include "app/file/details/file_details_share.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/db_file_util.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/network_image_cache.h"
#include "app/file/details/advertisement_links.h"

#include "app/app/app.h"
#include "app/channel/dialog/link_dialogs.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/state/file_details_state.h"
#include "local_database/entities/file.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"

Q_LOGGING_CATEGORY(lcFileShare, "folvan.file_details.share")

namespace app {

namespace {

const QString kShareDraftNotice = QStringLiteral("این فایل پیش نویس است!");

// Returns null when the index is outside the list, so callers must test it. The negative check
// comes first because the later cast to size_t would turn -1 into a huge index. The pointer refers
// into state.files and is good only while that vector is unchanged.
const localdb::FileModel* shownFile(const FileDetailsState& state) {
  if (state.currentIndex < 0 || state.currentIndex >= int(state.files.size())) return nullptr;
  return &state.files[std::size_t(state.currentIndex)];
}

// The result ends with a slash, so callers can append a path such as "p/..." directly.
QString siteBase() {
  QString base = platform::Deployment::current().publicSite.toString();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base;
}

// The documents not yet in the image cache are fetched into it; `done` runs once all have
// answered (at once when nothing is missing).
void fetchMissing(const std::vector<std::string>& documents, QObject* receiver, std::function<void()> done) {
  // The count starts at 1, a hold that the last line of the function releases. With two missing
  // pictures it goes 1, 2, 3, then 2 after the loop, and the two answers bring it to 0. Without
  // the hold, a load that answered immediately would reach 0 and run `done` before the second
  // picture was requested.
  auto left = std::make_shared<int>(1);
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  auto one = [left, finish] {
    if (--*left == 0 && *finish) (*finish)();
  };
  for (const std::string& d : documents) {
    const QString url = QString::fromStdString(d);
    if (!FileUtil::isImage(url) || QFile::exists(NetworkImageCache::cachePath(url)) ||
        !NetworkImageCache::isFetchable(url))
      continue;
    // Counted before the load starts, so an answer arriving inside load() finds its own entry. The
    // image itself is ignored, since copyPictures works from the cached file on disk.
    ++*left;
    NetworkImageCache::instance().load(url, receiver, [one](const QImage&) { one(); }, QSize(1, 1));
  }
  one();
}

void sharePictures(QWidget* context, const std::vector<std::string>& documents, bool download) {
  // The fetch may finish after the page has gone; the QPointer then reads null and the callback
  // stops.
  QPointer<QWidget> page = context;
  fetchMissing(documents, context, [page, documents, download] {
    if (!page) return;
    // The first pair of parentheses gets the stored function, the second calls it to obtain the
    // path.
    const QString folder = download ? FileDetailsShare::downloadFolder()() : FileDetailsShare::shareFolder()();
    const auto pictures = FileDetailsShare::copyPictures(documents, folder);
    if (!Utility::isMounted(page)) return;
    // Empty when the folder could not be made, or when no document was an image that was both
    // cached and copied. A partial result still counts as success.
    if (pictures.empty()) {
      Utility::showSnack(QStringLiteral("هیچ تصویری ذخیره نشد."), true);
      return;
    }
    if (!download) {
      // No share sheet here: the copies wait in their folder, which opens.
      FileDetailsShare::openFolder()(folder);
      return;
    }
    MessageDialog dialog;
    dialog.title = QStringLiteral("دانلود تصاویر");
    dialog.icon = QStringLiteral("download-multiple");
    dialog.message = QStringLiteral("تصاویر فایل با موفقیت ذخیره شدند");
    dialog.buttonText = QStringLiteral("نمایش");
    dialog.onPressed = [folder] {
      qCDebug(lcFileShare) << "showing" << QStringLiteral("file://") + folder;
      FileDetailsShare::openFolder()(folder);
    };
    dialog.show(page);
  });
}

}  // namespace

// Returns a reference to the stored function, so assigning to it replaces the behaviour for every
// later call. The default is created on first use. The folder and link accessors below follow the
// same pattern.
std::function<void(const QString&)>& FileDetailsShare::openFolder() {
  static std::function<void(const QString&)> open = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  };
  return open;
}

std::function<QString()>& FileDetailsShare::shareFolder() {
  static std::function<QString()> folder = [] {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/folvan");
  };
  return folder;
}

std::function<QString()>& FileDetailsShare::downloadFolder() {
  static std::function<QString()> folder = [] {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Folvan");
  };
  return folder;
}

AdvertisementLinks::PublicLink& AdvertisementLinks::publicLink() {
  static PublicLink open = [](QWidget* context, std::int64_t id, const localdb::UserModel& user, const QString& base) {
    // Without a repository for this context no dialog is shown.
    if (auto* root = App::repositoryOf(context)) PublicLinkDialog(*root, id, user, base).show(context);
  };
  return open;
}

AdvertisementLinks::PrivateLink& AdvertisementLinks::privateLink() {
  static PrivateLink open = [](QWidget* context, const localdb::FileModel& file, const localdb::UserModel& user,
                               const QString& base) {
    if (auto* root = App::repositoryOf(context)) PrivateLinkDialog(*root, file, user, base).show(context);
  };
  return open;
}

// The ids 0, 1 and 4 are matched by the callback in showShareDialog, so change both together. The
// picture rows need only a non-empty document list, not an actual image in it; copyPictures does
// that filtering later.
QList<MenuModel> FileDetailsShare::shareItems(const localdb::File& file) {
  auto row = [](const QString& title, int id, const QString& icon) {
    MenuModel m(title, id);
    m.icon = icon;
    m.iconColor = FColors::primaryIconColor;
    return m;
  };
  QList<MenuModel> items{row(QStringLiteral("اشتراک متن"), 0, QStringLiteral("content-copy"))};
  if (file.documents && !file.documents->empty()) {
    items << row(QStringLiteral("اشتراک تصاویر"), 1, QStringLiteral("image-album"));
    items << row(QStringLiteral("دانلود تصاویر"), 4, QStringLiteral("download-multiple"));
  }
  return items;
}

// Ids 0 and 1 are matched in showAdvertisementDialog. The base must end with a slash, because the
// example paths are appended to it as they are.
QList<MenuModel> FileDetailsShare::advertisementItems(const QString& base) {
  // An address inside Persian text reads left to right and keeps its brackets where they belong.
  const auto ltr = [](const QString& link) { return QChar(0x2066) + link + QChar(0x2069); };
  MenuModel pub(QStringLiteral("آگهی عمومی"), 0);
  pub.icon = QStringLiteral("television-classic");
  pub.iconColor = FColors::primaryIconColor;
  pub.description = QStringLiteral("فایل شما به‌عنوان آگهی عمومی در صفحه‌ی کانال شخصی‌تان منتشر می‌شود (مثال: ") + ltr(base + QStringLiteral("amlak_example")) +
                    QStringLiteral("). این صفحه مخصوص شماست و برای عموم قابل مشاهده است، البته با حفظ "
                                   "اطلاعات محرمانه فایل‌های آگهی شده.");
  MenuModel priv(QStringLiteral("آگهی خصوصی"), 1);
  priv.icon = QStringLiteral("shield-link-variant");
  priv.iconColor = FColors::primaryIconColor;
  priv.description = QStringLiteral("یک لینک خصوصی و موقت ساخته می‌شود (مثال: ") + ltr(base + QStringLiteral("p/aBcDeFgHiJ")) +
                     QStringLiteral(") که فقط برای ۱ ساعت معتبر است. مناسب برای اشتراک امن فایل با "
                                    "مشتری‌های خاص.");
  return {pub, priv};
}

// Works only from the image cache and downloads nothing, so fetchMissing has to finish first.
// Documents that are not images, not cached or not copyable are skipped, and the rest keep their
// order.
std::vector<FileDetailsShare::Picture> FileDetailsShare::copyPictures(const std::vector<std::string>& documents,
                                                                      const QString& folder) {
  std::vector<Picture> out;
  if (!QDir().mkpath(folder)) {
    qCDebug(lcFileShare) << "cannot make" << folder;
    return out;
  }
  for (const std::string& d : documents) {
    const QString url = QString::fromStdString(d);
    if (!FileUtil::isImage(url)) continue;
    const QString cached = NetworkImageCache::cachePath(url);
    if (!QFile::exists(cached)) continue;
    const QString ext = FileUtil::getFileExtension(url).toLower();
    const QString md5 = FileUtil::md5Hex(url);
    // The name is ours (a digest and a known extension): it cannot leave the folder.
    const QString target = folder + QLatin1Char('/') + md5 + ext;
    // QFile::copy refuses to overwrite, so an existing target is accepted as it stands. The name
    // depends only on the address, which means sharing the same picture twice reuses one file, and
    // a repeated address yields two entries with the same path.
    if (!QFile::exists(target) && !QFile::copy(cached, target)) {
      qCDebug(lcFileShare) << "cannot copy a picture to" << target;
      continue;
    }
    // The type is taken from the file name alone, without reading the contents.
    out.push_back({target, QMimeDatabase().mimeTypeForFile(target, QMimeDatabase::MatchExtension).name()});
  }
  return out;
}

void FileDetailsShare::showShareDialog(QWidget* context, const FileDetailsState& state,
                                       repository::ApplicationRepository& repository) {
  const localdb::FileModel* file = shownFile(state);
  if (!file) return;
  if (file->file()->draft) {
    Utility::showSnack(kShareDraftNotice);
    return;
  }
  // The callback keeps its own copies because the pointer into the state may not last until a row
  // is chosen. The repository is captured by reference and must outlive the dialog's callback.
  const localdb::FileModel copy = *file;
  const std::optional<localdb::UserModel> user = state.user;
  QPointer<QWidget> page = context;
  MenuDialog dialog;
  dialog.title = QStringLiteral("اشتراک گذاری");
  dialog.icon = QStringLiteral("share");
  dialog.items = shareItems(*file->file());
  dialog.onSelected = [page, copy, user, &repository](int id) {
    if (!page) return;
    const std::vector<std::string> documents = copy.file()->documents.value_or(std::vector<std::string>());
    if (id == 0) {
      // The text needs a user, so without one this row does nothing; the picture rows work
      // regardless.
      if (!user) return;
      const QString text = DbFileUtil::fileShareText(copy, *user, repository.folvanDatabase());
      if (Utility::isMounted(page)) Utility::shareText(text, page);
    } else if (id == 1) {
      sharePictures(page, documents, false);
    } else if (id == 4) {
      sharePictures(page, documents, true);
    }
  };
  dialog.show(context);
}

void FileDetailsShare::showAdvertisementDialog(QWidget* context, const FileDetailsState& state,
                                               repository::ApplicationRepository& repository) {
  const localdb::FileModel* file = shownFile(state);
  if (!file) return;
  if (file->file()->draft) {
    Utility::showSnack(kShareDraftNotice);
    return;
  }
  // A missing user is treated like a refused permission and gets the same message.
  if (!state.user || !state.user->canShareFile(*file->file())) {
    Utility::showSnack(QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است."));
    return;
  }
  const localdb::FileModel copy = *file;
  const localdb::UserModel user = *state.user;
  const QString base = siteBase();
  QPointer<QWidget> page = context;
  MenuDialog dialog;
  dialog.title = QStringLiteral("انتشار آگهی");
  dialog.icon = QStringLiteral("bullhorn-outline");
  dialog.items = advertisementItems(base);
  dialog.onSelected = [page, copy, user, base, &repository](int id) {
    if (!page) return;
    if (id == 0) {
      // Checked on selection rather than before the menu opens, so a private link stays available
      // when there is no channel.
      if (!repository.channelModel()) {
        Utility::showSnack(QStringLiteral("اطلاعات کانال شما ناقص است."));
        return;
      }
      AdvertisementLinks::publicLink()(page, copy.file()->id, user, base);
    } else if (id == 1) {
      AdvertisementLinks::privateLink()(page, copy, user, base);
    }
  };
  dialog.show(context);
}

}  // namespace app
