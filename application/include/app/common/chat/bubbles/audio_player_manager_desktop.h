#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/common/common_export.h"

namespace platform {
class MpvPlayer;
}

namespace app {

// The media players of voice messages, one per message id, for the whole process: when one
// message starts, every other one that plays is paused first, so that one voice message plays
// at a time. Players play only files of the voice cache and of the recordings folder.
//
// A player the manager forgets (another message started) stays alive until it has reported its
// pause, so that its bubble sees the play icon come back, and is disposed then.
class FOLVAN_APP_EXPORT AudioPlayerManagerDesktop : public QObject {
  Q_OBJECT
 public:
  // What a bubble hears of its player. Reactions run while `context` lives.
  struct Reactions {
    std::function<void(bool completed)> onCompleted;
    std::function<void(std::int64_t ms)> onDuration;
    std::function<void(std::int64_t ms)> onPosition;
    std::function<void(bool playing)> onPlaying;
  };

  static AudioPlayerManagerDesktop& instance();

  // "voice" of the download cache ("cache" of the data directory), and the recordings ("temp").
  static QString voiceCacheDir();
  static QString voiceNoteDir();

  // Starts, pauses or resumes the message's playback; other playing messages pause first.
  void addPlayer(const QString& messageId, const QString& path, Reactions reactions, QObject* context);
  // Pauses every held player of another message that plays.
  void stopAllExcept(const QString& messageId);
  // The duration of the held player of the message; nothing when none is held.
  std::optional<std::int64_t> getTotalDuration(const QString& messageId) const;
  // Cancels every listener and disposes every player, the forgotten ones too.
  void clearAllPlayers();
  // Seeks the held player of the message; false when none is held.
  bool seek(const QString& messageId, std::int64_t ms);

  platform::MpvPlayer* playerOf(const QString& messageId) const { return players_.value(messageId); }
  QStringList heldIds() const { return players_.keys(); }
  // Players not yet disposed: held and forgotten.
  int liveCount() const;
  static bool isPlaying(const platform::MpvPlayer* player);

 private:
  AudioPlayerManagerDesktop() = default;
  void setupPlayer(const QString& messageId, platform::MpvPlayer* player, Reactions reactions, QObject* context);
  void forget(platform::MpvPlayer* player);

  struct Listeners {
    QMetaObject::Connection position, duration, playing, completed, failed;
  };
  QHash<QString, platform::MpvPlayer*> players_;
  QHash<QString, Listeners> listeners_;
  QList<QPointer<platform::MpvPlayer>> forgotten_;
};

}  // namespace app
