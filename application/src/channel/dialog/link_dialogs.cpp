/*
 * Builds the two link dialogs of a file: the public one offers the ad's page on the site, the
 * private one a link the server makes. The public dialog first loads the file record, works out
 * the ad status and the link, and only then opens. The private dialog opens at once with its share
 * and copy buttons disabled, then checks the public information and asks for the link, with the
 * editor in between when no district is set. Each keeps its data in a shared State that widgets
 * and request callbacks hold, and changes reach the screen by rebuilding the body from that State.
 */
#include "app/channel/dialog/link_dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "app/channel/dialog/publish_wizard.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"
#include "local_database/entities/file.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

const QString& linkCopied() {
  static const QString text = QStringLiteral("لینک با موفقیت کپی شد.");
  return text;
}

// A dark card with a white icon and a centred white text.
QWidget* linkButton(const QString& text, const QString& icon, const QColor& color, int textSize, int iconSize,
                    const char* name, std::function<void()> action, bool enabled = true) {
  // The text is measured with appFont at the same size the button gets, so the height fits
  // whichever is taller, icon or text, plus 16. With an icon of 25 and a text 22 high the button
  // is 41 high; the surrounding box adds a margin of 4 on each side. The caller gets the box, not
  // the button, so the object name sits one level below the returned widget.
  auto* button = new FButton(text);
  button->setObjectName(QLatin1String(name));
  button->setBackgroundColor(color);
  button->setTextColor(Qt::white);
  button->setCornerRadius(30);
  button->setFontSize(textSize);
  button->setIcon(icon, iconSize);
  button->setBoxSize(0, qMax(iconSize, QFontMetrics(appFont(textSize)).height()) + 16);
  button->setEnabled(enabled);
  button->setTapAction(std::move(action));
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(0);
  row->addWidget(button);
  return box;
}

// The link on a rounded secondary card, left to right on one line, cut with an ellipsis.
class LinkBox : public QLabel {
 public:
  // The height is fixed here from the font, with 20 added to match the vertical margins of 10 and
  // 10. A change of those margins has to change this sum too, or the text area no longer fits one
  // line.
  LinkBox(const QString& link, int size, QWidget* parent) : QLabel(link, parent) {
    QFont font(QStringLiteral("Lato"));
    font.setPixelSize(size);
    font.setBold(true);
    setFont(font);
    setLayoutDirection(Qt::LeftToRight);
    setContentsMargins(15, 10, 15, 10);
    setMinimumWidth(0);
    // The ignored width policy keeps a long link from widening the dialog: the layout decides the
    // width, and paintEvent shortens the text to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font).height() + 20);
  }

 protected:
  // Replaces the label's own drawing. text() keeps the whole link and only the drawn string is
  // shortened, so resizing the box recomputes the cut from the full link.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::secondaryBackground);
    // The radius is capped at half the height, which gives a pill shape on low boxes: a height of
    // 47 gives 23.5, while a height of 70 stays at 28.
    const qreal radius = qMin<qreal>(28, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const QRect inner = contentsRect();
    p.setFont(font());
    p.setPen(FColors::secondaryTextColor);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
  }
};

