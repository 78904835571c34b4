#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/common_export.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/form_input.h"

class QWidget;

namespace app {

class ModalRoute;

// Asks for the value of one extra filter of a binder: a lower and an upper value (amounts and
// numbers, build years or dates) or one option of a form card. The result goes to the callback
// as two texts, once, after the dialog has closed.
class FOLVAN_APP_EXPORT FolvanFilterDialog {
 public:
  enum class Mode { number, buildYear, date };
  struct Options {
    std::optional<localdb::FormCard> card;
    std::optional<localdb::FormInput> input;
    bool isBuildYear = false;
    bool isDate = false;
    std::optional<QString> title;
  };

  static const QString kInvalid;
  static constexpr const char* lowerName = "folvanFilterLower";
  static constexpr const char* upperName = "folvanFilterUpper";
  static constexpr const char* submitName = "folvanFilterSubmit";

  FolvanFilterDialog(std::function<void(const QString&, const QString&)> onResult, Options options);

  QPointer<ModalRoute> show(QWidget* context) const;

  // The two texts a range gives, or none when it is not valid: dates as the lower day's start
  // and the upper day's last second in epoch milliseconds, build years as they are, numbers
  // without their commas written with at most two decimals.
  static std::optional<std::pair<QString, QString>> checkRange(const QString& lower, const QString& upper, Mode mode);
  // Four columns for exactly four short options, else three.
  static int columnsFor(const localdb::FormCard& card);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace app
