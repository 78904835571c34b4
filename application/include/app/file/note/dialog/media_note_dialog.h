#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/common/common_export.h"
#include "app/common/widget/media_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;
class UploadController;

// A picked file before it goes into a conversation: its preview, a caption, and the upload
// (kind 3) that hands the address and the caption to the page once the dialog has closed.
class FOLVAN_APP_EXPORT MediaNoteDialog {
 public:
  MediaNoteDialog(QString path, std::function<void(const QString& address, const QString& caption)> onSend);

  QPointer<ModalRoute> show(QWidget* context);

  // Image, video or audio by the extension in any case; anything else is a document.
  static MediaType kindOf(const QString& path);

  static constexpr const char* previewName = "mediaNotePreview";
  static constexpr const char* captionName = "mediaNoteCaption";
  static constexpr const char* sendName = "mediaNoteSend";

  struct State {
    QString path;
    std::function<void(const QString&, const QString&)> onSend;
    QString caption;
    std::shared_ptr<MediaModel> media;
    QPointer<UploadController> controller;
    QPointer<ModalRoute> route;
    bool uploading = false;
  };
  const State& state() const { return *_state; }

 private:
  std::shared_ptr<State> _state;
};

}  // namespace app
