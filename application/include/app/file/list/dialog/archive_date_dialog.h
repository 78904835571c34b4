#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "app/common/common_export.h"

class QWidget;

namespace app {

class ModalRoute;

// The date asked for when files move into the archive binder or back to the main one: the day
// that becomes their archive date, or their registration date back in the main binder. The
// dialog says which, above the calendar.
struct FOLVAN_APP_EXPORT ArchiveDateDialog {
  static QString title(bool intoArchive);
  static QString description(bool intoArchive);
  static QPointer<ModalRoute> show(QWidget* context, bool intoArchive, std::function<void(std::int64_t)> onSelected);
};

}  // namespace app
