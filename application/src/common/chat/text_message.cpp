/*
 * Draws a text message as a card and handles the gestures on it. The constructor builds the card
 * once: author, quote, text runs with file cards in place of their tags, and the time row.
 * Afterwards the context decides the behaviour: with noteActions set, a right click opens the own
 * menu and a sideways swipe replies or edits; without it, a right click or a hold runs the host's
 * onMessageMenu, if there is one. Nothing reacts on a context that is not interactive, except a
 * tap on the quote.
 */
#include "app/common/chat/text_message.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "host_menu_press.h"
#include "app/common/chat/bubbles/message_bubble.h"
#include "app/common/chat/chat_note_actions.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_network_image.h"
#include "local_database/util/util.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  // Without this QLabel guesses the format, and a name that looks like HTML would be rendered as
  // markup.
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

// A square thumbnail of a replied message's kind: a white glyph on the conversation colour.
class ReplyKindThumb : public QWidget {
 public:
  ReplyKindThumb(const QString& icon, const QColor& back, QWidget* parent) : QWidget(parent), icon_(icon), back_(back) {
    setFixedSize(60, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, back_);
    // The 30-wide glyph is centred in the 60-wide square: (60 - 30) / 2 = 15 on each side.
    FIcons::paint(p, QRectF(15, 15, 30, 30), icon_, Qt::white);
  }

 private:
  QString icon_;
  QColor back_;
};

// The quote box: its colour, corner radius 4 and a 3-wide line of the conversation colour
// along its right edge.
class ReplyQuoteBox : public QWidget {
 public:
  ReplyQuoteBox(const QColor& back, const QColor& line, QWidget* parent) : QWidget(parent), back_(back), line_(line) {
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, back_);
    // The clip makes the line follow the rounded corners; unclipped, its square ends would stick
    // out of the box.
    p.setClipPath(path);
    p.fillRect(QRectF(width() - 3, 0, 3, height()), line_);
  }
  // Accepting the press makes this box receive the release. It also keeps the press from
  // TextMessage, so neither a hold nor a swipe starts on the quote.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Dragging off the box before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }

 private:
  QColor back_;
  QColor line_;
};

}  // namespace

// Cuts the text at tags of digits between two hashes. "a #12# b" gives "a ", "#12#" with code 12,
// and " b". Runs are pieces of what fixNumbers returned, not of the raw text, and matching is done
// on that result too.
std::vector<TextMessage::Run> TextMessage::splitTags(const std::string& text) {
  const QString shown = QString::fromStdString(localdb::Util::fixNumbers(text));
  static const QRegularExpression tag(QStringLiteral("#([0-9]+)#"));
  std::vector<Run> runs;
  qsizetype from = 0;
  for (auto it = tag.globalMatch(shown); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Tags that touch, or one at the very start, leave no empty run before them.
    if (m.capturedStart() > from) runs.push_back({shown.mid(from, m.capturedStart() - from), std::nullopt});
    // The run keeps the hashes, so buildCard can show the tag as written when no file card is
    // available.
    runs.push_back({m.captured(0), m.captured(1).toStdString()});
    from = m.capturedEnd();
  }
  // An empty text still gives one empty run, so callers have at least one to show.
  if (from < shown.size() || runs.empty()) runs.push_back({shown.mid(from), std::nullopt});
  return runs;
}

TextMessage::TextMessage(const ChatMessage& message, bool showName, const ChatBubbleContext& context,
                         QWidget* parent)
    : ChatBubbleRow(message, context, kWidth, parent) {
  setObjectName(QStringLiteral("chatTextMessage"));
  // Built after the base is constructed, because buildCard reads message() and context() from it.
  setCard(buildCard(showName));
}

