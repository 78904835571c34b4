#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/app/bloc.h"
#include "app/chat/bloc/message_list_bloc.h"
#include "app/common/common_export.h"

class QLabel;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FChatView;
class FNetworkImage;
class MediaNoteDialog;
class ModalRoute;

// The conversation's wallpaper: the picture tiled at its own size (scale 2) with the second note
// colour added to it, at 90 % by day; by night on the night chat ground, at 30 %.
class FOLVAN_APP_EXPORT MessageListWallpaper : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDayOpacity = 0.9;
  static constexpr double kNightOpacity = 0.3;
  explicit MessageListWallpaper(QWidget* parent = nullptr);
  const QImage& tile() const { return tile_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage tile_;
};

// Route "message_list": one conversation under a header with its picture, name and number of
// members. Everybody reads; the conversation's admins get the input bar and, on any message, a
// menu to delete or edit it.
class LoadStateView;

class FOLVAN_APP_EXPORT MessageListPage : public QWidget {
  Q_OBJECT
 public:
  static const QString& emptyText();  // "هیچ پیامی در کانال ارسال نشده است!"
  static const QString& failedText();
  static const QString& deleteText();  // "بعد از حذف یادداشت ،قادر به برگرداندن آن نخواهید بود!"

  MessageListPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~MessageListPage() override;

  MessageListBloc& bloc() const { return *bloc_; }
  FChatView* chatView() const { return chat_; }
  // Over the messages while they are asked for, or when they could not be had.
  LoadStateView* loadState() const { return loadState_; }
  QWidget* header() const { return header_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* membersLabel() const { return members_; }
  MediaNoteDialog* mediaDialog() const { return mediaDialog_.get(); }

  // The message context action: for an admin the menu "حذف", "ویرایش"; nothing for others.
  QPointer<ModalRoute> messageContext(QWidget* context, const ChatMessage& message);
  QPointer<ModalRoute> deleteMessage(const ChatMessage& message);
  void openMediaDialog(const QString& path);
  void back();

  // "تعداد اعضاء " and the number with thousands separators (nothing when absent or negative).
  static QString membersText(const std::optional<std::int64_t>& count);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const MessageListState& state);

  repository::ApplicationRepository& repository_;
  BlocPtr<MessageListBloc> bloc_;
  QWidget* header_ = nullptr;
  FNetworkImage* image_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* members_ = nullptr;
  QWidget* chatArea_ = nullptr;
  MessageListWallpaper* wallpaper_ = nullptr;
  FChatView* chat_ = nullptr;
  LoadStateView* loadState_ = nullptr;
  std::unique_ptr<MediaNoteDialog> mediaDialog_;
  QString shownImage_;
};

}  // namespace app
