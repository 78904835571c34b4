/*
 * Shows the user's own profile as a scrolling form and keeps it in step with ProfileBloc. The view
 * subscribes to the bloc; the first state with a user model builds the form once, and later states
 * refresh only the picture, the city, the notice and the email parts. Typing writes straight into
 * the bloc's user model without an event, while picture, city, location, submit and email
 * verification go through events. The cropper and map pages hand their results back through the
 * shared pageResultCallback, set just before the page is pushed. Profile owns the bloc, wraps the
 * view in a scaffold and refuses leaving while ProfileBloc::refusal gives a reason.
 */
#include "app/profile/profile_page.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/navigation/page_guards.h"
#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/small_overlays.h"
#include "app/common/widget/text_label.h"
#include "app/map/map_open_model.h"
#include "app/map/mini_map.h"
#include "platform/file_picker.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/map_repository.h"

namespace app {

namespace {

constexpr int pictureSize = 120;
const QColor uploadedGreen = QColor::fromRgba(0xFF17A81A);
const QColor waitingGrey = QColor(0xE0, 0xE0, 0xE0);

// A missing value becomes an empty string, so callers can pass it on without a check of their own.
QString text(const std::optional<std::string>& value) {
  return value ? QString::fromStdString(*value) : QString();
}

// The address lives in the info object linked to the user, not in the user itself, so a user with
// no linked info gives nullopt just as one with no address does.
std::optional<std::string> storedEmail(const localdb::User& user) {
  const auto info = user.info.target();
  if (!info) return std::nullopt;
  return info->email;
}

// The chosen picture bytes in a circle with a ring.
class BytesAvatar : public QWidget {
 public:
  BytesAvatar(const QByteArray& bytes, QWidget* parent) : QWidget(parent) {
    image_.loadFromData(bytes);
    setFixedSize(pictureSize, pictureSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The ring's pen is 2 wide and centred on the ellipse, so half of it falls outside. Pulling
    // the 120 square in by 1 on each side, to 118, keeps the ring from being cut at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath circle;
    circle.addEllipse(r);
    p.save();
    p.setClipPath(circle);
    if (!image_.isNull()) {
      // Expanding fills the circle and lets the longer side run over, where the clip cuts it off.
      // A 240x120 picture becomes 236x118 in the 118 square and is centred, so 59 is lost at the
      // left and at the right. Bytes that don't decode leave a null image and only the ring is
      // drawn.
      const QSizeF scaled = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2, scaled.width(),
                         scaled.height()),
                  image_);
    }
    // Takes the clip off again, since the ring's outer half lies outside the clipping circle.
    p.restore();
    p.setPen(QPen(FColors::primaryIconColor, 2));
    p.drawEllipse(r);
  }

 private:
  QImage image_;
};

// A box that acts on a press.
class TapBox : public QWidget {
 public:
  explicit TapBox(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FColors::splitterLine, 1));
    p.setBrush(FColors::primaryInputBg);
    // The half pixel inset puts the 1 wide outline on whole pixels. The radius is half of the 55
    // height that build gives the box, which makes the ends round.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 27.5, 27.5);
  }
  // The left press has to be accepted for Qt to send the matching release here; other buttons are
  // left to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The action runs on release and only inside the box, so sliding off before letting go cancels
    // the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

const QString& ProfileView::title() {
  static const QString text = QStringLiteral("مشخصات من");
  return text;
}

// Returns a reference to one slot shared by all views, so assigning another function to it
// replaces the file dialog everywhere. An empty slot is allowed: chooseImage then behaves as if
// nothing had been picked.
ProfileView::ImagePicker& ProfileView::imagePicker() {
  static ImagePicker slot = [](QWidget* context) {
    return platform::FilePicker::getOpenFileName(context, QStringLiteral("انتخاب تصویر"),
                                                 QStringLiteral("تصاویر (*.png *.jpg *.jpeg *.webp *.bmp)"));
  };
  return slot;
}

ProfileView::ProfileView(ProfileBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(bloc), repository_(repository) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  layout->addWidget(scroll_);
  bloc_.subscribe(this, [this](const ProfileState& s) { render(s); });
  // Draws the state the bloc already holds, without waiting for the next emission. If it has no
  // user model yet, render returns early and the form is built later.
  render(bloc_.state());
}