QLabel* linkBox(const QString& link, int size, const char* name, QWidget* parent) {
  auto* label = new LinkBox(link, size, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// "پیش نمایش" opens only http(s) addresses on the public site's host.
bool onPublicSite(const QString& link, const QString& base) {
  // QUrl does the splitting, so the hosts are compared whole and not as text prefixes. A link
  // whose host merely begins with the site's host is refused, and so is one with the right host
  // but another scheme, such as ftp.
  const QUrl url(link);
  return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         url.host() == QUrl(base).host();
}

}  // namespace

// --- public link ---

struct PublicLinkDialog::State {
  repository::ApplicationRepository* repository = nullptr;
  std::int64_t fileLocalId = 0;
  std::optional<localdb::UserModel> user;
  QString base;
  std::optional<localdb::FileModel> file;
  // Decides what the body shows and what the edit button opens. It is derived from the file's ad
  // status, so it has to be set again whenever `file` is replaced.
  bool published = false;
  QString link;
};

// Only fills the State. `link` starts as the bare site base and gets its real value in show(),
// once the file has been read. The repository is kept as a pointer, so it must outlive the dialog
// and its pending callbacks.
PublicLinkDialog::PublicLinkDialog(repository::ApplicationRepository& repository, std::int64_t fileLocalId,
                                   localdb::UserModel user, QString siteBase)
    : state_(std::make_shared<State>()) {
  state_->repository = &repository;
  state_->fileLocalId = fileLocalId;
  state_->user = std::move(user);
  state_->base = siteBase;
  state_->link = std::move(siteBase);
}


void PublicLinkDialog::show(QWidget* context) const {
  // The lambdas below hold the State and not `this`, so the dialog object may be a temporary that
  // is gone as soon as show() returns.
  const std::shared_ptr<State> state = state_;
  const QPointer<QWidget> opener = context;
  auto task = state->repository->fileRepository().getFileByLocalId(state->fileLocalId);
  // The application object is the context of the callback, so the callback is not tied to the
  // opener's lifetime. That is why the opener is held in a QPointer and tested before use.
  QCoro::connect(std::move(task), QCoreApplication::instance(), [state, opener](const std::optional<localdb::FileModel>& file) {
    state->file = file;
    // Only status 1 counts as published; a missing file or a missing status counts as not
    // published.
    state->published = file && file->file()->dbAdStatus().value_or(0) == 1;
    const auto& channel = state->repository->channelModel();
    const QString code = file ? QString::fromStdString(file->getAutoFileCode()) : QString();
    // Joins the base, the channel's link in percent-encoding, a slash and the file's code. A
    // channel link of "my shop" and a code of 12 give the base followed by my%20shop/12. No
    // separator is put after the base, so the base has to bring its own slash.
    state->link = state->base +
                  QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(channel ? channel->link : std::string()))) +
                  QLatin1Char('/') + code;
    // Reading the file takes time. If the opener was destroyed or its window hidden meanwhile, no
    // dialog appears.
    if (!opener || !opener->window()->isVisible()) return;
    DialogInfo info;
    info.width = 550;
    info.title = QStringLiteral("آگهی عمومی");
    info.icon = QStringLiteral("television-classic");
    // Runs again at each rebuild and makes a fresh body, so nothing that must last may live in
    // these widgets; the State carries it over.
    info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
      auto* body = new QWidget(parent);
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      const auto& channel = state->repository->channelModel();
      FNetworkImage::Options picture;
      picture.url = channel ? QString::fromStdString(channel->image) : QString();
      picture.width = 150;
      picture.height = 150;
      picture.fit = ImageFit::cover;
      picture.shape = ImageShape::circle;
      picture.placeholder = QStringLiteral(":/folvan/image/general/img_channel.png");
      picture.border = ImageBorder{Qt::white, 1};
      auto* image = new FNetworkImage(picture, body);
      image->setFixedSize(150, 150);
      column->addWidget(image, 0, Qt::AlignHCenter);
      column->addSpacing(20);
      // Handed to the publishing wizard as its completion and called after a successful removal.
      // Both can change the ad status, and the rebuilt body then gains or loses the link card and
      // its buttons.
      const auto refresh = [state, rebuild] {
        // The ad status is read again after a change made from here.
        if (state->file && state->file->file()->serverId) {
          if (auto again = state->repository->fileRepository().findByServerId(*state->file->file()->serverId)) {
            // The file and the flag are replaced together, and only when the lookup finds a
            // record; otherwise the earlier values stay.
            state->file = again;
            state->published = again->file()->dbAdStatus().value_or(0) == 1;
          }
        }
        rebuild();
      };
      column->addWidget(linkButton(QStringLiteral("تعیین مشخصات مهم آگهی"), QStringLiteral("file-edit"),
                                   materialColor(MaterialSwatch::blue, 900), 24, 25, editName,
                                   [state, refresh, body] {
                                     // The choice is made at the tap from the current State. An
                                     // unpublished or absent file goes to the publishing wizard,
                                     // which calls `refresh` on completion; a published one goes
                                     // to the editor, which gets no callback here.
                                     if (!state->published || !state->file) {
                                       SendToChannelDialog(*state->repository, state->file, refresh, state->user).show(body);
                                     } else {
                                       PublicInfoDialog(*state->repository, state->file, state->user).show(body);
                                     }
                                   }));
      // The link card and the share, preview, copy and remove buttons exist only for a published
      // ad, since before that the link leads to nothing published.
      if (state->published) {
        column->addSpacing(15);
        column->addWidget(linkBox(state->link, 22, linkName, body));
        column->addSpacing(15);
        const QColor blue = materialColor(MaterialSwatch::blue, 900);
        auto* first = new QHBoxLayout;
        first->addWidget(linkButton(QStringLiteral("اشتراک"), QStringLiteral("share-variant"), blue, 18, 25, shareName,
                                    [state, body] { Utility::shareText(state->link, body, false); }));
        first->addWidget(linkButton(QStringLiteral("پیش نمایش"), QStringLiteral("web"), blue, 18, 25, previewName, [state] {
          if (onPublicSite(state->link, state->base)) Utility::openLink(state->link);
        }));
        column->addLayout(first);
        auto* second = new QHBoxLayout;
        second->addWidget(linkButton(QStringLiteral("کپی"), QStringLiteral("content-copy"), blue, 18, 25, copyName,
                                     [state, body] { Utility::copyToClipboard(state->link, body, linkCopied()); }));
        second->addWidget(linkButton(QStringLiteral("حذف"), QStringLiteral("link-variant-minus"), blue, 18, 25, removeName,
                                     [state, refresh, body] {
                                       ConfirmBottomSheet sheet;
                                       sheet.message = QStringLiteral("در صورت تایید فایل  از لیست کانال حذف خواهد شد.");
                                       sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_from_channel.json");
                                       // The request is sent from the confirmation only;
                                       // dismissing the sheet without confirming leaves the ad in
                                       // the channel.
                                       sheet.onConfirm = [state, refresh] {
                                         const auto& channel = state->repository->channelModel();
                                         // A channel or server id that is not there is passed on
                                         // as an empty string, so the request is made in that case
                                         // too and its answer decides.
                                         auto removal = state->repository->channelRepository().removeFromChannel(
                                             channel ? channel->serverId : std::string(),
                                             state->file ? state->file->file()->serverId.value_or("") : std::string());
                                         QCoro::connect(std::move(removal), QCoreApplication::instance(), [refresh](bool ok) {
                                           // A refused removal leaves the dialog as it was, with
                                           // the link still offered.
                                           if (ok) refresh();
                                         });
                                       };
                                       sheet.show(body);
                                     }));
        column->addLayout(second);
      }
      return body;
    };
    BaseDialog(info).show(opener);
  });
}

