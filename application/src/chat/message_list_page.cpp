/*
 * Shows one conversation: a header with picture, name and member count above a chat area where
 * wallpaper, chat view and load state lie on top of each other. The bloc's states come in through
 * render, which fills the widgets and hands the chat view a fresh set of parameters. What the user
 * does goes the other way: the callbacks in those parameters, the menu and the dialogs add events
 * to the bloc, whose next state is rendered again. The page itself holds little beyond the picture
 * address last shown and the open media dialog.
 */
#include "app/chat/message_list_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/navigation/router.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/load_state_view.h"
#include "app/common/widget/menu_model.h"
#include "app/file/note/dialog/media_note_dialog.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"

namespace app {

namespace {

// The codes that tie a menu entry to its action: messageContext puts them into the entries and
// gets the chosen one back in onSelected.
enum MessageMenu { kDelete = 1, kEdit = 2 };

// Plain text is set because QLabel otherwise guesses the format: a chat name that holds markup
// must show as it was typed.
QLabel* whiteLine(int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(appFont(size));
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  return label;
}

}  // namespace

// --- wallpaper ---

MessageListWallpaper::MessageListWallpaper(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("messageListWallpaper"));
  // The wallpaper is decoration only, so mouse events pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QImage picture(Utility::getWallpaperDrawableBottomSheet(QStringLiteral("img_wall_19")));
  // Without a picture tile_ stays null, which paintEvent tests before drawing.
  if (picture.isNull()) return;
  // Converted first because QPainter cannot paint on some image formats, such as indexed ones, and
  // the colour is added right below.
  tile_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&tile_);
  // Plus adds the colour to the picture channel by channel and stops at the top value: 100 and 80
  // give 180, while 200 and 80 give 255.
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.fillRect(tile_.rect(), Utility::getNoteColor(1));
  // The painter is closed before the image is changed again, as an image must not be altered while
  // a painter is open on it.
  p.end();
  // Drawn at half its pixel size.
  tile_.setDevicePixelRatio(2);
}

void MessageListWallpaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // By night the picture with its colour added comes out light: it stays a faint pattern on the
  // night chat ground, so that the page and the texts on it keep to the night palette.
  if (FColors::nightMode) p.fillRect(rect(), FColors::chatBg);
  // Without a picture the night ground painted above still shows; by day nothing is painted and
  // the parent's background is seen.
  if (tile_.isNull()) return;
  p.setOpacity(FColors::nightMode ? kNightOpacity : kDayOpacity);
  // The pixmap keeps the image's pixel ratio of 2, so a tile 400 pixels wide repeats every 200
  // units of the widget.
  p.drawTiledPixmap(rect(), QPixmap::fromImage(tile_));
}

// --- the page ---

const QString& MessageListPage::emptyText() {
  static const QString text = QStringLiteral("هیچ پیامی در کانال ارسال نشده است!");
  return text;
}

// Tells the user that the messages did not arrive and to check the internet connection; render
// shows it together with a way to try again.
const QString& MessageListPage::failedText() {
  static const QString text = QStringLiteral("پیام های این گفتگو دریافت نشد. اتصال به اینترنت را بررسی کنید.");
  return text;
}

// Warns that a deleted note cannot be brought back; shown in the sheet that asks before deleting.
const QString& MessageListPage::deleteText() {
  static const QString text = QStringLiteral("بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!");
  return text;
}

// The count may be unknown: it goes to putComma still optional, so the text for a missing count is
// decided there.
QString MessageListPage::membersText(const std::optional<std::int64_t>& count) {
  return QStringLiteral("تعداد اعضاء ") + QString::fromStdString(localdb::Util::putComma(count));
}

