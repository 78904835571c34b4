#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/app/bloc.h"
#include "app/channel/bloc/channel_bloc.h"
#include "app/common/common_export.h"

class QLabel;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class FInputView2;
class UploadImageView;

// The channel page (route "channel"): the channel's picture, title, slogan and link, the link's
// server check as it is typed, and submit, edit and delete.
class FOLVAN_APP_EXPORT ChannelPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChannelPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~ChannelPage() override;

  ChannelBloc& bloc() const { return *bloc_; }

  // Where the picked picture goes before it is uploaded: by default the image cropper, whose
  // JPEG bytes come back through `done`.
  using Cropper = std::function<void(QWidget* context, const QString& path, std::function<void(QByteArray)> done)>;
  static Cropper& cropper();
  // The picker of one image; a path, or empty when the user picked none. Tests put their own.
  using ImagePicker = std::function<QString(QWidget* context)>;
  static ImagePicker& imagePicker();

  // The base of the public pages, as shown before the link input.
  static QString siteBase();

  // Starts the picture selection (the camera button).
  void selectImage();
  // Asks for confirmation, then deletes the channel.
  void confirmRemove();

  static constexpr const char* titleName = "channelTitleInput";
  static constexpr const char* descName = "channelDescInput";
  static constexpr const char* linkName = "channelLinkInput";
  static constexpr const char* validityName = "channelLinkValidity";
  static constexpr const char* submitName = "channelSubmit";
  static constexpr const char* editName = "channelEdit";
  static constexpr const char* removeName = "channelRemove";
  static constexpr const char* cameraName = "channelCamera";
  static constexpr const char* pageTitleName = "channelPageTitle";

 private:
  void render(const ChannelState& state);
  void build(const ChannelState& state);
  void upload(const QByteArray& bytes);

  BlocPtr<ChannelBloc> bloc_;
  QWidget* content_ = nullptr;
  bool built_ = false;
  bool left_ = false;
  QPointer<QLabel> validity_;
  QPointer<QWidget> validityRow_;
  QPointer<QWidget> validityIcon_;
  QPointer<FButton> submit_;
  QPointer<FButton> edit_;
  QPointer<UploadImageView> imageView_;
};

}  // namespace app
