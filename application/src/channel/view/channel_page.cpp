/*
 * Shows the form on which a channel is added, edited or removed, as a view over its ChannelBloc.
 * Construction draws a first frame from the bloc's current state, subscribes to it and then asks
 * it to load. States come back through render, which lays the page out once more on the first
 * normal state and from then on only updates the widgets that stand. Typed text goes straight into
 * text controllers shared with the state, while link changes, submitting and removing go to the
 * bloc as events. A new picture passes from the picker through the cropper to the upload; the
 * cropper answers through the application-wide page-result slot, which is borrowed meanwhile.
 */
#include "app/channel/view/channel_page.h"

#include "channel/view/centred_column.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/text_label.h"
#include "app/common/widget/upload_image_view.h"
#include "platform/file_picker.h"
#include "common/dialog/frame_parts.h"
#include "platform/deployment.h"

namespace app {

namespace {

// The link's verdict: the accent green and red 500 read on the night card; on the white day card
// only their darker shades (green 800, red 700) reach 4.5:1.
QColor channelVerdictColor(bool valid) {
  if (FColors::nightMode) return valid ? FColors::accent : materialColor(MaterialSwatch::red, 500);
  return valid ? materialColor(MaterialSwatch::green, 800) : materialColor(MaterialSwatch::red, 700);
}

// A card of the page: the card colour, rounded, its children in a column.
QWidget* channelCard(QWidget* parent, QVBoxLayout** column) {
  auto* card = new frame::Card([] { return FColors::cardBg; }, 20, false, parent);
  *column = new QVBoxLayout(card);
  (*column)->setContentsMargins(20, 20, 20, 20);
  (*column)->setSpacing(0);
  return card;
}

FInputView2* channelInput(const QString& hint, const char* name, const std::shared_ptr<TextController>& controller) {
  auto* input = new FInputView2(hint);
  input->setObjectName(QLatin1String(name));
  input->setTextAlignment(Qt::AlignCenter);
  input->setFontSize(20);
  input->setCornerRadius(25);
  input->setText(controller->text);
  // The handler holds the controller by shared pointer, so it lives as long as the field does. No
  // event is sent from here: the text just lies in the controller.
  input->setChangeAction([controller](const QString& typed) { controller->text = typed; });
  return input;
}

// The cropper's answer to the channel page, standing in the page-result slot while the cropper is
// open; `previous` is what stood there before.
struct CropAnswer {
  // Also serves as the mark of one particular crop: restoreAfterCrop compares this pointer, since
  // two std::function values can't be compared.
  std::shared_ptr<std::function<void(const QVariant&)>> previous;
  std::function<void(QByteArray)> done;
  void operator()(const QVariant& value) const {
    // A result of another type, or an empty picture, is dropped without calling done.
    if (value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty()) done(value.toByteArray());
  }
};

// What stood in the slot comes back, unless someone else's routine stands there by now.
void restoreAfterCrop(const std::shared_ptr<std::function<void(const QVariant&)>>& previous) {
  // target gives null when the slot holds any other kind of callable. The pointer check also
  // spares the answer of a later crop, and makes a second call for the same crop do nothing, so
  // both the pop and the page's destruction may call this.
  const CropAnswer* standing = pageResultCallback().target<CropAnswer>();
  if (standing && standing->previous == previous) pageResultCallback() = *previous;
}

}  // namespace

// Hands out a reference to a static slot, so assigning to it replaces the cropper for the whole
// program. The default is set up at the first call.
ChannelPage::Cropper& ChannelPage::cropper() {
  static Cropper slot = [](QWidget* context, const QString& path, std::function<void(QByteArray)> done) {
    // The cropper answers through the page-result slot; what stood there comes back once the
    // cropper has gone, whether it answered, refused the picture or was left.
    auto previous = std::make_shared<std::function<void(const QVariant&)>>(pageResultCallback());
    // The old callback must be copied before this line overwrites it, and the answer must stand
    // here before the cropper page opens.
    pageResultCallback() = CropAnswer{previous, std::move(done)};
    QPointer<Router> router = qobject_cast<Router*>(context);
    if (!router) router = Router::of(context);
    // Taken before the push to tell whether a page was opened: depth 2 before and 2 after means
    // none was, and the slot is given back at once; 3 after means the cropper stands on top and
    // its end is waited for.
    const int depth = router ? router->depth() : 0;
    Utility::pushPage(context, QStringLiteral("image_cropper"), {{QStringLiteral("image_path"), path}},
                      [previous](const QVariant&) { restoreAfterCrop(previous); });
    if (!router || router->depth() == depth) {
      restoreAfterCrop(previous);  // nothing was opened
      return;
    }
    // Closed with its window, the cropper goes without being popped.
    QObject::connect(router->currentPage(), &QObject::destroyed, [previous] { restoreAfterCrop(previous); });
  };
  return slot;
}

// A replaceable slot like cropper(). An empty path means no picture was chosen.
ChannelPage::ImagePicker& ChannelPage::imagePicker() {
  static ImagePicker slot = [](QWidget* context) {
    return platform::FilePicker::getOpenFileName(context, QStringLiteral("انتخاب تصویر"),
                                                 QStringLiteral("تصاویر (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
  };
  return slot;
}

// The fixed part shown before the link field. The slash is added only if missing, so the typed
// link follows directly after it.
QString ChannelPage::siteBase() {
  QString base = platform::Deployment::current().publicSite.toString();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base;
}

ChannelPage::ChannelPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ChannelBloc>(repository)) {
  setObjectName(QStringLiteral("page_channel"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  layout->addWidget(content_);
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  // The first frame: the empty layout of a new channel until the loaded state arrives.
  build(bloc_->state());
  // Subscribed before the initial event is added, so that no state it brings about is missed.
  bloc_->subscribe(this, [this](const ChannelState& s) { render(s); });
  bloc_->add(ChannelInitialEvent{});
}

ChannelPage::~ChannelPage() = default;

void ChannelPage::render(const ChannelState& state) {
  if (state.status == ChannelStatus::close) {
    // Made, edited or removed: over the channel's list it goes back to it; alone in its window,
    // the window goes.
    if (!left_) {
      // Set before leaving, so that a further close state can't leave a second page.
      left_ = true;
      Utility::leavePage(this);
    }
    return;
  }
  if (state.status == ChannelStatus::normal && !built_) {
    // Must be set before build, which ends by calling render with the same normal status;
    // otherwise the two would call each other without end.
    built_ = true;
    build(state);
    return;
  }
  if (validityRow_) {
    const bool shown = state.linkController && !state.linkController->text.isEmpty();
    // With an empty link there is nothing to judge, so the verdict is hidden.
    validityRow_->setVisible(shown);
    if (validity_) {
      validity_->setText(state.linkValidity ? QStringLiteral("لینک وارد شده معتبر است.") : ChannelBloc::invalidLinkMessage());
      QPalette pal = validity_->palette();
      pal.setColor(QPalette::WindowText, channelVerdictColor(state.linkValidity));
      validity_->setPalette(pal);
    }
    // The icon is made anew for its colour (the kit's icon view has no meta-object to find it by).
    delete validityIcon_.data();
    auto* icon = new frame::IconView(state.linkValidity ? QStringLiteral("check-circle") : QStringLiteral("close-circle"), 22,
                                     [valid = state.linkValidity] {
                                       return channelVerdictColor(valid);
                                     },
                                     validityRow_);
    static_cast<QHBoxLayout*>(validityRow_->layout())->insertWidget(0, icon);
    validityIcon_ = icon;
  }
  // An uploadState of 0 counts as still uploading, and the channel can't be submitted until that
  // is over and no save is running.
  const bool uploading = state.image && state.image->uploadState == 0;
  if (submit_) submit_->setEnabled(!uploading && !state.saving);
  if (edit_) edit_->setEnabled(!uploading && !state.saving);
}

// Replaces the whole content of the page. The old widgets are hidden at once but deleted later,
// from the event loop; takeAt hands over the layout item, which has to be deleted separately.
void ChannelPage::build(const ChannelState& state) {
  QLayout* holder = content_->layout();
  while (QLayoutItem* item = holder->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  ChannelState shown = state;
  auto orEmpty = [](std::shared_ptr<TextController>& c) {
    if (!c) c = std::make_shared<TextController>();
  };
  orEmpty(shown.titleController);
  orEmpty(shown.descController);
  orEmpty(shown.linkController);
  if (!shown.image) {
    shown.image = std::make_shared<MediaModel>(MediaType::image);
    // Makes the closing render treat the placeholder as uploading, so the buttons start disabled
    // when the state has no picture.
    shown.image->uploadState = 0;
  }

  auto* column = new QWidget;
  auto* cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 20, 0, 20);
  cards->setSpacing(20);

  // The picture, the title and the slogan.
  QVBoxLayout* info = nullptr;
  QWidget* infoCard = channelCard(column, &info);
  auto* pictureBox = new QWidget(infoCard);
  // Larger than the 120 picture to leave room for the camera badge: 88 + 36 = 124.
  pictureBox->setFixedSize(124, 124);
  UploadImageView::Options options;
  options.shape = ImageShape::circle;
  options.uploadType = 4;
  if (state.uploadController) {
    imageView_ = new UploadImageView(shown.image, state.uploadController.get(), options, pictureBox);
    imageView_->setGeometry(0, 0, 120, 120);
  }
  // Created after the picture view, so it is stacked above it where they overlap.
  auto* camera = new CircleIcon(QStringLiteral("camera-plus"), 18, pictureBox);
  camera->setObjectName(QLatin1String(cameraName));
  camera->setColor(FColors::colorPrimaryDark);
  camera->setIconColor(Qt::white);
  camera->setIconSize(20);
  camera->setCardSize(36, 36);
  camera->setGeometry(0, 88, 36, 36);  // the bottom corner, 2 beyond the picture
  camera->setTapAction([this] { selectImage(); });
  info->addWidget(pictureBox, 0, Qt::AlignHCenter);
  info->addSpacing(20);
  info->addWidget(channelInput(QStringLiteral("عنوان کانال"), titleName, shown.titleController));
  info->addSpacing(20);
  info->addWidget(channelInput(QStringLiteral("شعار برند"), descName, shown.descController));
  cards->addWidget(infoCard);

  // The link.
  QVBoxLayout* linkColumn = nullptr;
  QWidget* linkCard = channelCard(column, &linkColumn);
  linkColumn->addWidget(textLabel(QStringLiteral("لینک کانال"), 20, FColors::cardTitle, linkCard));
  linkColumn->addSpacing(20);
  auto* linkRow = new QWidget(linkCard);
  // The address reads from left to right, though the page runs from right to left.
  linkRow->setLayoutDirection(Qt::LeftToRight);
  auto* linkLayout = new QHBoxLayout(linkRow);
  linkLayout->setContentsMargins(0, 0, 0, 0);
  linkLayout->addWidget(textLabel(siteBase(), 20, FColors::tertiaryTextColor, linkRow));
  auto* link = new FInputView2(QStringLiteral("link"));
  link->setObjectName(QLatin1String(linkName));
  link->setTextAlignment(Qt::AlignLeft);
  link->setCornerRadius(3);
  link->setText(shown.linkController->text);
  const std::shared_ptr<TextController> linkController = shown.linkController;
  // Held weakly by the handlers: when the page is destroyed its members go before its child
  // widgets, so a handler may outlast the bloc.
  QPointer<ChannelBloc> bloc = bloc_.get();
  link->setChangeAction([linkController, bloc](const QString& typed) {
    // Written before the event is added, because render reads this text to decide whether the
    // verdict shows.
    linkController->text = typed;
    if (bloc) bloc->add(ChannelLinkEvent{typed});
  });
  linkLayout->addWidget(link, 1);
  linkColumn->addWidget(linkRow);
  linkColumn->addSpacing(20);
  validityRow_ = new QWidget(linkCard);
  validityRow_->setObjectName(QLatin1String(validityName));
  auto* validityLayout = new QHBoxLayout(validityRow_);
  // The gap of 20 below belongs to the row itself, so it disappears when the row is hidden.
  validityLayout->setContentsMargins(0, 0, 0, 20);
  validityLayout->setSpacing(8);
  validity_ = textLabel(QString(), 20, FColors::accent, validityRow_);
  validityLayout->addWidget(validity_, 1);
  linkColumn->addWidget(validityRow_);
  // A new channel gets one submit button, an existing one gets edit and remove side by side.
  // Submit and edit send the same event.
  if (!shown.channel) {
    submit_ = new FButton(QStringLiteral("ثبت"));
    submit_->setObjectName(QLatin1String(submitName));
    submit_->setBoxSize(0, 65);
    submit_->setCornerRadius(22.5);
    submit_->setMargin(QMargins(0, 10, 0, 10));
    submit_->setTapAction([bloc] {
      if (bloc) bloc->add(ChannelSubmitEvent{});
    });
    linkColumn->addWidget(submit_);
  } else {
    auto* buttons = new QWidget(linkCard);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit_ = new FButton(QStringLiteral("ویرایش"));
    edit_->setObjectName(QLatin1String(editName));
    edit_->setBoxSize(0, 45);
    edit_->setFontSize(20);
    edit_->setCornerRadius(22.5);
    edit_->setTapAction([bloc] {
      if (bloc) bloc->add(ChannelSubmitEvent{});
    });
    auto* remove = new FButton(QStringLiteral("حذف"));
    remove->setObjectName(QLatin1String(removeName));
    remove->setBoxSize(0, 45);
    remove->setFontSize(20);
    remove->setCornerRadius(22.5);
    remove->setBackgroundColor(materialColor(MaterialSwatch::red, 900));
    remove->setTapAction([this] { confirmRemove(); });
    row->addWidget(edit_, 1);
    row->addWidget(remove, 1);
    linkColumn->addWidget(buttons);
  }
  cards->addWidget(linkCard);
  cards->addStretch(1);

  // At most 700 wide, centred.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* centre = new CentredColumn(column);
  // The scroll area fits its widget to the viewport but not below its minimum, so this height
  // keeps the cards from being squeezed and lets the page scroll.
  centre->setMinimumHeight(column->sizeHint().height());
  scroll->setWidget(centre);
  // Has to follow setWidget, which turns the background fill on; without it the scaffold's colour
  // would be covered.
  centre->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);

  ScaffoldBody::Options body;
  body.title = shown.channel ? QStringLiteral("ویرایش کانال") : QStringLiteral("افزودن کانال جدید");
  body.pageIcon = QStringLiteral("television-classic");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  auto* scaffold = new FScaffold(new ScaffoldBody(body, scroll), frame);
  scaffold->setAccessibleName(body.title);
  scaffold->setObjectName(QLatin1String(pageTitleName));
  holder->addWidget(scaffold);
  // Fills in the verdict and the button states, which were left unset above.
  render(shown);
}

void ChannelPage::selectImage() {
  const QString path = imagePicker() ? imagePicker()(this) : QString();
  // The page may have gone while the picker was open.
  if (path.isEmpty() || !Utility::isMounted(this)) return;
  QPointer<ChannelPage> self(this);
  if (cropper())
    cropper()(this, path, [self](const QByteArray& bytes) {
      if (self && !bytes.isEmpty()) self->upload(bytes);
    });
}

// Puts the cropped picture into the model shared with the bloc's state and starts sending it.
// Without a model or an upload controller the picture is dropped.
void ChannelPage::upload(const QByteArray& bytes) {
  const ChannelState& s = bloc_->state();
  if (!s.image || !s.uploadController) return;
  s.image->bytes = bytes;
  // The old addresses belong to the former picture. The new one is set only when the upload hands
  // an address back; without one, url stays empty.
  s.image->url.reset();
  s.image->localUrl.reset();
  const std::shared_ptr<MediaModel> image = s.image;
  // The cropped picture shows at once, while it goes up; the tile reads its model only when bound.
  if (imageView_) imageView_->rebuild(image, s.uploadController.get(), imageView_->options());
  QPointer<ChannelPage> self(this);
  // What it hands back goes through the callback: the task runs on its own.
  OwnedTask<std::optional<QString>> task =
      s.uploadController->upload([image, self](const std::optional<QString>& address) {
        if (address) image->url = *address;
        if (self) self->render(self->bloc_->state());
      });
  // Comes after the upload has been started, so the buttons follow the uploadState as it then
  // stands.
  render(s);
  std::move(task).detach();
}

// Nothing is removed here: only confirming the sheet sends the event, and the page leaves when the
// bloc answers with a close state.
void ChannelPage::confirmRemove() {
  ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("در صورت تایید کانال شما حذف خواهد شد.");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_channel.json");
  QPointer<ChannelBloc> bloc = bloc_.get();
  sheet.onConfirm = [bloc] {
    if (bloc) bloc->add(ChannelRemoveEvent{});
  };
  sheet.show(this);
}

}  // namespace app
