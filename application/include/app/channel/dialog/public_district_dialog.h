#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "api/models/public_district.h"
#include "app/common/common_export.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// Lists the public districts the server keeps for one city, narrows them by a search text, and
// adds a missing one under the typed title. A picked or created district is handed back through
// its own callback after the dialog closed. Made anew for every opening.
class FOLVAN_APP_EXPORT PublicDistrictDialog {
 public:
  using Callback = std::function<void(const api::PublicDistrict&)>;

  PublicDistrictDialog(repository::ApplicationRepository& repository, QString cityId,
                       std::vector<api::PublicDistrict> districts, Callback onCreated, Callback onPicked);

  QPointer<ModalRoute> show(QWidget* context) const;

  // The rows that a search text leaves, in order: the text with its digits made ASCII and in
  // lower case, contained in the lower-cased title; an empty text leaves all.
  static std::vector<api::PublicDistrict> narrow(const std::vector<api::PublicDistrict>& districts,
                                                 const QString& text);

  static constexpr const char* searchName = "publicDistrictSearch";
  static constexpr const char* addName = "publicDistrictAdd";
  static constexpr const char* cancelName = "publicDistrictCancel";
  static constexpr const char* rowName = "publicDistrictRow";
  static constexpr const char* loadingName = "publicDistrictLoading";

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
