/*
 * Holds what chat bubbles have in common: the coloured card and its size, the author's name, the
 * quoted message, the time row, the menu and the sideways swipe. The constructor makes an empty
 * card. A derived class then calls rebuild(), which clears the column and has buildContent() fill
 * it, and setInputs() repeats this with new colours for a changed message. Menu entries and swipes
 * both end in sendReply() or sendEdit(), and a confirmed delete in sendRemove(). These call the
 * note actions object if there is one and emit a signal either way. With no such object or signal
 * use set up, the host's own menu callback takes over.
 */
#include "app/common/chat/bubbles/message_bubble.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "../host_menu_press.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/text_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/text_label.h"
#include "app/common/chat/chat_note_actions.h"
#include "local_database/util/date_utils.h"
#include "local_database/util/util.h"

namespace app {

// Runs clockwise from the top edge, with radii in the order top left, top right, bottom right,
// bottom left. A radius of 0 skips the arc and leaves a sharp corner. Radii aren't limited here,
// so two on one side must not add up to more than that side.
QPainterPath roundedPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl) {
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // Qt counts angles counter-clockwise from three o'clock, so a start of 90 with a sweep of -90
  // goes from the top of the circle to its right side.
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

// Derives the whole palette from one note colour. The order counts, as the quote colour of one's
// own messages at night and the time colour are both worked out from backColor.
BubbleColors BubbleColors::of(int colorIndex, bool mine, bool night) {
  BubbleColors c;
  c.noteColor = Utility::getNoteColor(colorIndex);
  const QColor& C = c.noteColor;
  if (mine) {
    c.backColor = night ? Utility::darkenColor(C, 0.3) : Utility::lightenColor(C, 0.5);
    c.backColorReplied = night ? Utility::darkenColor(c.backColor, 0.2) : Utility::lightenColor(C, 0.9);
  } else {
    c.backColor = night ? Utility::darkenColor(C, 0.8) : Utility::lightenColor(C, 1);
    if (night) c.backColor.setAlphaF(0.8);
    c.backColorReplied = night ? Utility::darkenColor(C, 0.3) : Utility::lightenColor(C, 0.7);
  }
  c.textColor = FColors::secondaryTextColor;
  c.iconColor = FColors::cardTitle;
  // The time a shade dimmer than the text, as far as the bubble lets it still be read; a little
  // over 4.5:1, as the cores of its small glyphs come out lighter than their colour.
  c.timeColor = Utility::readableOn(Utility::lightenColor(c.textColor, 0.4), c.backColor, 5);
  return c;
}

// ---- BubbleCard ----

BubbleCard::BubbleCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("bubbleCard")); }

void BubbleCard::setLook(const QColor& color, bool squareBottomRight) {
  color_ = color;
  squareBottomRight_ = squareBottomRight;
  update();
}

void BubbleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal r = MessageBubble::cardRadius;
  // One bottom corner is square and the other round, which points the card to one side of the
  // chat.
  p.fillPath(roundedPath(rect(), r, r, squareBottomRight_ ? 0 : r, squareBottomRight_ ? r : 0), color_);
}

// ---- the quote box ----

namespace {

// A box that reports a click on itself.
class QuoteBox : public QWidget {
 public:
  // The constructor takes two colours: the fill and the strip along the right edge.
  QuoteBox(QColor back, QColor line, QWidget* parent) : QWidget(parent), back_(back), line_(line) {
    setObjectName(QStringLiteral("bubbleQuote"));
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 4, 4);
    p.fillPath(path, back_);
    // The clip makes the 3-pixel strip follow the rounded corners on the right.
    p.setClipPath(path);
    p.fillRect(QRectF(width() - 3, 0, 3, height()), line_);
  }
  // Takes only the left button, so that the release comes back here. Other buttons are passed on
  // to the bubble, and a left press on the quote doesn't start a swipe.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      e->accept();
    } else {
      e->ignore();
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the box is no tap and is passed on.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
      e->accept();
      onTap();
    } else {
      e->ignore();
    }
  }

 private:
  QColor back_, line_;
};

// A square of colour with a white icon: the quote's stand-in for a video or a voice note.
class KindThumb : public QWidget {
 public:
  KindThumb(QColor color, QString icon, QWidget* parent) : QWidget(parent), color_(color), icon_(std::move(icon)) {
    // The same 60 pixels as the picture thumbnail, so quotes of each kind line up.
    setFixedSize(60, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 5, 5);
    p.fillPath(path, color_);
    // Centred: 15 + 30 + 15 makes 60.
    FIcons::paint(p, QRectF(15, 15, 30, 30), icon_, Qt::white);
  }

