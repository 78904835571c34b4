#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/values/live_color.h"

namespace app {

class CircularLoading;

// How a picture fills its box.
enum class ImageFit { cover, contain, fill, fitWidth, fitHeight, none, scaleDown };
enum class ImageShape { rectangle, circle };
// Low draws without smoothing; medium and high smooth.
enum class FilterQuality { low, medium, high };

struct ImageBorder {
  LiveColor color;
  qreal width = 1;
};

// Paints `image` into `box` by the fit, clipped to the shape (a circle is the largest one
// centred in the box; a rectangle has the corner radius), with the border drawn over it.
FOLVAN_APP_EXPORT void paintFitted(QPainter& painter, const QRectF& box, const QImage& image, ImageFit fit,
                                   FilterQuality quality, ImageShape shape, qreal radius,
                                   const std::optional<ImageBorder>& border);

// A picture from an address through the disk cache (NetworkImageCache): a spinner while it
// loads, the picture when it has come, the placeholder when the address is blank or the
// download fails. The placeholder is a local picture file, else an icon; the account-circle
// icon stands for the default avatar picture of the deployment.
class FOLVAN_APP_EXPORT FNetworkImage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString url;
    std::optional<qreal> width;
    std::optional<qreal> height;
    std::optional<ImageFit> fit;  // scale down when not given
    FilterQuality filterQuality = FilterQuality::low;
    QString placeholder;          // a local picture file
    QString placeholderIcon;      // an icon name
    std::optional<qreal> iconSize;
    std::optional<LiveColor> iconColor;
    ImageShape shape = ImageShape::rectangle;
    std::optional<ImageBorder> border;
    qreal borderRadius = 0;
  };

  // What is shown: the spinner, the picture, or the placeholder.
  enum class Status { loading, completed, placeholder };

  static constexpr const char* avatarIcon = "account-circle";

  explicit FNetworkImage(Options options, QWidget* parent = nullptr);

  // A round user picture whose placeholder is the default avatar.
  static FNetworkImage* avatar(const QString& url, qreal height, qreal width,
                               std::optional<ImageBorder> border = {}, QWidget* parent = nullptr);
  static QColor avatarIconColor();
  // The deployment's default avatar address.
  static QString defaultAvatarUrl();

  const Options& options() const { return _options; }
  void setUrl(const QString& url);

  Status status() const { return _status; }
  // The address being loaded or shown: the given one, or the default avatar standing in for it.
  const QString& shownUrl() const { return _shownUrl; }
  const QImage& image() const { return _image; }
  // The placeholder drawn now: a file, an icon name, or neither (an empty box).
  const QImage& placeholderImage() const { return _placeholderImage; }
  QString placeholderIconShown() const;

  QSize sizeHint() const override;

 signals:
  void statusChanged(app::FNetworkImage::Status status);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void start();
  void loadAddress(const QString& url);
  void loaded(const QString& url, const QImage& image);
  void showPlaceholder();
  void setStatus(Status status);
  QSize decodeBox() const;

  Options _options;
  Status _status = Status::placeholder;
  QString _shownUrl;
  QImage _image;
  QImage _placeholderImage;
  bool _avatarFailed = false;
  QPointer<CircularLoading> _spinner;
  quint64 _generation = 0;
};

}  // namespace app
