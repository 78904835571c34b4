/*
 * Previews one local media file in a dialog, takes a caption, uploads the file and hands the
 * resulting address and caption to a callback. The dialog object holds the State strongly, while
 * the builder and the upload coroutine hold it weakly, so work that outlives the object finds
 * nothing and stops. A tap on send runs sendMedia, which awaits the upload, closes the route and
 * only then calls back. That coroutine relies on what show has filled in: the media model, the
 * controller and the route.
 */
#include "app/file/note/dialog/media_note_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/upload_image_view.h"

namespace app {

MediaNoteDialog::MediaNoteDialog(QString path, std::function<void(const QString&, const QString&)> onSend)
    : _state(std::make_shared<State>()) {
  _state->path = std::move(path);
  _state->onSend = std::move(onSend);
}

// The tests run in the order image, video, audio, and a path that none of them claims falls to
// document, so no path is refused here.
MediaType MediaNoteDialog::kindOf(const QString& path) {
  if (FileUtil::isImage(path)) return MediaType::image;
  if (FileUtil::isVideo(path)) return MediaType::video;
  if (FileUtil::isAudio(path)) return MediaType::audio;
  return MediaType::document;
}

namespace {

QCoro::Task<> sendMedia(std::weak_ptr<MediaNoteDialog::State> weak, std::function<void()> rebuild) {
  auto st = weak.lock();
  // A second tap during an upload ends here, because uploading is still true.
  if (!st || st->uploading || !st->controller) co_return;
  st->uploading = true;
  rebuild();
  QPointer<UploadController> controller = st->controller;
  // The strong reference is let go before the wait, so that a long upload does not keep the State
  // alive; it is locked again afterwards.
  st.reset();
  const std::optional<QString> address = co_await controller->upload();
  st = weak.lock();
  if (!st) co_return;
  if (!address) {
    // After a failure the flag must be cleared, or both the guard above and the rebuilt send
    // button would stay shut. The caption is still in the State for the next try.
    st->uploading = false;
    if (st->route && !st->route->isClosing()) rebuild();
    co_return;
  }
  // Dismissed while uploading: the address is dropped.
  if (!st->route || st->route->isClosing()) co_return;
  // Both values are copied before the pop, so that the callback's arguments do not depend on what
  // closing does.
  const auto onSend = st->onSend;
  const QString caption = st->caption;
  st->route->pop();
  if (onSend) onSend(*address, caption);
}

}  // namespace

QPointer<ModalRoute> MediaNoteDialog::show(QWidget* context) {
  State& s = *_state;
  s.media = std::make_shared<MediaModel>(kindOf(s.path), s.path);
  s.media->uploadState = -1;
  s.media->removable = false;
  if (s.media->type == MediaType::document) s.media->name = FileUtil::getFileName(s.path);
  s.uploading = false;

  std::weak_ptr<State> weak = _state;
  DialogInfo info;
  info.width = 550;
  info.icon = QStringLiteral("message");
  info.builder = [weak](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto state = weak.lock();
    auto* body = new QWidget(parent);
    if (!state) return body;
    State& s = *state;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(10);
    // One controller for the dialog's life, bound to each rebuilt preview.
    if (!s.controller) s.controller = new UploadController(parent->window());
    UploadImageView::Options options;
    options.uploadType = 3;
    options.fit = ImageFit::contain;
    auto* preview = new UploadImageView(s.media, s.controller, options, body);
    preview->setObjectName(previewName);
    preview->setFixedHeight(300);
    column->addWidget(preview);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* send = new CircleIcon(QStringLiteral("send"), 22, body);
    send->setObjectName(sendName);
    send->setEnabled(!s.uploading);
    // The returned task is dropped at once; a QCoro coroutine that is suspended goes on without
    // it.
    send->setTapAction([weak, rebuild] { auto task = sendMedia(weak, rebuild); });
    row->addWidget(send, 0, Qt::AlignBottom);
    auto* caption = new FInputView2(QString(), 1, 5, body);
    caption->setObjectName(captionName);
    caption->setFontSize(18);
    // Each rebuild makes a new field, so the caption typed so far is put back from the State.
    caption->setText(s.caption);
    if (auto* edit = caption->textEdit()) edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    caption->setChangeAction([weak](const QString& t) {
      if (auto st = weak.lock()) st->caption = t;
    });
    row->addWidget(caption, 1);
    column->addLayout(row);
    return body;
  };
  s.route = BaseDialog(std::move(info)).show(context);
  return s.route;
}

}  // namespace app
