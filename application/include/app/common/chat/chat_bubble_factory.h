#pragma once

// Every bubble of the chat view comes from createChatBubble: the text bubble for texts, the
// media bubbles for voice, picture and video messages.

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "app/common/chat/chat_message.h"
#include "app/common/chat/chat_note_actions.h"
#include "app/common/common_export.h"

class QTextLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {


// What every bubble of one chat view shares.
struct FOLVAN_APP_EXPORT ChatBubbleContext {
  ChatAuthor user;  // the signed-in person; a message whose author id equals its id is our own
  int colorIndex = 0;
  bool interactive = false;
  double messageMaxWidth = 500;  // the widest any message may be
  // Where reply, edit and delete go: the notes of a file; null in a channel conversation.
  QPointer<ChatNoteActions> noteActions;
  // Where file tags are looked up; without it tags stay text.
  repository::ApplicationRepository* repository = nullptr;
  // The host's own menu for a message, when it gives one.
  std::function<void(QWidget* context, const ChatMessage& message)> onMessageMenu;
  // Scrolls the list to a message and highlights it; nothing when it is not listed.
  std::function<void(const std::string& messageId)> scrollToMessage;
  // A bubble changed its message (a voice note's address became the downloaded file).
  std::function<void(const ChatMessage& message)> onMessageUpdated;

  bool isMine(const ChatMessage& message) const { return message.author.id == user.id; }
};

// One message's row across the list: its card at the right for our own messages, else at the
// left, no wider than the kind allows, the host's maximum, or 84 % of the row.
class FOLVAN_APP_EXPORT ChatBubbleRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr double widthRatio = 0.84;

  ChatBubbleRow(ChatMessage message, ChatBubbleContext context, int kindWidth, QWidget* parent = nullptr);

  const ChatMessage& message() const { return message_; }
  const ChatBubbleContext& context() const { return context_; }
  bool isMine() const { return context_.isMine(message_); }
  QWidget* card() const { return card_; }
  // The widest the card may be in a row `rowWidth` wide.
  int cardMaxWidth(int rowWidth) const;
  // Another author's message keeps room for the author's picture beside it, which `visible`
  // shows (the last message of a group).
  void setAvatar(bool visible);
  QWidget* avatar() const { return avatar_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  // Places the card; called once by the subclass.
  void setCard(QWidget* card);
  void resizeEvent(QResizeEvent* event) override;

 private:
  ChatMessage message_;
  ChatBubbleContext context_;
  int kindWidth_ = 500;
  QWidget* card_ = nullptr;
  QWidget* avatar_ = nullptr;
};

// The rounded card of a bubble: every corner 21 round except the bottom one on the author's
// side, which is square.
class FOLVAN_APP_EXPORT ChatBubbleCard : public QWidget {
  Q_OBJECT
 public:
  ChatBubbleCard(const QColor& color, bool mine, QWidget* parent = nullptr);
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  bool mine_ = false;
};

// The row of `message` with its bubble. Texts get the text bubble; voice, pictures and videos
// their media bubble; anything else the plain bubble.
FOLVAN_APP_EXPORT ChatBubbleRow* createChatBubble(const ChatMessage& message, bool showName,
                                                  const ChatBubbleContext& context, QWidget* parent = nullptr);

// The plain bubble of a voice, picture or video message: its caption and time. A right click
// runs the host's message menu when it gives one.
class FOLVAN_APP_EXPORT ChatPlainBubble : public ChatBubbleRow {
  Q_OBJECT
 public:
  ChatPlainBubble(const ChatMessage& message, const ChatBubbleContext& context, QWidget* parent = nullptr);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class MessageBubble;

// A voice, picture or video message: the media bubble as the row's card, which places its own
// card on the author's side and takes reply, edit and delete from the context.
class FOLVAN_APP_EXPORT ChatMediaBubble : public ChatBubbleRow {
  Q_OBJECT
 public:
  ChatMediaBubble(const ChatMessage& message, bool showName, const ChatBubbleContext& context,
                  QWidget* parent = nullptr);
  MessageBubble* bubble() const { return bubble_; }

 private:
  MessageBubble* bubble_ = nullptr;
};

// A run of text that wraps inside its bubble but asks only for its widest line, so that short
// messages make narrow bubbles. Measured and drawn by one layout, right to left and left to right
// runs mixed, so the bubble holds the whole text; a word longer than the bubble breaks.
class FOLVAN_APP_EXPORT ChatRunLabel : public QLabel {
  Q_OBJECT
 public:
  ChatRunLabel(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
  // Where the lines are drawn, in the label's coordinates.
  QRectF textRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out in lines `width` wide; the widest line's width and the height.
  QSizeF layOut(QTextLayout& layout, qreal width) const;
  // The top left corner of lines that take `laid`, centred in the height.
  QPointF origin(const QSizeF& laid) const;
};

// One line cut with an ellipsis at whatever width it gets; `fullText` is the whole line.
class FOLVAN_APP_EXPORT ChatElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ChatElidedLabel(const QString& text, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString full_;
};

// The colours a bubble derives from the conversation colour and the mode.
struct FOLVAN_APP_EXPORT ChatBubbleColors {
  QColor back;
  QColor backReplied;
  QColor text;
  QColor time;
  static ChatBubbleColors of(int colorIndex, bool mine);
};

// "HH:mm", then the view count with an eye when the metadata holds "seen".
FOLVAN_APP_EXPORT QWidget* chatTimeRow(const ChatMessage& message, const QColor& color, bool mine,
                                       QWidget* parent = nullptr);

}  // namespace app
