#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/chat/chat_list_layout.h"
#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"

class QFileDialog;
class QLabel;
class QVariantAnimation;

namespace app {

class ChatInput;
class ChatNoteActions;

// What the host gives the chat view on every build. The view owns no conversation data.
struct FOLVAN_APP_EXPORT FChatViewParams {
  std::vector<ChatMessage> messages;  // newest first
  ChatAuthor user;
  bool showUserAvatars = false;
  bool showUserNames = false;
  bool interactive = false;  // the input bar, the menus and the swipes
  std::function<void(const QString&)> onSendText;
  std::function<void(const QString&)> onMediaSelected;
  std::function<void(int index, const ChatMessage&)> onMessageUpdated;
  QString emptyText;
  std::function<void(QWidget* context, const ChatMessage&)> onMessageMenu;
  std::shared_ptr<ChatScrollController> scrollController;
  std::shared_ptr<TextController> inputController;
  std::optional<ChatMessage> selectedMessage;  // being edited
  std::optional<ChatMessage> repliedMessage;   // being answered
  std::function<void()> onCancelEdit;
  std::function<void(const QString&)> onAudioRecorded;
  std::function<void()> onPaletteTap;
  int colorIndex = 0;
  double messageMaxWidth = 500;
  std::function<void()> onVisitTap;
  std::function<QWidget*(const ChatMessage&, std::optional<int> width)> customMessageBuilder;
  // Where the bubbles send reply, edit and delete: the notes of a file; null in a channel.
  ChatNoteActions* noteActions = nullptr;
  // Where file tags are looked up.
  repository::ApplicationRepository* repository = nullptr;
};

// The date pill between days: the Jalali date, white on blue 900 at 70 %.
class FOLVAN_APP_EXPORT ChatDateSeparator : public QWidget {
  Q_OBJECT
 public:
  explicit ChatDateSeparator(std::int64_t time, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  QSize sizeHint() const override { return {200, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// The scrolling list of the chat, newest at the bottom. Rows are made as they come into view
// and kept once made; rows not yet made count with an estimated height.
class FOLVAN_APP_EXPORT ChatListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kScrollMs = 300;
  static constexpr int kHighlightMs = 3000;
  static const QColor& highlightColor();  // blue-grey 300 at 50 %

  explicit ChatListView(QWidget* parent = nullptr);

  using RowBuilder = std::function<QWidget*(const ChatListEntry& entry, QWidget* parent)>;
  // A new list. Rows of entries whose `keys` match a kept row are reused.
  void setEntries(std::vector<ChatListEntry> entries, std::vector<std::string> keys, RowBuilder builder);
  // Forgets every made row (the looks changed).
  void dropRows();

  // Centres the row of `key` in 300 ms and then highlights it for 3 s; false when not listed.
  bool scrollToKey(const std::string& key);
  void scrollToBottom();
  // The row of `key` once made; null otherwise.
  QWidget* rowOf(const std::string& key) const;
  // How many rows have been made.
  int madeRows() const;
  // The key highlighted now; empty when none.
  const std::string& highlighted() const { return highlighted_; }
  int contentHeight() const { return total_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Row {
    ChatListEntry entry;
    std::string key;
    QPointer<QWidget> widget;
    int height = 80;
    int y = 0;
    int measuredWidth = -1;
  };
  void relayout();
  int measure(Row& row, int width);

  std::vector<Row> rows_;
  RowBuilder builder_;
  std::unordered_map<std::string, QPointer<QWidget>> kept_;
  int total_ = 0;
  bool stickToBottom_ = true;
  bool laying_ = false;
  std::string highlighted_;
  QVariantAnimation* scroll_ = nullptr;
  QWidget* highlight_ = nullptr;
};

// One conversation: the list of bubbles with date pills, grouped by author, and below it the
// input bar when the user may write.
class FOLVAN_APP_EXPORT FChatView : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* mediaFilter = "تصویر و ویدئو (*.jpg *.png *.mp4 *.gif *.jpeg *.webp)";

  explicit FChatView(FChatViewParams params, QWidget* parent = nullptr);
  ~FChatView() override;

  // A new build from the host.
  void setParams(FChatViewParams params);
  const FChatViewParams& params() const { return params_; }

  ChatListView* list() const { return list_; }
  ChatInput* input() const { return input_; }
  QLabel* emptyLabel() const { return empty_; }
  // The file dialog of the attach button while it is open.
  QFileDialog* picker() const;
  // Opens the file dialog; each chosen file goes to `onMediaSelected`, in order.
  void pickMedia();
  // What the list shows, from the top.
  const std::vector<ChatListEntry>& entries() const { return entries_; }
  // Scrolls to the message and highlights it; nothing when it is not listed.
  void scrollToMessage(const std::string& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ChatBubbleContext bubbleContext();
  QWidget* buildRow(const ChatListEntry& entry, QWidget* parent);

  FChatViewParams params_;
  std::vector<ChatListEntry> entries_;
  ChatListView* list_ = nullptr;
  ChatInput* input_ = nullptr;
  QLabel* empty_ = nullptr;
  QPointer<QFileDialog> picker_;
  // What the made bubbles were built with; a change makes them anew.
  int builtColorIndex_ = -1;
  bool builtInteractive_ = false;
  bool builtNight_ = false;
};

}  // namespace app
