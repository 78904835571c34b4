#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"

namespace app {

// FilePageType (shared_enums.h): what the file editor is opened for; fileCreate, requestCreate,
// fileEdit and requestEdit have the codes 0 to 3 of the route's argument.

// 0 to 3; none for unknown.
FOLVAN_APP_EXPORT std::optional<int> filePageTypeCode(FilePageType type);
// Any code other than 0 to 3 reads as unknown.
FOLVAN_APP_EXPORT FilePageType filePageTypeFromCode(std::int64_t code);
// The trade and property type under which the form keeps the first cards of the page: -2 for
// requests, -1 for offers (and for unknown, which the editor treats as an offer).
FOLVAN_APP_EXPORT std::int64_t cardStartValue(FilePageType type);
FOLVAN_APP_EXPORT bool isEditPage(FilePageType type);
FOLVAN_APP_EXPORT bool isRequestPage(FilePageType type);
// The editor's header title and the taskbar icon name of the page.
FOLVAN_APP_EXPORT QString filePageTitle(FilePageType type);
FOLVAN_APP_EXPORT QString filePageIcon(FilePageType type);

// The file editor's argument, carried as JSON text in the route's "query".
struct FOLVAN_APP_EXPORT FileOpenModel {
  FilePageType pageType = FilePageType::fileCreate;
  // Local id of the file to edit.
  std::optional<std::int64_t> fileId;

  // The argument of a new offer (`request` false) or a new request.
  static FileOpenModel newFile(bool request);

  // {"page_type": code, "file_id": id}, the id only when set; unknown is written as -1.
  QString toJson() const;
  // None for a text that is no JSON object, lacks an integer "page_type" or holds a "file_id"
  // that is neither an integer nor null.
  static std::optional<FileOpenModel> fromJson(const QString& text);

  bool operator==(const FileOpenModel&) const = default;
};

}  // namespace app
