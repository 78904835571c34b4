#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "local_database/entities/contact.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// Creates a phone-book contact by hand, or edits one: full name, optionally job, two mobiles and
// the address. Saves on the server first, then in the store, and hands the stored contact to
// the callback once the dialog has closed. A failed save leaves the dialog open as typed.
class FOLVAN_APP_EXPORT ContactCreateDialog {
 public:
  using Callback = std::function<void(const localdb::Contact&)>;

  ContactCreateDialog(repository::ApplicationRepository& repository, std::optional<localdb::Contact> contact,
                      Callback callback, bool showJob);

  QPointer<ModalRoute> show(QWidget* context) const;

  // What a mobile input keeps of an edit: its digits made ASCII, then only the runs that match
  // the number pattern, joined.
  static QString keepNumber(const QString& typed);

  static const QString& mobileRequired();  // "وارد کردن تلفن همراه 1 ضروری است!"
  // Said once a new contact or a contact's edit is saved (the dialog closes).
  static const QString& addedMessage();
  static const QString& editedMessage();
  static constexpr const char* kNameName = "contactName";
  static constexpr const char* kJobName = "contactJob";
  static constexpr const char* kMobileName = "contactMobile";
  static constexpr const char* kMobile2Name = "contactMobile2";
  static constexpr const char* kAddressName = "contactAddress";
  static constexpr const char* kSubmitName = "contactSubmit";

  struct State;

 private:
  repository::ApplicationRepository& repository_;
  std::shared_ptr<State> state_;
};

}  // namespace app
