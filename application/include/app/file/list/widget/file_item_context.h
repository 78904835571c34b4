#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/file/list/model/file_action_model.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FileListBloc;
class FileWidget;
struct FileListState;

// What the context menu's rules read from the page.
struct FOLVAN_APP_EXPORT FileMenuPage {
  bool canMultiSelect = false;
  bool canSetArchiveDate = false;
  bool binMode = false;
  bool channelPage = false;
  bool matchPage = false;

  static FileMenuPage of(const FileListState& state);
};

// The entries the context menu of `file` offers `user` on that page, in order; each entry's
// `value` is its action key ("pin", "archive_date", ...). Empty when the file is not the
// agency's, or when nothing applies: then no menu opens.
FOLVAN_APP_EXPORT QList<MenuModel> prepareContextItems(const FileMenuPage& page, const localdb::FileModel& file,
                                                       const localdb::UserModel& user);

// One chosen entry of a file's context menu, carried out: it asks for a confirmation, a date,
// hashtags or recipients where the action needs them, then hands the action to the page's state
// holder or opens another page. Nothing here writes to the store or calls the server. The
// callbacks it leaves with dialogs and pages hold the file, position and page of the moment of
// the choice, so they still act when the item has gone meanwhile.
class FOLVAN_APP_EXPORT FileItemContext {
 public:
  // The item's file, position, page state and user as they are now; no user: an empty one.
  explicit FileItemContext(FileWidget& item);

  // Runs the handler of an entry key, or of a label key "label_<n>" (n that does not read is 0);
  // unknown keys do nothing.
  void operate(const QString& key) const;

  // The item is shown and still shows the file `fileId` (a list may give it another file).
  static bool onScreen(const FileWidget* item, std::int64_t fileId);

 private:
  void enableMultiSelect() const;
  void copyFile() const;
  void editFile() const;
  void editFileInfo() const;
  void moveFileToRecycleBin() const;
  void deleteFile() const;
  void emptyRecycleBin() const;
  void restoreFile() const;
  void pinFile() const;
  void archiveFile() const;
  void selectArchiveDate() const;
  void sendToContacts() const;
  void showMatchFiles() const;
  void setArchiveDate() const;
  void showHashtagList() const;
  void shareToPublic() const;
  void removeShareToPublic() const;
  void showFileLogs() const;
  void showFilePreview() const;
  void labelFile(std::int64_t label) const;

  // The confirmation sheet with the usual buttons and an animation of the assets folder.
  void confirm(const QString& title, const QString& message, const QString& animation,
               std::function<void()> onConfirm) const;
  // FileListActionEvent for this file.
  void sendAction(const std::string& action, FileActionValue value,
                  std::optional<std::int64_t> date = std::nullopt) const;
  template <class Event>
  void send(Event event) const;
  std::string serverId() const;
  // Where dialogs and pages open: the item's router, else its window.
  QWidget* context() const { return context_.data(); }

  repository::ApplicationRepository* repository_;
  QPointer<FileListBloc> bloc_;
  QPointer<FileWidget> item_;
  QPointer<QWidget> context_;
  localdb::FileModel file_;
  localdb::UserModel user_;
  int index_ = 0;
  std::shared_ptr<const FileListState> state_;
};

}  // namespace app
