#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/enums/shared_enums.h"
#include "app/file/list/model/file_action_model.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace app {

enum class FileDetailsStatus {
  open,     // nothing loaded yet
  normal,   // the list is shown
  removed,  // the shown file has left the list: the page closes and reports `removeId`
};

// The details page: the list the file came from, rebuilt from the store, and the file shown.
//
// Deep in a long list the page holds a window of its pages around the opened file, not pages
// 1..n: `firstPage` is the list page `files` begins with and `lastPage` the last one read;
// paging near either end reads the neighbouring page.
struct FileDetailsState {
  FileDetailsStatus status = FileDetailsStatus::open;
  FileListPageType pageType = FileListPageType::unknown;
  std::vector<localdb::FileModel> files;  // in list order
  int currentIndex = 0;
  std::optional<localdb::UserModel> user;
  std::optional<std::string> removeId;
  std::optional<std::string> folvanName;
  std::optional<std::string> folvanColor;
  std::int64_t firstPage = 1;
  std::int64_t lastPage = 0;
  bool moreBefore = false;  // pages before `firstPage` exist
  bool moreAfter = false;   // a page after `lastPage` may exist
};

struct FileDetailsInitialEvent {
  QString params;  // the open model as JSON text
};
struct FileDetailsCurrentChangedEvent {
  int index = 0;
};
// "label", "pin", "bin", "delete" or "archive".
struct FileDetailsActionEvent {
  FileActionModel action;
  int index = 0;
};
struct FileDetailsRefreshEvent {
  std::optional<localdb::FileModel> file;
  int index = 0;
};
struct FileDetailsHashtagEvent {
  std::string fileId;
  int index = 0;
  std::vector<std::string> removed;
  std::vector<std::string> added;
};
struct FileDetailsSendEvent {
  std::string fileId;
  std::vector<std::string> receivers;
};
struct FileDetailsSeenEvent {
  localdb::FileModel file;
  int index = 0;
};
// A picture of a file made its cover, or a medium removed from it, from the details: saved
// through the server as the edit form saves it.
struct FileDetailsMediaEvent {
  std::int64_t fileId = 0;  // local id
  std::string address;      // the medium's address
  bool cover = false;       // true: make it the cover; false: remove it
};
// Files changed elsewhere (another user, another window): the live notifications have already
// written them into the store.
struct FileDetailsChangedEvent {
  std::vector<std::string> serverIds;
};
struct FileDetailsCreatorEvent {
  localdb::FileModel file;
};
// The signed-in member's record changed (her rights): what the cards offer follows it.
struct FileDetailsUserChangedEvent {};

}  // namespace app
