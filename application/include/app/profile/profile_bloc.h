#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/map/map_controller.h"
#include "app/map/map_types.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/city.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
class AccountRepository;
}  // namespace repository

namespace app {

enum class EmailVerifyStatus { notRequested = 0, pending = 1, verified = 2 };

// The status whose position is the stored code; none for an absent code or one outside 0 to 2.
FOLVAN_APP_EXPORT std::optional<EmailVerifyStatus> getEmailVerifyStatus(std::optional<int64_t> code);
FOLVAN_APP_EXPORT bool isValidEmail(const QString& text);

enum class ProfileStatus { open, normal, imageUploading, imageUploaded, close };

struct ProfileState {
  ProfileStatus status = ProfileStatus::open;
  // Shared with the screen, which writes typed values straight into its records.
  std::shared_ptr<localdb::UserModel> userModel;
  std::optional<QByteArray> image;
  std::optional<int64_t> imageUploadProgress;
  std::optional<int64_t> imageUploadMax;
  std::shared_ptr<MapController> mapController;
  // The profile was changed on another device since the page opened it: the page says so.
  bool changedElsewhere = false;
};

struct ProfileInitialEvent {};
struct ProfileImageSelectedEvent {
  QByteArray image;
};
struct ProfileImageDeletedEvent {};
struct ProfileLocationSelectedEvent {
  LatLng latLng;
};
struct ProfileCitySelectedEvent {
  localdb::City city;
};
struct ProfileRequestEmailVerification {
  QString email;
};
struct ProfileSubmitEvent {};
struct ProfileAccountRefreshedEvent {};
// A live notice: the stored profile changed.
struct ProfileStoredChangedEvent {};

// The signed-in user's profile being edited; saved by the submit.
class FOLVAN_APP_EXPORT ProfileBloc : public Bloc<ProfileState> {
 public:
  explicit ProfileBloc(repository::ApplicationRepository& repository);
  ~ProfileBloc() override;

  static const QString& nameMissingMessage();  // "لطفا ابتدا نام خود را وارد نمایید"
  static const QString& cityMissingMessage();  // "لطفا ابتدا شهر خود را انتخاب نمایید"
  static const QString& changedElsewhereMessage();
  // The reason the profile may not be saved or left yet, or nothing.
  static std::optional<QString> refusal(const localdb::UserModel* model);
  static constexpr double locationZoom = 14;
  // How long the first load waits before moving the mini map, in milliseconds.
  static int mapMoveDelayMs;

  const std::string& busTag() const { return tag_; }

  // Writes a typed value under its field key into the user's records.
  static void writeField(localdb::User& user, const QString& key, const QString& value);
  static QString readField(const localdb::User& user, const QString& key);

 private:
  OwnedTask<> onInitial();
  OwnedTask<> onImageSelected(ProfileImageSelectedEvent event);
  OwnedTask<> onImageDeleted();
  void onLocationSelected(const ProfileLocationSelectedEvent& event);
  void onCitySelected(const ProfileCitySelectedEvent& event);
  OwnedTask<> onEmailVerification(ProfileRequestEmailVerification event);
  OwnedTask<> onSubmit();
  void onAccountRefreshed();
  void handleAccountNotification(const broadcast::EventBus::Json& value);
  // Copies the stored e-mail and its status into the records being edited; other typed values stay.
  void takeStoredEmail();

  repository::ApplicationRepository& repository_;
  std::string tag_;
  // The profile as the page opened it: what the user changed since goes out over the profile as
  // the server holds it.
  nlohmann::ordered_json opened_;
};

}  // namespace app
