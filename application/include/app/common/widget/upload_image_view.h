#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/media_model.h"
#include "app/navigation/owned_task.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class UploadImageView;

// Starts the upload of the medium of the tile bound to it: pictures are compressed first, the
// result goes through the upload repository, progress and outcome go into the tile (whichever
// tile is bound when they come), and the address to the caller.
class FOLVAN_APP_EXPORT UploadController : public QObject {
  Q_OBJECT
 public:
  using OnDone = std::function<void(const std::optional<QString>& address)>;

  explicit UploadController(QObject* parent = nullptr) : QObject(parent) {}

  // The uploaded address, or nothing. `onDone` hears the same, except when no tile is bound
  // (then it is not called). A second call while an upload of the medium runs answers nothing
  // through `onDone` at once. A failure (the picture could not be compressed, the file or the
  // server refused) leaves the tile in its failed state with the retry action.
  [[nodiscard]] OwnedTask<std::optional<QString>> upload(OnDone onDone = {});

  UploadImageView* view() const { return _view; }

 private:
  friend class UploadImageView;
  QPointer<UploadImageView> _view;
};

// An attached medium as a tile: its picture or the icon of its kind, and its upload: the sizes
// sent (or that it is being reduced), a turning progress ring, a failure overlay that retries, a remove
// button and an optional cover badge.
class FOLVAN_APP_EXPORT UploadImageView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::function<void()> onRemove;
    std::function<void()> onRetry;
    // Without it, tapping the failure overlay does nothing.
    UploadController::OnDone onUploaded;
    // A click or right click on the tile (outside its failure overlay and remove control), at
    // the point in global coordinates: where the views above open their menu.
    std::function<void(const QPoint& at)> onTap;
    ImageShape shape = ImageShape::rectangle;
    int uploadType = 2;
    bool isCover = false;
    ImageFit fit = ImageFit::cover;
    // The root repository; by default the one of the interface holding the tile.
    repository::ApplicationRepository* repository = nullptr;
  };

  static constexpr qreal radius = 15;

  UploadImageView(std::shared_ptr<MediaModel> media, UploadController* controller, Options options,
                  QWidget* parent = nullptr);
  ~UploadImageView() override;

  // The tile built again with new parameters: binds the controller again; the sizes sent and
  // the compressing flag stay.
  void rebuild(std::shared_ptr<MediaModel> media, UploadController* controller, Options options);

  const std::shared_ptr<MediaModel>& media() const { return _media; }
  UploadController* controller() const { return _controller; }
  const Options& options() const { return _options; }
  repository::ApplicationRepository* repository() const;

  // What the controller drives.
  void setUploadState(int state);
  void setProgress(std::int64_t sent, std::int64_t total);
  void setCompressing(bool compressing);

  std::int64_t sent() const { return _sent; }
  std::int64_t total() const { return _total; }
  bool compressing() const { return _compressing; }

  // What is shown now, for the views above and the tests.
  QString statusText() const;  // the line of state 0, else empty
  bool showsFailure() const;
  bool showsRing() const;
  qreal ringValue() const;  // what the ring draws: sent ÷ total, 0.05 for nothing
  bool showsRemove() const;
  // The picture's source: "url", "localUrl", "bytes", "placeHolder", "icon" or "" (nothing).
  QString pictureSource() const;
  QString iconName() const;  // of a medium that is no picture
  QColor iconColor() const;

  static QString failureText();
  static QString retryText();
  static QString coverText();
  // What a picture being reduced before its upload reads instead of its sizes.
  static QString compressingText();
  // "0.5/3.0 Mb".
  static QString sizeText(std::int64_t sent, std::int64_t total);

  QSize sizeHint() const override { return {120, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Overlay;
  void bind();
  void refresh();
  void retry();
  void layoutChildren();
  void paintOverlay(QPainter& p);

  std::shared_ptr<MediaModel> _media;
  QPointer<UploadController> _controller;
  Options _options;
  std::int64_t _sent = 0;
  std::int64_t _total = 1;
  bool _compressing = false;
  QImage _picture;  // of a local file, bytes or placeholder
  QString _pictureSource;
  QPointer<FNetworkImage> _network;
  Overlay* _overlay = nullptr;
  CircleIcon* _remove = nullptr;
  QTimer _spin;
  int _spinAngle = 0;
};

}  // namespace app
