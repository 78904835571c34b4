/*
 * Keeps the state of a contact list in six columns, one for each contact type, and changes it in
 * answer to events. Handlers copy the current state, change the copy and emit it. The initial
 * event must come first: it settles whether the user may see contacts, reads the first pages and
 * makes the controllers the later handlers use. Scrolling near a column's end raises a load-more
 * event, and a search starts all columns over. The allowed_ flag guards the other handlers, and
 * loadMore_ tells for each column whether another page may be read.
 */
#include "app/contact/contact_list_bloc.h"

#include <QLoggingCategory>

#include "app/common/util/utility.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"

Q_LOGGING_CATEGORY(lcContactList, "folvan.contact_list")

namespace app {

using localdb::Contact;

// Gives -1 for a type that has no column; callers have to test for it, since column(-1) would fall
// through to others.
int ContactListState::columnOf(std::int64_t type) {
  for (int i = 0; i < kColumns; ++i)
    if (kTypes[std::size_t(i)] == type) return i;
  return -1;
}

const std::vector<Contact>& ContactListState::column(int index) const {
  // Shares the switch of the other overload; the result goes out as const, so nothing can be
  // changed through it.
  return const_cast<ContactListState*>(this)->column(index);
}

std::vector<Contact>& ContactListState::column(int index) {
  switch (index) {
    case 0: return owners;
    case 1: return landlords;
    case 2: return tenants;
    case 3: return buyers;
    case 4: return guards;
    default: return others;
  }
}

const QString& ContactListBloc::deniedMessage() {
  static const QString text = QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است.");
  return text;
}

const QString& ContactListBloc::inUseMessage() {
  static const QString text = QStringLiteral("این مخاطب هنوز تعدادی فایل دارد");
  return text;
}

ContactListBloc::ContactListBloc(repository::ApplicationRepository& repository)
    : Bloc<ContactListState>(ContactListState{}), repository_(repository) {
  on<ContactListInitialEvent>([this](const ContactListInitialEvent&) { onInitial(); });
  on<ContactListLoadMoreEvent>([this](const ContactListLoadMoreEvent& e) { onLoadMore(e); });
  on<ContactListSearchEvent>([this](const ContactListSearchEvent& e) { onSearch(e); });
  // The event is taken by value because onRemove is a coroutine: it reads the contact again after
  // its wait, when a reference could have ended.
  on<ContactListRemoveEvent>([this](ContactListRemoveEvent e) { return onRemove(std::move(e)); });
  on<ContactListEditedEvent>([this](const ContactListEditedEvent& e) { onEdited(e); });
  on<ContactListCreatedEvent>([this](const ContactListCreatedEvent& e) { onCreated(e); });
  on<ContactListContactTypeChangeEvent>([this](const ContactListContactTypeChangeEvent& e) { onTypeChange(e); });
}

std::vector<Contact> ContactListBloc::read(std::int64_t page, std::int64_t type,
                                           const std::optional<std::string>& keyword) const {
  return repository_.contactRepository().searchContacts(page, type, keyword);
}

// Before the initial load there is no controller and so no keyword; afterwards an empty box gives
// an empty string, not nullopt.
std::optional<std::string> ContactListBloc::keyword() const {
  const auto& controller = state().searchController;
  if (!controller) return std::nullopt;
  return controller->text.toStdString();
}

void ContactListBloc::onInitial() {
  if (state().searchController || state().status == ContactListStatus::denied) return;  // loaded once
  try {
    allowed_ = repository_.accountRepository().getCurrentUserModel().canSeePhoneBook();
  } catch (const std::exception& error) {
    qCWarning(lcContactList) << "no signed-in user:" << error.what();
    // With no user to ask, the list is refused just as it is for a user without the permission.
    allowed_ = false;
  }
  ContactListState out = state();
  if (!allowed_) {
    out.status = ContactListStatus::denied;
    emitState(std::move(out));
    return;
  }
  for (int i = 0; i < ContactListState::kColumns; ++i)
    out.column(i) = read(1, ContactListState::kTypes[std::size_t(i)], std::nullopt);
  // Set even for a column whose first page came back empty; the next read lowers it if nothing
  // follows.
  loadMore_.fill(true);
  out.scrollControllers.clear();
  for (int i = 0; i < ContactListState::kColumns; ++i) {
    auto controller = std::make_shared<ContactScrollController>();
    const std::int64_t type = ContactListState::kTypes[std::size_t(i)];
    // A raw pointer for the lambda: the connection belongs to the controller, and a shared_ptr
    // captured there would keep the controller alive for good.
    ContactScrollController* raw = controller.get();
    QObject::connect(raw, &ContactScrollController::moved, this, [this, raw, type, i] {
      if (raw->extentAfter() < kEdge && loadMore_[std::size_t(i)]) add(ContactListLoadMoreEvent{type, i});
    });
    out.scrollControllers.push_back(std::move(controller));
  }
  out.status = ContactListStatus::open;
  // Its presence also marks the load as done for the check at the top.
  out.searchController = std::make_shared<TextController>();
  out.pages.assign(ContactListState::kColumns, 1);
  emitState(std::move(out));
}

void ContactListBloc::onLoadMore(const ContactListLoadMoreEvent& event) {
  if (!allowed_ || event.index < 0 || event.index >= ContactListState::kColumns) return;
  if (!loadMore_[std::size_t(event.index)]) return;
  // Lowered before the read, so further scroll events for this column are turned away until the
  // result is known.
  loadMore_[std::size_t(event.index)] = false;
  ContactListState out = state();
  if (out.pages.size() != std::size_t(ContactListState::kColumns)) return;
  std::int64_t& page = out.pages[std::size_t(event.index)];
  // Reads with the search's keyword, so the new rows continue the list on show. From page 1 this
  // asks for page 2; if that is empty, the flag stays down until a search raises it.
  const std::vector<Contact> next = read(page + 1, event.type, keyword());
  page += 1;
  loadMore_[std::size_t(event.index)] = !next.empty();
  auto& column = out.column(event.index);
  column.insert(column.end(), next.begin(), next.end());
  out.status = ContactListStatus::normal;
  emitState(std::move(out));
}

void ContactListBloc::onSearch(const ContactListSearchEvent& event) {
  if (!allowed_) return;
  ContactListState out = state();
  // The box's text is the keyword of every later page of this search.
  if (out.searchController) out.searchController->text = event.keyword;
  const std::string text = event.keyword.toStdString();
  for (int i = 0; i < ContactListState::kColumns; ++i)
    out.column(i) = read(1, ContactListState::kTypes[std::size_t(i)], text);
  out.pages.assign(ContactListState::kColumns, 1);
  loadMore_.fill(true);
  out.status = ContactListStatus::open;
  emitState(std::move(out));
}

OwnedTask<> ContactListBloc::onRemove(ContactListRemoveEvent event) {
  if (!allowed_) co_return;
  const int columnIndex = ContactListState::columnOf(event.type);
  // Contacts of the misc type are deleted without a look at files; the others must have none.
  if (event.type != ContactListState::kMisc) {
    const bool guard = event.type == ContactListState::kGuard;
    const std::vector<localdb::FilterModel> filters = {
        localdb::FilterModel(guard ? "guard_id" : "customer_id",
                             localdb::FilterValueModel(std::to_string(event.contact.id))),
        // Files in the recycle bin count too. Given a value: the file query passes over a
        // condition without one, and the bin would then be left out.
        localdb::FilterModel("ignore_delete", localdb::FilterValueModel("true"))};
    // A guard is counted by guard_id with -1 as the trade. Type 5, for one, is counted by
    // customer_id with trade 5.
    const std::int64_t trade = guard ? -1 : event.type;
    if (repository_.fileRepository().getFileCount(filters, std::nullopt, std::nullopt, trade) > 0) {
      Utility::showSnack(inUseMessage(), true);
      co_return;
    }
  }
  const bool removed =
      co_await repository_.contactRepository().deleteContact(event.contact.serverId.value_or(std::string()), event.type);
  // A failed deletion leaves the column as it is.
  if (!removed) co_return;
  // Copied only after the wait: a copy from before it would undo what other events changed
  // meanwhile.
  ContactListState out = state();
  if (columnIndex >= 0) {
    auto& column = out.column(columnIndex);
    // The column may have changed while the request ran: only the same contact goes.
    if (event.index >= 0 && std::size_t(event.index) < column.size() && column[std::size_t(event.index)].id == event.contact.id)
      column.erase(column.begin() + event.index);
  }
  out.status = ContactListStatus::normal;
  emitState(std::move(out));
}

void ContactListBloc::onEdited(const ContactListEditedEvent& event) {
  if (!allowed_) return;
  ContactListState out = state();
  // The row is refilled from the repository's record, not from the event; if none is found, the
  // column keeps its old entry.
  const std::optional<Contact> stored = repository_.contactRepository().findById(event.contact.id);
  const int columnIndex = ContactListState::columnOf(event.type);
  if (stored && columnIndex >= 0) {
    auto& column = out.column(columnIndex);
    // The index dates from when the dialog opened; a search since then may have put another
    // contact there, which must not be overwritten.
    if (event.index >= 0 && std::size_t(event.index) < column.size() && column[std::size_t(event.index)].id == stored->id)
      column[std::size_t(event.index)] = *stored;
  }
  out.status = ContactListStatus::normal;
  emitState(std::move(out));
}

void ContactListBloc::onCreated(const ContactListCreatedEvent& event) {
  if (!allowed_) return;
  ContactListState out = state();
  // At the end whatever its name: it takes its sorted place on the next load.
  out.others.push_back(event.contact);
  out.status = ContactListStatus::normal;
  emitState(std::move(out));
}

void ContactListBloc::onTypeChange(const ContactListContactTypeChangeEvent& event) {
  if (!allowed_) return;
  ContactListState out = state();
  // Fills the separate contacts list with its first page; the six columns and their page numbers
  // are not touched.
  out.contacts = read(1, event.type, keyword());
  out.contactType = event.type;
  out.status = ContactListStatus::normal;
  emitState(std::move(out));
}

}  // namespace app
