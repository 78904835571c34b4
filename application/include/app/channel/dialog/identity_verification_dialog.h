#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/common/common_export.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// Asks for the national code that belongs to the mobile the user signed in with, has the server
// match the two, and runs `onDone` from the success page's "خُب!". Made anew for every opening.
// The code travels as typed and is kept nowhere but in the input; only the outcome is stored
// (the user's `identityVerified`).
class FOLVAN_APP_EXPORT IdentityVerificationDialog {
 public:
  IdentityVerificationDialog(repository::ApplicationRepository& repository, std::function<void()> onDone,
                             localdb::UserModel user);

  QPointer<ModalRoute> show(QWidget* context) const;

  static constexpr const char* codeName = "identityNationalCode";
  static constexpr const char* buttonName = "identityButton";
  static constexpr const char* pagesName = "identityPages";
  static const QString& noMatchMessage();
  static const QString& successMessage();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
