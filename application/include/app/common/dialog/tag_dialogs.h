#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/entities/district.h"
#include "local_database/entities/hashtag.h"
#include "local_database/entities/user.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace app {

class ModalRoute;

// What a district or hashtag chooser holds while it is open: the offered records, those the
// search leaves, the ticked ones and whether a new name is being typed or created. Shared by
// the chooser object and its open dialog.
template <typename T>
struct TagChooserState {
  std::vector<T> offered;
  std::vector<T> shown;
  std::vector<T> selected;
  QString text;
  bool multiSelect = true;
  bool canCreate = true;
  bool createMode = false;
  bool loading = false;
  // Whether typing a new name also filters the list.
  bool filterWhileNaming = true;
  std::function<void(const T&)> onCreated;
  std::function<void(const std::vector<T>&)> onSelected;

  // A row is ticked when a selected record has its local id.
  bool isTicked(const T& record) const;
  // Ticking adds the record once; unticking removes the first selected record equal to it
  // (equal server ids), also when it is another object than the offered one.
  void setTicked(const T& record, bool ticked);
  // The typed text, its digits made ASCII, against the titles without case; records without a
  // title drop out. Ignored while a new name is typed when `filterWhileNaming` is off.
  void search(const QString& text);
};

extern template struct FOLVAN_APP_EXPORT TagChooserState<localdb::District>;
extern template struct FOLVAN_APP_EXPORT TagChooserState<localdb::Hashtag>;

// "انتخاب محله": picks districts. Multi-choice, "ثبت" hands the ticked list to `onSelected`;
// single-choice, a click on a district closes it and hands that one. With `canCreate` the
// search field doubles as the name of a new district, created on the server; on success the
// chooser closes and `onCreated` gets the stored record.
class FOLVAN_APP_EXPORT DistrictDialog {
 public:
  DistrictDialog(std::vector<localdb::District> districts, bool multiSelect,
                 std::function<void(const localdb::District&)> onCreated,
                 std::function<void(const std::vector<localdb::District>&)> onSelected,
                 std::vector<localdb::District> selectedDistricts = {}, bool canCreate = true);

  QPointer<ModalRoute> show(QWidget* context) const;
  TagChooserState<localdb::District>& state() const { return *state_; }

 private:
  std::shared_ptr<TagChooserState<localdb::District>> state_;
};

// "انتخاب برچسب": picks hashtags, always several; creation as for districts, except that
// typing a new name leaves the list as it was.
class FOLVAN_APP_EXPORT HashtagDialog {
 public:
  HashtagDialog(bool canCreate, std::vector<localdb::Hashtag> hashtags,
                std::function<void(const localdb::Hashtag&)> onCreated,
                std::function<void(const std::vector<localdb::Hashtag>&)> onSelected,
                std::vector<localdb::Hashtag> selectedHashtags = {});

  QPointer<ModalRoute> show(QWidget* context) const;
  TagChooserState<localdb::Hashtag>& state() const { return *state_; }

 private:
  std::shared_ptr<TagChooserState<localdb::Hashtag>> state_;
};

// Object names of the choosers' parts. Rows are "tagRow_<index>" in the shown order.
struct FOLVAN_APP_EXPORT TagDialogNames {
  static constexpr const char* search = "tagSearch";
  static constexpr const char* cancel = "tagCancel";
  static constexpr const char* create = "tagCreate";
  static constexpr const char* submit = "tagSubmit";
  static constexpr const char* loading = "tagLoading";
  static QString row(int index);
};

// "جستجوی کاربر": looks a person up by mobile number, among colleagues (`friendMode`) or
// among accounts for the agency, and shows the one found with the accept button. The number
// is taken as typed and must be "09" and nine ASCII digits; a number of `existingUsers` or the
// signed-in user's own is refused before anything is sent.
class FOLVAN_APP_EXPORT FindUserDialog {
 public:
  FindUserDialog(std::function<void(const localdb::User&)> onSelected, QString confirmText, bool friendMode,
                 std::vector<localdb::User> existingUsers = {},
                 const std::optional<localdb::UserModel>& userModel = std::nullopt);

  QPointer<ModalRoute> show(QWidget* context) const;

  // True when a user of `existingUsers` has exactly that mobile.
  bool exist(const QString& mobile) const;
  // Whether the text is a mobile number the dialog may look up.
  static bool isMobile(const QString& text);

  static constexpr const char* fieldName = "findUserField";
  static constexpr const char* searchName = "findUserSearch";
  static constexpr const char* cardName = "findUserCard";
  static constexpr const char* acceptName = "findUserAccept";
  static constexpr const char* cancelName = "findUserCancel";

 private:
  struct Config {
    std::function<void(const localdb::User&)> onSelected;
    QString confirmText;
    bool friendMode = false;
    std::vector<localdb::User> existingUsers;
    std::optional<std::string> ownMobile;
  };
  std::shared_ptr<const Config> config_;
};

}  // namespace app
