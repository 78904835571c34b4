#pragma once

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/entities/user.h"

class QWidget;

namespace app {

class ModalRoute;

// Read-only list of a task's users (picture, name, mobile): its assignees, or who completed it
// with the completion description under them.
class FOLVAN_APP_EXPORT TaskAssignDialog {
 public:
  TaskAssignDialog(QString title, std::vector<localdb::User> users, std::optional<QString> description = std::nullopt)
      : _title(std::move(title)), _users(std::move(users)), _description(std::move(description)) {}

  QPointer<ModalRoute> show(QWidget* context) const;

  // The body's height: 65 per user, plus the description's height at size 18 within 500 px
  // and 80 when there is one; at most 60 % of the window's height.
  static int contentHeight(int users, const std::optional<QString>& description, int windowHeight);

  static constexpr const char* bodyName = "taskAssignBody";

 private:
  QString _title;
  std::vector<localdb::User> _users;
  std::optional<QString> _description;
};

}  // namespace app
