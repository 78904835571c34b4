#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/common/chat/bubbles/message_bubble.h"
#include "app/common/common_export.h"

class QLabel;
class QTimer;

namespace app {

class FNetworkImage;
class SimpleCircularProgressBar;
class WaveEqualizer;

// The voice message's position bar: reacts to taps only, not to dragging.
class FOLVAN_APP_EXPORT VoiceSlider : public QWidget {
  Q_OBJECT
 public:
  explicit VoiceSlider(QWidget* parent = nullptr);
  void setColors(const QColor& active, const QColor& inactive);
  void setValue(qreal value);
  qreal value() const { return value_; }
  QSize sizeHint() const override { return {160, 30}; }

 signals:
  void tapped(qreal fraction);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  qreal fractionAt(qreal x) const;
  qreal value_ = 0;
  QColor active_, inactive_;
};

// A voice message: fetches the voice file once into the voice cache behind a progress ring,
// then plays it with a wave button, a position bar and a time text, one message at a time
// through AudioPlayerManagerDesktop.
class FOLVAN_APP_EXPORT AudioMessageDesktop : public MessageBubble {
  Q_OBJECT
 public:
  enum class Stage { remote, downloading, idle, playing, paused };

  explicit AudioMessageDesktop(BubbleInputs inputs, QWidget* parent = nullptr);
  ~AudioMessageDesktop() override;

  // Where a remote address is kept: the voice cache, named by a digest of the whole address.
  static QString cachePathOf(const QString& address);
  // "mm:ss" of the minutes and seconds (hours are not shown); "00:00" for none.
  static QString formatDuration(std::optional<std::int64_t> ms);

  Stage stage() const;
  bool isLocal() const { return local_; }
  bool downloading() const { return downloading_; }
  const QString& localPath() const { return localPath_; }
  std::optional<std::int64_t> duration() const { return duration_; }
  std::optional<std::int64_t> position() const { return position_; }
  bool playing() const { return playing_; }
  std::int64_t downloadTotal() const { return downloadTotal_; }
  qreal downloadProgress() const { return downloadProgress_; }
  QString timeText() const;
  qreal sliderValue() const;
  QString displayTotalDuration() const;

  void playPause();
  // Fetches the voice file when it is remote and not yet here.
  void downloadSourceIfNeeded();
  // A tap on the position bar at that fraction.
  void seekTo(qreal fraction);

  SimpleCircularProgressBar* ring() const { return ring_; }
  WaveEqualizer* wave() const { return wave_; }

 signals:
  void seekRequested(std::int64_t ms);

 protected:
  void buildContent(QVBoxLayout* column) override;
  void inputsChanged() override { refresh(); }

 private:
  void onDownloadProgress(std::int64_t received, std::int64_t total);
  void onDownloadComplete(const QString& path);
  void onDownloadFailed();
  void refresh();
  QString messageId() const { return QString::fromStdString(message().id); }

  bool local_ = false;
  bool downloading_ = false;
  QString localPath_;
  std::optional<std::int64_t> duration_;
  std::optional<std::int64_t> position_;
  bool playing_ = false;
  std::int64_t downloadTotal_ = 0;
  qreal downloadProgress_ = 0;
  // Which download this bubble waits for; a later one replaces it.
  int downloadGeneration_ = 0;

  QWidget* buttonBox_ = nullptr;
  QWidget* cloud_ = nullptr;
  QWidget* playButton_ = nullptr;
  SimpleCircularProgressBar* ring_ = nullptr;
  std::int64_t ringTotal_ = -1;
  WaveEqualizer* wave_ = nullptr;
  VoiceSlider* slider_ = nullptr;
  QLabel* time_ = nullptr;
};

// The picture or the video panel of a media bubble, with its own corners: 10 (picture) or 21
// (video) at the top, and at the bottom square under a caption, else the card's.
class FOLVAN_APP_EXPORT MediaTile : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { picture, video };
  MediaTile(Kind kind, const QString& url, QWidget* parent = nullptr);

  void setLook(const QColor& border, bool captionFollows, bool mine);
  Kind kind() const { return kind_; }
  // The radii at top left, top right, bottom right and bottom left.
  std::array<qreal, 4> corners() const;
  FNetworkImage* picture() const { return picture_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  std::function<void()> onTap;
  std::function<void()> onMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Kind kind_;
  FNetworkImage* picture_ = nullptr;
  QColor border_;
  bool captionFollows_ = false;
  bool mine_ = false;
  QTimer* longPress_ = nullptr;
  bool longFired_ = false;
};

// A picture message: quote, picture (a tap opens it full screen), caption with links, time.
class FOLVAN_APP_EXPORT ImageMessage : public MessageBubble {
  Q_OBJECT
 public:
  explicit ImageMessage(BubbleInputs inputs, QWidget* parent = nullptr);
  static constexpr int captionLines = 100;

  MediaTile* tile() const { return tile_; }
  // Opens the full-screen page on this message's medium alone.
  QWidget* launchPreview();
  QWidget* openedPreview() const;

 protected:
  ImageMessage(BubbleInputs inputs, MediaTile::Kind kind, QWidget* parent);
  void buildContent(QVBoxLayout* column) override;

 private:
  MediaTile::Kind kind_;
  MediaTile* tile_ = nullptr;
  QPointer<QWidget> preview_;
};

// A video message: the picture bubble with a fixed black 450 × 200 panel and a play icon; the
// video is fetched only by the full-screen page.
class FOLVAN_APP_EXPORT VideoMessage : public ImageMessage {
  Q_OBJECT
 public:
  explicit VideoMessage(BubbleInputs inputs, QWidget* parent = nullptr);
  static constexpr int captionLines = 20;
};

// The bubble of a voice, picture or video message; nullptr for other kinds.
FOLVAN_APP_EXPORT MessageBubble* createMessageBubble(BubbleInputs inputs, QWidget* parent = nullptr);

}  // namespace app