// --- private link ---

struct PrivateLinkDialog::State {
  repository::ApplicationRepository* repository = nullptr;
  localdb::FileModel file;
  localdb::UserModel user;
  QString base;
  // Equal to the base until the server answers, so the card has something to show from the first
  // build.
  QString link;
  // Set only together with a complete `link`. It enables the share and copy buttons, which keeps
  // the bare base from being handed out as if it were the ad's address.
  bool linkArrived = false;
  // Becomes null by itself when the route is destroyed, so late callbacks can test it.
  QPointer<ModalRoute> route;
  // The rebuild function of the latest build, stored by the builder so that code outside the
  // builder can refresh the body.
  std::function<void()> rebuild;
};

// State is filled by position: repository, file, user, base, link. The base is given twice, once
// for each of the last two. Reordering the fields of State needs the same change here, and swapped
// strings would still compile.
PrivateLinkDialog::PrivateLinkDialog(repository::ApplicationRepository& repository, localdb::FileModel file,
                                     localdb::UserModel user, QString siteBase)
    : state_(std::make_shared<State>(State{&repository, std::move(file), std::move(user), siteBase, siteBase})) {}

namespace {

using PrivateState = PrivateLinkDialog::State;

// Called from two places: directly when the file already has a public district, and by the
// editor's completion when it had none.
void fetchPrivateLink(const std::shared_ptr<PrivateState>& state) {
  auto task = state->repository->channelRepository().privateLink(state->file.file()->serverId.value_or(""));
  QCoro::connect(std::move(task), QCoreApplication::instance(), [state](const std::optional<std::string>& link) {
    // Without an answer the State is left alone, so the card keeps the base and the two buttons
    // stay disabled.
    if (!link) return;
    QString text = QString::fromStdString(*link);
    // The server may answer the whole address: only what follows "p/" is the link's own part.
    if (const qsizetype at = text.lastIndexOf(QStringLiteral("/p/")); at >= 0) text = text.mid(at + 3);
    // An answer that ends in "/p/abc" is cut to "abc" first, and a plain "abc" passes unchanged,
    // so both give the base followed by p/abc.
    state->link = state->base + QStringLiteral("p/") + text;
    state->linkArrived = true;
    // The link is stored even if the dialog has closed; the rebuild is for an open route only.
    if (state->route && !state->route->isClosing() && state->rebuild) state->rebuild();
  });
}

}  // namespace