// Builds the widgets first and touches the bloc last, because render uses the header, the picture,
// the labels, the chat view and the load state without testing them for null.
MessageListPage::MessageListPage(repository::ApplicationRepository& repository, const QString& query,
                                 QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<MessageListBloc>(repository)) {
  setObjectName(QStringLiteral("page_message_list"));
  // Right to left turns the header row around: the picture, added first, stands at the right, and
  // the back button, added last, at the left end.
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(content);
  header_->setObjectName(QStringLiteral("messageListHeader"));
  // Needed for the header to paint the Window colour that render puts into its palette; a child
  // widget does not fill its background by itself.
  header_->setAutoFillBackground(true);
  auto* bar = new QHBoxLayout(header_);
  bar->setContentsMargins(15, 8, 15, 8);
  bar->setSpacing(0);
  FNetworkImage::Options picture;
  picture.width = 45;
  picture.height = 45;
  picture.fit = ImageFit::cover;
  picture.filterQuality = FilterQuality::low;
  picture.shape = ImageShape::circle;
  picture.placeholderIcon = QStringLiteral("chat-sleep");
  picture.iconSize = 25;
  picture.iconColor = QColor(Qt::white);
  image_ = new FNetworkImage(picture, header_);
  image_->setObjectName(QStringLiteral("messageListImage"));
  image_->setFixedSize(45, 45);
  bar->addWidget(image_);
  bar->addSpacing(15);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  name_ = whiteLine(18, header_);
  name_->setObjectName(QStringLiteral("messageListName"));
  titles->addWidget(name_);
  titles->addSpacing(5);
  members_ = whiteLine(14, header_);
  members_->setObjectName(QStringLiteral("messageListMembers"));
  titles->addWidget(members_);
  // The stretch gives the titles the width left over and so pushes the back button to the far
  // edge.
  bar->addLayout(titles, 1);
  auto* backButton = new CircleIcon(QStringLiteral("chevron-left"), 16, header_);
  backButton->setObjectName(QStringLiteral("messageListBack"));
  backButton->setColor(Qt::transparent);
  backButton->setElevation(0);
  backButton->setIconSize(25);
  backButton->setIconColor(Qt::white);
  backButton->setTapAction([this] { back(); });
  bar->addWidget(backButton);
  column->addWidget(header_);

  chatArea_ = new QWidget(content);
  chatArea_->setObjectName(QStringLiteral("messageListBody"));
  // The order of creation is the order of stacking: wallpaper at the bottom, then the chat, then
  // the load state. A new layer has to be created at its place in this order.
  wallpaper_ = new MessageListWallpaper(chatArea_);
  chat_ = new FChatView(FChatViewParams{}, chatArea_);
  chat_->setObjectName(QStringLiteral("messageListChat"));
  loadState_ = new LoadStateView(chatArea_);
  // chatArea_ has no layout, since its children overlap; the filter gives them their size whenever
  // the area is resized.
  chatArea_->installEventFilter(this);
  column->addWidget(chatArea_, 1);

  FScaffold::Options scaffold;
  scaffold.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(content, scaffold));

  // Subscribed before the first event is added, so that no state following from that event is
  // missed.
  bloc_->subscribe(this, [this](const MessageListState& state) { render(state); });
  bloc_->add(MessageListInitialEvent{query});
  // Fills the page at once from the state the bloc has now, without waiting for the next one.
  render(bloc_->state());
}

MessageListPage::~MessageListPage() = default;

