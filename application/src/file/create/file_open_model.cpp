/*
 * Turns the editor's page type and optional file id into a JSON argument and back, and answers
 * what depends on the page type: its title, icon, card start value and whether it edits or
 * concerns a request. toJson and fromJson go through the same pair of code mappings, so a model
 * written by one is read back by the other. Text that can't be read yields no model, with a debug
 * line saying why.
 */
#include "app/file/create/file_open_model.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include "local_database/util/get_members.h"

namespace app {

Q_LOGGING_CATEGORY(lcFileOpenModel, "folvan.file")

std::optional<int> filePageTypeCode(FilePageType type) {
  switch (type) {
    case FilePageType::fileCreate: return 0;
    case FilePageType::requestCreate: return 1;
    case FilePageType::fileEdit: return 2;
    case FilePageType::requestEdit: return 3;
    case FilePageType::unknown: break;
  }
  return std::nullopt;
}

// The reverse of filePageTypeCode: both switches must change together. A code outside 0 to 3, say
// 7, becomes unknown rather than an error.
FilePageType filePageTypeFromCode(std::int64_t code) {
  switch (code) {
    case 0: return FilePageType::fileCreate;
    case 1: return FilePageType::requestCreate;
    case 2: return FilePageType::fileEdit;
    case 3: return FilePageType::requestEdit;
    default: return FilePageType::unknown;
  }
}

// An unknown type is no request, so it gets -1 as the file pages do.
std::int64_t cardStartValue(FilePageType type) { return isRequestPage(type) ? -2 : -1; }

bool isEditPage(FilePageType type) { return type == FilePageType::fileEdit || type == FilePageType::requestEdit; }

bool isRequestPage(FilePageType type) {
  return type == FilePageType::requestCreate || type == FilePageType::requestEdit;
}

QString filePageTitle(FilePageType type) {
  switch (type) {
    case FilePageType::fileCreate: return QStringLiteral("ثبت فایل ملــکی");
    case FilePageType::requestCreate: return QStringLiteral("ثبت فایل متقاضــی");
    case FilePageType::fileEdit: return QStringLiteral("ویرایش فایل ملــکی");
    case FilePageType::requestEdit: return QStringLiteral("ویرایش فایل متقاضــی");
    case FilePageType::unknown: break;
  }
  return QStringLiteral("فایل ملــکی");
}

QString filePageIcon(FilePageType type) {
  switch (type) {
    case FilePageType::requestCreate: return QStringLiteral("accountPlus");
    case FilePageType::fileEdit:
    case FilePageType::requestEdit: return QStringLiteral("edit");
    case FilePageType::fileCreate:
    case FilePageType::unknown: break;
  }
  return QStringLiteral("notePlus");
}

FileOpenModel FileOpenModel::newFile(bool request) {
  return FileOpenModel{request ? FilePageType::requestCreate : FilePageType::fileCreate, std::nullopt};
}

QString FileOpenModel::toJson() const {
  // Unknown has no code and goes out as -1, which filePageTypeFromCode reads back as unknown.
  nlohmann::ordered_json json{{"page_type", filePageTypeCode(pageType).value_or(-1)}};
  if (fileId) json["file_id"] = *fileId;
  return QString::fromStdString(json.dump());
}

std::optional<FileOpenModel> FileOpenModel::fromJson(const QString& text) {
  using localdb::GetMembers;
  // With exceptions off, malformed text gives a discarded value, which the object check below
  // turns away along with lists and plain values.
  const auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
  if (!json.is_object()) {
    qCDebug(lcFileOpenModel) << "the editor's argument is no JSON object";
    return std::nullopt;
  }
  try {
    FileOpenModel model;
    model.pageType = filePageTypeFromCode(GetMembers::getInt(json, "page_type"));
    model.fileId = GetMembers::getIntNullable(json, "file_id");
    return model;
  } catch (const localdb::JsonTypeError& error) {
    qCDebug(lcFileOpenModel) << "unreadable editor argument:" << error.what();
    return std::nullopt;
  }
}

}  // namespace app
