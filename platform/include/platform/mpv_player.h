#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

struct mpv_handle;

namespace platform {

// Video and sound through libmpv's client interface. Events of the player arrive as queued
// signals on the thread that made it. The player reads no configuration, runs no scripts, never
// asks a downloader of its own, and its network reading is limited to file, http(s), tcp and
// tls; it opens only http(s) addresses and files inside the allowed folders.
class MpvPlayer : public QObject {
  Q_OBJECT
 public:
  // Without output the player decodes nothing to screen or speakers (vo=null, ao=null): for
  // tests and machines without a display. The default of new players is process-wide.
  static bool& defaultNullOutput();

  explicit MpvPlayer(QObject* parent = nullptr);
  MpvPlayer(bool nullOutput, QObject* parent);
  ~MpvPlayer() override;

  bool isValid() const { return _mpv != nullptr; }
  bool nullOutput() const { return _nullOutput; }

  // Local files are played only from inside these folders.
  void setAllowedFolders(const QStringList& folders) { _allowedFolders = folders; }
  const QStringList& allowedFolders() const { return _allowedFolders; }
  bool isAllowed(const QString& source) const;

  // Opens the source and plays it from `startSeconds`; false for a source that is not allowed.
  bool open(const QString& source, double startSeconds = 0);
  const QString& source() const { return _source; }

  void play();
  void pause();
  void togglePause();
  void seek(double seconds);
  void setMuted(bool muted);

  double position() const { return _position; }
  double duration() const { return _duration; }
  bool paused() const { return _paused; }
  bool loaded() const { return _loaded; }

  mpv_handle* handle() const { return _mpv; }

 signals:
  void fileLoaded();
  void positionChanged(double seconds);
  void durationChanged(double seconds);
  void pausedChanged(bool paused);
  // The end of the medium was reached (the player stays open there, paused).
  void endOfFile();
  void failed(const QString& reason);
  // Before the player goes: a video surface must let go of it.
  void aboutToClose();

 private slots:
  void drainEvents();

 private:
  void init();
  QString _source;
  QStringList _allowedFolders;
  mpv_handle* _mpv = nullptr;
  bool _nullOutput;
  double _position = 0;
  double _duration = 0;
  bool _paused = false;
  bool _loaded = false;
  bool _atEnd = false;
};

}  // namespace platform
