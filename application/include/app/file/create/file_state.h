#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "app/common/widget/media_model.h"
#include "app/file/create/file_open_model.h"
#include "app/map/map_controller.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/form_card.h"
#include "local_database/entities/hashtag.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace app {

enum class FileStatus {
  open,         // nothing loaded yet
  normal,       // loaded; after ordinary edits
  select,       // the form's cards changed after a trade or property choice
  attrChanged,  // the chosen districts or hashtags changed
  inserted,     // a new file or a draft was saved: the screen shows its result
  close,        // an edited file was saved: the screen closes
};

// The attachments of the file, shared by the state holder and the media view, which uploads
// them and removes them in place.
using MediaList = std::vector<std::shared_ptr<MediaModel>>;

// The cover a file takes when `removed`, a picture of `media`, goes: the picture before it, else
// the next one, else none (empty).
FOLVAN_APP_EXPORT std::string coverAfterRemoving(const MediaList& media, const std::shared_ptr<MediaModel>& removed);

// What the user answers before an edited file's save goes out: the file went to the recycle bin
// since the editor opened it, or another member changed values the user changed too (their
// titles, as the form names them).
struct FileQuestion {
  bool binned = false;
  QStringList fields;
  int serial = 0;  // a new question has a new number, so the page asks each one once
};

// The file editor's state. The file inside `fileModel` and the media list are shared with the
// states before it and changed in place; every other value is the state's own.
struct FOLVAN_APP_EXPORT FileState {
  FileStatus status = FileStatus::open;
  FilePageType pageType = FilePageType::fileCreate;
  std::optional<localdb::UserModel> user;
  // The chosen trade (1 to 8) and property type (50 to 68), or the page's card start value
  // while none is chosen.
  std::int64_t tradeType = -1;
  std::int64_t propertyType = -1;
  std::vector<localdb::FormCard> cards;
  std::shared_ptr<MediaList> media = std::make_shared<MediaList>();
  std::vector<localdb::District> districts;  // all, offered by the district picker
  std::vector<localdb::District> selectedDistricts;
  std::vector<localdb::Hashtag> hashtags;  // all
  std::vector<localdb::Hashtag> selectedHashtags;
  std::vector<localdb::Contact> contacts;  // the user's own, offered as customers
  std::optional<localdb::FileModel> fileModel;
  std::shared_ptr<TextController> descriptionController;
  bool toArchive = false;   // a new file goes straight into the archive
  bool toTelegram = false;  // a new file is posted on the agency's Telegram channel
  bool sendSMS = false;     // the server sends the customer a notice
  // The chosen customer has files besides this one; then `searchCustomerId` is its local id.
  bool hasCustomerFiles = false;
  std::int64_t searchCustomerId = 0;
  std::shared_ptr<MapController> mapController;
  // The local id and automatic code of the file or draft just saved (code -1 for a draft).
  std::optional<std::int64_t> insertedFileId;
  std::optional<std::int64_t> insertedAutoCode;
  bool loading = false;  // a save or an upload runs
  std::optional<FileQuestion> question;  // asked before the save goes out; none once answered
};

}  // namespace app
