#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"

class QWidget;

namespace app {

class ModalRoute;

// Chooses the sort field and the order of a file list: one switch per field the list's
// property and trade type make sense of, and ascending or descending. "ذخیره تغییرات" closes it
// and hands both on (the empty text for one not chosen); closing it otherwise hands on nothing.
class FOLVAN_APP_EXPORT FileSortDialog {
 public:
  using OnSaved = std::function<void(const std::string& orderField, const std::string& orderType)>;

  // The list's current order type and field (none when not set), its trade and property type
  // (0 when none).
  FileSortDialog(std::optional<std::string> orderType, std::optional<std::string> orderField, std::int64_t tradeType,
                 std::int64_t propertyType, OnSaved onSaved);

  // Shows the dialog and returns at once.
  QPointer<ModalRoute> show(QWidget* context) const;

  struct Choice {
    QString label;
    std::string key;
    bool operator==(const Choice&) const = default;
  };
  // The sort fields offered for a trade and property type, in the order shown.
  static std::vector<Choice> fields(std::int64_t tradeType, std::int64_t propertyType);
  static std::vector<Choice> orders();

  // What is chosen now; changed by the switches while the dialog is open.
  const std::optional<std::string>& orderField() const;
  const std::optional<std::string>& orderType() const;

  static constexpr const char* saveName = "fileSortSave";
  // A switch's object name: this prefix and its key.
  static constexpr const char* fieldPrefix = "fileSortField_";
  static constexpr const char* orderPrefix = "fileSortOrder_";

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace app
