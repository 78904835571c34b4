/*
 * Plays a file or web address through libmpv and draws its picture in an OpenGL widget. Requests
 * go to mpv asynchronously; its answers come back as events, which a wakeup callback brings to the
 * player's thread, where they update the cached state and emit signals. The widget holds a render
 * context made from the player's handle, and that context must be freed before the handle is
 * destroyed. When mpv cannot start, the handle stays null and requests do nothing.
 */
#include "platform/mpv_player.h"
#include "platform/mpv_video_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QUrl>
#include <clocale>
#include <mpv/client.h>
#include <mpv/render_gl.h>

Q_LOGGING_CATEGORY(lcMpv, "folvan.mpv")

namespace platform {

namespace {

// Tags for the observed properties. They start at 1 because the asynchronous commands here pass 0,
// so a reply to one of those never looks like a property.
enum Reply : uint64_t { timePos = 1, durationReply, pauseReply, eofReply };

// mpv calls this from a thread of its own and allows no mpv calls inside it, so the work is only
// queued to the player's thread.
void wakeup(void* context) {
  QMetaObject::invokeMethod(static_cast<MpvPlayer*>(context), "drainEvents", Qt::QueuedConnection);
}

void* procAddress(void*, const char* name) {
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  return gl ? reinterpret_cast<void*>(gl->getProcAddress(QByteArray(name))) : nullptr;
}

void onFrame(void* context) {
  QMetaObject::invokeMethod(static_cast<MpvVideoWidget*>(context), "frameReady", Qt::QueuedConnection);
}

}  // namespace

// Hands out a reference so that the default can be changed; it affects players built afterwards
// without an explicit choice.
bool& MpvPlayer::defaultNullOutput() {
  static bool value = false;
  return value;
}

MpvPlayer::MpvPlayer(QObject* parent) : MpvPlayer(defaultNullOutput(), parent) {}

MpvPlayer::MpvPlayer(bool nullOutput, QObject* parent) : QObject(parent), _nullOutput(nullOutput) { init(); }

void MpvPlayer::init() {
  // mpv refuses to start under a locale that writes numbers with a comma.
  std::setlocale(LC_NUMERIC, "C");
  _mpv = mpv_create();
  if (!_mpv) {
    qCDebug(lcMpv) << "mpv could not be created";
    return;
  }
  // These are set before mpv_initialize, since several of them count only at start. The "libmpv"
  // output makes mpv draw through a render context instead of opening its own window.
  const std::pair<const char*, const char*> options[] = {
      {"config", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"terminal", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"keep-open", "yes"},
      {"demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls]"},
      {"stream-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls]"},
      {"vo", _nullOutput ? "null" : "libmpv"},
  };
  for (const auto& [name, value] : options) {
    if (mpv_set_option_string(_mpv, name, value) < 0) qCDebug(lcMpv) << "option refused:" << name;
  }
  if (_nullOutput) mpv_set_option_string(_mpv, "ao", "null");
  // A failed start leaves the handle null, which the other methods test before they use it.
  if (mpv_initialize(_mpv) < 0) {
    qCDebug(lcMpv) << "mpv could not start";
    mpv_terminate_destroy(_mpv);
    _mpv = nullptr;
    return;
  }
  mpv_observe_property(_mpv, timePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(_mpv, durationReply, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(_mpv, pauseReply, "pause", MPV_FORMAT_FLAG);
  // Files are kept open at their end, which mpv reports only through this property.
  mpv_observe_property(_mpv, eofReply, "eof-reached", MPV_FORMAT_FLAG);
  mpv_set_wakeup_callback(_mpv, wakeup, this);
}

MpvPlayer::~MpvPlayer() {
  // Connected widgets free their render contexts during this signal, while the handle is still
  // alive; mpv requires that order.
  emit aboutToClose();
  if (_mpv) {
    mpv_set_wakeup_callback(_mpv, nullptr, nullptr);
    mpv_terminate_destroy(_mpv);
  }
}

// A web source needs a host. A local one must be an absolute path to an existing file inside an
// allowed folder, so with no folders set every local file is refused.
bool MpvPlayer::isAllowed(const QString& source) const {
  const QUrl url(source);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return url.isValid() && !url.host().isEmpty();
  if (!scheme.isEmpty() && scheme.size() > 1) return false;  // other schemes; "C:" style drive letters fall through
  const QFileInfo file(source);
  if (!file.isAbsolute() || !file.isFile()) return false;
  // Links and ".." are resolved on both sides before comparing. The added slash keeps
  // "/media/ab/x.mp4" from matching the folder "/media/a".
  const QString canonical = file.canonicalFilePath();
  for (const QString& folder : _allowedFolders) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'))) return true;
  }
  return false;
}

bool MpvPlayer::open(const QString& source, double startSeconds) {
  if (!_mpv || !isAllowed(source)) {
    qCDebug(lcMpv) << "source refused";
    return false;
  }
  _source = source;
  _loaded = false;
  _atEnd = false;
  // A local path is handed over as a file: address, so that no text of it reads as a protocol.
  const QByteArray target = QUrl(source).scheme().size() > 1 ? source.toUtf8() : QUrl::fromLocalFile(source).toString().toUtf8();
  const QByteArray start = "start=" + QByteArray::number(startSeconds, 'f', 3);
  const char* command[] = {"loadfile", target.constData(), "replace", start.constData(), nullptr};
  mpv_command_async(_mpv, 0, command);
  // The pause property outlasts a file, so a source opened after a pause would otherwise stay
  // still.
  play();
  return true;
}

void MpvPlayer::play() {
  if (!_mpv) return;
  int flag = 0;
  mpv_set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::pause() {
  if (!_mpv) return;
  int flag = 1;
  mpv_set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::togglePause() { _paused ? play() : pause(); }

void MpvPlayer::seek(double seconds) {
  if (!_mpv) return;
  // Fixed notation with three decimals: 12.5 is sent as "12.500", never with an exponent.
  const QByteArray to = QByteArray::number(seconds, 'f', 3);
  const char* command[] = {"seek", to.constData(), "absolute", nullptr};
  mpv_command_async(_mpv, 0, command);
}

void MpvPlayer::setMuted(bool muted) {
  if (!_mpv) return;
  int flag = muted ? 1 : 0;
  mpv_set_property_async(_mpv, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

// Empties the queue without waiting (timeout 0). One wakeup may stand for several events, so
// stopping after the first could leave the others unread.
void MpvPlayer::drainEvents() {
  while (_mpv) {
    mpv_event* event = mpv_wait_event(_mpv, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    switch (event->event_id) {
      case MPV_EVENT_FILE_LOADED:
        _loaded = true;
        emit fileLoaded();
        break;
      case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
          // Failures in loading or playback arrive here, after open has already returned true.
          emit failed(QString::fromUtf8(mpv_error_string(end->error)));
        } else if (end->reason == MPV_END_FILE_REASON_EOF && !_atEnd) {
          // The end can be told by this event or by the eof-reached property; _atEnd lets
          // whichever comes first emit the signal once.
          _atEnd = true;
          emit endOfFile();
        }
        break;
      }
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<mpv_event_property*>(event->data);
        // A property without a value, such as the duration with nothing loaded, arrives with
        // another format and no data to read, hence the format test in each branch.
        if (event->reply_userdata == timePos && prop->format == MPV_FORMAT_DOUBLE) {
          _position = *static_cast<double*>(prop->data);
          emit positionChanged(_position);
        } else if (event->reply_userdata == durationReply && prop->format == MPV_FORMAT_DOUBLE) {
          _duration = *static_cast<double*>(prop->data);
          emit durationChanged(_duration);
        } else if (event->reply_userdata == pauseReply && prop->format == MPV_FORMAT_FLAG) {
          // The cached state follows mpv's report rather than the request, and togglePause decides
          // by it.
          _paused = *static_cast<int*>(prop->data) != 0;
          emit pausedChanged(_paused);
        } else if (event->reply_userdata == eofReply && prop->format == MPV_FORMAT_FLAG) {
          const bool reached = *static_cast<int*>(prop->data) != 0;
          if (reached && !_atEnd) emit endOfFile();
          // Seeking back from the end turns the property false, which lets the next arrival at the
          // end be announced again.
          _atEnd = reached;
        }
        break;
      }
      case MPV_EVENT_SHUTDOWN:
        return;
      default:
        break;
    }
  }
}

MpvVideoWidget::MpvVideoWidget(MpvPlayer* player, QWidget* parent) : QOpenGLWidget(parent), _player(player) {
  if (_player) connect(_player, &MpvPlayer::aboutToClose, this, &MpvVideoWidget::release);
}

MpvVideoWidget::~MpvVideoWidget() { release(); }

// Runs from the player's signal or the destructor, whichever is first; the second call finds null
// and returns. The context must be current because freeing deletes OpenGL objects, and the
// callback is cleared first so that no new frame notice is sent to this widget.
void MpvVideoWidget::release() {
  if (!_render) return;
  makeCurrent();
  mpv_render_context_set_update_callback(_render, nullptr, nullptr);
  mpv_render_context_free(_render);
  _render = nullptr;
  doneCurrent();
}

void MpvVideoWidget::initializeGL() {
  // Without a running player there is nothing to draw, and an existing render context is kept
  // rather than replaced.
  if (!_player || !_player->handle() || _render) return;
  mpv_opengl_init_params gl{procAddress, nullptr};
  int advanced = 0;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                               {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&_render, _player->handle(), params) < 0) {
    qCDebug(lcMpv) << "no video surface";
    _render = nullptr;
    return;
  }
  mpv_render_context_set_update_callback(_render, onFrame, this);
}

void MpvVideoWidget::paintGL() {
  if (!_render) return;
  const qreal dpr = devicePixelRatioF();
  // mpv needs device pixels while the widget's size is in logical ones: 640 by 360 at a ratio of
  // 1.5 becomes 960 by 540.
  mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0};
  // OpenGL counts rows from the bottom, so without the flip the picture would stand upside down.
  int flip = 1;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                               {MPV_RENDER_PARAM_FLIP_Y, &flip},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_render(_render, params);
}

void MpvVideoWidget::frameReady() {
  // Repaints only when mpv has a new frame. The null test covers a queued notice that arrives
  // after release.
  if (_render && (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME)) update();
}

}  // namespace platform
