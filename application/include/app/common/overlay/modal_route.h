#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// One dialog or sheet on the overlay of the top-level window: it covers the whole window,
// above the in-application windows and the taskbar, with a barrier over a blurred picture
// of what was behind it, and holds one content widget (the card or the sheet). Routes stack
// in the order they were pushed; the keyboard focus stays inside the top one; Escape is the
// back action (it pops the route unless the route refuses it).
//
// A route ends by pop(): it leaves the stack at once (so an action run right after may open
// another route), then fades out and deletes itself with its content.
// A Gaussian blur of about the given sigma (in pixels of the image): three box passes each way
// on a quarter-size copy, scaled back up smoothly.
FOLVAN_APP_EXPORT QImage blurImage(const QImage& source, qreal sigma);

class FOLVAN_APP_EXPORT ModalRoute : public QWidget {
  Q_OBJECT

 public:
  enum class Placement {
    centre,  // a dialog: centred, fading and growing in
    bottom,  // a sheet: standing on the bottom edge, rising in; can be dragged down
  };
  enum class Ending { popped, barrier, back, dragged };

  struct Options {
    Placement placement = Placement::centre;
    QColor barrierColor = QColor(0, 0, 0, 97);  // black at 38 %
    bool barrierDismissible = true;
    bool backAllowed = true;  // Escape pops the route
    // Run by the back action (Escape) instead when going back is refused: a way out that the
    // route's owner chooses.
    std::function<void()> onBack;
    int durationMs = 200;
    // A sheet's largest width; a dialog takes its content's own width.
    int maxWidth = 0;
    // 0: no blurred picture; what lies behind shows live, changes included.
    qreal blurSigma = 20;
  };

  // Pushes a route holding `content` over the top-level window of `context` (the
  // application's window without a context). The keyboard focus leaves whatever page field
  // holds it. Returns the route, or nullptr when there is no window.
  static ModalRoute* push(QWidget* context, QWidget* content, const Options& options);

  // The route that holds `widget`, or nullptr.
  static ModalRoute* of(const QWidget* widget);
  // Pops the route that holds `widget`; false when it is in none.
  static bool popOf(const QWidget* widget);
  // The routes open over a window (every window when none is given), bottom first; closing
  // ones are not counted.
  static QList<ModalRoute*> stack(const QWidget* window = nullptr);
  static ModalRoute* top(const QWidget* window = nullptr);
  // How dark the open routes of a window make it now (0 to 1): one veil, whatever their number.
  static qreal dimming(const QWidget* window);
  // A widget with this property true stands above every route of its window: the focus it takes
  // is not taken back by the top route.
  static constexpr const char* aboveRoutesProperty = "folvanAboveRoutes";

  // Off for tests and pictures: routes appear and go at once.
  static bool animate;

  void pop(Ending ending = Ending::popped);
  bool isClosing() const { return closing_; }
  // Open and fully in: no animation left to run.
  bool isShown() const { return !closing_ && progress_ >= 1; }
  QWidget* content() const { return content_; }
  const Options& options() const { return options_; }
  // How the route ended; popped while it is open.
  Ending ending() const { return ending_; }
  // How far a sheet is dragged down now, in pixels.
  int dragOffset() const { return dragOffset_; }

  // The content's place inside the route.
  QRect contentGeometry() const;

 signals:
  // The route left the stack.
  void closed(ModalRoute::Ending ending);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModalRoute(QWidget* window, QWidget* content, const Options& options);
  void placeContent();
  void setProgress(qreal value);
  void springBack();
  void focusInside();
  // Takes the blurred picture of what lies below this route.
  void takePicture();
  // Whether an open route below this one in its window already darkens it.
  bool dimmedBelow() const;
  friend class ModalFocusKeeper;

  QPointer<QWidget> content_;
  QPointer<QWidget> lastFocus_;  // the widget inside that had the focus last
  QPointer<QWidget> opener_;     // the widget that had the focus when the route opened
  bool openerRinged_ = false;    // and showed the ring of a focus moved by the keyboard
  Options options_;
  QImage blurred_;
  QVariantAnimation* animation_ = nullptr;
  qreal progress_ = 0;
  bool closing_ = false;
  quint64 pushed_ = 0;  // the order of pushes: which route stands over which
  bool pictureDimmed_ = false;  // the blurred picture behind was taken over a dimmed window
  Ending ending_ = Ending::popped;
  // A sheet's drag: where the press was and how far down the sheet stands.
  bool dragging_ = false;
  bool pressedOnBarrier_ = false;
  int dragStartY_ = 0;
  int dragOffset_ = 0;

  friend class ModalFocusKeeper;
};

}  // namespace app
