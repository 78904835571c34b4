/*
 * Drives the profile screen: it loads the current user into the state, takes edits, uploads the
 * picture and saves. The state holds the user model by shared pointer, so copying the state
 * doesn't copy the user, and edits made in one copy show in all of them. Beside it, opened_ keeps
 * the profile as it was on loading; it serves to notice a change made elsewhere and goes to
 * editUser together with the edited user. The initial event has to run first, since the other
 * handlers need the model it loads. Account notices from the bus are filtered and then turned into
 * events of this same bloc.
 */
#include "app/profile/profile_bloc.h"

#include <QDateTime>
#include <QRegularExpression>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/common/util/utility.h"
#include "app/common/widget/upload_image_view.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/upload_repository.h"

namespace app {

namespace {

// An absent text and one of nothing but spaces both give an empty string, so callers need a single
// test.
std::string trimmed(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text).trimmed().toStdString() : std::string();
}

// Creates the linked PersonalInfo when there is none, so it is meant for writing; readField looks
// at the target itself and leaves the user untouched.
localdb::PersonalInfo& infoOf(localdb::User& user) {
  if (!user.info.target()) user.info.setTarget(std::make_shared<localdb::PersonalInfo>());
  return *user.info.target();
}

}  // namespace

// Codes outside 0 to 2 give nullopt, as an absent one does, so the cast only sees values within
// that range: 3 gives nullopt.
std::optional<EmailVerifyStatus> getEmailVerifyStatus(std::optional<int64_t> code) {
  if (!code || *code < 0 || *code > 2) return std::nullopt;
  return static_cast<EmailVerifyStatus>(*code);
}

bool isValidEmail(const QString& text) {
  // ASCII word characters only: Persian letters are no part of an address.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}$"));
  return pattern.match(text).hasMatch();
}

int ProfileBloc::mapMoveDelayMs = 500;

const QString& ProfileBloc::nameMissingMessage() {
  static const QString text = QStringLiteral("لطفا ابتدا نام خود را وارد نمایید");
  return text;
}

const QString& ProfileBloc::changedElsewhereMessage() {
  static const QString text =
      QStringLiteral("این مشخصات در دستگاه دیگری تغییر کرد؛ با ثبت، فقط تغییرهای شما روی آن نوشته می‌شود.");
  return text;
}

const QString& ProfileBloc::cityMissingMessage() {
  static const QString text = QStringLiteral("لطفا ابتدا شهر خود را انتخاب نمایید");
  return text;
}

// Returns the message to show, or nullopt when the user may be saved. The name is checked first,
// so a manager lacking both name and city is told about the name; other users may go without a
// city. A null model is refused with the name message.
std::optional<QString> ProfileBloc::refusal(const localdb::UserModel* model) {
  if (!model || trimmed(model->user.fullName).empty()) return nameMissingMessage();
  if (!model->user.city.hasTarget() && model->isManager()) return cityMissingMessage();
  return std::nullopt;
}

// Writes into the user in place and ignores an unknown key. The keys have to stay the same as in
// readField. An empty value is stored as a present but empty string, which readField can't tell
// from an absent one.
void ProfileBloc::writeField(localdb::User& user, const QString& key, const QString& value) {
  const std::string v = value.toStdString();
  if (key == QLatin1String("name_family")) user.fullName = v;
  else if (key == QLatin1String("business_name")) user.businessName = v;
  else if (key == QLatin1String("union_code")) user.unionCode = v;
  else if (key == QLatin1String("mobile")) user.mobile = v;
  else if (key == QLatin1String("details")) user.description = v;
  else if (key == QLatin1String("email")) infoOf(user).email = v;
  else if (key == QLatin1String("site")) infoOf(user).site = v;
  else if (key == QLatin1String("address")) infoOf(user).address = v;
  else if (key == QLatin1String("mobile_1")) infoOf(user).mobile1 = v;
  else if (key == QLatin1String("mobile_2")) infoOf(user).mobile2 = v;
  else if (key == QLatin1String("phone_1")) infoOf(user).phone1 = v;
  else if (key == QLatin1String("phone_2")) infoOf(user).phone2 = v;
  else if (key == QLatin1String("telegram")) infoOf(user).telegram = v;
  else if (key == QLatin1String("instagram")) infoOf(user).instagram = v;
}

