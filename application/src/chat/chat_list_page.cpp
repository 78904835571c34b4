/*
 * Shows the user's conversations as a scrolling list of cards, each with picture, name, last
 * message, date and unread count. The page asks its bloc for the list and rebuilds every card from
 * each state it receives. When there are no cards, one of three things can take their place: an
 * empty notice, a loading view or a failure view with a retry. Tapping a card opens the
 * conversation, and coming back loads the list again.
 */
#include "app/chat/chat_list_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/load_state_view.h"
#include "calendar/date_util.h"
#include "repository/application_repository.h"

namespace app {

namespace {

constexpr int kImageSize = 70;
constexpr int kGap = 10;

// Plain text format keeps a name that contains markup from being drawn as rich text. The style is
// built by a function, so the colour can be worked out again later, and HexArgb keeps its alpha.
QLabel* textLine(const QString& text, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(size));
  label->setTextFormat(Qt::PlainText);
  setLiveStyleSheet(label, [live = LiveColor(color)] {
    return QStringLiteral("color: %1; background: transparent;").arg(live.value().name(QColor::HexArgb));
  });
  return label;
}

}  // namespace

const QColor& ChatListItem::badgeColor() {
  // Red 700: white digits on it stand out 5.6:1 (red 500 gave 3.7:1).
  static const QColor color(0xD3, 0x2F, 0x2F);
  return color;
}

