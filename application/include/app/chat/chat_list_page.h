#pragma once

#include <QWidget>

#include "api/models/chat.h"
#include "app/app/bloc.h"
#include "app/chat/bloc/chat_list_bloc.h"
#include "app/common/common_export.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class LoadStateView;

class FNetworkImage;
class ChatElidedLabel;

// One conversation of the list: its picture, name, last message, the message's date and the
// red count of messages waiting. A tap anywhere opens it.
class FOLVAN_APP_EXPORT ChatListItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBadgeHeight = 25;
  static const QColor& badgeColor();  // #D32F2F

  explicit ChatListItem(const api::ChatModel& chat, QWidget* parent = nullptr);

  const api::ChatModel& chat() const { return chat_; }
  // The red count; null when nothing waits.
  QLabel* badge() const { return badge_; }
  QLabel* dateLabel() const { return date_; }
  ChatElidedLabel* lastMessageLabel() const { return last_; }
  FNetworkImage* image() const { return image_; }

 signals:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  api::ChatModel chat_;
  FNetworkImage* image_ = nullptr;
  ChatElidedLabel* last_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* badge_ = nullptr;
};

// Route "chat_list": the conversations "پیام ها", at most 700 wide and centred.
class FOLVAN_APP_EXPORT ChatListPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChatListPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~ChatListPage() override;

  ChatListBloc& bloc() const { return *bloc_; }
  QList<ChatListItem*> items() const;
  // Said where the user has no conversation yet, once the server has answered.
  static const QString& emptyText();
  QLabel* emptyLabel() const { return empty_; }
  // While the list is asked for, or when it could not be had and none was shown before.
  LoadStateView* loadState() const { return loadState_; }
  static const QString& failedText();
  QWidget* list() const { return list_; }
  // Opens the conversation's messages; the list is read again when the user comes back.
  void open(const api::ChatModel& chat);

  // The side margin of the list in a window `windowWidth` wide.
  static int sideMargin(int windowWidth) { return windowWidth > 700 ? (windowWidth - 700) / 2 : 0; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const ChatListState& state);
  void relayout();

  BlocPtr<ChatListBloc> bloc_;
  QScrollArea* scroll_ = nullptr;
  QLabel* empty_ = nullptr;
  LoadStateView* loadState_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace app