// Opens the dialog before asking the server anything and returns its route. The two requests that
// may follow, the public information and then the link, report back through the State.
QPointer<ModalRoute> PrivateLinkDialog::show(QWidget* context) const {
  const std::shared_ptr<State> state = state_;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("آگهی خصوصی");
  info.icon = QStringLiteral("shield-link-variant");
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    state->rebuild = rebuild;
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new frame::IconView(QStringLiteral("shield-link-variant"), 120,
                                          [] { return materialColor(MaterialSwatch::blue, 900); }, body),
                      0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(linkButton(QStringLiteral("تعیین مشخصات مهم آگهی"), QStringLiteral("file-edit"),
                                 FColors::colorPrimaryDark, 22, 22, "privateLinkEdit",
                                 [state, body] { PublicInfoDialog(*state->repository, state->file, state->user).show(body); }));
    column->addSpacing(15);
    column->addWidget(linkBox(state->link, 20, linkName, body));
    column->addSpacing(15);
    auto* row = new QHBoxLayout;
    // Share and copy wait for the server's link.
    row->addWidget(linkButton(QStringLiteral("اشتراک"), QStringLiteral("share-variant"), FColors::colorPrimaryDark, 14, 22,
                              shareName, [state, body] { Utility::shareText(state->link, body, false); }, state->linkArrived));
    row->addWidget(linkButton(QStringLiteral("کپی"), QStringLiteral("content-copy"), FColors::colorPrimaryDark, 14, 22,
                              copyName, [state, body] { Utility::copyToClipboard(state->link, body, linkCopied()); },
                              state->linkArrived));
    row->addWidget(linkButton(QStringLiteral("حذف"), QStringLiteral("link-variant-minus"), FColors::colorPrimaryDark, 14, 22,
                              removeName, [state] {
                                // Unlike the public dialog, this button asks for no confirmation,
                                // and success closes the dialog instead of rebuilding it, as no
                                // link is left to show.
                                auto task = state->repository->channelRepository().removePrivateLink(
                                    state->file.file()->serverId.value_or(""));
                                QCoro::connect(std::move(task), QCoreApplication::instance(), [state](bool ok) {
                                  if (ok && state->route && !state->route->isClosing()) state->route->pop();
                                });
                              }));
    column->addLayout(row);
    return body;
  };
  QPointer<ModalRoute> route = BaseDialog(info).show(context);
  // Stored before the request below is made, since its callback and the editor's callbacks find
  // the dialog through it.
  state->route = route;
  // The public information first: without a public district the editor comes on top.
  auto task = state->repository->fileRepository().getPublicInfo(state->file.file()->serverId.value_or(""));
  QCoro::connect(std::move(task), QCoreApplication::instance(), [state](const std::optional<api::PublicInfo>& info) {
    // An empty answer and an answer without a district are treated alike: both fall through to the
    // editor.
    if (info && info->publicDistrict) return fetchPrivateLink(state);
    if (!state->route || state->route->isClosing()) return;
    // The first callback serves a step back out of the editor's first page and takes this dialog
    // away too, because a link is not asked for without the public information. The second runs
    // once the editing is finished and fetches the link.
    PublicInfoDialog(*state->repository, state->file, state->user,
                     [state] {
                       if (state->route) state->route->pop();
                     },
                     [state] { fetchPrivateLink(state); })
        .show(state->route);
  });
  return route;
}

}  // namespace app
