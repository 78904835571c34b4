/*
 * Turns one chat message into the row widget that shows it. The factory function picks a row by
 * message kind, and the row's constructor builds a card and hands it to setCard, which installs
 * the layout that setAvatar and the height calculation rely on. The row limits the card's width on
 * each resize, and heightForWidth predicts the result with the same limit. Texts in a card measure
 * and paint themselves through one shared layout routine, so a size hint matches what is drawn.
 * Colours come from the note colour index, shaded for night or day and for own or other messages.
 */
#include "app/common/chat/chat_bubble_factory.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/common/chat/bubbles/media_bubbles.h"
#include "app/common/chat/bubbles/message_bubble.h"
#include "app/common/chat/text_message.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_network_image.h"
#include "calendar/date_util.h"
#include "local_database/util/util.h"

namespace app {

// The new row belongs to the parent. The name flag reaches text and media rows but not the plain
// bubble, which shows no author name. The return after the switch catches a value that matches
// none of the listed kinds, so the caller always gets a row.
ChatBubbleRow* createChatBubble(const ChatMessage& message, bool showName, const ChatBubbleContext& context,
                                QWidget* parent) {
  switch (message.kind) {
    case ChatMessageKind::text: return new TextMessage(message, showName, context, parent);
    case ChatMessageKind::audio:
    case ChatMessageKind::image:
    case ChatMessageKind::video: return new ChatMediaBubble(message, showName, context, parent);
    case ChatMessageKind::custom: return new ChatPlainBubble(message, context, parent);
  }
  return new ChatPlainBubble(message, context, parent);
}

// --- the row ---

ChatBubbleRow::ChatBubbleRow(ChatMessage message, ChatBubbleContext context, int kindWidth, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), context_(std::move(context)), kindWidth_(kindWidth) {
  // Marks the height as depending on the width, since wrapped text gets taller as the row gets
  // narrower.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Meant to be called once per row, from the subclass constructor: it installs the row's layout,
// and a widget takes only one. setAvatar does nothing until this has run, and heightForWidth
// answers a flat 10.
void ChatBubbleRow::setCard(QWidget* card) {
  card_ = card;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(0);
  // Absolute sides: our own messages stand right whatever the text direction.
  row->addWidget(card, 0, (isMine() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignTop);
  // The same floor of 50 is used in cardMaxWidth and heightForWidth. Change all three together, or
  // the predicted height will belong to a different card width.
  card->setMinimumWidth(50);
}

namespace {

constexpr int kAvatarSize = 32;

// The author's picture, or the first letter of the name on the author's colour.
class AuthorAvatar : public QWidget {
 public:
  // With a non-empty picture address a child image covers the whole square and paintEvent draws
  // nothing. An address that is present but empty counts as no picture, in both places.
  AuthorAvatar(const ChatAuthor& author, QWidget* parent) : QWidget(parent), author_(author) {
    setObjectName(QStringLiteral("chatAvatar"));
    setFixedSize(kAvatarSize, kAvatarSize);
    if (author.imageUrl && !author.imageUrl->empty()) {
      auto* image = FNetworkImage::avatar(QString::fromStdString(*author.imageUrl), kAvatarSize, kAvatarSize, {}, this);
      image->setGeometry(rect());
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (author_.imageUrl && !author_.imageUrl->empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is derived from the id and not the name, so changing the first name alone does
    // not change the circle.
    p.setBrush(Utility::getColorFromUsername(QString::fromStdString(author_.id)));
    p.drawEllipse(QRectF(rect()));
    p.setPen(Qt::white);
    p.setFont(appFont(15, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, QString::fromStdString(author_.firstName).left(1));
  }

 private:
  ChatAuthor author_;
};

}  // namespace

// The first effective call decides: a later one finds avatar_ set and returns, so a picture cannot
// be switched on or off afterwards. Own messages get no avatar at all. With visible false a blank
// widget of the same size is inserted, which keeps the card in line with those of rows that show a
// picture.
void ChatBubbleRow::setAvatar(bool visible) {
  if (isMine() || !card_ || avatar_) return;
  // The cast relies on setCard having installed a box layout; the card_ check above guarantees
  // that.
  auto* row = static_cast<QBoxLayout*>(layout());
  // At the absolute left, before the card.
  row->setDirection(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
  row->setSpacing(6);
  avatar_ = visible ? static_cast<QWidget*>(new AuthorAvatar(message_.author, this)) : new QWidget(this);
  avatar_->setFixedSize(kAvatarSize, kAvatarSize);
  row->insertWidget(0, avatar_, 0, Qt::AlignBottom);
}

// The card gets the smallest of three limits: the width for its kind, the context's maximum, and a
// share of the free room. The 16 is the two side margins of 8, and an avatar takes 32 plus its
// spacing of 6. A row of 400 with an avatar thus has 346 free before widthRatio is applied. A row
// narrower than its margins gives a share of 0, and the floor of 50 holds.
int ChatBubbleRow::cardMaxWidth(int rowWidth) const {
  const double ratio = std::max(0.0, (rowWidth - 16 - (avatar_ ? kAvatarSize + 6 : 0)) * widthRatio);
  return std::max(50, static_cast<int>(std::min({static_cast<double>(kindWidth_), context_.messageMaxWidth, ratio})));
}

// Predicts the row's height at a given width without laying it out. Without a card there is
// nothing to measure and a small fixed height is returned.
int ChatBubbleRow::heightForWidth(int width) const {
  if (!card_) return 10;
  // The card is aligned in its layout, so it takes its hinted width up to the limit and does not
  // stretch across the row. Measuring at the full row width would count too few wrapped lines.
  const int cardWidth = std::min(cardMaxWidth(width), std::max(card_->sizeHint().width(), 50));
  const int h = card_->hasHeightForWidth() ? card_->heightForWidth(cardWidth) : card_->sizeHint().height();
  // Margins are read from the layout because a media row replaces the usual 5 above and below with
  // 0.
  const QMargins m = layout() ? layout()->contentsMargins() : QMargins(0, 5, 0, 5);
  return h + m.top() + m.bottom();
}

// The limit depends on the row's width, so it is renewed on each resize, through the same function
// that heightForWidth uses.
void ChatBubbleRow::resizeEvent(QResizeEvent* event) {
  if (card_) card_->setMaximumWidth(cardMaxWidth(width()));
  QWidget::resizeEvent(event);
}

// --- the media bubbles ---

ChatMediaBubble::ChatMediaBubble(const ChatMessage& message, bool showName, const ChatBubbleContext& context,
                                 QWidget* parent)
    : ChatBubbleRow(message, context, MessageBubble::maxCardWidth, parent) {
  setObjectName(QStringLiteral("chatMediaBubble"));
  BubbleInputs inputs;
  inputs.message = message;
  inputs.showName = showName;
  inputs.user = context.user;
  inputs.colorIndex = context.colorIndex;
  inputs.interactive = context.interactive;
  inputs.noteActions = context.noteActions;
  inputs.onMessageMenu = context.onMessageMenu;
  inputs.scrollToMessage = context.scrollToMessage;
  inputs.onMessageUpdated = context.onMessageUpdated;
  bubble_ = createMessageBubble(std::move(inputs), this);
  // setCard creates the layout, so the margins below can be replaced only after it has run.
  setCard(bubble_);
  // The media bubble keeps its own space above and below its card.
  layout()->setContentsMargins(8, 0, 8, 0);
}

// --- the card ---

ChatBubbleCard::ChatBubbleCard(const QColor& color, bool mine, QWidget* parent)
    : QWidget(parent), color_(color), mine_(mine) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ChatBubbleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  constexpr double radius = 21;
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  // The corner on the author's side stays square.
  const QRectF corner = mine_ ? QRectF(r.right() - radius, r.bottom() - radius, radius, radius)
                              : QRectF(r.left(), r.bottom() - radius, radius, radius);
  QPainterPath square;
  square.addRect(corner);
  // Both shapes are joined into one path so that their overlap is filled once; two separate fills
  // would show a darker corner with a translucent colour.
  p.fillPath(path.united(square), color_);
}

// --- colours and the time row ---

ChatBubbleColors ChatBubbleColors::of(int colorIndex, bool mine) {
  // The order of the assignments matters: the time colour at the end is worked out from the text
  // and background colours set before it.
  const QColor c = Utility::getNoteColor(colorIndex);
  const bool night = FColors::nightMode;
  ChatBubbleColors out;
  if (mine) {
    out.back = night ? Utility::darkenColor(c, 0.3) : Utility::lightenColor(c, 0.5);
    // By night the quoted part is darkened from the finished background, so a change to that shade
    // moves this one too. By day both start from the note colour itself.
    out.backReplied = night ? Utility::darkenColor(out.back, 0.2) : Utility::lightenColor(c, 0.9);
  } else {
    out.back = night ? Utility::darkenColor(c, 0.6) : Utility::lightenColor(c, 1);
    out.backReplied = night ? Utility::darkenColor(c, 0.3) : Utility::lightenColor(c, 0.7);
  }
  out.text = FColors::secondaryTextColor;
  // The time a shade dimmer than the text, as far as the bubble lets it still be read; a little
  // over 4.5:1, as the cores of its small glyphs come out lighter than their colour.
  out.time = Utility::readableOn(Utility::lightenColor(out.text, 0.4), out.back, 5);
  return out;
}

// Builds the line with the time and, if known, the number of views. The parent owns the row. The
// colour is used for the time, the count and the eye alike, so the caller passes one already
// chosen to be readable on the card.
QWidget* chatTimeRow(const ChatMessage& message, const QColor& color, bool mine, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("chatTimeRow"));
  // Own messages read right to left, others' left to right.
  row->setLayoutDirection(mine ? Qt::RightToLeft : Qt::LeftToRight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 4);
  line->setSpacing(4);
  line->addSpacing(15);
  auto* time = new QLabel(calendar::DateUtil::getTime(message.created), row);
  time->setObjectName(QStringLiteral("chatTime"));
  time->setFont(appFont(12));
  QPalette pal = time->palette();
  pal.setColor(QPalette::WindowText, color);
  time->setPalette(pal);
  line->addWidget(time);
  if (message.metadata && message.metadata->is_object()) {
    const auto seen = message.metadata->find("seen");
    // The count appears only for a whole number: a "seen" stored as text or as a fraction leaves
    // the time standing alone.
    if (seen != message.metadata->end() && seen->is_number_integer()) {
      line->addSpacing(6);
      auto* count = new QLabel(QString::fromStdString(localdb::Util::putComma(seen->get<std::int64_t>())), row);
      count->setObjectName(QStringLiteral("chatSeen"));
      count->setFont(appFont(12));
      count->setPalette(pal);
      line->addWidget(count);
      auto* eye = new QLabel(row);
      eye->setPixmap(FIcons::pixmap(QStringLiteral("eye"), color, 22, row->devicePixelRatioF()));
      line->addWidget(eye);
    }
  }
  // The stretch takes the spare room at the far end, which keeps the time at the side where the
  // row's direction begins.
  line->addStretch(1);
  return row;
}

// --- labels ---

ChatRunLabel::ChatRunLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Plain text keeps QLabel from reading markup in a message. The label's own drawing is not used:
  // layOut does both the measuring and the line breaking.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

// Breaks the text into lines at the given width and returns the widest natural line and the total
// height. The size hint, heightForWidth, textRect and painting all go through here; a setting
// changed in just one of them would make the text wrap differently from its measured size.
QSizeF ChatRunLabel::layOut(QTextLayout& layout, qreal width) const {
  QString shown = text();
  // QTextLayout handles a single paragraph and does not break at a newline, while the line
  // separator character forces a break inside it.
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(shown);
  layout.setFont(font());
  QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask));
  option.setTextDirection(layoutDirection());
  // A word wider than the bubble (a long Latin word glued to a Persian one, an address) breaks
  // inside itself rather than running past the bubble's edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal y = 0;
  qreal widest = 0;
  layout.beginLayout();
  // Each new line begins where the one before it ended, so its width has to be set before the next
  // is created.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return {widest, y};
}

QSize ChatRunLabel::sizeHint() const {
  // Measured by the layout that draws it, direction runs and all: a line mixing Persian and Latin
  // can take more room than its plain advance.
  QTextLayout layout(QString(), font(), const_cast<ChatRunLabel*>(this));
  // With practically unlimited width, lines end only at the breaks in the text itself.
  const QSizeF natural = layOut(layout, QWIDGETSIZE_MAX);
  const QMargins m = contentsMargins();
  // Rounded up, with one pixel to spare, so that a fraction lost in the conversion cannot push the
  // last word onto another line: a natural width of 120.2 becomes 122 plus the margins.
  const int w = static_cast<int>(std::ceil(natural.width())) + 1 + m.left() + m.right();
  return {w, heightForWidth(w)};
}

// One line high and 30 wide, so a layout may squeeze the label far below its natural width and let
// it wrap.
QSize ChatRunLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {30, QFontMetrics(font()).height() + m.top() + m.bottom()};
}

int ChatRunLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  QTextLayout layout(QString(), font(), const_cast<ChatRunLabel*>(this));
  // At least 1 is passed on, since margins wider than the label would otherwise give a negative
  // line width.
  const QSizeF laid = layOut(layout, std::max(1, width - m.left() - m.right()));
  return static_cast<int>(std::ceil(laid.height())) + m.top() + m.bottom();
}

// Centres the text vertically. Text taller than its area starts at the top, so the overflow is
// lost at the bottom and the first line stays visible.
QPointF ChatRunLabel::origin(const QSizeF& laid) const {
  const QRect area = contentsRect();
  return {static_cast<qreal>(area.left()), area.top() + std::max(0.0, (area.height() - laid.height()) / 2)};
}

// Gives the area the drawn lines cover, in the label's coordinates. It repeats the layout and
// origin of paintEvent and must stay in step with it.
QRectF ChatRunLabel::textRect() const {
  QTextLayout layout(QString(), font(), const_cast<ChatRunLabel*>(this));
  const QSizeF laid = layOut(layout, contentsRect().width());
  QRectF covered;
  for (int i = 0; i < layout.lineCount(); ++i) covered |= layout.lineAt(i).naturalTextRect();
  return covered.translated(origin(laid));
}

void ChatRunLabel::paintEvent(QPaintEvent*) {
  QTextLayout layout(QString(), font(), this);
  const QSizeF laid = layOut(layout, contentsRect().width());
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  layout.draw(&p, origin(laid));
}

ChatElidedLabel::ChatElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFullText(text);
}