 private:
  QColor color_;
  QString icon_;
};

}  // namespace

QMenu* MessageBubble::openMenu() const { return menu_; }

// Asks "Are you sure?" in Persian.
QString MessageBubble::deleteTitle() { return QStringLiteral("آیا مطمئن هستید؟"); }
// Warns in Persian that a deleted note can't be brought back.
QString MessageBubble::deleteMessage() {
  return QStringLiteral("بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!");
}

// Leaves the column empty: a virtual call from here wouldn't reach the derived class's
// buildContent(), so each derived constructor has to call rebuild() itself.
MessageBubble::MessageBubble(BubbleInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  card_ = new BubbleCard(this);
  // The card is placed by hand and not by a layout of the bubble, so the bubble has to watch for
  // its layout requests.
  card_->installEventFilter(this);
  column_ = new QVBoxLayout(card_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // Last, because it colours and places the card and so needs both the card and its column.
  initColors();
}

// The card's wish, held between the minimum and the smaller of the maximum and the room there is.
// When the room is less than the minimum, the minimum wins: the inner max keeps the upper bound
// from falling below the lower one, which std::clamp requires.
int MessageBubble::cardWidthFor(int width) const {
  return std::clamp(card_->sizeHint().width(), minCardWidth, std::max(minCardWidth, std::min(maxCardWidth, width)));
}

int MessageBubble::heightForWidth(int width) const {
  const int cw = cardWidthFor(width);
  const int h = card_->hasHeightForWidth() ? card_->heightForWidth(cw) : card_->sizeHint().height();
  // Room above and below the card. placeCard() takes the same amount off again, so the two must
  // stay in step.
  return h + 2 * rowMargin;
}

QSize MessageBubble::sizeHint() const {
  const int w = cardWidthFor(maxCardWidth);
  return {w, heightForWidth(w)};
}

// Uses the same width rule as heightForWidth(), so the card's height belongs to the width it
// really gets.
void MessageBubble::placeCard() {
  const int cw = cardWidthFor(width());
  const int h = heightForWidth(width()) - 2 * rowMargin;
  // The user's own messages stand on the right, whatever the interface's direction.
  card_->setGeometry(isMine_ ? width() - cw : 0, rowMargin, cw, h);
}

void MessageBubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

bool MessageBubble::eventFilter(QObject* watched, QEvent* event) {
  // The card's content changed its size: ask for a new height, and place the card again.
  if (watched == card_ && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeCard();
  }
  // The event is only observed and goes on to the card.
  return QWidget::eventFilter(watched, event);
}

MessageBubble::~MessageBubble() {
  if (menu_) menu_->deleteLater();
}

void MessageBubble::initColors() {
  // A message counts as one's own when its author id equals the user's id. This comes first, since
  // the colours and the card's side depend on it.
  isMine_ = inputs_.message.author.id == inputs_.user.id;
  colors_ = BubbleColors::of(inputs_.colorIndex, isMine_, FColors::nightMode);
  static_cast<BubbleCard*>(card_)->setLook(colors_.backColor, squareBottomRight());
  placeCard();
}

// The order matters: the builders read colors_ and isMine_, so these are renewed before rebuild(),
// and inputsChanged() runs once the new content is in place.
void MessageBubble::setInputs(BubbleInputs inputs) {
  inputs_ = std::move(inputs);
  initColors();
  rebuild();
  inputsChanged();
}

void MessageBubble::rebuild() {
  // Taking the first item until none is left empties the column. Plain spacing has no widget, so
  // only its item is deleted.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Later: the rebuild may come from one of these widgets' own events.
      w->hide();
      // Takes the old widget out of the card at once, so it doesn't show beside the new content
      // while it waits for deletion.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller, and deleting the item doesn't delete its widget.
    delete item;
  }
  buildContent(column_);
}

// Tells whether the bubble offers reply, edit and delete itself, through the actions object or
// through its signals alone. If not, the host's menu callback is used where there is one.
bool MessageBubble::preparesActions() const { return !inputs_.noteActions.isNull() || inputs_.prepareBySignals; }

QString MessageBubble::caption() const { return QString::fromStdString(inputs_.message.metadataText("message")); }

