#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "app/common/chat/chat_bubble_factory.h"

#include <QMenu>

namespace app {

// One text message of the chat view: the author's name when the list asks for it, the quote
// of the message it answers, the text with file tags ("#<code>#") drawn as the tagged file's
// card, and the time with the view count. A right click offers reply, copy and, on our own
// messages, edit and delete; a drag to the left prepares a reply, to the right on our own
// message an edit. Reply, edit and delete go to the file notes' state holder; without one the
// host's message menu runs, else a menu of copy alone.
class FOLVAN_APP_EXPORT TextMessage : public ChatBubbleRow {
  Q_OBJECT
 public:
  static constexpr int kWidth = 500;
  static constexpr int kFileCardWidth = 230;
  static constexpr int kFileCardHeight = 380;
  static constexpr int kSwipeDistance = 30;

  // A piece of the shown text: plain, or a file tag with its code.
  struct Run {
    QString text;
    std::optional<std::string> code;
    bool operator==(const Run&) const = default;
  };
  // The text with its digits made ASCII, cut at every "#<digits>#".
  static std::vector<Run> splitTags(const std::string& text);

  TextMessage(const ChatMessage& message, bool showName, const ChatBubbleContext& context, QWidget* parent = nullptr);

  // The menu shown now, while it is open.
  QMenu* menu() const { return menu_; }
  // The entries the menu offers, in order.
  QStringList menuEntries() const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* buildCard(bool showName);
  QWidget* buildQuote(const ChatMessage& replied, const ChatBubbleColors& colors, QWidget* parent);
  QWidget* fileCard(const std::string& code, QWidget* parent);
  void showCustomMenu(const QPoint& globalPos);
  void onMenu(int value);
  void confirmDelete();

  QPointer<QMenu> menu_;
  std::optional<QPointF> pressAt_;
};

}  // namespace app
