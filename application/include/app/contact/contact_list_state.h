#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/util/text_controller.h"
#include "local_database/entities/contact.h"

namespace app {

enum class ContactListStatus {
  open,    // after the first load and after a search
  normal,  // after every other change
  denied,  // the user may not see the phone book: the screen shows the refusal and closes
};

// The scroll position of one column, shared by the column's view (which reports it) and the
// state holder (which listens for the column nearing its end). `moved` is emitted only when the
// user scrolled, never when the content grew or shrank.
class FOLVAN_APP_EXPORT ContactScrollController : public QObject {
  Q_OBJECT

 public:
  double pixels() const { return pixels_; }
  double maxScrollExtent() const { return max_; }
  // What lies after the visible part; 0 when the content does not scroll.
  double extentAfter() const { return max_ > pixels_ ? max_ - pixels_ : 0; }
  bool hasExtent() const { return max_ > 0; }

  // The content's scroll range changed (a page appended): no listener runs.
  void setMaxScrollExtent(double max) { max_ = max; }
  // The user scrolled to `pixels`.
  void jumpTo(double pixels) {
    pixels_ = pixels;
    emit moved();
  }

 signals:
  void moved();

 private:
  double pixels_ = 0;
  double max_ = 0;
};

// The phone book's state: six columns of contacts, one per role, read page by page. Every
// emission is a new state the screen draws whole.
struct FOLVAN_APP_EXPORT ContactListState {
  static constexpr int kColumns = 6;
  // Column order: sellers, landlords, tenants, buyers, guards, misc.
  static constexpr std::array<std::int64_t, kColumns> kTypes = {1, 2, 6, 5, 17, 18};
  static constexpr std::int64_t kGuard = 17;
  static constexpr std::int64_t kMisc = 18;
  // The column of a type code; -1 for a code without one.
  static int columnOf(std::int64_t type);

  ContactListStatus status = ContactListStatus::open;
  std::vector<localdb::Contact> owners, landlords, tenants, buyers, guards, others;
  std::vector<localdb::Contact> contacts;  // single-list mode: one type's contacts
  std::int64_t contactType = 1;
  std::shared_ptr<TextController> searchController;  // made by the first load
  std::vector<std::shared_ptr<ContactScrollController>> scrollControllers;  // made by the first load
  std::vector<std::int64_t> pages;  // per column, the last page read

  const std::vector<localdb::Contact>& column(int index) const;
  std::vector<localdb::Contact>& column(int index);
};

struct ContactListInitialEvent {};
struct ContactListLoadMoreEvent {
  std::int64_t type = 0;
  int index = 0;  // the column
};
struct ContactListSearchEvent {
  QString keyword;  // as typed
};
struct ContactListRemoveEvent {
  localdb::Contact contact;
  int index = 0;  // in its column
  std::int64_t type = 0;  // the column's type code
};
struct ContactListEditedEvent {
  localdb::Contact contact;  // as saved
  int index = 0;
  std::int64_t type = 0;
  bool operator==(const ContactListEditedEvent& o) const {
    return contact.id == o.contact.id && index == o.index && type == o.type;
  }
};
struct ContactListCreatedEvent {
  localdb::Contact contact;  // as saved
};
struct ContactListContactTypeChangeEvent {
  std::int64_t type = 0;
};

}  // namespace app
