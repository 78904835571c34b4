#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/common/common_export.h"
#include "app/navigation/owned_task.h"

namespace platform {
class MpvPlayer;
}

class QLabel;

namespace app {

class CircularLoading;
class FNetworkImage;
class MediaFullScreenPage;

// One medium of a list as a thumbnail, 130 pixels high: the picture, a play sign for a video,
// a note for sound, the badge of a document. A click opens sound with the system and anything
// else in the full-window viewer at this position.
class FOLVAN_APP_EXPORT ImagePreview : public QWidget {
  Q_OBJECT
 public:
  ImagePreview(QStringList urls, int index, QWidget* parent = nullptr);

  const QString& url() const { return _urls.at(_index); }
  // The names the media were chosen under, in the order of the addresses, empty where there is
  // none: a document's type is read from its name first, and the viewer shows them.
  void setNames(QStringList names) {
    _names = std::move(names);
    update();
  }
  // What a document's tile reads under its badge: its type ("PDF", "FILE" when none is known).
  QString typeLabel() const;
  // "picture", "video", "sound" or "document".
  QString kind() const;
  // The viewer the last click opened.
  MediaFullScreenPage* openedPage() const { return _opened; }
  // What a right click does (at the point in global coordinates); nothing without one.
  void setContextAction(std::function<void(const QPoint& at)> action) { _contextAction = std::move(action); }
  // Marks the picture as the file's cover with the editor's words along its bottom.
  void setCover(bool cover);
  bool isCover() const { return _coverMark != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList _urls;
  QStringList _names;
  int _index;
  FNetworkImage* _picture = nullptr;
  QLabel* _coverMark = nullptr;
  QPointer<MediaFullScreenPage> _opened;
  std::function<void(const QPoint&)> _contextAction;
};

// A picture that zooms between 1 and 4 times: the wheel zooms around the pointer, a drag pans a
// zoomed picture, a double click enlarges three times around the point clicked or goes back.
class FOLVAN_APP_EXPORT ZoomableImage : public QWidget {
  Q_OBJECT
 public:
  ZoomableImage(const QString& url, std::function<void(bool single)> onSinglePointer, QWidget* parent = nullptr);

  bool zoomed() const { return _zoomed; }
  qreal scale() const { return _scale; }
  QPointF offset() const { return _offset; }
  FNetworkImage* picture() const { return _picture; }
  // What a double click at `at` does.
  void doubleTap(QPointF at);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void apply();
  FNetworkImage* _picture;
  std::function<void(bool)> _onSinglePointer;
  qreal _scale = 1;
  QPointF _offset;
  bool _zoomed = false;
  int _pointers = 0;
  QPointF _dragFrom;
  bool _dragging = false;
};

// A video or sound of the viewer: streamed from its address while it is cached on disk under
// "cachevideo", then played from the cache at the same position; played from the cache at once
// when it is there whole. Until the player has opened, a spinner with the download percentage.
class FOLVAN_APP_EXPORT VideoPreview : public QWidget {
  Q_OBJECT
 public:
  VideoPreview(const QString& url, MediaFullScreenPage* page, QWidget* parent = nullptr);
  ~VideoPreview() override;

  // Where the address is cached.
  static QString cachePath(const QString& url);

  bool ready() const { return _ready; }
  double percent() const { return _percent; }
  platform::MpvPlayer* player() const { return _player; }
  // The position playback went on from after the switch to the cache; -1 before.
  double switchedAt() const { return _switchedAt; }

 signals:
  void switchedToCache(double position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  OwnedTask<> start();
  void openPlayer(const QString& source, double at = 0);
  void buildSurface();
  void layoutChildren();
  QString timeText() const;

  QString _url;
  QPointer<MediaFullScreenPage> _page;
  QString _cachedPath;
  bool _opened = false;
  bool _ready = false;
  double _percent = 0;
  double _switchedAt = -1;
  platform::MpvPlayer* _player = nullptr;
  QWidget* _surface = nullptr;
  QWidget* _controls = nullptr;
  CircularLoading* _spinner = nullptr;
  QPointF _dragFrom;
  bool _dragged = false;
};

// The black full-window viewer of a list of media: one item per screen, pictures zoomable,
// videos and sound played, documents shown by their badge; back, save, share, previous and
// next above them, hiding after 3 s and toggled by a click. Left and Right arrows page, Esc
// closes. It covers the page area of the window (router) it is opened from.
class FOLVAN_APP_EXPORT MediaFullScreenPage : public QWidget {
  Q_OBJECT
 public:
  // `names`: as ImagePreview::setNames.
  MediaFullScreenPage(QStringList urls, int initialIndex, QWidget* parent = nullptr, QStringList names = {});
  ~MediaFullScreenPage() override;

  // Opens the viewer over the page area that holds `context`.
  static MediaFullScreenPage* open(QWidget* context, const QStringList& urls, int initialIndex,
                                   const QStringList& names = {});

  const QStringList& urls() const { return _urls; }
  int currentIndex() const { return _currentIndex; }
  bool overlayShown() const { return _overlay; }
  bool swipeEnabled() const { return _swipe; }
  QWidget* currentItem() const;

  void previous();
  void next();
  void goTo(int index);
  void toggleOverlay();
  void close();
  // The download and share icons. A document not yet here is fetched first.
  OwnedTask<> save();
  OwnedTask<> share();

  static constexpr int overlayMs = 3000;
  static constexpr int fadeMs = 300;
  static constexpr int slideMs = 300;
  static QString pictureSavedText();
  static QString videoSavedText();
  static QString documentSavedText();
  static QString documentFailedText();

 signals:
  void closed();
  void indexChanged(int index);
  void overlayChanged(bool shown);
  // A notice shown to the user (also as a toast).
  void notice(const QString& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QWidget* buildItem(int index);
  void showItems(qreal position);
  void layoutOverlay();
  void setOverlay(bool shown);
  // The name of the item's saved and shared copies, and its cache file.
  QString copyName(int index) const;
  QString cacheOf(int index) const;
  // The item's copy on disk: its cache file, or a document's own local path; a document at a web
  // address not yet cached is fetched into the cache first. Empty when there is none; a failed
  // fetch is said.
  OwnedTask<QString> cached(int index);

  // The documents being fetched; the page's going cancels them.
  struct DocumentFetches;
  std::unique_ptr<DocumentFetches> _documents;
  QStringList _urls;
  QStringList _names;
  int _currentIndex;
  bool _swipe = true;
  bool _overlay = true;
  QTimer _overlayTimer;
  QTimer _tapTimer;
  QVariantAnimation _slide;
  qreal _position;  // the item index shown, fractional while sliding
  QMap<int, QWidget*> _items;
  QList<QWidget*> _overlayWidgets;
  QList<QVariantAnimation*> _fades;
  QPointF _pressAt;
  bool _pressed = false;
  // Where the keyboard was before the viewer took it; it goes back there on closing.
  QPointer<QWidget> _focusBefore;
};

}  // namespace app