// Runs for each new state and again when the window's width changes, so it must bear being
// repeated with the same state.
void MessageListPage::render(const MessageListState& state) {
  QPalette pal = header_->palette();
  pal.setColor(QPalette::Window, FColors::colorPrimaryDark);
  header_->setPalette(pal);
  // A chat not there yet and a chat without a picture both give an empty address.
  const QString image = state.chat ? QString::fromStdString(state.chat->image.value_or(std::string())) : QString();
  // The address is set only when it changed; otherwise each new message would set the same picture
  // again.
  if (image != shownImage_) {
    shownImage_ = image;
    image_->setUrl(image);
  }
  name_->setText(state.chat ? QString::fromStdString(state.chat->name.value_or(std::string())) : QString());
  members_->setText(membersText(state.chat ? state.chat->membersCount : std::nullopt));

  MessageListBloc* bloc = bloc_.get();
  const bool admin = state.isAdmin();
  FChatViewParams p;
  p.messages = state.messages;
  // Until the chat user is known, a default author stands in for them.
  p.user = state.chatUser.value_or(ChatAuthor{});
  // Others' messages stand on the other side with their writer's picture and name.
  p.showUserAvatars = p.showUserNames = true;
  // Only an admin gets an interactive view; messageContext tests the same right again before it
  // opens the menu.
  p.interactive = admin;
  p.onSendText = [bloc](const QString& t) { bloc->add(MessageListTextMessageEvent{t.toStdString()}); };
  p.onMediaSelected = [this](const QString& path) { openMediaDialog(path); };
  p.onMessageUpdated = [bloc](int index, const ChatMessage& m) { bloc->add(MessageListMessageUpdateEvent{index, m}); };
  // Empty is said only of a conversation whose messages came.
  p.emptyText = state.status == MessageListStatus::normal ? emptyText() : QString();
  p.onMessageMenu = [this](QWidget* context, const ChatMessage& m) { messageContext(context, m); };
  p.scrollController = state.scrollController;
  p.inputController = state.inputController;
  p.selectedMessage = state.selectedMessage;
  p.onCancelEdit = [bloc] { bloc->add(MessageListCancelEditEvent{}); };
  p.onAudioRecorded = [bloc](const QString& path) { bloc->add(MessageListAudioRecordedEvent{path}); };
  p.colorIndex = 0;
  // The width is the window's, not the page's; resizeEvent compares against the same measure, so
  // the two must be changed together.
  p.messageMaxWidth = window()->width();
  p.repository = &repository_;
  chat_->setParams(std::move(p));

  if (state.status == MessageListStatus::loading) loadState_->showLoading();
  if (state.status == MessageListStatus::failed) {
    // The callback stays with the load state view, so it holds the bloc weakly and does nothing
    // once the bloc is gone.
    const QPointer<MessageListBloc> retry = bloc;
    loadState_->showFailed(failedText(), [retry] {
      if (retry) retry->add(MessageListReloadEvent{});
    });
  }
  // Covers the chat while loading and after a failure, and is raised so that it lies above the
  // chat view.
  loadState_->setVisible(state.status != MessageListStatus::normal);
  loadState_->raise();
}

// Opens the delete and edit menu for a message and returns the route that shows it, or null when
// the user is not an admin.
QPointer<ModalRoute> MessageListPage::messageContext(QWidget* context, const ChatMessage& message) {
  if (!bloc_->state().isAdmin()) return nullptr;
  MenuDialog menu;
  MenuModel remove(QStringLiteral("حذف"), kDelete);
  remove.icon = QStringLiteral("delete-empty");
  MenuModel edit(QStringLiteral("ویرایش"), kEdit);
  edit.icon = QStringLiteral("pencil");
  menu.items = {remove, edit};
  QPointer<MessageListPage> self = this;
  // The choice comes after this method has returned, so the message is captured as a copy and the
  // page through a weak pointer.
  menu.onSelected = [self, message](int code) {
    if (!self) return;
    if (code == kDelete) self->deleteMessage(message);
    else if (code == kEdit) self->bloc().add(MessageListPrepareEditEvent{message});
  };
  return menu.show(context ? context : this);
}

// Removes nothing by itself: the remove event is added when the user confirms, and closing the
// sheet otherwise leaves the message alone.
QPointer<ModalRoute> MessageListPage::deleteMessage(const ChatMessage& message) {
  ConfirmBottomSheet sheet;
  sheet.message = deleteText();
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete.json");
  QPointer<MessageListBloc> bloc = bloc_.get();
  sheet.onConfirm = [bloc, message] {
    if (bloc) bloc->add(MessageListRemoveEvent{message});
  };
  return sheet.show(this);
}

void MessageListPage::openMediaDialog(const QString& path) {
  QPointer<MessageListBloc> bloc = bloc_.get();
  // The dialog is kept in a member because it must outlive this call; opening another one destroys
  // the one held before.
  mediaDialog_ = std::make_unique<MediaNoteDialog>(path, [bloc](const QString& address, const QString& caption) {
    if (bloc) bloc->add(MessageListMediaMessageEvent{address.toStdString(), caption.toStdString()});
  });
  mediaDialog_->show(this);
}

void MessageListPage::back() {
  // Does nothing when the page stands outside a router or is the last one on it.
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

// Renders again only if the window's width differs from the one last given to the chat view: going
// from 900x600 to 900x700 changes nothing there. The constructor's render has already set the
// first value.
void MessageListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The widest message follows the window.
  if (chat_->params().messageMaxWidth != window()->width()) render(bloc_->state());
}

// Lays the three layers over the whole chat area. The event is passed on, so the area still
// handles its own resize.
bool MessageListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chatArea_ && event->type() == QEvent::Resize) {
    const QRect inner = chatArea_->rect();
    wallpaper_->setGeometry(inner);
    chat_->setGeometry(inner);
    loadState_->setGeometry(inner);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app