QString ProfileBloc::readField(const localdb::User& user, const QString& key) {
  const auto text = [](const std::optional<std::string>& v) { return v ? QString::fromStdString(*v) : QString(); };
  const std::shared_ptr<localdb::PersonalInfo> info = user.info.target();
  // Takes a pointer to the member, so that the test for a missing PersonalInfo stands in one
  // place; without it the field reads as empty.
  const auto fromInfo = [&](std::optional<std::string> localdb::PersonalInfo::*field) {
    return info ? text((*info).*field) : QString();
  };
  if (key == QLatin1String("name_family")) return text(user.fullName);
  if (key == QLatin1String("business_name")) return text(user.businessName);
  if (key == QLatin1String("union_code")) return text(user.unionCode);
  if (key == QLatin1String("mobile")) return text(user.mobile);
  if (key == QLatin1String("details")) return text(user.description);
  if (key == QLatin1String("email")) return fromInfo(&localdb::PersonalInfo::email);
  if (key == QLatin1String("site")) return fromInfo(&localdb::PersonalInfo::site);
  if (key == QLatin1String("address")) return fromInfo(&localdb::PersonalInfo::address);
  if (key == QLatin1String("mobile_1")) return fromInfo(&localdb::PersonalInfo::mobile1);
  if (key == QLatin1String("mobile_2")) return fromInfo(&localdb::PersonalInfo::mobile2);
  if (key == QLatin1String("phone_1")) return fromInfo(&localdb::PersonalInfo::phone1);
  if (key == QLatin1String("phone_2")) return fromInfo(&localdb::PersonalInfo::phone2);
  if (key == QLatin1String("telegram")) return fromInfo(&localdb::PersonalInfo::telegram);
  if (key == QLatin1String("instagram")) return fromInfo(&localdb::PersonalInfo::instagram);
  return {};
}

ProfileBloc::ProfileBloc(repository::ApplicationRepository& repository)
    : Bloc(ProfileState{}),
      repository_(repository),
      tag_("profile_page_" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count())) {
  // The tag carries the creation time in microseconds, which tells the registrations of separate
  // instances apart. Passing this as the context ties the registration to the bloc's lifetime.
  repository_.bus().registerHandler(
      "account_notify", tag_, [this](const broadcast::EventBus::Json& value) { handleAccountNotification(value); },
      this);
  on<ProfileInitialEvent>([this](const ProfileInitialEvent&) { return onInitial(); });
  on<ProfileImageSelectedEvent>([this](const ProfileImageSelectedEvent& e) { return onImageSelected(e); });
  on<ProfileImageDeletedEvent>([this](const ProfileImageDeletedEvent&) { return onImageDeleted(); });
  on<ProfileLocationSelectedEvent>([this](const ProfileLocationSelectedEvent& e) { onLocationSelected(e); });
  on<ProfileCitySelectedEvent>([this](const ProfileCitySelectedEvent& e) { onCitySelected(e); });
  on<ProfileRequestEmailVerification>([this](const ProfileRequestEmailVerification& e) { return onEmailVerification(e); });
  on<ProfileSubmitEvent>([this](const ProfileSubmitEvent&) { return onSubmit(); });
  on<ProfileAccountRefreshedEvent>([this](const ProfileAccountRefreshedEvent&) { onAccountRefreshed(); });
  on<ProfileStoredChangedEvent>([this](const ProfileStoredChangedEvent&) {
    // Nothing is done once the flag is set, or before onInitial has filled the model and opened_.
    if (state().changedElsewhere || !state().userModel || opened_.is_null()) return;
    const std::optional<localdb::User> stored = repository_.accountRepository().getCurrentUser();
    // An edit notice alone proves no difference: the flag is raised only if the stored profile
    // differs from the one loaded. opened_ is not renewed here, because onSubmit still needs the
    // values the editing started from.
    if (!stored || repository::AccountRepository::profileOf(*stored) == opened_) return;
    ProfileState next = state();
    next.changedElsewhere = true;
    emitState(std::move(next));
  });
}

