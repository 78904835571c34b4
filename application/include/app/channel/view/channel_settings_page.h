#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "api/models/channel.h"
#include "local_database/entities/user.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class ChannelSettingsStatus { open, normal, close };

struct FOLVAN_APP_EXPORT ChannelSettingsState {
  ChannelSettingsStatus status = ChannelSettingsStatus::open;
  std::vector<localdb::User> agents;
  std::vector<localdb::User> selectedAgents;
  std::int64_t permission = 0;
  // The channel as the page opened with it: a save lays the bits the user toggled against it
  // over the channel as the server holds it then.
  std::optional<api::ChannelModel> opened;
  // The save found the channel changed elsewhere since the page opened (and said so).
  bool changedElsewhere = false;

  bool operator==(const ChannelSettingsState& other) const { return this == &other; }
};

struct ChannelSettingsInitialEvent {};
struct ChannelSettingsPermissionEvent {
  bool value = false;
  std::int64_t permission = 2;
  bool operator==(const ChannelSettingsPermissionEvent&) const = default;
};
struct ChannelSettingsSubmitEvent {};
// Registered, but nothing sends them: the page offers no control to choose agents.
struct ChannelSettingsAgentSelectedEvent {};
struct ChannelSettingsAgentRemoveEvent {};

// The permission bits of the user's channel; the page offers the one that shows the channel to
// nearby colleagues (bit 2). A save sends the toggled bit over the channel as the server holds
// it then, read first: the other bits and the agents another device set stay, and a change made
// there since the page opened is told.
class FOLVAN_APP_EXPORT ChannelSettingsBloc : public Bloc<ChannelSettingsState> {
 public:
  explicit ChannelSettingsBloc(repository::ApplicationRepository& repository);

  static const QString& noChannelMessage();
  static const QString& changedElsewhereMessage();

 private:
  OwnedTask<> onInitial();
  void onPermissionChanged(const ChannelSettingsPermissionEvent& event);
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
  bool saving_ = false;
};

// The channel settings page (route "channel_settings"), reached by its route name alone.
class FOLVAN_APP_EXPORT ChannelSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChannelSettingsPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~ChannelSettingsPage() override;

  ChannelSettingsBloc& bloc() const { return *bloc_; }

  static constexpr const char* checkName = "channelSettingsNearby";
  static constexpr const char* submitName = "channelSettingsSubmit";

 private:
  void render(const ChannelSettingsState& state);

  BlocPtr<ChannelSettingsBloc> bloc_;
  QWidget* check_ = nullptr;
};

}  // namespace app
