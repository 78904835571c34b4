#pragma once

#include <QOpenGLWidget>
#include <QPointer>

#include "platform/mpv_player.h"

struct mpv_render_context;

namespace platform {

// The picture of an MpvPlayer drawn through mpv's render interface into an OpenGL widget,
// letterboxed in black.
class MpvVideoWidget : public QOpenGLWidget {
  Q_OBJECT
 public:
  explicit MpvVideoWidget(MpvPlayer* player, QWidget* parent = nullptr);
  ~MpvVideoWidget() override;

 protected:
  void initializeGL() override;
  void paintGL() override;

 private slots:
  void frameReady();

 private:
  void release();
  QPointer<MpvPlayer> _player;
  mpv_render_context* _render = nullptr;
};

}  // namespace platform