// The bus drops the registrations bound to this holder (their context). A handler still running
// may end it after the interface and its repository are gone, so nothing here reaches them.
ProfileBloc::~ProfileBloc() = default;

OwnedTask<> ProfileBloc::onInitial() {
  ProfileState next = state();
  next.status = ProfileStatus::normal;
  next.userModel = std::make_shared<localdb::UserModel>(repository_.accountRepository().getCurrentUserModel(false));
  // This must be taken before any edit, as later edits change the user inside the model itself and
  // the starting values would be lost.
  opened_ = repository::AccountRepository::profileOf(next.userModel->user);
  next.mapController = std::make_shared<MapController>();
  // The state goes out before the wait, so the screen gets the controller that is to receive the
  // move.
  emitState(next);
  if (!next.userModel->isManager()) co_return;
  // The screen's mini map is built by then and takes the move.
  co_await QCoro::sleepFor(std::chrono::milliseconds(mapMoveDelayMs));
  // The state is read again after the wait instead of reusing next, so a location picked in the
  // meantime is the one the map moves to.
  if (!state().mapController || !state().userModel) co_return;
  const std::shared_ptr<localdb::Location> location = state().userModel->user.location.target();
  if (location) state().mapController->move(LatLng{location->lat.value_or(0), location->lng.value_or(0)}, locationZoom);
}

// Saving a picture takes two steps: the upload yields a location, and editProfileImage stores that
// location and returns the value kept in the user. The picture is shown with the uploading status
// from the start, before either step has succeeded.
OwnedTask<> ProfileBloc::onImageSelected(ProfileImageSelectedEvent event) {
  ProfileState next = state();
  next.image = event.image;
  next.status = ProfileStatus::imageUploading;
  // Clears the figures of an earlier upload, which would otherwise show until the first progress
  // call.
  next.imageUploadProgress.reset();
  next.imageUploadMax.reset();
  emitState(next);

  // The upload holds the callback and may call it after the bloc is gone; the QPointer is null by
  // then and the call does nothing.
  QPointer<ProfileBloc> self(this);
  api::UploadCallbacks callbacks;
  callbacks.onProgress = [self](std::int64_t sent, std::int64_t total, double) {
    if (!self) return;
    // Starts from the current state, so a progress report changes its two figures and keeps
    // whatever other handlers have set since the upload began.
    ProfileState progress = self->state();
    progress.imageUploadProgress = sent;
    progress.imageUploadMax = total;
    self->emitState(progress);
  };
  repository::UploadRepository::Source source;
  source.data = event.image;
  const std::optional<std::string> location =
      co_await repository_.uploadRepository().upload(1, std::move(source), std::move(callbacks));
  // Stays empty both when the upload fails and when storing the location fails, so one branch
  // below undoes either case.
  std::optional<std::string> saved;
  if (location) saved = co_await repository_.accountRepository().editProfileImage(*location);
  ProfileState done = state();
  if (!saved) {
    // The picture button works again; the picture shown is the stored one.
    done.status = ProfileStatus::normal;
    done.image.reset();
    done.imageUploadProgress.reset();
    done.imageUploadMax.reset();
    emitState(done);
    // Only a failed upload is reported here; when the location exists but storing it failed, this
    // handler resets the state without a message.
    if (!location) Utility::showSnack(UploadImageView::failureText(), true);
    co_return;
  }
  if (done.userModel) done.userModel->user.image = *saved;
  done.status = ProfileStatus::imageUploaded;
  emitState(done);
}

// The picture leaves the state only after the repository has answered; without an answer the state
// stays as it was. Success uses the same imageUploaded status as a new picture.
OwnedTask<> ProfileBloc::onImageDeleted() {
  const std::optional<std::string> answer = co_await repository_.accountRepository().deleteProfileImage();
  if (!answer) co_return;
  ProfileState next = state();
  if (next.userModel) next.userModel->user.image.reset();
  next.image.reset();
  next.status = ProfileStatus::imageUploaded;
  emitState(next);
}