QWidget* TextMessage::buildCard(bool showName) {
  const ChatMessage& m = message();
  const ChatBubbleColors colors = ChatBubbleColors::of(context().colorIndex, isMine());
  auto* card = new ChatBubbleCard(colors.back, isMine(), this);
  card->setObjectName(QStringLiteral("chatTextCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(6, 6, 6, 2);
  column->setSpacing(2);
  if (showName) {
    QLabel* l = chatAuthorName(m.author, colors.back, card);
    l->setContentsMargins(6, 0, 6, 0);
    column->addWidget(l);
  }
  if (m.repliedMessage) column->addWidget(buildQuote(*m.repliedMessage, colors, card));
  for (const Run& run : splitTags(m.text)) {
    // A null card is not an error: the run falls through and its tag is shown as ordinary text.
    QWidget* fileBox = run.code ? fileCard(*run.code, card) : nullptr;
    if (fileBox) {
      column->addWidget(fileBox, 0, Qt::AlignHCenter);
      continue;
    }
    // Drops blank runs, such as the space in "#1# #2#", so that no blank line stands between two
    // cards. An empty run keeps its label, and so does a blank one when nothing is in the column
    // yet.
    if (run.text.trimmed().isEmpty() && !run.text.isEmpty() && column->count() > 0) continue;
    auto* text = new ChatRunLabel(run.text, card);
    text->setObjectName(QStringLiteral("chatText"));
    text->setFont(appFont(18));
    text->setContentsMargins(4, 4, 4, 4);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, colors.text);
    text->setPalette(pal);
    column->addWidget(text);
  }
  column->addWidget(chatTimeRow(m, colors.time, isMine(), card));
  return card;
}

QWidget* TextMessage::buildQuote(const ChatMessage& replied, const ChatBubbleColors& colors, QWidget* parent) {
  const QColor c = Utility::getNoteColor(context().colorIndex);
  auto* box = new ReplyQuoteBox(colors.backReplied, Utility::enrichColor(c, 0.5), parent);
  box->setObjectName(QStringLiteral("chatQuote"));
  const std::string id = replied.id;
  QPointer<TextMessage> self = this;
  // The handler keeps its own copy of the id and a guarded pointer, so a late tap finds a null
  // pointer instead of a deleted message.
  box->onTap = [self, id] {
    if (self && self->context().scrollToMessage) self->context().scrollToMessage(id);
  };
  auto* row = new QHBoxLayout(box);
  // The right margin is wider because the box paints its 3-wide line there, which leaves 7 between
  // line and texts.
  row->setContentsMargins(6, 6, 10, 6);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* author = label(QString::fromStdString(replied.author.firstName), appFont(16, QFont::Bold),
                       Utility::getColorFromUsername(QString::fromStdString(replied.author.id)), box);
  texts->addWidget(author);
  QString line;
  // Captions and the voice line use the primary colour at half opacity; a replied text replaces it
  // with a solid grey chosen by night mode.
  QColor lineColor = FColors::primaryTextColor;
  lineColor.setAlphaF(0.5);
  int size = 14;
  switch (replied.kind) {
    case ChatMessageKind::text:
      line = QString::fromStdString(replied.text);
      lineColor = FColors::nightMode ? QColor(0x9E9E9E) : QColor(0x424242);
      break;
    case ChatMessageKind::image:
    case ChatMessageKind::video: line = QString::fromStdString(replied.metadataText("message")); break;
    case ChatMessageKind::audio: line = QStringLiteral("یادداشت صوتی"); break;
    case ChatMessageKind::custom: break;
  }
  auto* shown = new ChatElidedLabel(line, box);
  shown->setObjectName(QStringLiteral("chatQuoteText"));
  shown->setFont(appFont(size));
  QPalette pal = shown->palette();
  pal.setColor(QPalette::WindowText, lineColor);
  shown->setPalette(pal);
  texts->addWidget(shown);
  // The texts at the right, the thumbnail left of them, whatever the direction around.
  box->setLayoutDirection(Qt::RightToLeft);
  // The stretch gives the texts all the width the thumbnail leaves, or the whole row for texts and
  // custom messages, which have none.
  row->addLayout(texts, 1);
  switch (replied.kind) {
    case ChatMessageKind::image: {
      FNetworkImage::Options o;
      o.url = QString::fromStdString(replied.address);
      o.width = 60;
      o.height = 60;
      o.fit = ImageFit::cover;
      o.borderRadius = 5;
      auto* image = new FNetworkImage(o, box);
      image->setFixedSize(60, 60);
      row->addWidget(image);
      break;
    }
    case ChatMessageKind::video:
      row->addWidget(new ReplyKindThumb(QStringLiteral("play"), Utility::darkenColor(c, 0.3), box));
      break;
    case ChatMessageKind::audio:
      row->addWidget(new ReplyKindThumb(QStringLiteral("headphones"), Utility::darkenColor(c, 0.3), box));
      break;
    default: break;
  }
  return box;
}

// Returns null when there is no repository, no hook, or the hook makes nothing for this code. The
// caller then shows the tag itself.
QWidget* TextMessage::fileCard(const std::string& code, QWidget* parent) {
  repository::ApplicationRepository* repo = context().repository;
  if (!repo || !ChatPageHooks::fileCard()) return nullptr;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("chatFileCard"));
  box->setFixedSize(kFileCardWidth, kFileCardHeight);
  QWidget* item = ChatPageHooks::fileCard()(*repo, code, box);
  if (!item) {
    // The box is already a child of the card, so without the delete it would stay there, empty and
    // outside the layout.
    delete box;
    return nullptr;
  }
  item->setObjectName(QStringLiteral("chatFileItem"));
  const QSize size = item->sizeHint();
  // No layout manages the item, so it is centred by hand. An item larger than the box gets a
  // negative offset and is cut evenly on both sides.
  item->setGeometry((kFileCardWidth - size.width()) / 2, (kFileCardHeight - size.height()) / 2, size.width(),
                    size.height());
  return box;
}

