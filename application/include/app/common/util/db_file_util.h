#pragma once

#include <QString>

#include <QCoroTask>

#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/file_model.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

// How the file list lays out its items: items in a row, and one item's width, height and
// width-to-height ratio.
struct FileItemInfo {
  int rowCount = 0;
  double width = 0;
  double height = 0;
  double aspectRatio = 0;

  bool operator==(const FileItemInfo&) const = default;
};

// Plain functions over stored property files.
class FOLVAN_APP_EXPORT DbFileUtil {
 public:
  // The plain-text advertisement of a file as the file page copies or shares it: location and
  // codes as hashtags, date, the form's values, description, prices, then the agency's and the
  // agent's contact lines. The form cards are read from the root repository's database.
  static QCoro::Task<QString> getFileShareText(localdb::FileModel file, localdb::UserModel user,
                                               repository::ApplicationRepository& repository);
  // The same over a database directly (what the task above runs).
  static QString fileShareText(const localdb::FileModel& file, const localdb::UserModel& user,
                               localdb::FolvanDatabase& database);

  // The file's code as its card, its details and its window show it: the automatic code, or
  // "پیش نویس" for a draft, which the server has not numbered yet (its stored code is 0).
  static QString codeText(const localdb::FileModel& file);

  // The item measures of the file list for the page in front (the active window's page in
  // multi-window mode, else the single router's) and the current settings' item template;
  // zeros when no page is there. The argument is not used.
  static FileItemInfo getFileItemInfo(const QWidget* context = nullptr);
  // Whether the current settings' item template lays files out as table rows.
  static bool rowTemplate();
  // The measures for a page `width` wide with a row template or a grid.
  static FileItemInfo fileItemInfo(double width, bool rowTemplate);

  // A copy in which the first "district_array" filter becomes "district_match" (files in any of
  // the districts or in none), with the same value, enabled.
  static std::vector<localdb::FilterModel> checkMatchFilters(const std::vector<localdb::FilterModel>& filters);
};

}  // namespace app
