#include "app/channel/bloc/channel_bloc.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/widget/upload_image_view.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"

namespace app {

const QString& ChannelBloc::invalidLinkMessage() {
  static const QString text = QStringLiteral("لینک وارد شده نامعتبر است.");
  return text;
}

const QString& ChannelBloc::titleRequiredMessage() {
  static const QString text = QStringLiteral("لطفا عنوان کانال را وارد نمایید!");
  return text;
}

const QString& ChannelBloc::createdMessage() {
  static const QString text = QStringLiteral("کانال شما ساخته شد.");
  return text;
}

const QString& ChannelBloc::editedMessage() {
  static const QString text = QStringLiteral("تغییرات کانال ثبت شد.");
  return text;
}

const QString& ChannelBloc::placeholderAsset() {
  static const QString path = QStringLiteral(":/folvan/image/general/img_channel.png");
  return path;
}

ChannelBloc::ChannelBloc(repository::ApplicationRepository& repository)
    : Bloc<ChannelState>(ChannelState{}), repository_(repository) {
  on<ChannelInitialEvent>([this](const ChannelInitialEvent&) { return onInitial(); });
  on<ChannelLinkEvent>([this](ChannelLinkEvent e) { return onLinkChanged(std::move(e)); });
  on<ChannelSubmitEvent>([this](const ChannelSubmitEvent&) { return onSubmit(); });
  on<ChannelRemoveEvent>([this](const ChannelRemoveEvent&) { return onRemove(); });
}

OwnedTask<> ChannelBloc::onInitial() {
  std::optional<api::ChannelModel> channel = repository_.channelModel();
  if (!channel) {
    // The call's temporaries stay out of the co_await expression (g++ 12 may destroy them twice).
    auto task = repository_.channelRepository().get();
    channel = co_await std::move(task);
  }
  ChannelState next;
  next.status = ChannelStatus::normal;
  auto text = [](const std::optional<std::string>& value) {
    return std::make_shared<TextController>(TextController{QString::fromStdString(value.value_or(std::string()))});
  };
  next.titleController = text(channel ? std::optional<std::string>(channel->title) : std::nullopt);
  next.descController = text(channel ? std::optional<std::string>(channel->description) : std::nullopt);
  next.linkController = text(channel ? std::optional<std::string>(channel->link) : std::nullopt);
  next.linkValidity = channel.has_value();
  next.channel = channel;
  next.uploadController = std::make_shared<UploadController>();
  auto image = std::make_shared<MediaModel>(MediaType::image);
  image->placeHolder = placeholderAsset();
  image->removable = false;
  // Idle, or done when the channel already shows a picture.
  image->uploadState = -2;
  if (channel && !channel->image.empty()) {
    image->url = QString::fromStdString(channel->image);
    image->uploadState = 1;
  }
  next.image = image;
  emitState(std::move(next));
}

OwnedTask<> ChannelBloc::onLinkChanged(ChannelLinkEvent event) {
  const QString link = event.link;
  bool valid = false;
  if (link.size() > 3) {
    auto task = repository_.channelRepository().linkValidator(link.toStdString());
    valid = co_await std::move(task);
    // Only the answer for the text now in the field decides; a late one for an older text is
    // dropped.
    if (state().linkController && state().linkController->text != link) co_return;
  }
  ChannelState next = state();
  next.status = ChannelStatus::normal;
  next.linkValidity = valid;
  emitState(std::move(next));
}

OwnedTask<> ChannelBloc::onSubmit() {
  // One channel per intent: a press while the save is on its way sends nothing.
  if (state().saving) co_return;
  const ChannelState& s = state();
  if (!s.linkValidity) {
    Utility::showSnack(invalidLinkMessage(), true);
    co_return;
  }
  const QString title = s.titleController ? s.titleController->text : QString();
  if (title.isEmpty()) {
    Utility::showSnack(titleRequiredMessage(), true);
    co_return;
  }
  std::optional<std::string> id;
  if (s.channel) id = s.channel->serverId;
  const std::string image = s.image && s.image->url ? s.image->url->toStdString() : std::string();
  auto task = repository_.channelRepository().saveChannel(
      s.descController ? s.descController->text.toStdString() : std::string(), id, image,
      s.linkController ? s.linkController->text.toStdString() : std::string(), title.toStdString());
  const auto setSaving = [this](bool saving) {
    ChannelState next = state();
    next.status = ChannelStatus::normal;
    next.saving = saving;
    emitState(std::move(next));
  };
  setSaving(true);
  const bool saved = co_await std::move(task);
  if (!saved) {
    setSaving(false);
    co_return;
  }
  // The page closes: the user is told it was done. A new channel's opener goes on to it once the
  // page has gone, and says so there, over what it opened.
  const auto opener = pageResultCallback();
  if (id || !opener) {
    Utility::showSnack(id ? editedMessage() : createdMessage());
  } else {
    const std::optional<api::ChannelModel>& made = repository_.channelModel();
    const QVariant result = QVariant::fromValue(ChannelCreatedResult{QString::fromStdString(made ? made->serverId : "")});
    QTimer::singleShot(0, QCoreApplication::instance(), [opener, result] { opener(result); });
  }
  ChannelState next = state();
  next.status = ChannelStatus::close;
  emitState(std::move(next));
}

OwnedTask<> ChannelBloc::onRemove() {
  const std::string id = state().channel ? state().channel->serverId : std::string();
  auto task = repository_.channelRepository().remove(id);
  const bool removed = co_await std::move(task);
  if (!removed) co_return;
  // The opener's routine as it stands now: the page closes at once, and its opener clears the
  // slot when it does, before the answer is due.
  if (auto callback = pageResultCallback())
    QTimer::singleShot(200, QCoreApplication::instance(), [callback] { callback(QVariant(true)); });
  ChannelState next = state();
  next.status = ChannelStatus::close;
  emitState(std::move(next));
}

}  // namespace app
