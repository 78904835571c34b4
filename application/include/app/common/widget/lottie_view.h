#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/common/common_export.h"

class QTimer;

namespace rlottie {
class Animation;
}

namespace app {

// A vector animation read from a Lottie JSON file, drawn by rlottie and scaled to fit the
// widget with its aspect ratio kept, centred. A file that is missing or does not read shows
// nothing. The file is read anew for every view, so a newer download is seen at once.
class FOLVAN_APP_EXPORT LottieView : public QWidget {
  Q_OBJECT

 public:
  enum class Mode {
    once,        // plays to the last frame and stays there
    loop,        // plays over and over
    firstFrame,  // shows the first frame, still
  };

  explicit LottieView(const QString& path = {}, Mode mode = Mode::loop, QWidget* parent = nullptr);
  ~LottieView() override;

  // Reads another file and starts from its first frame.
  void setSource(const QString& path);
  const QString& source() const { return path_; }
  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  // Stops or resumes the play where it stands; a still view stays still.
  void setPlaying(bool playing);
  bool isPlaying() const;
  // Back to the first frame, playing unless still.
  void restart();
  // Shows one frame, still.
  void showFrame(int frame);

  bool isLoaded() const { return animation_ != nullptr; }
  int frameCount() const;
  double frameRate() const;
  int currentFrame() const { return frame_; }

  QSize sizeHint() const override;

  // One frame of a file as a picture of that size (transparent where nothing is drawn); a
  // null image when the file does not read.
  static QImage renderFile(const QString& path, int frame, const QSize& size);

 signals:
  // A `once` animation reached its last frame.
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();
  void load();
  void startTimer();

  QString path_;
  Mode mode_;
  std::unique_ptr<rlottie::Animation> animation_;
  QTimer* timer_;
  int frame_ = 0;
  bool playing_ = true;
  QImage cache_;
  int cachedFrame_ = -1;
};

}  // namespace app