// Adds one labelled field, filled from the model by its key, and records it in inputs_ for
// input(). The bloc's state must already have a user model, as it is dereferenced unchecked;
// render sees to that before it calls build. The email key gets its own change handler because its
// verification status depends on the text.
FInputView* ProfileView::addInput(QVBoxLayout* column, const QString& key, const QString& label, int top,
                                  bool enabled) {
  auto* input = new FInputView(label);
  input->setObjectName(QStringLiteral("profileInput_") + key);
  input->setTextDirection(Qt::LeftToRight);
  input->setEnabled(enabled);
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  input->setText(ProfileBloc::readField(model->user, key));
  if (key == QLatin1String("email")) {
    input->setChangeAction([this](const QString& typed) { emailTyped(typed); });
  } else {
    QPointer<ProfileBloc> bloc = &bloc_;
    input->setChangeAction([bloc, key](const QString& typed) {
      // The model is looked up again at each change instead of being captured, so the text goes
      // into the one the bloc holds at that moment.
      if (bloc && bloc->state().userModel) ProfileBloc::writeField(bloc->state().userModel->user, key, typed);
    });
  }
  // No on-screen keyboard here: a focused input is brought into view at once.
  QPointer<FInputView> shown(input);
  input->setFocusAction([this, shown] {
    if (shown) scroll_->ensureWidgetVisible(shown, 0, 50);
  });
  column->addSpacing(top);
  column->addWidget(input);
  inputs_.emplace_back(key, input);
  return input;
}

// Gives nullptr for an unknown key, before the form is built, and for the manager fields when the
// user is not a manager.
FInputView* ProfileView::input(const QString& key) const {
  for (const auto& [k, view] : inputs_)
    if (k == key) return view;
  return nullptr;
}

