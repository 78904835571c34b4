#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "app/common/common_export.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// Finds a file by its automatic code (opening its details) or lists the files with a manual
// code, in the window it was opened from; a user with the right also reaches the filter editor
// from it. The dialog stays open after a search: the user closes it.
class FOLVAN_APP_EXPORT AdvancedSearchDialog {
 public:
  enum class SearchType { autoCode, manualCode };

  // The repository is the root one when none is given.
  explicit AdvancedSearchDialog(repository::ApplicationRepository* repository = nullptr);

  // Starts over (automatic code, an empty field, the signed-in user read afresh) and shows it.
  QPointer<ModalRoute> show(QWidget* context);

  SearchType searchType() const;
  QString text() const;

  static constexpr const char* autoName = "advancedSearchAuto";
  static constexpr const char* manualName = "advancedSearchManual";
  static constexpr const char* fieldName = "advancedSearchField";
  static constexpr const char* findName = "advancedSearchFind";
  static constexpr const char* advancedName = "advancedSearchFilter";

  // What one opening of the dialog holds; the dialog's body reads it on every build.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
