#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/models/account.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/entities/user.h"

namespace repository {
class ApplicationRepository;
}

class QVBoxLayout;

namespace app {

// The page argument: whose devices are shown; absent for the signed-in user.
struct FOLVAN_APP_EXPORT DeviceOpenModel {
  std::optional<std::int64_t> user_id;

  // Anything that is not an object with an integer "user_id" reads as the signed-in user.
  static DeviceOpenModel fromJson(const QString& text);
  QString toJson() const;
};

enum class DeviceStatus { open, normal };

struct FOLVAN_APP_EXPORT DeviceState {
  DeviceStatus status = DeviceStatus::open;
  std::optional<localdb::User> user;
  bool myDevices = true;
  std::vector<api::Device> devices;
  // False when the page was opened for a user who is neither the signed-in one nor an agent of
  // his agency: nothing is asked and nothing can be signed out.
  bool allowed = true;

  bool operator==(const DeviceState& other) const { return this == &other; }
};

struct DeviceInitialEvent {
  QString query;
};
// Names the device by its server id, so that a list that changed meanwhile cannot make the
// sign-out hit another device.
struct DeviceRemoveEvent {
  std::string serverId;
};

class FOLVAN_APP_EXPORT DeviceBloc : public Bloc<DeviceState> {
 public:
  explicit DeviceBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial(DeviceInitialEvent event);
  OwnedTask<> onRemove(DeviceRemoveEvent event);
  std::optional<std::string> agentId() const;

  repository::ApplicationRepository& repository_;
};

// The signed-in devices of the user or of one agent (route "device_list").
class FOLVAN_APP_EXPORT DevicePage : public QWidget {
  Q_OBJECT
 public:
  DevicePage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent = nullptr);
  ~DevicePage() override;

  DeviceBloc& bloc() const { return *bloc_; }

  static constexpr const char* cardName = "deviceCard";
  static constexpr const char* titleName = "deviceTitle";

 private:
  void render(const DeviceState& state);
  void confirmRemove(const std::string& serverId);

  BlocPtr<DeviceBloc> bloc_;
  QWidget* title_ = nullptr;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace app