// Runs once, from the first render that has a user model. Whether the manager fields exist and
// whether the reason is shown are settled here, and later states do not change either.
void ProfileView::build(const ProfileState& state) {
  built_ = true;
  const localdb::UserModel& model = *state.userModel;
  const bool manager = model.isManager();
  list_ = new QWidget;
  list_->setObjectName(QLatin1String(listName));
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(20, 0, 20, 0);
  column->setSpacing(0);
  column->addSpacing(30);

  // Opened before the profile is complete (the main screen's check at start): the page says why
  // it stands here, as the first shelf's page does; back and close say what is still missing.
  if (ProfileBloc::refusal(&model)) {
    QLabel* reason = textLabel(completeFirstText(), 22, FColors::primaryTextColor);  // follows the mode
    reason->setObjectName(QLatin1String(reasonName));
    reason->setAlignment(Qt::AlignCenter);
    reason->setWordWrap(true);
    column->addWidget(reason);
    column->addSpacing(20);
  }

  changedNotice_ = textLabel(ProfileBloc::changedElsewhereMessage(), 18, FColors::primaryTextColor);
  changedNotice_->setObjectName(QLatin1String(changedName));
  changedNotice_->setAlignment(Qt::AlignCenter);
  changedNotice_->setWordWrap(true);
  changedNotice_->setVisible(false);
  column->addWidget(changedNotice_);

  // The picture with its button at the lower corner.
  pictureHolder_ = new QWidget;
  pictureHolder_->setFixedSize(pictureSize, pictureSize);
  // The button sits in the holder without a layout; renderPicture gives it its place and keeps it
  // above the picture.
  pictureButton_ = new CircleIcon(QStringLiteral("camera"), 18, pictureHolder_);
  pictureButton_->setObjectName(QLatin1String(pictureButtonName));
  pictureButton_->setIconColor(Qt::white);
  pictureButton_->setTapAction([this] { tapPicture(); });
  auto* pictureRow = new QHBoxLayout;
  pictureRow->addStretch();
  pictureRow->addWidget(pictureHolder_);
  pictureRow->addStretch();
  column->addLayout(pictureRow);

  addInput(column, QStringLiteral("name_family"), QStringLiteral("نام و نام خانوادگی"), 20);
  if (manager) {
    addInput(column, QStringLiteral("business_name"), QStringLiteral("نام بنگاه"), 10);
    addInput(column, QStringLiteral("union_code"), QStringLiteral("کد عضویت"), 10);
  }
  // The main mobile number is shown but disabled, so it can't be edited on this page.
  addInput(column, QStringLiteral("mobile"), QStringLiteral("تلفن همراه"), 10, false)->setKeyboardType(KeyboardType::phone);
  addInput(column, QStringLiteral("mobile_1"), QStringLiteral("شماره همراه 1"), 10)->setKeyboardType(KeyboardType::phone);
  addInput(column, QStringLiteral("mobile_2"), QStringLiteral("شماره همراه 2"), 10)->setKeyboardType(KeyboardType::phone);
  addInput(column, QStringLiteral("phone_1"), QStringLiteral("شماره ثابت 1"), 10)->setKeyboardType(KeyboardType::phone);
  addInput(column, QStringLiteral("phone_2"), QStringLiteral("شماره ثابت 2"), 10)->setKeyboardType(KeyboardType::phone);
  email_ = addInput(column, QStringLiteral("email"), QStringLiteral("ایمیل"), 10);
  email_->setKeyboardType(KeyboardType::email);
  // Emptied again after addInput filled it, because fillEmail puts in the trimmed address and
  // records it as initialEmail_ in the same step.
  email_->setText(QString());
  emailSuffix_ = new QWidget;
  emailSuffix_->setObjectName(QLatin1String(emailSuffixName));
  // The row starts empty; renderEmailSuffix fills it according to the verification status.
  new QHBoxLayout(emailSuffix_);
  emailSuffix_->layout()->setContentsMargins(8, 0, 8, 0);
  email_->setTrailing(emailSuffix_);
  if (manager) {
    addInput(column, QStringLiteral("site"), QStringLiteral("سایت"), 10)->setKeyboardType(KeyboardType::url);
    addInput(column, QStringLiteral("telegram"), QStringLiteral("کانال تلگرام"), 10);
    addInput(column, QStringLiteral("instagram"), QStringLiteral("صفحه اینستاگرام"), 10);

    auto* city = new TapBox([this] { tapCity(); });
    city->setObjectName(QLatin1String(cityName));
    city->setFixedHeight(55);
    auto* cityRow = new QHBoxLayout(city);
    cityRow->setContentsMargins(20, 0, 20, 0);
    cityLabel_ = new QLabel;
    cityLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(FColors::primaryTextColor.name()));
    auto* chevron = new QLabel;
    chevron->setPixmap(FIcons::pixmap(QStringLiteral("chevron-down"), FColors::secondaryIconColor, 24,
                                      devicePixelRatioF()));
    cityRow->addWidget(cityLabel_);
    cityRow->addStretch();
    cityRow->addWidget(chevron);
    column->addSpacing(10);
    column->addWidget(city);

    addInput(column, QStringLiteral("address"), QStringLiteral("آدرس"), 10);
    addInput(column, QStringLiteral("details"), QStringLiteral("توضیحات"), 10);

    auto* mapButton = new FButton(QStringLiteral("تعیین محل فعالیت روی نقشه"));
    mapButton->setObjectName(QLatin1String(mapButtonName));
    mapButton->setBoxSize(0, 55);
    QPointer<ProfileView> self(this);
    mapButton->setTapAction([self] {
      // The tap can't wait for the place search, so the task is detached and finishes by itself.
      if (self) self->tapMapButton().detach();
    });
    column->addSpacing(20);
    column->addWidget(mapButton);

    const auto location = model.user.location.target();
    // Each coordinate falls back to its default on its own, so a location that lacks only one
    // still keeps the other.
    const LatLng centre{location && location->lat ? *location->lat : defaultLatitude,
                        location && location->lng ? *location->lng : defaultLongitude};
    miniMap_ = new MiniMap(centre, {}, MapType::normal, true, state.mapController.get());
    miniMap_->setFixedHeight(300);
    column->addSpacing(10);
    column->addWidget(miniMap_);
  }
  auto* submit = new FButton(QStringLiteral("ثبت"));
  submit->setObjectName(QLatin1String(submitName));
  submit->setBoxSize(0, 55);
  submit->setTapAction([this] { tapSubmit(); });
  column->addSpacing(20);
  column->addWidget(submit);
  column->addSpacing(50);
  column->addStretch();
  scroll_->setWidget(list_);
  list_->setAutoFillBackground(false);  // the scroll area turned it on: the page's colour shows through
  // The view may have been resized before list_ existed, when resizeEvent had nothing to adjust.
  // This sets the side margins for the current width; the null event skips the base handler.
  resizeEvent(nullptr);
}

