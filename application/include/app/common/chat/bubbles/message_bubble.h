#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/common/chat/chat_message.h"
#include "app/common/chat/chat_note_actions.h"
#include "app/common/common_export.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace app {

class ModalRoute;

// What the chat view hands every media bubble on each build.
struct FOLVAN_APP_EXPORT BubbleInputs {
  ChatMessage message;
  ChatAuthor user;  // the signed-in person; equal author ids mark the user's own message
  int colorIndex = 0;
  // The list asks for the author's name above the message (the first of another's group).
  bool showName = false;
  bool interactive = true;
  // Receives reply, edit and delete (the notes of a file). Without it those entries and the
  // swipes are off unless `prepareBySignals` says the host takes them from the signals.
  QPointer<ChatNoteActions> noteActions;
  bool prepareBySignals = false;
  // The host's own menu for a message (a channel conversation's edit and delete).
  std::function<void(QWidget* context, const ChatMessage& message)> onMessageMenu;
  // The list's scroll requests; a tap on a quote asks it for the quoted message.
  ChatScrollController* chatKey = nullptr;
  // The chat view's own scroll to a message; used before `chatKey` when given.
  std::function<void(const std::string& messageId)> scrollToMessage;
  // Voice only: an updated copy of the message (its address made the downloaded file).
  std::function<void(const ChatMessage& message)> onMessageUpdated;
};

// The colours of a media bubble: from the conversation colour C, the side and the mode.
struct FOLVAN_APP_EXPORT BubbleColors {
  QColor noteColor;  // C
  QColor backColor;
  QColor backColorReplied;
  QColor textColor;
  QColor iconColor;
  QColor timeColor;  // the time row's, readable on backColor

  static BubbleColors of(int colorIndex, bool mine, bool night);
};

// The parts the voice, image and video bubbles share: the row across the chat holding the card
// on the author's side, the colours, the quote box, the time-and-views row, the context menu,
// the delete confirmation and the swipes. Subclasses fill the card's column.
class FOLVAN_APP_EXPORT MessageBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr int cardRadius = 21;
  static constexpr int minCardWidth = 50;
  static constexpr int maxCardWidth = 450;
  // A horizontal drag at least this long counts as a swipe.
  static constexpr int swipeDistance = 24;
  // Above and below the card.
  static constexpr int rowMargin = 5;

  static QString deleteTitle();    // "آیا مطمئن هستید؟"
  static QString deleteMessage();  // "بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!"

  ~MessageBubble() override;

  // New inputs from the chat view: colours and content follow them.
  void setInputs(BubbleInputs inputs);
  const BubbleInputs& inputs() const { return inputs_; }
  const ChatMessage& message() const { return inputs_.message; }
  bool isMine() const { return isMine_; }
  const BubbleColors& colors() const { return colors_; }
  // The caption (metadata "message"); empty when none.
  QString caption() const;
  // Reply, edit and delete have a receiver.
  bool preparesActions() const;

  // The texts of the entries a secondary click would offer now, in order; empty when it
  // would run the host's menu or show none.
  QStringList menuEntries() const;
  // The menu a secondary click at `globalPos` opens (the host's menu runs instead when the
  // entries are off and it gives one); nullptr when none opens.
  QMenu* showCustomMenu(const QPoint& globalPos);
  QPointer<ModalRoute> showDeleteDialog();
  // The end of a horizontal drag with its velocity in pixels per second (negative: leftwards).
  void handleHorizontalDrag(qreal velocity);
  void scrollToOriginalMessage(const std::string& messageId);
  QMenu* openMenu() const;

  QWidget* card() const { return card_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void replyRequested(const app::ChatMessage& message);
  void editRequested(const app::ChatMessage& message);
  void removeRequested(const QString& messageId);

 protected:
  explicit MessageBubble(BubbleInputs inputs, QWidget* parent);

  // Builds the card's content anew from the inputs; the column is empty when it is called.
  virtual void buildContent(QVBoxLayout* column) = 0;
  // Refreshes what changes without a rebuild; called after setInputs rebuilt the content.
  virtual void inputsChanged() {}
  void rebuild();

  // The author's name above the content when the inputs ask for it; nullptr otherwise.
  QWidget* buildAuthorName(QWidget* parent);
  // The quote of the answered message; nullptr when it answers none.
  QWidget* buildRepliedMessageSection(QWidget* parent);
  // Time, then the view count with an eye when "seen" holds a number. `rtl` lays it right to left.
  QWidget* buildTimeRow(bool rtl, QWidget* parent);
  // Square at the card's bottom corner on the author's side.
  bool squareBottomRight() const { return isMine_; }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  BubbleInputs inputs_;
  bool isMine_ = false;
  BubbleColors colors_;

 private:
  void initColors();
  // The card's width in a row that wide: its own wish within 50 and 450.
  int cardWidthFor(int width) const;
  void placeCard();
  void sendReply();
  void sendEdit();
  void sendRemove();

  QWidget* card_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QMenu> menu_;
  QPointF pressAt_;
  QElapsedTimer pressTime_;
  bool pressed_ = false;
};

// The card of a bubble: rounded by 21 except the square bottom corner on the author's side.
class FOLVAN_APP_EXPORT BubbleCard : public QWidget {
  Q_OBJECT
 public:
  explicit BubbleCard(QWidget* parent = nullptr);
  void setLook(const QColor& color, bool squareBottomRight);
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  bool squareBottomRight_ = true;
};

// The author's name of a bubble: first and last name, bold, in the writer's own colour made
// readable on the bubble's colour `back`.
FOLVAN_APP_EXPORT QLabel* chatAuthorName(const ChatAuthor& author, const QColor& back, QWidget* parent);

// A rounded rectangle path with its own radius at each corner.
FOLVAN_APP_EXPORT QPainterPath roundedPath(const QRectF& rect, qreal topLeft, qreal topRight, qreal bottomRight,
                                           qreal bottomLeft);

}  // namespace app