// Folds the text into one line: "a\r\nb" becomes "a b". The size hint is measured from the folded
// text, hence the geometry update.
void ChatElidedLabel::setFullText(const QString& text) {
  full_ = text;
  full_.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
  setText(full_);
  updateGeometry();
  update();
}

// Capped so that a long text does not ask for a very wide label: an advance of 250 asks for 254,
// one of 900 for 400. What does not fit is elided when painting.
QSize ChatElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  return {std::min(fm.horizontalAdvance(full_) + 4, 400), fm.height() + 2};
}

QSize ChatElidedLabel::minimumSizeHint() const { return {20, QFontMetrics(font()).height() + 2}; }

void ChatElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  // The text is shortened on each paint from the whole string, so widening the label brings the
  // hidden part back.
  const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, width());
  p.drawText(rect(), Qt::AlignVCenter | (alignment() & Qt::AlignHorizontal_Mask), shown);
}

// --- the plain bubble ---

ChatPlainBubble::ChatPlainBubble(const ChatMessage& message, const ChatBubbleContext& context, QWidget* parent)
    : ChatBubbleRow(message, context, 450, parent) {
  setObjectName(QStringLiteral("chatPlainBubble"));
  const ChatBubbleColors colors = ChatBubbleColors::of(context.colorIndex, isMine());
  auto* card = new ChatBubbleCard(colors.back, isMine(), this);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 8, 12, 2);
  column->setSpacing(4);
  QString kind;
  QString icon;
  switch (message.kind) {
    case ChatMessageKind::audio: kind = QStringLiteral("یادداشت صوتی"), icon = QStringLiteral("headphones"); break;
    case ChatMessageKind::image: kind = QStringLiteral("تصویر"), icon = QStringLiteral("image"); break;
    case ChatMessageKind::video: kind = QStringLiteral("ویدئو"), icon = QStringLiteral("play"); break;
    // Other kinds set neither a title nor an icon, so such a bubble consists of its caption, if it
    // has one, and the time.
    default: break;
  }
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  if (FIcons::exists(icon)) {
    auto* glyph = new QLabel(card);
    glyph->setPixmap(FIcons::pixmap(icon, colors.text, 22, devicePixelRatioF()));
    head->addWidget(glyph);
  }
  auto* title = new QLabel(kind, card);
  title->setFont(appFont(15, QFont::Bold));
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, colors.text);
  title->setPalette(pal);
  head->addWidget(title);
  head->addStretch(1);
  column->addLayout(head);
  const QString caption = QString::fromStdString(message.metadataText("message"));
  if (!caption.isEmpty()) {
    auto* text = new ChatRunLabel(caption, card);
    text->setObjectName(QStringLiteral("chatCaption"));
    text->setFont(appFont(16));
    text->setPalette(pal);
    column->addWidget(text);
  }
  column->addWidget(chatTimeRow(message, colors.time, isMine(), card));
  setCard(card);
}

// The event is accepted even when no menu opens, so a right click on a bubble that is not
// interactive does not travel on to the widgets around it.
void ChatPlainBubble::contextMenuEvent(QContextMenuEvent* event) {
  if (context().interactive && context().onMessageMenu) context().onMessageMenu(this, message());
  event->accept();
}

}  // namespace app