QLabel* chatAuthorName(const ChatAuthor& author, const QColor& back, QWidget* parent) {
  auto* l = new QLabel(QString::fromStdString(author.firstName + " " + author.lastName), parent);
  l->setObjectName(QStringLiteral("chatAuthorName"));
  l->setFont(appFont(18, QFont::Bold));
  // A name that contains markup is shown as typed.
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  // The colour comes from the author's id and not the name, so it stays the same after a change of
  // name. It is then adjusted to be readable on the given background.
  pal.setColor(QPalette::WindowText,
               Utility::readableOn(Utility::getColorFromUsername(QString::fromStdString(author.id)), back));
  l->setPalette(pal);
  return l;
}

QWidget* MessageBubble::buildAuthorName(QWidget* parent) {
  // Callers have to test for null before adding the result to a layout.
  if (!inputs_.showName) return nullptr;
  QLabel* name = chatAuthorName(inputs_.message.author, colors_.backColor, parent);
  // In from the card's rounded corners, as the text bubble's name stands.
  name->setContentsMargins(16, 8, 16, 0);
  return name;
}

QWidget* MessageBubble::buildRepliedMessageSection(QWidget* parent) {
  const auto& replied = inputs_.message.repliedMessage;
  // The message answers no other one, so there is no quote.
  if (!replied) return nullptr;
  auto* outer = new QWidget(parent);
  auto* margin = new QVBoxLayout(outer);
  margin->setContentsMargins(10, 10, 10, 10);
  auto* box = new QuoteBox(colors_.backColorReplied, Utility::enrichColor(colors_.noteColor, 0.5), outer);
  margin->addWidget(box);
  // Copied into the callback, because setInputs() may have replaced the message by the time of the
  // tap.
  const std::string id = replied->id;
  QPointer<MessageBubble> self = this;
  box->onTap = [self, id] {
    if (self) self->scrollToOriginalMessage(id);
  };
  auto* row = new QHBoxLayout(box);
  // The extra 3 on the right is the width of the coloured strip that QuoteBox paints there.
  row->setContentsMargins(8, 8, 8 + 3, 8);
  row->setSpacing(5);
  // The thumbnail first, on the right-hand side.
  row->setDirection(QBoxLayout::RightToLeft);
  switch (replied->kind) {
    case ChatMessageKind::image: {
      FNetworkImage::Options o;
      o.url = QString::fromStdString(replied->address);
      o.width = 60;
      o.height = 60;
      o.fit = ImageFit::cover;
      o.borderRadius = 5;
      o.filterQuality = FilterQuality::low;
      o.placeholderIcon = QStringLiteral("image");
      o.iconColor = colors_.iconColor;
      auto* thumb = new FNetworkImage(o, box);
      thumb->setFixedSize(60, 60);
      row->addWidget(thumb);
      break;
    }
    case ChatMessageKind::video:
      row->addWidget(new KindThumb(Utility::darkenColor(colors_.noteColor, 0.3), QStringLiteral("play"), box));
      break;
    case ChatMessageKind::audio:
      row->addWidget(new KindThumb(Utility::darkenColor(colors_.noteColor, 0.3), QStringLiteral("headphones"), box));
      break;
    // Text and custom messages have no thumbnail, so their words take the whole row.
    default:
      break;
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const QString authorId = QString::fromStdString(replied->author.id);
  auto* name = TextUtil::buildMarquee(Utility::getColorFromUsername(authorId),
                                      QString::fromStdString(replied->author.firstName), 16, box);
  name->setFont(appFont(16, QFont::Bold));
  name->setObjectName(QStringLiteral("quoteName"));
  texts->addWidget(name);
  QString line;
  QColor lineColor = FColors::primaryTextColor;
  lineColor.setAlphaF(0.5);
  int lineSize = 14;
  // Picks the line under the name: text and custom messages give their own text, pictures and
  // videos their caption, and a voice note a fixed Persian phrase for "voice note". The
  // half-transparent colour set above stays for all but text and custom.
  switch (replied->kind) {
    case ChatMessageKind::text:
    case ChatMessageKind::custom:
      line = QString::fromStdString(replied->text);
      lineColor = FColors::nightMode ? QColor(0x9E9E9E) : QColor(0x424242);
      break;
    case ChatMessageKind::image:
    case ChatMessageKind::video:
      line = QString::fromStdString(replied->metadataText("message"));
      lineSize = FontSize::medium - 2;
      break;
    case ChatMessageKind::audio:
      line = QStringLiteral("یادداشت صوتی");
      lineSize = FontSize::medium - 2;
      break;
  }
  // simplified() turns line breaks and runs of spaces into single spaces, so a text of several
  // lines fits the one-line marquee.
  auto* text = TextUtil::buildMarquee(lineColor, line.simplified(), lineSize, box);
  text->setObjectName(QStringLiteral("quoteText"));
  texts->addWidget(text);
  row->addLayout(texts, 1);
  return outer;
}

// The flag sets the side from which the row fills: with rtl true the time stands at the right and
// the count and eye follow to its left.
QWidget* MessageBubble::buildTimeRow(bool rtl, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("bubbleTime"));
  row->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  const QColor color = colors_.timeColor;
  h->addSpacing(15);
  auto* time = textLabel(QString::fromStdString(localdb::DateUtils::getTime(inputs_.message.created)),
                         FontSize::xSmall, color, row);
  time->setObjectName(QStringLiteral("bubbleTimeText"));
  h->addWidget(time);
  const auto& meta = inputs_.message.metadata;
  // Each test guards the next: the metadata may be absent, not an object, lack the key or hold
  // something other than an integer. In those cases the row shows the time alone.
  if (meta && meta->is_object() && meta->contains("seen") && (*meta)["seen"].is_number_integer()) {
    h->addSpacing(8);
    auto* seen = textLabel(
        QString::fromStdString(localdb::Util::putComma((*meta)["seen"].get<std::int64_t>())), FontSize::xSmall, color,
        row);
    seen->setObjectName(QStringLiteral("bubbleSeen"));
    h->addWidget(seen);
    auto* eye = new QLabel(row);
    eye->setObjectName(QStringLiteral("bubbleEye"));
    // Drawn at the screen's pixel ratio, so the icon stays sharp on dense displays.
    eye->setPixmap(FIcons::pixmap(QStringLiteral("eye"), color, FontSize::large, devicePixelRatioF()));
    h->addWidget(eye);
  }
  h->addSpacing(15);
  // Takes up the spare width, so the items stay together at the starting side.
  h->addStretch(1);
  return row;
}