// --- the menu and the swipes ---

QStringList TextMessage::menuEntries() const {
  if (!context().interactive) return {};
  if (!context().noteActions) return {QStringLiteral("کپی")};
  // The position in this list is the value passed to onMenu and the index into showCustomMenu's
  // icons: 0 reply, 1 copy, 2 edit, 3 delete. A new entry in the middle would shift the meaning of
  // those after it.
  QStringList out{QStringLiteral("پاسخ به"), QStringLiteral("کپی")};
  if (isMine()) out << QStringLiteral("ویرایش") << QStringLiteral("حذف");
  return out;
}

void TextMessage::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted before the checks, so the parent does not get the event even when this bubble shows
  // no menu.
  event->accept();
  if (!context().interactive) return;
  if (!context().noteActions && context().onMessageMenu) {
    context().onMessageMenu(this, message());
    return;
  }
  showCustomMenu(event->globalPos());
}

void TextMessage::showCustomMenu(const QPoint& globalPos) {
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("chatMessageMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setFont(appFont(15));
  menu->setLayoutDirection(Qt::RightToLeft);
  menu->setStyleSheet(QStringLiteral("QMenu { border-radius: 12px; padding: 6px; } QMenu::item { min-height: 36px; "
                                     "padding: 0 16px 0 12px; }"));
  static const struct {
    int value;
    const char* icon;
  } icons[] = {{0, "reply"}, {1, "content-copy"}, {2, "pencil"}, {3, "delete"}};
  const QStringList entries = menuEntries();
  // The loop must take references into `entries`, because the index is computed from the entry's
  // address. For the fourth entry it is 3, which picks the delete icon and later reaches
  // confirmDelete.
  for (const QString& entry : entries) {
    // Without the file notes' holder the one entry is copy.
    const int value = context().noteActions ? static_cast<int>(&entry - entries.data()) : 1;
    QAction* action = menu->addAction(
        QIcon(FIcons::pixmap(QString::fromLatin1(icons[value].icon), FColors::secondaryTextColor, 18,
                             devicePixelRatioF())),
        entry);
    connect(action, &QAction::triggered, this, [this, value] { onMenu(value); });
  }
  menu_ = menu;
  // popup returns at once, unlike exec, so the menu lives on the heap and WA_DeleteOnClose frees
  // it.
  menu->popup(globalPos);
}

void TextMessage::onMenu(int value) {
  ChatNoteActions* actions = context().noteActions;
  switch (value) {
    case 0:
      if (actions) actions->prepareReply(message());
      break;
    // Copies the message's own text, without the digit changes splitTags makes for display.
    case 1: Utility::copyToClipboard(QString::fromStdString(message().text), this); break;
    case 2:
      if (actions) actions->prepareEdit(message());
      break;
    case 3: confirmDelete(); break;
    default: break;
  }
}

void TextMessage::confirmDelete() {
  ConfirmBottomSheet sheet;
  sheet.message = QStringLiteral("بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!");
  // The handler captures the guarded holder and a copy of the id, not this widget, so confirming
  // after the holder is gone does nothing.
  QPointer<ChatNoteActions> actions = context().noteActions;
  const std::string id = message().id;
  sheet.onConfirm = [actions, id] {
    if (actions) actions->remove(id);
  };
  sheet.show(this);
}

void TextMessage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Global coordinates keep the swipe distance right even if the bubble moves under the pointer
    // during the press.
    pressAt_ = event->globalPosition();
    // The hold needs noteActions to be absent and the swipe needs it present, so one press cannot
    // trigger both.
    if (context().interactive && !context().noteActions && context().onMessageMenu) {
      hostmenupress::start(this, [this] { context().onMessageMenu(this, message()); });
    }
  }
  event->accept();
}

void TextMessage::mouseReleaseEvent(QMouseEvent* event) {
  // Comes before the early returns, so the release of any button ends a pending hold.
  hostmenupress::stop(this);
  if (event->button() != Qt::LeftButton || !pressAt_) return;
  const QPointF d = event->globalPosition() - *pressAt_;
  // Cleared before the checks below, so a refused swipe leaves no start point for a later release.
  pressAt_.reset();
  ChatNoteActions* actions = context().noteActions;
  if (!context().interactive || !actions) return;
  // A swipe must be long enough and more sideways than vertical: a move of (-80, 90) is refused as
  // vertical, and so is an exact diagonal.
  if (std::abs(d.x()) < kSwipeDistance || std::abs(d.x()) <= std::abs(d.y())) return;
  // Leftwards replies to anyone's message; rightwards edits, and only one's own.
  if (d.x() < 0)
    actions->prepareReply(message());
  else if (isMine())
    actions->prepareEdit(message());
}

}  // namespace app
