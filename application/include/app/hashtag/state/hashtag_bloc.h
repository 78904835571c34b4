#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/hashtag/state/hashtag_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The hashtag manager's state holder: lists the user's hashtags and those the search shows,
// creates, renames and deletes them on the server first, keeps each one's file count once the
// screen has counted it, and follows other devices through "hashtag_notify".
//
// Save, rename and delete name their hashtag by server id and look for it again in both lists
// after every wait: a live message handled meanwhile never makes them rename or delete another,
// and a hashtag no longer listed ends the action without change.
//
// The holder registers on the bus as "hashtag_page" once loaded, with itself as the context:
// the registration ends when the holder goes. Unregistering the tag would also cut off the
// holder of another open hashtag window, which registers under the same tag.
class FOLVAN_APP_EXPORT HashtagBloc : public Bloc<HashtagState> {
 public:
  static const QString& duplicateMessage();  // "برچسبی با این عنوان قبلا تعریف شده است!"
  static const QString& emptyMessage();
  static const QString& refusedMessage();
  static constexpr const char* kRegistrant = "hashtag_page";

  explicit HashtagBloc(repository::ApplicationRepository& repository);

 private:
  void onInitial();
  void onSearch(const HashtagSearchEvent& event);
  void onCountChanged(const HashtagCountChangedEvent& event);
  OwnedTask<> onSave(HashtagSaveEvent event);
  void onEdit(const HashtagEditEvent& event);
  void onEditClosed();
  OwnedTask<> onRemove(HashtagRemoveEvent event);
  void onRefresh(const HashtagRefreshEvent& event);

  // A copy of the state with that status and no hashtag selected.
  HashtagState next(HashtagStatus status = HashtagStatus::normal) const;

  repository::ApplicationRepository& repository_;
  bool registered_ = false;
};

}  // namespace app