// Labels in Persian, in order: reply, copy, edit, delete. Copy needs a caption, and edit and
// delete need a message of one's own, so one's own picture without a caption gets reply, edit and
// delete. A bubble that doesn't prepare actions offers copy alone, and only if the host has no
// menu.
QStringList MessageBubble::menuEntries() const {
  if (!inputs_.interactive) return {};
  QStringList out;
  const bool copy = !caption().isEmpty();
  if (preparesActions()) {
    out << QStringLiteral("پاسخ به");
    if (copy) out << QStringLiteral("کپی");
    if (isMine_) out << QStringLiteral("ویرایش") << QStringLiteral("حذف");
  } else if (!inputs_.onMessageMenu && copy) {
    out << QStringLiteral("کپی");
  }
  return out;
}

// Returns the open menu, or null when the bubble isn't interactive, the host's callback has taken
// over or there is nothing to offer.
QMenu* MessageBubble::showCustomMenu(const QPoint& globalPos) {
  if (!inputs_.interactive) return nullptr;
  if (!preparesActions() && inputs_.onMessageMenu) {
    inputs_.onMessageMenu(this, inputs_.message);
    return nullptr;
  }
  const QStringList entries = menuEntries();
  if (entries.isEmpty()) return nullptr;
  // Closing also deletes the earlier menu, as each one is made with WA_DeleteOnClose.
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("bubbleMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setLayoutDirection(Qt::RightToLeft);
  menu->setFont(appFont(FontSize::small));
  menu->setStyleSheet(QStringLiteral("QMenu{background:%1;color:%2;border-radius:12px;padding:6px 0}"
                                     "QMenu::item{min-height:48px;padding:0 24px 0 16px}"
                                     "QMenu::icon{padding-right:12px}"
                                     "QMenu::item:selected{background:%3}")
                          .arg(FColors::cardBg.name(), FColors::primaryTextColor.name(),
                               FColors::secondaryBackground.name()));
  const QColor iconColor = FColors::primaryTextColor;
  QPointer<MessageBubble> self = this;
  const auto icon = [&](const char* name) { return QIcon(FIcons::pixmap(QString::fromLatin1(name), iconColor, 18)); };
  // Entries are matched by their label, so the wording must be the same here and in menuEntries().
  // An unmatched label falls through to delete, so a new entry needs a branch of its own.
  for (const QString& entry : entries) {
    if (entry == QStringLiteral("پاسخ به")) {
      menu->addAction(icon("reply"), entry, this, [self] {
        if (self) self->sendReply();
      });
    } else if (entry == QStringLiteral("کپی")) {
      menu->addAction(icon("content-copy"), entry, this, [self] {
        if (self) Utility::copyToClipboard(self->caption(), self);
      });
    } else if (entry == QStringLiteral("ویرایش")) {
      menu->addAction(icon("pencil"), entry, this, [self] {
        if (self) self->sendEdit();
      });
    } else {
      menu->addAction(icon("delete"), entry, this, [self] {
        if (self) self->showDeleteDialog();
      });
    }
  }
  menu_ = menu;
  // popup() returns at once while the menu stays open, so the actions run later and check that the
  // bubble still exists.
  menu->popup(globalPos);
  return menu;
}

QPointer<ModalRoute> MessageBubble::showDeleteDialog() {
  ConfirmBottomSheet sheet;
  sheet.title = deleteTitle();
  sheet.message = deleteMessage();
  QPointer<MessageBubble> self = this;
  // Nothing is removed until the user confirms, and by then the bubble may be gone.
  sheet.onConfirm = [self] {
    if (self) self->sendRemove();
  };
  return sheet.show(this);
}

// Only the sign of the velocity counts: to the left replies, to the right edits, and the latter
// works on one's own messages only. Zero has no direction and is ignored.
void MessageBubble::handleHorizontalDrag(qreal velocity) {
  if (!inputs_.interactive || !preparesActions() || velocity == 0) return;
  if (velocity < 0) {
    sendReply();
  } else if (isMine_) {
    sendEdit();
  }
}

// The host's callback goes first and the chat key is the fallback. With neither, a tap on the
// quote does nothing.
void MessageBubble::scrollToOriginalMessage(const std::string& messageId) {
  if (inputs_.scrollToMessage) inputs_.scrollToMessage(messageId);
  else if (inputs_.chatKey) inputs_.chatKey->scrollTo(messageId);
}

void MessageBubble::sendReply() {
  // The actions object is optional, while the signal is emitted in either case, so a host can work
  // with signals alone.
  if (inputs_.noteActions) inputs_.noteActions->prepareReply(inputs_.message);
  emit replyRequested(inputs_.message);
}

void MessageBubble::sendEdit() {
  if (inputs_.noteActions) inputs_.noteActions->prepareEdit(inputs_.message);
  emit editRequested(inputs_.message);
}

void MessageBubble::sendRemove() {
  // Removal passes only the id, where reply and edit hand over the whole message.
  if (inputs_.noteActions) inputs_.noteActions->remove(inputs_.message.id);
  emit removeRequested(QString::fromStdString(inputs_.message.id));
}

void MessageBubble::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  showCustomMenu(event->globalPos());
}

