#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace app {

// The picture editor of the cropper: the picture (EXIF orientation applied) under a fixed
// square frame inset 20; the picture is dragged and zoomed (wheel, up to 8) under the frame,
// turned by quarter turns and mirrored left-right. The crop is kept in the picture's own pixels,
// so turning and mirroring never move the frame off the content it holds. A large picture is
// decoded for the screen no larger than `shownSide` on its long side; its own size still counts.
class FOLVAN_APP_EXPORT ImageEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr int frameInset = 20;
  static constexpr double maxZoom = 8.0;
  static constexpr int shownSide = 2048;

  explicit ImageEditor(const QByteArray& bytes, QWidget* parent = nullptr);

  bool hasPicture() const { return !picture_.isNull(); }
  const QByteArray& rawBytes() const { return raw_; }
  // In the picture's own pixels (its metadata's turn applied), however small it was decoded.
  QSize pictureSize() const { return size_; }

  // The crop rectangle in the picture's pixels.
  QRect cropRect() const;
  // Clockwise on screen, in degrees; a multiple of 90 in (-360, 360).
  int rotation() const { return rotation_; }
  bool mirrored() const { return mirrored_; }

  void reset();
  void rotate(int degrees);
  void flip();
  // Zooms about the frame's centre: `factor` > 1 enlarges the picture.
  void zoomBy(double factor);
  // Moves the picture by a distance on screen.
  void panBy(QPointF delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRectF frameRect() const;
  // The picture as shown: mirrored first, then turned.
  QTransform displayTransform() const;
  QSizeF displaySize() const;
  QRectF displayCrop() const;
  void setDisplayCrop(QRectF crop);

  QByteArray raw_;
  QImage picture_;
  QSize size_;
  QRectF crop_;  // in picture pixels
  int rotation_ = 0;
  bool mirrored_ = false;
  QPointF lastDrag_;
};

// What the native edit does to the raw bytes, in this order: clip, left-right flip, rotation;
// then JPEG at `quality`. Only the clip is decoded, scaled down to `maxSide` on its long side
// when larger, so that a large photo stays within what a decode may take.
struct ImageEditOptions {
  static constexpr int maxSide = 4096;

  std::optional<QRect> clip;
  bool flipHorizontal = false;
  std::optional<int> rotation;  // whole degrees, clockwise
  int quality = 95;

  // The options for an editor's current edit.
  static ImageEditOptions fromEditor(const ImageEditor& editor);
};

// Applies the options to encoded picture bytes (EXIF orientation applied first); nothing when the
// bytes are no picture or the result cannot be encoded.
FOLVAN_APP_EXPORT std::optional<QByteArray> editImage(const QByteArray& bytes, const ImageEditOptions& options);

// `refused`: the file was no picture to crop (unreadable, too large, not a raster picture).
enum class ImageCropperStatus { open, select, refused };

struct ImageCropperState {
  ImageCropperStatus status = ImageCropperStatus::open;
  std::optional<QByteArray> image;
  int editorKey = 0;  // a new editor per loaded picture
};

struct ImageCropperInitialEvent {
  QString path;
};
struct ImageCropperCropEvent {};

class FOLVAN_APP_EXPORT ImageCropperBloc : public Bloc<ImageCropperState> {
 public:
  ImageCropperBloc();

  static const QString& failedMessage();  // "ویرایش تصویر انجام نشد"
  // A picture file past either bound (the pixel cap is the downloads' own, and no more than a
  // decode may take) is reduced as a file's pictures are (`Luban::fitPicture`) before it is read;
  // a file that is not a raster picture (an SVG among them), or cannot be reduced, is refused with
  // `Luban::refusedText`.
  static constexpr qint64 maxFileBytes = qint64(64) << 20;
  static qint64 maxPixels();
  static const QString& unreadableMessage();  // a file that cannot be opened
  bool cropping() const { return cropping_; }
  // The editor the view made for the picture.
  void setEditor(ImageEditor* editor);

  // The edit itself; replaceable so that a failing edit can be shown.
  using Editor = std::function<std::optional<QByteArray>(const QByteArray&, const ImageEditOptions&)>;
  static Editor& editFunction();

 private:
  OwnedTask<> onInitial(ImageCropperInitialEvent event);
  void refuse(const QString& message);
  OwnedTask<> onCrop();

  bool cropping_ = false;
  QPointer<ImageEditor> editor_;
};

class FOLVAN_APP_EXPORT ImageCropperView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageCropperView(ImageCropperBloc& bloc, QWidget* parent = nullptr);

  static constexpr const char* editorAreaName = "imageCropperEditorArea";
  static constexpr const char* menuName = "imageCropperMenu";
  static constexpr const char* tickName = "imageCropperTick";
  ImageEditor* editor() const { return editor_; }

  // The bottom menu's items, in reading order.
  void tapReset();
  void tapRotateRight();
  void tapRotateLeft();
  void tapFlip();
  void tapCrop();

 private:
  void render(const ImageCropperState& state);

  ImageCropperBloc& bloc_;
  QWidget* area_ = nullptr;
  QPointer<ImageEditor> editor_;
  int shownSerial_ = 0;
};

// The page "image_cropper": one picture file cropped square and handed back as JPEG bytes
// through the page-result slot.
class FOLVAN_APP_EXPORT ImageCropper : public QWidget {
  Q_OBJECT
 public:
  explicit ImageCropper(const QString& imagePath, QWidget* parent = nullptr);
  ~ImageCropper() override;

  ImageCropperBloc& bloc() const { return *bloc_; }
  ImageCropperView* view() const { return view_; }

 private:
  BlocPtr<ImageCropperBloc> bloc_;
  ImageCropperView* view_ = nullptr;
};

}  // namespace app