// Puts the point into the user being edited and moves the map there; it reaches the repository
// only with onSubmit. A user without a location gets one first, since the coordinates are written
// through the target.
void ProfileBloc::onLocationSelected(const ProfileLocationSelectedEvent& event) {
  ProfileState next = state();
  if (!next.userModel) return;
  localdb::User& user = next.userModel->user;
  if (!user.location.target()) user.location.setTarget(std::make_shared<localdb::Location>());
  user.location.target()->lat = event.latLng.latitude;
  user.location.target()->lng = event.latLng.longitude;
  if (next.mapController) next.mapController->move(event.latLng, locationZoom);
  next.status = ProfileStatus::normal;
  emitState(next);
}

void ProfileBloc::onCitySelected(const ProfileCitySelectedEvent& event) {
  ProfileState next = state();
  if (!next.userModel) return;
  // Changes the shared user before emitState is called; the chosen city is what refusal looks for
  // when a manager submits.
  next.userModel->user.city.setTarget(event.city);
  next.status = ProfileStatus::normal;
  emitState(next);
}

// Copies just the email and its verification code from the stored user, so unsaved edits to other
// fields survive. An email typed but not saved is replaced by the stored one, unless the stored
// user has no PersonalInfo.
void ProfileBloc::takeStoredEmail() {
  ProfileState next = state();
  if (!next.userModel) return;
  const localdb::UserModel stored = repository_.accountRepository().getCurrentUserModel(false);
  localdb::User& user = next.userModel->user;
  user.email_verified = stored.user.email_verified;
  const std::shared_ptr<localdb::PersonalInfo> storedInfo = stored.user.info.target();
  if (storedInfo) infoOf(user).email = storedInfo->email;
  emitState(next);
}

// A failed request leaves the state alone. After a successful one the stored email and code are
// read back instead of being assumed from the event.
OwnedTask<> ProfileBloc::onEmailVerification(ProfileRequestEmailVerification event) {
  const bool sent = co_await repository_.accountRepository().emailVerify(event.email.toStdString());
  if (!sent) co_return;
  takeStoredEmail();
}

OwnedTask<> ProfileBloc::onSubmit() {
  // The local shared pointer keeps the user alive while editUser is awaited, even if the state
  // receives another model meanwhile.
  const std::shared_ptr<localdb::UserModel> model = state().userModel;
  if (const std::optional<QString> refused = refusal(model.get())) {
    Utility::showSnack(*refused);
    co_return;
  }
  // Refusal only tests the trimmed name, so the trimming is done again here to keep outer spaces
  // out of what is saved.
  model->user.fullName = trimmed(model->user.fullName);
  const bool saved = co_await repository_.accountRepository().editUser(opened_, model->user);
  // A failed save leaves the status as it is, so the screen isn't told to close and the edits
  // remain in the model.
  if (!saved) co_return;
  ProfileState next = state();
  next.status = ProfileStatus::close;
  emitState(next);
}

// Lets through only an object whose type and id are strings and whose id equals the current user's
// serverId; with serverId "42", a notice for "43" is dropped. Before the model is loaded nothing
// passes.
void ProfileBloc::handleAccountNotification(const broadcast::EventBus::Json& value) {
  if (!value.is_object()) return;
  const auto type = value.find("type");
  const auto id = value.find("id");
  if (type == value.end() || id == value.end() || !type->is_string() || !id->is_string()) return;
  const std::string idText = id->get<std::string>();
  if (idText.empty()) return;
  const std::shared_ptr<localdb::UserModel> model = state().userModel;
  if (!model || !model->user.serverId || model->user.serverId->empty() || *model->user.serverId != idText) return;
  const std::string kind = type->get<std::string>();
  // Comes before the email test because a profile changed elsewhere matters whatever the
  // verification status is.
  if (kind == "edit") add(ProfileStoredChangedEvent{});
  // An absent or out-of-range code gives nullopt, which also differs from pending, so the email is
  // reread only while a verification is open. In that case an "edit" notice raises both events, an
  // "account" notice just the second.
  if (getEmailVerifyStatus(model->user.email_verified) != EmailVerifyStatus::pending) return;
  if (kind == "edit" || kind == "account") add(ProfileAccountRefreshedEvent{});
}

void ProfileBloc::onAccountRefreshed() { takeStoredEmail(); }

}  // namespace app
