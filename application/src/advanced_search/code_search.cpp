/*
 * Turns a typed code into the page to open, with its parameters, or into a message for the user. A
 * manual code becomes a list query without any lookup here, while an automatic code must first
 * resolve to a file id.
 */
#include "app/advanced_search/code_search.h"

#include <QLoggingCategory>

#include <exception>

#include "app/file/details/model/file_details_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/entities/file.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcCodeSearch, "folvan.code_search")

std::variant<CodeSearch::Target, QString> CodeSearch::find(Kind kind, const QString& text,
                                                          repository::ApplicationRepository* repository) {
  const QString trimmed = text.trimmed();
  if (kind == Kind::manualCode) {
    // Only blank text is refused, so " A7 " gives a query for "A7" even when the repository is
    // null.
    if (trimmed.isEmpty()) return emptyManualMessage();
    return Target{QStringLiteral("file_list"),
                  {{QStringLiteral("query"), FileListOpenModel::forManualCode(trimmed.toStdString()).toJsonText()}}};
  }
  std::optional<std::int64_t> fileId;
  if (!repository) return notFoundMessage();
  try {
    // The details page reads the file by its id: only the id is looked up here.
    fileId = repository->fileRepository().findIdByCode(localdb::Util::fixNumbers(trimmed.toStdString()));
  } catch (const std::exception& error) {
    // A failed lookup is only logged; the id stays empty, so the user gets the same message as for
    // an unknown code.
    qCDebug(lcCodeSearch) << "code search failed:" << error.what();
  }
  if (!fileId) return notFoundMessage();
  return Target{QStringLiteral("file_details"),
                {{QStringLiteral("params"), FileDetailsOpenModel::forFile(*fileId).toJsonText()}}};
}

}  // namespace app
