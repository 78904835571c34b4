#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/district/district_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The district page's state holder: lists the data owner's districts and those the search shows,
// creates, renames, removes (when no live file uses it) and merges them on the server first,
// keeps each one's file count once the screen has counted it, and follows other devices through
// "district_notify".
//
// Save, remove and merge name their districts by server id and look for them again in both
// lists after every wait: a live message handled meanwhile never makes them act on another, and
// a district no longer listed ends the action without change. Search and reload read the store
// without waiting, so none of them can land after a newer state.
//
// The holder registers on the bus as "district_page" once loaded, with itself as the context:
// the registration ends when the holder goes, without cutting off another open district window.
class FOLVAN_APP_EXPORT DistrictBloc : public Bloc<DistrictState> {
 public:
  static const QString& duplicateMessage();  // "نام وارد شده در لیست محلات شما قرار دارد!"
  static const QString& inUseMessage();      // the two lines of a district still used by files
  static constexpr const char* kRegistrant = "district_page";

  explicit DistrictBloc(repository::ApplicationRepository& repository);

 private:
  void onInitial();
  void onSearch(const DistrictSearchEvent& event);
  void onCountChanged(const DistrictCountChangedEvent& event);
  OwnedTask<> onSave(DistrictSaveEvent event);
  void onEdit(const DistrictEditEvent& event);
  void onEditClosed();
  OwnedTask<> onRemove(DistrictRemoveEvent event);
  void onRefresh(const DistrictRefreshEvent& event);
  OwnedTask<> onMerge(DistrictMergeEvent event);
  void onRefreshList();

  // A copy of the state with that status and no district selected.
  DistrictState next(DistrictStatus status = DistrictStatus::normal) const;

  repository::ApplicationRepository& repository_;
  bool registered_ = false;
};

}  // namespace app