void ProfileView::resizeEvent(QResizeEvent* event) {
  if (event) QWidget::resizeEvent(event);
  if (!list_) return;
  // On a wide window the spare width is split so the column stays at maxWidth: a view 200 wider
  // than that gets 100 on each side. Otherwise the margin is a fixed 20.
  const int side = width() > maxWidth ? (width() - maxWidth) / 2 : 20;
  list_->layout()->setContentsMargins(side, 0, side, 0);
}

const QString& ProfileView::completeFirstText() {
  static const QString text = QStringLiteral("برای شروع ابتدا مشخصات خود را کامل کنید.");
  return text;
}

// Handles both the first drawing and later emissions. Once closed_ is set nothing more is drawn,
// and without a user model it waits, since the steps below dereference the model.
void ProfileView::render(const ProfileState& state) {
  if (closed_) return;
  if (state.status == ProfileStatus::close) {
    // Closed once this emission is over: closing deletes this view.
    closed_ = true;
    QPointer<ProfileView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->closePage();
        },
        Qt::QueuedConnection);
    return;
  }
  if (!state.userModel) return;
  if (!built_) build(state);
  if (changedNotice_) changedNotice_->setVisible(state.changedElsewhere);
  fillEmail(state);
  // Verified while the page is open: the verified address becomes the one to come back to.
  const bool verified = getEmailVerifyStatus(state.userModel->user.email_verified) == EmailVerifyStatus::verified;
  // Acts on the change to verified, not on each later state that is still verified, so ordinary
  // emissions don't put the stored address over what is being typed.
  if (verified && !lastVerified_) {
    const std::optional<std::string> stored = storedEmail(state.userModel->user);
    if (stored) initialEmail_ = QString::fromStdString(*stored).trimmed().toStdString();
    initialEmailVerifyStatus_ = state.userModel->user.email_verified;
    if (initialEmail_ && email_->text().trimmed() != QString::fromStdString(*initialEmail_))
      email_->setText(QString::fromStdString(*initialEmail_));
  }
  lastVerified_ = verified;
  renderPicture(state);
  renderEmailSuffix();
  if (cityLabel_) {
    const auto city = state.userModel->user.city.target();
    cityLabel_->setText(city ? text(city->title) : QStringLiteral("انتخاب شهر"));
  }
}

void ProfileView::fillEmail(const ProfileState& state) {
  if (emailFilled_) return;
  const std::optional<std::string> stored = storedEmail(state.userModel->user);
  const QString trimmed = stored ? QString::fromStdString(*stored).trimmed() : QString();
  if (trimmed.isEmpty()) return;
  initialEmail_ = trimmed.toStdString();
  initialEmailVerifyStatus_ = state.userModel->user.email_verified;
  email_->setText(trimmed);
  emailFilled_ = true;
}

void ProfileView::emailTyped(const QString& typed) {
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  if (!model) return;
  const std::string trimmed = typed.trimmed().toStdString();
  ProfileBloc::writeField(model->user, QStringLiteral("email"), QString::fromStdString(trimmed));
  if (!initialEmail_ || *initialEmail_ != trimmed) model->user.email_verified = 0;
  else model->user.email_verified = initialEmailVerifyStatus_;
  // The model was changed in place without an event, so no render follows from it and the suffix
  // has to be redrawn here.
  renderEmailSuffix();
}

