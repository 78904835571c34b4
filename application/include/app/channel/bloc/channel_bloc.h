#pragma once

#include <QMetaType>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "api/models/channel.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "app/common/widget/media_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

class UploadController;

enum class ChannelStatus { open, normal, close };

// The channel page's state. Every emitted state is a new object, so it always reaches the view;
// the controllers and the picture are shared with the view, which edits them in place.
struct FOLVAN_APP_EXPORT ChannelState {
  ChannelStatus status = ChannelStatus::open;
  std::shared_ptr<TextController> titleController;
  std::shared_ptr<TextController> descController;
  std::shared_ptr<TextController> linkController;
  std::shared_ptr<MediaModel> image;
  std::shared_ptr<UploadController> uploadController;
  bool linkValidity = false;
  bool saving = false;  // a save is on its way: a second press sends nothing
  std::optional<api::ChannelModel> channel;

  // Two states are equal only when they are the same object.
  bool operator==(const ChannelState& other) const { return this == &other; }
};

// What the page hands its opener through pageResultCallback once it has made a new channel: the
// opener goes on to the channel and says it was made. With no opener there, the page says it.
struct ChannelCreatedResult {
  QString id;  // the channel's server id
};

struct ChannelInitialEvent {};
struct ChannelLinkEvent {
  QString link;
};
struct ChannelSubmitEvent {};
struct ChannelRemoveEvent {};

// Loads the user's channel, checks the chosen link with the server while it is typed, creates or
// edits the channel, and deletes it with its local effect on the user's published files.
class FOLVAN_APP_EXPORT ChannelBloc : public Bloc<ChannelState> {
 public:
  explicit ChannelBloc(repository::ApplicationRepository& repository);

  static const QString& invalidLinkMessage();
  static const QString& titleRequiredMessage();
  // Said as the page closes after the server took the new channel, or the changes of one.
  static const QString& createdMessage();
  static const QString& editedMessage();
  // The picture placeholder of a channel.
  static const QString& placeholderAsset();

 private:
  OwnedTask<> onInitial();
  OwnedTask<> onLinkChanged(ChannelLinkEvent event);
  OwnedTask<> onSubmit();
  OwnedTask<> onRemove();

  repository::ApplicationRepository& repository_;
};

}  // namespace app

Q_DECLARE_METATYPE(app::ChannelCreatedResult)
