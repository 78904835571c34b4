#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// The row data of every menu of the application.
struct FOLVAN_APP_EXPORT MenuModel {
  MenuModel() = default;
  MenuModel(QString title_, std::optional<int> id_ = std::nullopt,
                     std::optional<QString> value_ = std::nullopt)
      : title(std::move(title_)), id(id_), value(std::move(value_)) {}

  QString title;
  // What the menu reports when the row is chosen; without it, the row's position.
  std::optional<int> id;
  // A key the caller can test instead of the id ("view", "visited", ...).
  std::optional<QString> value;
  // An icon name of the bundled set; empty for none.
  QString icon;
  std::optional<QColor> titleColor;  // default secondaryTextColor
  std::optional<QColor> iconColor;   // default secondaryIconColor
  int titleSize = 18;
  bool flag = false;  // carried for the callers; the kit does not read it
  QString description;

  bool operator==(const MenuModel&) const = default;

  // What a menu reports for a row: its id when set, else its position in the menu
  // (-1 when it is not in the menu).
  static int reportedId(const QList<MenuModel>& menu, const MenuModel& row);
};

}  // namespace app