// Builds the card once from the chat it is given. Nothing here updates it afterwards: a changed
// conversation gets a new card from ChatListPage::render.
ChatListItem::ChatListItem(const api::ChatModel& chat, QWidget* parent) : QWidget(parent), chat_(chat) {
  setObjectName(QStringLiteral("chatListItem"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(0);

  FNetworkImage::Options picture;
  picture.url = QString::fromStdString(chat.image.value_or(std::string()));
  picture.width = kImageSize;
  picture.height = kImageSize;
  picture.fit = ImageFit::cover;
  picture.filterQuality = FilterQuality::low;
  picture.shape = ImageShape::circle;
  picture.placeholderIcon = QStringLiteral("message-bulleted");
  picture.iconSize = 80;
  picture.iconColor = FColors::secondaryIconColor;
  image_ = new FNetworkImage(picture, this);
  image_->setObjectName(QStringLiteral("chatListImage"));
  image_->setFixedSize(kImageSize, kImageSize);
  row->addWidget(image_, 0, Qt::AlignVCenter);
  row->addSpacing(kGap);

  auto* info = new QVBoxLayout;
  info->setSpacing(0);
  auto* name = textLine(QString::fromStdString(chat.name.value_or(std::string())), 18, FColors::primaryTextColor, this);
  name->setObjectName(QStringLiteral("chatListName"));
  info->addWidget(name);
  info->addSpacing(kGap);
  // A conversation without a last message, or whose last message has no text, gets an empty line
  // here.
  const std::string lastText =
      chat.lastMessage && chat.lastMessage->message ? *chat.lastMessage->message : std::string();
  last_ = new ChatElidedLabel(QString::fromStdString(lastText), this);
  last_->setObjectName(QStringLiteral("chatListLastMessage"));
  last_->setFont(appFont(14));
  setLiveStyleSheet(last_, [] {
    return QStringLiteral("color: %1; background: transparent;").arg(FColors::secondaryTextColor.name());
  });
  info->addWidget(last_);
  row->addLayout(info, 1);
  row->addSpacing(kGap);

  auto* end = new QVBoxLayout;
  end->setSpacing(0);
  // This stretch and the one at the end of the column keep the date and the badge centred against
  // the picture.
  end->addStretch(1);
  if (chat.lastMessage) {
    date_ = textLine(calendar::DateUtil::getDate(chat.lastMessage->create.value_or(0)), 14, FColors::secondaryTextColor,
                     this);
    date_->setObjectName(QStringLiteral("chatListDate"));
    // In a right-to-left layout Qt mirrors AlignLeft to the right; AlignAbsolute stops that and
    // keeps the date at the left edge. The badge below needs the same.
    end->addWidget(date_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    end->addSpacing(kGap);
  }
  // A missing count is treated as 0, and only a positive one gets a badge.
  const std::int64_t count = chat.count.value_or(0);
  if (count > 0) {
    badge_ = new QLabel(QString::number(count), this);
    badge_->setObjectName(QStringLiteral("chatListBadge"));
    badge_->setFont(appFont(14));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedHeight(kBadgeHeight);
    // The minimum width equals the height, so a single digit sits in a badge as wide as it is
    // high, while a longer number can widen it.
    badge_->setMinimumWidth(kBadgeHeight);
    badge_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px; padding: 0 5px;")
                              .arg(badgeColor().name()));
    end->addWidget(badge_, 0, Qt::AlignLeft | Qt::AlignAbsolute);
  } else {
    // The row keeps its height without a count.
    end->addSpacing(kBadgeHeight);
  }
  end->addStretch(1);
  row->addLayout(end);
}

// The rounded background is painted here, with the card colour read at each paint, so a repaint
// picks up a changed colour.
void ChatListItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(path, FColors::cardBg);
}

void ChatListItem::mousePressEvent(QMouseEvent* event) {
  // Taken, so that the release comes here too.
  if (event->button() == Qt::LeftButton) event->accept();
  else QWidget::mousePressEvent(event);
}

// A tap counts only if the button is released inside the card, so sliding off before letting go
// cancels it.
void ChatListItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

ChatListPage::ChatListPage(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ChatListBloc>(repository)) {
  setObjectName(QStringLiteral("page_chat_list"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("chatListScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The list follows the width of the viewport, which the side margins set in relayout depend on.
  // Without this it would keep its own size.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("chatList"));
  rows_ = new QVBoxLayout(list_);
  rows_->setSpacing(4);
  // The notice and the loading view stay in the list's layout for the life of the page and are
  // only shown or hidden. Cards are inserted above them, and the stretch after them pushes
  // everything to the top.
  empty_ = new QLabel(emptyText(), list_);
  empty_->setObjectName(QStringLiteral("chatListEmpty"));
  empty_->setFont(appFont(18));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(20, 60, 20, 20);
  setLiveColor(empty_, QPalette::WindowText, FColors::secondaryTextColor);
  empty_->hide();
  rows_->addWidget(empty_);
  loadState_ = new LoadStateView(list_);
  loadState_->hide();
  rows_->addWidget(loadState_);
  rows_->addStretch(1);
  scroll_->setWidget(list_);
  // After setWidget, which turns it on: the frame's colour shows through.
  list_->setAutoFillBackground(false);

  ScaffoldBody::Options options;
  options.title = QStringLiteral("پیام ها");
  options.pageIcon = QStringLiteral("chat-sleep");
  auto* frame = new ScaffoldBody(options, scroll_);
  FScaffold::Options scaffold;
  scaffold.backgroundColor = FColors::secondaryBackground;
  layout->addWidget(new FScaffold(frame, scaffold));

  bloc_->subscribe(this, [this](const ChatListState& state) { render(state); });
  bloc_->add(ChatListInitialEvent{});
  // Draws the bloc's present state at once, so the page does not depend on a later state for its
  // first view.
  render(bloc_->state());
}

ChatListPage::~ChatListPage() = default;

const QString& ChatListPage::failedText() {
  static const QString text = QStringLiteral("گفتگوها دریافت نشد. اتصال به اینترنت را بررسی کنید.");
  return text;
}

const QString& ChatListPage::emptyText() {
  static const QString text = QStringLiteral("هنوز گفتگویی برای شما وجود ندارد.");
  return text;
}

QList<ChatListItem*> ChatListPage::items() const {
  // Direct children only, which is where render puts the cards. A card that render has detached is
  // no longer found here, even before it is deleted.
  return list_->findChildren<ChatListItem*>(QString(), Qt::FindDirectChildrenOnly);
}

void ChatListPage::render(const ChatListState& state) {
  for (ChatListItem* item : items()) {
    // Detaching takes the card out of the layout and out of items() at once. Deletion waits for
    // the event loop, so a card still busy with its own mouse event is not destroyed under it.
    item->setParent(nullptr);
    item->deleteLater();
  }
  int at = 0;
  for (const api::ChatModel& chat : state.chats) {
    auto* item = new ChatListItem(chat, list_);
    // The chat is captured by value, because the tap comes long after this loop and its state are
    // gone.
    connect(item, &ChatListItem::tapped, this, [this, chat] { open(chat); });
    // Counting up from 0 keeps the order of the state's list and puts the cards before the notice,
    // the loading view and the stretch.
    rows_->insertWidget(at++, item);
  }
  // Empty is said only of a list that came empty; one not had yet says it is coming or failed.
  const bool none = state.chats.empty();
  empty_->setVisible(none && state.loaded && state.status != ChatListStatus::failed);
  // Loading is shown only before the first successful load. If a list came empty and is asked for
  // again, loaded is true, so the empty notice stays during the request; if that request fails,
  // the failure view replaces it. With cards present, none of the three is shown.
  const bool waiting = none && !state.loaded && state.status == ChatListStatus::loading;
  const bool failed = none && state.status == ChatListStatus::failed;
  if (waiting) loadState_->showLoading();
  if (failed) {
    QPointer<ChatListBloc> bloc = bloc_.get();
    // The retry adds the same event as the first load, through a guarded pointer in case the bloc
    // is gone by then.
    loadState_->showFailed(failedText(), [bloc] {
      if (bloc) bloc->add(ChatListInitialEvent{});
    });
  }
  loadState_->setVisible(waiting || failed);
  relayout();
}

// Passes the whole conversation as JSON text in the query parameter, so what the next page needs
// to know about it has to survive toJson.
void ChatListPage::open(const api::ChatModel& chat) {
  QPointer<ChatListBloc> bloc = bloc_.get();
  Utility::pushPage(this, QStringLiteral("message_list"),
                    {{QStringLiteral("query"), QString::fromStdString(chat.toJson().dump())}},
                    [bloc](const QVariant&) {
                      // Loading again on return brings in counts and last messages that changed
                      // while the conversation was open.
                      if (bloc) bloc->add(ChatListInitialEvent{});
                    });
}

void ChatListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// The margin comes from the width of the whole window, not of this page. It is applied again after
// every render and resize.
void ChatListPage::relayout() {
  const int margin = sideMargin(window()->width());
  rows_->setContentsMargins(margin, 4, margin, 4);
}

}  // namespace app
