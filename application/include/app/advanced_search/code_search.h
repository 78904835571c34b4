#pragma once

#include <QString>

#include <variant>

#include "app/navigation/router.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The one search of a file by its code, shared by the advanced search dialog and the taskbar's
// code searches: it tells which page to open, or the notice to show instead. The callers open
// the page their own way (in the same window or in a new one).
class FOLVAN_APP_EXPORT CodeSearch {
 public:
  enum class Kind { autoCode, manualCode };

  // A page to open: its route and its parameters.
  struct Target {
    QString route;
    QueryParams params;
  };

  // By automatic code: the text trimmed, its digits made ASCII, read as a number; the file's
  // details when the signed-in user may see such a file. By manual code: the list of files
  // whose manual code holds the trimmed text (no store is read for it). Without a repository
  // no file is found by its automatic code.
  static std::variant<Target, QString> find(Kind kind, const QString& text,
                                            repository::ApplicationRepository* repository);

  static QString notFoundMessage() { return QStringLiteral("فایلی با این کد پیدا نشد!"); }
  static QString emptyManualMessage() { return QStringLiteral("فیلد شناسه خالیه!"); }
};

}  // namespace app
