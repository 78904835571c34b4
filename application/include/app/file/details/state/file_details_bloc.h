#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/details/state/file_details_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The state holder of the file details page: rebuilds the list the file was opened from with
// the list's own query and access rule (a window of pages around the file), or loads the one
// file asked for when the user may see it, and carries out the card's actions: server first,
// then the store, then the list. A file of the list changed elsewhere (a live notification) is
// read again from the store, as the list page does with its cards.
class FOLVAN_APP_EXPORT FileDetailsBloc : public Bloc<FileDetailsState> {
 public:
  explicit FileDetailsBloc(repository::ApplicationRepository& repository);

  // Pages of the list read on either side of the opened file's page.
  static constexpr std::int64_t kWindowPages = 1;
  // Paging within this many files of either end of the window reads the next page there.
  static constexpr int kReadAhead = 10;
  // What a picture change from the card's menu shows when it was not saved, and when the file
  // lacks what every save of it needs.
  static const QString kMediaNotSaved;
  static const QString kMediaNeedsCustomer;

 private:
  OwnedTask<> onInitial(FileDetailsInitialEvent event);
  void onCurrentChanged(const FileDetailsCurrentChangedEvent& event);
  OwnedTask<> onAction(FileDetailsActionEvent event);
  OwnedTask<> onRefresh(FileDetailsRefreshEvent event);
  OwnedTask<> onHashtag(FileDetailsHashtagEvent event);
  OwnedTask<> onSend(FileDetailsSendEvent event);
  OwnedTask<> onSeen(FileDetailsSeenEvent event);
  void onChanged(const FileDetailsChangedEvent& event);
  OwnedTask<> onMedia(FileDetailsMediaEvent event);
  // One picture change, made on the file as the store holds it now and saved whole; true when
  // the server took it.
  OwnedTask<bool> changeMedia(FileDetailsMediaEvent event);
  // Hears the files changed elsewhere, so that an open card never shows an old copy.
  void listenToBus();

  struct Page {
    std::vector<localdb::FileModel> files;  // of the match tab when there is one
    bool hasMore = false;
  };
  // Page `page` (from 1) of the list's query under its access rule.
  Page readPage(std::int64_t page) const;
  // Whether the user may see the file: the checks of a search by code.
  bool maySee(const localdb::FileModel& file) const;

  repository::ApplicationRepository& repository_;
  std::optional<FileDetailsOpenModel> model_;
  bool managerLevel_ = false;  // of the user signed in when the list was loaded
  // The picture changes asked for and not yet saved, the one being saved first.
  std::deque<FileDetailsMediaEvent> mediaChanges_;
};

}  // namespace app
