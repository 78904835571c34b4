#pragma once

#include <qcoro/qcorotask.h>

#include <array>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/contact/contact_list_state.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// The phone book's state holder: reads the six role columns page by page from the local store,
// searches them, takes a contact out of one role (on the server first, and only while no stored
// file names it in that role), and patches a column after an edit or a creation.
//
// The right is checked here, not only by the main screen hiding its tile: the route opens by
// name. A user without the phone-book right gets the `denied` status and every later event is
// ignored.
class FOLVAN_APP_EXPORT ContactListBloc : public Bloc<ContactListState> {
 public:
  static constexpr int kPageSize = 50;
  // Distance from a column's end at which its next page is read.
  static constexpr double kEdge = 300;
  static const QString& deniedMessage();  // "دسترسی شما به این بخش توسط مدیریت محدود شده است."
  static const QString& inUseMessage();   // "این مخاطب هنوز تعدادی فایل دارد"

  explicit ContactListBloc(repository::ApplicationRepository& repository);

  // Per column, whether a next page may exist.
  const std::array<bool, ContactListState::kColumns>& loadMore() const { return loadMore_; }

 private:
  void onInitial();
  void onLoadMore(const ContactListLoadMoreEvent& event);
  void onSearch(const ContactListSearchEvent& event);
  OwnedTask<> onRemove(ContactListRemoveEvent event);
  void onEdited(const ContactListEditedEvent& event);
  void onCreated(const ContactListCreatedEvent& event);
  void onTypeChange(const ContactListContactTypeChangeEvent& event);

  std::vector<localdb::Contact> read(std::int64_t page, std::int64_t type,
                                     const std::optional<std::string>& keyword) const;
  // The search box's text; none before the first load.
  std::optional<std::string> keyword() const;

  repository::ApplicationRepository& repository_;
  bool allowed_ = false;
  std::array<bool, ContactListState::kColumns> loadMore_{};
};

}  // namespace app