void MessageBubble::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  // Kept in screen coordinates, so the distance stays right even if the bubble moves under the
  // pointer.
  pressAt_ = event->globalPosition();
  pressTime_.start();
  // Only when the menu belongs to the host, the same condition under which showCustomMenu() calls
  // it.
  if (inputs_.interactive && !preparesActions() && inputs_.onMessageMenu) {
    hostmenupress::start(this, [this] { inputs_.onMessageMenu(this, inputs_.message); });
  }
  event->accept();
}

// Movement isn't followed live; the swipe is judged as a whole on release.
void MessageBubble::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void MessageBubble::mouseReleaseEvent(QMouseEvent* event) {
  // Comes before the early return, so that a release of any button ends the waiting press.
  hostmenupress::stop(this);
  if (!pressed_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  event->accept();
  const QPointF moved = event->globalPosition() - pressAt_;
  // A drag mostly sideways; a plain tap does nothing.
  if (std::abs(moved.x()) < swipeDistance || std::abs(moved.x()) < std::abs(moved.y())) return;
  // At least one millisecond, so a very quick release doesn't divide by zero. A move of 120 pixels
  // to the left in 200 ms gives -120 / 0.2 = -600 pixels per second, which handleHorizontalDrag()
  // takes as a reply.
  const qreal seconds = std::max<qint64>(1, pressTime_.elapsed()) / 1000.0;
  handleHorizontalDrag(moved.x() / seconds);
}

}  // namespace app
