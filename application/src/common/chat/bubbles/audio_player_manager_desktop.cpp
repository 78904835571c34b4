/*
 * Plays voice messages one at a time and tells their bubbles about position, duration, pause and
 * end. addPlayer leaves at most one player in players_, keyed by message id; a replaced one that
 * still plays waits in forgotten_ until its pause has been reported, and is then deleted. The
 * connections to the bubbles are kept beside the players so that clearAllPlayers can cut them.
 */
#include "app/common/chat/bubbles/audio_player_manager_desktop.h"

#include <QDir>
#include <cmath>
#include <QLoggingCategory>

#include "app/common/util/file_util.h"
#include "platform/mpv_player.h"

namespace app {

Q_LOGGING_CATEGORY(lcVoice, "folvan.voice")

AudioPlayerManagerDesktop& AudioPlayerManagerDesktop::instance() {
  // Never deleted, so no player is torn down during the program's static clean-up.
  static auto* manager = new AudioPlayerManagerDesktop;
  return *manager;
}

QString AudioPlayerManagerDesktop::voiceCacheDir() { return FileUtil::supportDir() + QStringLiteral("/cache/voice"); }

QString AudioPlayerManagerDesktop::voiceNoteDir() { return FileUtil::supportDir() + QStringLiteral("/temp"); }

bool AudioPlayerManagerDesktop::isPlaying(const platform::MpvPlayer* player) {
  return player && player->isValid() && !player->paused();
}

// Counts the current players and the forgotten ones not yet deleted, whose weak pointers turn null
// on deletion.
int AudioPlayerManagerDesktop::liveCount() const {
  int n = int(players_.size());
  for (const auto& p : forgotten_)
    if (p) ++n;
  return n;
}

void AudioPlayerManagerDesktop::stopAllExcept(const QString& messageId) {
  // Walks a copy, because a pause can reach listeners that change players_ during the loop.
  const auto held = players_;
  for (auto it = held.cbegin(); it != held.cend(); ++it)
    if (it.key() != messageId && isPlaying(it.value())) it.value()->pause();
}

// A message that already has a player is toggled: it plays on if it was paused past its start, and
// is paused otherwise. Another message gets a new player, and the earlier ones are given up.
void AudioPlayerManagerDesktop::addPlayer(const QString& messageId, const QString& path, Reactions reactions,
                                          QObject* context) {
  stopAllExcept(messageId);
  if (platform::MpvPlayer* player = players_.value(messageId)) {
    const double position = player->position();
    if (!isPlaying(player) && position > 0) {
      player->seek(position);
      player->play();
    } else {
      player->pause();
    }
    return;
  }
  // Every other player was asked to pause above; its bubble still hears that pause.
  for (platform::MpvPlayer* other : std::as_const(players_)) forget(other);
  players_.clear();
  // Dropping the handles does not disconnect them: the old bubbles stay connected until their
  // player is deleted.
  listeners_.clear();

  auto* player = new platform::MpvPlayer(this);
  // Must come before open, which refuses files outside these folders.
  player->setAllowedFolders({voiceCacheDir(), voiceNoteDir()});
  if (!player->isValid() || !player->open(path)) {
    // No sound engine, or a file outside the voice folders: the message stays idle.
    qCDebug(lcVoice) << "voice not played";
    delete player;
    return;
  }
  // Connected before play, so that the bubble hears the start.
  setupPlayer(messageId, player, std::move(reactions), context);
  players_.insert(messageId, player);
  player->play();
}

// Connects only the reactions that were given. The context is the receiver, so the connections end
// when it is destroyed. The player counts in seconds and the bubbles in milliseconds: 2.5 becomes
// 2500.
void AudioPlayerManagerDesktop::setupPlayer(const QString& messageId, platform::MpvPlayer* player,
                                            Reactions reactions, QObject* context) {
  Listeners l;
  if (reactions.onPosition)
    l.position = connect(player, &platform::MpvPlayer::positionChanged, context,
                         [f = reactions.onPosition](double s) { f(std::llround(s * 1000)); });
  if (reactions.onDuration)
    l.duration = connect(player, &platform::MpvPlayer::durationChanged, context,
                         [f = reactions.onDuration](double s) { f(std::llround(s * 1000)); });
  if (reactions.onPlaying) {
    l.playing = connect(player, &platform::MpvPlayer::pausedChanged, context,
                        [f = reactions.onPlaying](bool paused) { f(!paused); });
    // A file the engine cannot play leaves its message idle.
    l.failed = connect(player, &platform::MpvPlayer::failed, context, [f = reactions.onPlaying] { f(false); });
  }
  if (reactions.onCompleted)
    l.completed = connect(player, &platform::MpvPlayer::endOfFile, context, [f = reactions.onCompleted] { f(true); });
  listeners_.insert(messageId, l);
}

// An idle player can go at once, as no pause is to be expected from it. One still playing is kept
// until its pause is reported.
void AudioPlayerManagerDesktop::forget(platform::MpvPlayer* player) {
  if (!player) return;
  forgotten_.removeIf([](const QPointer<platform::MpvPlayer>& p) { return p.isNull(); });
  if (!isPlaying(player)) {
    player->deleteLater();
    return;
  }
  forgotten_.append(player);
  // After the bubble's own listener has seen the pause.
  connect(player, &platform::MpvPlayer::pausedChanged, player, [player](bool paused) {
    if (paused) player->deleteLater();
  });
}

// Gives milliseconds, or nothing when the message has no current player.
std::optional<std::int64_t> AudioPlayerManagerDesktop::getTotalDuration(const QString& messageId) const {
  const platform::MpvPlayer* player = players_.value(messageId);
  if (!player) return std::nullopt;
  return std::llround(player->duration() * 1000);
}

bool AudioPlayerManagerDesktop::seek(const QString& messageId, std::int64_t ms) {
  platform::MpvPlayer* player = players_.value(messageId);
  if (!player) return false;
  // Divided by 1000.0 to keep the fraction: 1500 gives 1.5, where whole numbers would give 1.
  player->seek(ms / 1000.0);
  return true;
}

// Cuts the listeners first, so that the current player's bubble does not hear the pause below. A
// reaction that was never connected leaves an empty handle, and disconnecting that does nothing.
void AudioPlayerManagerDesktop::clearAllPlayers() {
  for (const Listeners& l : std::as_const(listeners_)) {
    disconnect(l.position);
    disconnect(l.duration);
    disconnect(l.playing);
    disconnect(l.completed);
    disconnect(l.failed);
  }
  listeners_.clear();
  // Later: this may run inside one of the players' own events.
  for (platform::MpvPlayer* player : std::as_const(players_)) {
    player->pause();
    player->deleteLater();
  }
  players_.clear();
  // Forgotten players are deleted here without waiting for their pause.
  for (const auto& p : std::as_const(forgotten_))
    if (p) p->deleteLater();
  forgotten_.clear();
}

}  // namespace app
