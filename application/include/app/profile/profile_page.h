#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/profile/profile_bloc.h"
#include "app/navigation/owned_task.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class CircularUploadOverlay;
class FInputView;
class MiniMap;

// The profile screen: the picture, the inputs written straight into the user's records, the
// e-mail with its verification control, and for a manager the city, the map button and the
// mini map; "ثبت" saves.
class FOLVAN_APP_EXPORT ProfileView : public QWidget {
  Q_OBJECT
 public:
  ProfileView(ProfileBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  static const QString& title();  // "مشخصات من"
  // Above the picture while the profile may not be left yet (a name, a manager's city missing).
  static const QString& completeFirstText();
  static constexpr const char* reasonName = "profileReason";
  // The notice that the profile changed on another device since the page opened it.
  static constexpr const char* changedName = "profileChanged";
  static constexpr int maxWidth = 700;
  static constexpr const char* pictureButtonName = "profilePictureButton";
  static constexpr const char* cityName = "profileCity";
  static constexpr const char* mapButtonName = "profileMapButton";
  static constexpr const char* submitName = "profileSubmit";
  static constexpr const char* emailSuffixName = "profileEmailSuffix";
  static constexpr const char* listName = "profileList";
  static constexpr double defaultLatitude = 35.7219;
  static constexpr double defaultLongitude = 51.3347;

  // Picks one picture file; an empty path when cancelled. Replaceable for tests.
  using ImagePicker = std::function<QString(QWidget* context)>;
  static ImagePicker& imagePicker();

  // The input of a field key; nullptr when it is not shown.
  FInputView* input(const QString& key) const;
  QWidget* emailSuffix() const { return emailSuffix_; }

  void tapPicture();
  void tapCity();
  OwnedTask<> tapMapButton();
  void tapSubmit();
  // The title bar's back button: the leave check, then the page is popped.
  void tapBack();
  // While the profile lacks what it must have, says what and answers true: the page is not left.
  bool refuseLeaving();
  void sendEmailVerification();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(const ProfileState& state);
  void render(const ProfileState& state);
  void renderPicture(const ProfileState& state);
  void renderEmailSuffix();
  void fillEmail(const ProfileState& state);
  void emailTyped(const QString& text);
  void restoreUnverifiedEmail();
  void chooseImage();
  void closePage();
  FInputView* addInput(QVBoxLayout* column, const QString& key, const QString& label, int top, bool enabled = true);

  ProfileBloc& bloc_;
  repository::ApplicationRepository& repository_;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  bool built_ = false;
  bool closed_ = false;
  QWidget* pictureHolder_ = nullptr;
  QWidget* picture_ = nullptr;
  CircularUploadOverlay* overlay_ = nullptr;
  CircleIcon* pictureButton_ = nullptr;
  QLabel* cityLabel_ = nullptr;
  QLabel* changedNotice_ = nullptr;
  MiniMap* miniMap_ = nullptr;
  FInputView* email_ = nullptr;
  QWidget* emailSuffix_ = nullptr;
  std::vector<std::pair<QString, FInputView*>> inputs_;
  bool emailFilled_ = false;
  std::optional<std::string> initialEmail_;
  std::optional<int64_t> initialEmailVerifyStatus_;
  bool lastVerified_ = false;
  std::optional<QByteArray> shownBytes_;
  std::optional<std::string> shownUrl_;
  bool shownOnce_ = false;
};

class FOLVAN_APP_EXPORT Profile : public QWidget {
  Q_OBJECT
 public:
  explicit Profile(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~Profile() override;

  ProfileBloc& bloc() const { return *bloc_; }
  ProfileView* view() const { return view_; }

 private:
  BlocPtr<ProfileBloc> bloc_;
  ProfileView* view_ = nullptr;
};

}  // namespace app