// Rebuilds the end of the email field from the model's address and status; callers must make sure
// there is a model. Verified needs a valid address and shows a check, pending needs only a stored
// one and offers a resend, and no request yet shows the confirm button for a valid address. In the
// remaining cases the suffix is hidden.
void ProfileView::renderEmailSuffix() {
  if (!emailSuffix_) return;
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  QLayout* row = emailSuffix_->layout();
  while (QLayoutItem* item = row->takeAt(0)) {
    // The widget goes only when control is back in the event loop, because a button in this row
    // may be the one whose tap led here. The layout item is handed over by takeAt and must be
    // deleted separately.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const std::optional<std::string> stored = storedEmail(model->user);
  const bool valid = stored && isValidEmail(QString::fromStdString(*stored));
  const std::optional<EmailVerifyStatus> status = getEmailVerifyStatus(model->user.email_verified);
  QString shown;
  if (status == EmailVerifyStatus::verified && valid) {
    auto* check = new QLabel;
    check->setObjectName(QStringLiteral("emailVerified"));
    check->setPixmap(FIcons::pixmap(QStringLiteral("check-circle"), uploadedGreen, 24, devicePixelRatioF()));
    row->addWidget(check);
    shown = QStringLiteral("verified");
  } else if (status == EmailVerifyStatus::pending && stored) {
    auto* waiting = new QLabel(QStringLiteral("در انتظار تأیید"));
    waiting->setStyleSheet(QStringLiteral("color: grey;"));
    auto* resend = new CircleIcon(QStringLiteral("refresh"), 14);
    resend->setObjectName(QStringLiteral("emailResend"));
    resend->setColor(Qt::transparent);
    resend->setIconColor(QColor(0x21, 0x96, 0xF3));
    resend->setElevation(0);
    resend->setTapAction([this] { sendEmailVerification(); });
    row->addWidget(waiting);
    row->addWidget(resend);
    shown = QStringLiteral("pending");
  } else if ((!status || status == EmailVerifyStatus::notRequested) && valid) {
    auto* confirm = new FButton(QStringLiteral("تأیید"));
    confirm->setObjectName(QStringLiteral("emailConfirm"));
    confirm->setFontSize(14);
    confirm->setBoxSize(60, 36);
    confirm->setTapAction([this] { sendEmailVerification(); });
    row->addWidget(confirm);
    shown = QStringLiteral("confirm");
  }
  // Records which of the forms is on display; it is empty when the suffix is hidden.
  emailSuffix_->setProperty("shown", shown);
  emailSuffix_->setVisible(!shown.isEmpty());
}

// Sends the address in the model, which emailTyped keeps trimmed and equal to the field. A missing
// or empty address sends nothing.
void ProfileView::sendEmailVerification() {
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  if (!model) return;
  const std::optional<std::string> stored = storedEmail(model->user);
  if (!stored || stored->empty()) return;
  bloc_.add(ProfileRequestEmailVerification{QString::fromStdString(*stored)});
  // The address just sent becomes the one to come back to. Without this, a submit right after the
  // request would let restoreUnverifiedEmail put the earlier address back.
  initialEmail_ = *stored;
  initialEmailVerifyStatus_ = 1;
  Utility::showSnack(QStringLiteral("ایمیل تأییدیه ارسال شد."));
}

void ProfileView::restoreUnverifiedEmail() {
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  if (!model) return;
  const std::optional<std::string> stored = storedEmail(model->user);
  if (!initialEmail_ || !stored || *initialEmail_ == *stored || model->user.email_verified == 2) return;
  ProfileBloc::writeField(model->user, QStringLiteral("email"), QString::fromStdString(*initialEmail_));
  model->user.email_verified = initialEmailVerifyStatus_;
  email_->setText(QString::fromStdString(*initialEmail_));
  renderEmailSuffix();
}

void ProfileView::renderPicture(const ProfileState& state) {
  const std::optional<std::string> url = state.userModel->user.image;
  // The picture widget is replaced only when its source changed, so progress emissions during an
  // upload don't recreate it. Chosen bytes take precedence over the stored url, and a url change
  // is ignored while they are shown. shownOnce_ forces the first drawing, even for a user with no
  // picture at all.
  if (!shownOnce_ || shownBytes_ != state.image || (!state.image && shownUrl_ != url)) {
    shownOnce_ = true;
    shownBytes_ = state.image;
    shownUrl_ = url;
    delete picture_;
    if (state.image) {
      picture_ = new BytesAvatar(*state.image, pictureHolder_);
    } else {
      picture_ = FNetworkImage::avatar(text(url), pictureSize, pictureSize,
                                       ImageBorder{FColors::primaryIconColor, 2}, pictureHolder_);
    }
    picture_->setGeometry(0, 0, pictureSize, pictureSize);
    picture_->show();
  }
  if (state.status == ProfileStatus::imageUploading) {
    // Until the state carries numbers, this reads as 0 of 1, meaning nothing sent yet.
    const std::int64_t total = state.imageUploadMax.value_or(1);
    const std::int64_t sent = state.imageUploadProgress.value_or(0);
    if (!overlay_) {
      overlay_ = new CircularUploadOverlay(total, sent, 30, pictureHolder_);
      // Centres the 60 wide ring in the 120 wide picture, which puts it at 30, 30.
      overlay_->setGeometry((pictureSize - 60) / 2, (pictureSize - 60) / 2, 60, 60);
      overlay_->show();
    }
    overlay_->setProgress(total, sent);
  } else if (overlay_) {
    delete overlay_;
    overlay_ = nullptr;
  }
  switch (state.status) {
    case ProfileStatus::open:
    case ProfileStatus::normal:
      pictureButton_->setIcon(QStringLiteral("camera"));
      pictureButton_->setColor(FColors::colorPrimaryDark);
      break;
    case ProfileStatus::imageUploading:
    case ProfileStatus::close:
      pictureButton_->setIcon(QStringLiteral("timer-sand"));
      pictureButton_->setColor(waitingGrey);
      break;
    case ProfileStatus::imageUploaded:
      pictureButton_->setIcon(QStringLiteral("check"));
      pictureButton_->setColor(uploadedGreen);
      break;
  }
  const QSize button = pictureButton_->sizeHint();
  // Places the button at the lower left. Explicit geometry is not mirrored, so the page's
  // right-to-left direction doesn't move it.
  pictureButton_->setGeometry(0, pictureSize - button.height(), button.width(), button.height());
  // A newly made picture is the last child and would lie over the button, so the button is raised
  // after each pass.
  pictureButton_->raise();
}

// Taps are ignored during an upload. With no stored url there is nothing to remove, so the file
// picker opens at once; otherwise a menu offers choosing or removing.
void ProfileView::tapPicture() {
  const ProfileState& state = bloc_.state();
  if (!state.userModel || state.status == ProfileStatus::imageUploading) return;
  const std::optional<std::string> url = state.userModel->user.image;
  if (!url || url->empty()) {
    chooseImage();
    return;
  }
  MenuBottomSheet sheet;
  MenuModel choose(QStringLiteral("انتخاب تصویر"), 0);
  choose.icon = QStringLiteral("image");
  MenuModel remove(QStringLiteral("حذف تصویر"), 1);
  remove.icon = QStringLiteral("close");
  sheet.items = {choose, remove};
  QPointer<ProfileView> self(this);
  sheet.onSelected = [self](int id) {
    if (!self) return;
    if (id == 0) self->chooseImage();
    else if (id == 1) self->bloc_.add(ProfileImageDeletedEvent{});
  };
  sheet.show(this);
}

void ProfileView::chooseImage() {
  const QString path = imagePicker() ? imagePicker()(this) : QString();
  // An empty path means that nothing was picked.
  if (path.isEmpty() || !Utility::isMounted(this)) return;
  QPointer<ProfileBloc> bloc = &bloc_;
  // Set before the cropper opens so that its result finds a receiver. Only a non-empty byte array
  // starts a picture event; any other result leaves the profile as it was.
  pageResultCallback() = [bloc](const QVariant& value) {
    pageResultCallback() = nullptr;
    if (bloc && value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty())
      bloc->add(ProfileImageSelectedEvent{value.toByteArray()});
  };
  Utility::pushPage(this, QStringLiteral("image_cropper"), {{QStringLiteral("image_path"), path}});
}

void ProfileView::tapCity() {
  const std::vector<localdb::City> cities = repository_.accountRepository().getCities();
  MenuDialog menu;
  menu.title = QStringLiteral("انتخاب شهر");
  menu.icon = QStringLiteral("city");
  for (const localdb::City& city : cities) menu.items << MenuModel(text(city.title));
  QPointer<ProfileBloc> bloc = &bloc_;
  // The list is captured by value, so the chosen index refers to the same cities in the same order
  // as the menu shown, and the range check drops any index outside it.
  menu.onSelected = [bloc, cities](int i) {
    if (bloc && i >= 0 && i < int(cities.size())) bloc->add(ProfileCitySelectedEvent{cities[std::size_t(i)]});
  };
  menu.show(this);
}

// Picks the point the map opens at: the stored location, else the first search result for the
// city's name, else the default point. The map's answer comes back as a location event.
OwnedTask<> ProfileView::tapMapButton() {
  const std::shared_ptr<localdb::UserModel> model = bloc_.state().userModel;
  if (!model) co_return;
  const auto location = model->user.location.target();
  LatLng point{location ? location->lat.value_or(0) : 0, location ? location->lng.value_or(0) : 0};
  // Missing coordinates were read as 0 above, so 0, 0 stands for no location here. A location with
  // only one coordinate set to something other than 0 is still used as it is.
  if (point.latitude == 0 && point.longitude == 0) {
    point = LatLng{defaultLatitude, defaultLongitude};
    const auto city = model->user.city.target();
    if (city && city->title && !city->title->empty()) {
      const auto places = co_await repository_.mapRepository().searchPlaces(*city->title);
      if (places && !places->empty()) {
        bool okLat = false, okLng = false;
        double lat = QString::fromStdString(places->front().lat).toDouble(&okLat);
        double lng = QString::fromStdString(places->front().lng).toDouble(&okLng);
        if (!okLat) lat = 0;
        if (!okLng) lng = 0;
        // Text that isn't a number counts as 0. If both end up 0, the default point set above
        // stays.
        if (lat != 0 || lng != 0) point = LatLng{lat, lng};
      }
    }
  }
  QPointer<ProfileBloc> bloc = &bloc_;
  pageResultCallback() = [bloc](const QVariant& value) {
    pageResultCallback() = nullptr;
    if (bloc && value.canConvert<LatLng>()) bloc->add(ProfileLocationSelectedEvent{value.value<LatLng>()});
  };
  MapOpenModel open;
  open.selectable = true;
  open.place = point;
  Utility::pushPage(this, QStringLiteral("map"), {{QStringLiteral("query"), open.toJsonText()}});
}

void ProfileView::tapSubmit() {
  // Must come before the event, so that the submit doesn't find an unconfirmed address in the
  // model.
  restoreUnverifiedEmail();
  bloc_.add(ProfileSubmitEvent{});
}

// Returns true when the user has to stay, after showing the reason. The back button and the
// window's leave guard both use it, so they follow the same rule.
bool ProfileView::refuseLeaving() {
  const std::optional<QString> refused = ProfileBloc::refusal(bloc_.state().userModel.get());
  if (refused) Utility::showSnack(*refused);
  return refused.has_value();
}

void ProfileView::tapBack() {
  if (refuseLeaving()) return;
  if (Router* router = Router::of(this)) router->pop();
}

void ProfileView::closePage() {
  // Set here as well for calls that don't come through render, so that no state is drawn while the
  // page is going away.
  closed_ = true;
  // Opened over another page (the main screen's check) it is popped; alone in its in-application
  // window, the window closes.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
  else if (Statics::multiWindowsMode) FActionBar::closeWindowOf(this);
}

Profile::Profile(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ProfileBloc>(repository)) {
  setObjectName(QStringLiteral("page_profile"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new ProfileView(*bloc_, repository);
  ScaffoldBody::Options body;
  body.title = ProfileView::title();
  body.pageIcon = QStringLiteral("account");
  QPointer<ProfileView> view = view_;
  body.backAction = [view] {
    if (view) view->tapBack();
  };
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(body, view_), options));
  // Back is not the only way out: the taskbar's windows wait for the profile too.
  setLeaveGuard(this, [view] { return view && view->refuseLeaving(); });
  // Added last, when the view has already subscribed, so the states that follow from it reach the
  // form.
  bloc_->add(ProfileInitialEvent{});
}

// As a member, bloc_ is released before QWidget's destructor deletes the child view, so the view
// can briefly outlive it. Handlers that hold the bloc through a QPointer check it for that reason.
Profile::~Profile() = default;

}  // namespace app
