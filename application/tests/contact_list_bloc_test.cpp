// The phone book's state holder over a signed-in world of the server double and a real store:
// the six role columns, paging with its exact boundaries through the columns' scroll
// controllers, the search, creating and editing through the dialog, removal (refused while a
// stored file names the contact in that role), and the right, checked by the holder itself.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/contact/contact_create_dialog.h"
#include "app/contact/contact_list_bloc.h"
#include "app/contact/contact_list_view.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/api/contact_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "common_typing.h"
#include "contact_test_bed.h"
#include "main_shelves_test_bed.h"
#include "repository/contact_repository.h"

#include <gtest/gtest.h>

using app::ContactListBloc;
using app::ContactListState;
using app::ContactListStatus;
using localdb::Contact;
using repotest::Json;

namespace {

using namespace contacttest;

// Drives the contact columns from outside and checks what comes back. A typical test fills the
// store, calls open() to get the holder, feeds it events through run() or scroll(), then compares
// its state with the event log, the requests sent, the toasts and the stored rows. Filling comes
// before opening, because the expectations rest on the first page read at that point. The dialog
// does not touch the holder here: its callback hands the saved contact to the test, which passes
// it on as a created or edited event. Removal and access rights run as parameterised suites, and
// two plain tests need no fixture at all.
class ContactListBlocTest : public ContactListFixture {};

TEST_F(ContactListBlocTest, AnEmptyStoreGivesSixEmptyColumnsAndAskForNoNextPage) {
  ContactListBloc& bloc = open();
  const ContactListState& s = bloc.state();
  EXPECT_EQ(s.status, ContactListStatus::open);
  for (int i = 0; i < ContactListState::kColumns; ++i) EXPECT_TRUE(s.column(i).empty()) << i;
  ASSERT_EQ(s.scrollControllers.size(), 6u);
  // The page counter stands at 1 for a column that found nothing, so it counts pages asked for and
  // not pages that held contacts.
  EXPECT_EQ(s.pages, (std::vector<std::int64_t>(6, 1)));
  ASSERT_TRUE(s.searchController);
  EXPECT_TRUE(s.searchController->text.isEmpty());
  // An empty column has no extent: the view never reports a scroll, so nothing is read.
  EXPECT_FALSE(s.scrollControllers[0]->hasExtent());
  EXPECT_EQ(log->count("ContactListLoadMoreEvent"), 0);
}

// Roles 1, 3 and 4 share the owners column, 5 and 7 the buyers, while 2, 6, 17 and 18 each have a
// column of their own. A contact with several roles appears once in every column they lead to:
// roles 4 and 6 put the same person among owners and tenants.
TEST_F(ContactListBlocTest, EachRoleGoesToItsColumnsInColumnOrder) {
  store("فروش", {1});
  store("مشارکت", {3});
  store("پیش فروش بایگانی", {12});  // folded to 4
  store("موجر", {2});
  store("مستاجر و فروشنده", {4, 6});
  store("خریدار", {5});
  store("متقاضی مشارکت", {7});
  store("نگهبان", {17});
  store("دستی", {18});
  ContactListBloc& bloc = open();
  const ContactListState& s = bloc.state();
  using V = std::vector<std::string>;
  // By name as stored (code point order).
  EXPECT_EQ(names(s.owners), (V{"فروش", "مستاجر و فروشنده", "مشارکت", "پیش فروش بایگانی"}));
  EXPECT_EQ(names(s.landlords), (V{"موجر"}));
  EXPECT_EQ(names(s.tenants), (V{"مستاجر و فروشنده"}));
  EXPECT_EQ(names(s.buyers), (V{"خریدار", "متقاضی مشارکت"}));
  EXPECT_EQ(names(s.guards), (V{"نگهبان"}));
  EXPECT_EQ(names(s.others), (V{"دستی"}));
  // Addresses are compared, not contents, so two columns that happen to hold equal lists cannot
  // pass for each other. This pins kTypes and columnOf as inverses: the type listed at position i
  // must lead back to column i.
  for (int i = 0; i < ContactListState::kColumns; ++i)
    EXPECT_EQ(&s.column(i), &s.column(ContactListState::columnOf(ContactListState::kTypes[std::size_t(i)])));
}

// With 101 sellers the pages hold 50, 50, 1 and 0 contacts, which covers a full page, a short one
// and an empty one. They are stored from 100 down to 0, so the expected order can come only from
// sorting by name and not from insertion.
TEST_F(ContactListBlocTest, PagesOfFiftyByNameUntilAnEmptyPageStopsTheColumn) {
  for (int i = 100; i >= 0; --i) store(numbered("فروشنده ", i), {1}, "0912000" + std::to_string(1000 + i));
  store("موجر", {2});
  ContactListBloc& bloc = open();
  ASSERT_EQ(bloc.state().owners.size(), 50u);
  EXPECT_EQ(bloc.state().owners.front().fullName, numbered("فروشنده ", 0));
  EXPECT_EQ(bloc.state().owners.back().fullName, numbered("فروشنده ", 49));

  // Far from the end: nothing.
  scroll(bloc, 0, 1000);
  EXPECT_EQ(log->count("ContactListLoadMoreEvent"), 0);
  // Within 300 px of the end: page 2, exactly the next fifty.
  scroll(bloc, 0, 4701);
  // Offset 4701 is 299 px short of 5000, the offset the later scrolls use, so it sits one pixel
  // inside the band that triggers a read.
  ASSERT_EQ(bloc.state().owners.size(), 100u);
  EXPECT_EQ(bloc.state().owners[50].fullName, numbered("فروشنده ", 50));
  EXPECT_EQ(bloc.state().owners[99].fullName, numbered("فروشنده ", 99));
  // Reading a further page leaves the status at normal, whereas the first read and a search leave
  // it at open.
  EXPECT_EQ(bloc.state().status, ContactListStatus::normal);
  // Page 3 holds the last one.
  scroll(bloc, 0, 5000);
  ASSERT_EQ(bloc.state().owners.size(), 101u);
  EXPECT_EQ(bloc.state().owners.back().fullName, numbered("فروشنده ", 100));
  // A page with a single contact does not end the column. The holder learns that nothing is left
  // from an empty page, so one more request is still allowed here.
  EXPECT_TRUE(bloc.loadMore()[0]);
  // Page 4 is empty and stops the column; later scrolls send nothing.
  scroll(bloc, 0, 5000);
  EXPECT_EQ(bloc.state().owners.size(), 101u);
  EXPECT_FALSE(bloc.loadMore()[0]);
  // The empty page counts too: three reads take the first column from 1 to 4, while the five
  // others stay at 1.
  EXPECT_EQ(bloc.state().pages, (std::vector<std::int64_t>{4, 1, 1, 1, 1, 1}));
  // Taken as a baseline because earlier scrolls have already logged events. The scroll below must
  // leave the count exactly where it is.
  const int asked = log->count("ContactListLoadMoreEvent");
  scroll(bloc, 0, 5000);
  EXPECT_EQ(log->count("ContactListLoadMoreEvent"), asked);
  // Other columns page on their own.
  EXPECT_TRUE(bloc.loadMore()[1]);
  EXPECT_EQ(bloc.state().landlords.size(), 1u);
}

// The 120 sellers fill pages of 50, 50 and 20, so two scrolls leave the first column at page 3. A
// search that kept that counter would go on with page 4 and skip its own matches.
TEST_F(ContactListBlocTest, ASearchNarrowsEveryColumnAndRestartsThePaging) {
  // Each mobile starts with 0912000 and ends in a number from 1000 to 1119, so none contains 0935
  // and the mobile search below can match only the one other contact.
  for (int i = 0; i < 120; ++i) store(numbered("فروشنده ", i), {1}, "0912000" + std::to_string(1000 + i));
  store("سارا", {2, 18}, "09350001111");
  ContactListBloc& bloc = open();
  scroll(bloc, 0, 5000);
  scroll(bloc, 0, 5000);
  ASSERT_EQ(bloc.state().owners.size(), 120u);
  ASSERT_EQ(bloc.state().pages[0], 3);

  // By mobile, typed in Persian digits.
  run(bloc, app::ContactListSearchEvent{QStringLiteral("۰۹۳۵")});
  EXPECT_EQ(bloc.state().status, ContactListStatus::open);
  EXPECT_TRUE(bloc.state().owners.empty());
  // The same person is listed in two columns because a search filters each column separately and
  // does not merge the roles.
  EXPECT_EQ(names(bloc.state().landlords), (std::vector<std::string>{"سارا"}));
  EXPECT_EQ(names(bloc.state().others), (std::vector<std::string>{"سارا"}));
  // The box keeps the Persian digits as typed, although they matched a mobile stored in Latin
  // digits. Folding serves the comparison and must not rewrite what the user sees.
  EXPECT_EQ(bloc.state().searchController->text, QStringLiteral("۰۹۳۵"));

  // By name: 100 of the sellers match; the next page is page 2 of the search, not page 4.
  run(bloc, app::ContactListSearchEvent{QStringLiteral("فروشنده 0")});
  // Numbers are padded to three digits, so the text matches 000 to 099 and leaves out 100 to 119:
  // 100 hits, of which the first page shows 50.
  ASSERT_EQ(bloc.state().owners.size(), 50u);
  EXPECT_EQ(bloc.state().pages, (std::vector<std::int64_t>(6, 1)));
  scroll(bloc, 0, 5000);
  ASSERT_EQ(bloc.state().owners.size(), 100u);
  EXPECT_EQ(bloc.state().owners.back().fullName, numbered("فروشنده ", 99));
  scroll(bloc, 0, 5000);
  EXPECT_EQ(bloc.state().owners.size(), 100u);
  // The 100 matches fill exactly two pages, so the column stops only after a third, empty one.
  EXPECT_FALSE(bloc.loadMore()[0]);

  // Clearing the box lists everyone again, from page 1, and the column asks again.
  run(bloc, app::ContactListSearchEvent{QString()});
  EXPECT_EQ(bloc.state().owners.size(), 50u);
  // The stop reached by the previous search must be lifted by a new one, or the full list would
  // stay stuck at its first 50 contacts.
  EXPECT_TRUE(bloc.loadMore()[0]);
  EXPECT_EQ(bloc.state().landlords.size(), 1u);
}

// Runs the real page widget, so the reads come from actual scrolling. Three rounds grow the first
// column from 50 to 200 of the 300 stored contacts.
TEST_F(ContactListBlocTest, TheScreensColumnsAreLazyAndScrollingNearTheEndReadsTheNextPage) {
  for (int i = 0; i < 300; ++i) store(numbered("فروشنده ", i), {1});
  auto page = std::make_unique<app::ContactListPage>(*app, window.get());
  page->setGeometry(window->rect());
  page->show();
  app::ContactColumnList* sellers = page->view()->list(0);
  ASSERT_TRUE(repotest::waitFor([&] { return !sellers->shownItems().empty(); }));
  EXPECT_EQ(sellers->contacts().size(), 50u);
  for (int round = 0; round < 3; ++round) {
    // Read before scrolling, since the scroll itself may make the list grow. The wait then asks
    // for exactly one more page, so a double read would not match.
    const std::size_t before = sellers->contacts().size();
    sellers->scrollToIndex(int(before) - 1);
    ASSERT_TRUE(repotest::waitFor([&] { return sellers->contacts().size() == before + 50; })) << round;
  }
  // Only the cards in view exist, however long the column grew.
  EXPECT_LT(page->findChildren<app::ContactItem*>().size(), 60);
  EXPECT_LT(sellers->shownItems().size(), 20u);
  // A card's index must still point at the same contact in the state after three pages were
  // appended, otherwise an action on a card would reach the wrong person.
  EXPECT_EQ(sellers->shownItems().back()->model().fullName, page->bloc().state().owners[sellers->shownItems().back()->index()].fullName);
  // The guarded pointer turns null when the holder is destroyed, which shows that the page takes
  // its holder along. Waiting allows for a deletion that happens in a later turn of the event
  // loop.
  QPointer<ContactListBloc> bloc = &page->bloc();
  page.reset();
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.isNull(); }));
}

// ---- removal ----

struct RemovalCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<int> roles;  // of the contact
  std::int64_t column;     // the column it is removed from
  std::int64_t fileTrade;  // 0: no file names it
  // The file names the contact as its guard and not as a trading party. This and the next flag
  // have no effect when fileTrade is 0.
  bool asGuard;
  bool recycled;
  bool refused;
};

class ContactRemovalTest : public ContactListFixture, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ContactRemovalTest, IsRefusedOnlyWhileAFileNamesTheContactInThatRole) {
  const RemovalCase& c = GetParam();
  const Contact contact = store("مخاطب", c.roles, "09120000001", kA302);
  if (c.fileTrade) fileNaming(contact, c.fileTrade, c.asGuard, c.recycled);
  ContactListBloc& bloc = open();
  const int column = ContactListState::columnOf(c.column);
  ASSERT_EQ(bloc.state().column(column).size(), 1u);

  // The event carries the contact, its position in the column and the role to remove. Position 0
  // is right because the column was just shown to hold one entry.
  run(bloc, app::ContactListRemoveEvent{contact, 0, c.column});
  if (c.refused) {
    EXPECT_EQ(shownToasts(), QStringList{QStringLiteral("ToastStatus.error|") + ContactListBloc::inUseMessage()});
    // The check must come before any request: a refused removal sends no DELETE, and both the
    // column and the stored row stay.
    EXPECT_TRUE(sent("DELETE").empty());
    EXPECT_EQ(bloc.state().column(column).size(), 1u);
    EXPECT_TRUE(reread(contact.id));
    return;
  }
  const auto deletes = sent("DELETE");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].at("path"), "/v1/contact/" + kA302);
  // The body names the one role to drop. Without it the request would not tell a removal from this
  // column from a removal from any other.
  EXPECT_EQ(deletes[0].at("body"), (Json{{"type", c.column}}));
  EXPECT_TRUE(bloc.state().column(column).empty());
  EXPECT_EQ(bloc.state().status, ContactListStatus::normal);
}

// Whether a file blocks removal depends on its trade and on how it names the contact. A seller (1)
// is held by a file of trade 1, recycled or not, but not by one of trade 5, nor by a file of trade
// 1 that names him as guard. A guard (17) is held by trades 7 and 2 alike. Role 18 is removed even
// though a file of trade 1 names the contact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactRemovalTest,
    ::testing::Values(RemovalCase{"sellerNamedByASale", {1}, 1, 1, false, false, true},
                      RemovalCase{"sellerNamedByARecycledSale", {1}, 1, 1, false, true, true},
                      RemovalCase{"sellerNamedOnlyByABuyingRequest", {1}, 1, 5, false, false, false},
                      RemovalCase{"sellerNamedAsGuardOnly", {1}, 1, 1, true, false, false},
                      RemovalCase{"guardOfAnyTrade", {17}, 17, 7, true, false, true},
                      RemovalCase{"guardOfARecycledRent", {17}, 17, 2, true, true, true},
                      RemovalCase{"miscNeedsNoCheck", {18}, 18, 1, false, false, false},
                      RemovalCase{"landlordWithoutFiles", {2}, 2, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Removing role 1 from a contact with roles 1 and 6 must empty the owners column only. The tenants
// column and the stored row must survive, since the other role still needs them.
TEST_F(ContactListBlocTest, ASellerWhoIsAlsoATenantStaysATenant) {
  const Contact contact = store("فروشنده مستاجر", {1, 6}, "09120000001", kA302);
  ContactListBloc& bloc = open();
  run(bloc, app::ContactListRemoveEvent{contact, 0, 1});
  EXPECT_EQ(shownToasts(), QStringList());
  ASSERT_EQ(sent("DELETE").size(), 1u);
  EXPECT_TRUE(bloc.state().owners.empty());
  EXPECT_EQ(names(bloc.state().tenants), (std::vector<std::string>{"فروشنده مستاجر"}));
  // Still stored: only the role went (the double's live echo may then bring its own roles).
  EXPECT_TRUE(reread(contact.id));
}

TEST_F(ContactListBlocTest, ARefusedRemovalLeavesTheColumnsAndTheStoreAsTheyWere) {
  const Contact contact = store("دستی", {18}, "09120000001", kA301);
  ContactListBloc& bloc = open();
  // The fault answers a single DELETE for this contact with status 500, so the request does go out
  // and it is the server that refuses.
  fault({{"path", "contact/" + kA301}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  const int emitted = log->count("ContactListRemoveEvent");
  run(bloc, app::ContactListRemoveEvent{contact, 0, 18});
  // Exactly one more log entry is expected, so the failed removal still runs to its end although
  // it changes no column.
  EXPECT_EQ(log->count("ContactListRemoveEvent"), emitted + 1);
  EXPECT_EQ(names(bloc.state().others), (std::vector<std::string>{"دستی"}));
  EXPECT_TRUE(reread(contact.id));
}

// An index can go stale when a column changes between the click and the answer. The holder
// therefore compares the contact at that position with the one in the event before patching, and
// leaves the column alone if they differ.
TEST_F(ContactListBlocTest, APatchWhoseIndexNoLongerHoldsTheContactLeavesTheColumnAlone) {
  const Contact first = store("الف", {18}, "09120000001", kA301);
  const Contact second = store("ب", {18}, "09120000002");
  ContactListBloc& bloc = open();
  // The entry at 0 is another contact: neither the removal nor the edit touches it.
  run(bloc, app::ContactListRemoveEvent{first, 1, 18});
  EXPECT_EQ(names(bloc.state().others), (std::vector<std::string>{"الف", "ب"}));
  // Position 0 holds the first contact while the event names the second. The removal above
  // mismatches the other way round, with position 1 and the first contact.
  run(bloc, app::ContactListEditedEvent{second, 0, 18});
  EXPECT_EQ(names(bloc.state().others), (std::vector<std::string>{"الف", "ب"}));
}

// ---- create and edit, through the dialog ----

app::FInputView2* input(const char* name) {
  // The topmost route is looked up on every call, so no pointer outlives a redraw. Null means no
  // open dialog or no such field, and the edit test uses that to prove the job field is hidden.
  app::ModalRoute* route = app::ModalRoute::top();
  return route ? route->findChild<app::FInputView2*>(QLatin1String(name)) : nullptr;
}

// Returns void because the fatal assertion macro requires it.
void type(const char* name, const QString& text) {
  app::FInputView2* field = input(name);
  ASSERT_TRUE(field) << name;
  // Emptied first so that typing replaces a value the dialog filled in and does not add to it.
  field->setText(QString());
  field->lineEdit()->setFocus();
  // Keys are typed one after another instead of setting the text, so the field's own input
  // handling runs, including the change of Persian digits to Latin ones.
  app::testing::typeText(field->lineEdit(), text);
}

// The dialog's button now: a redraw replaces the body, the former one goes later.
app::FButton* submitButton() {
  app::ModalRoute* route = app::ModalRoute::top();
  if (!route) return nullptr;
  const auto buttons = route->findChildren<app::FButton*>(QLatin1String(app::ContactCreateDialog::kSubmitName));
  // While a redraw is under way the old and the new button can both be children of the route; the
  // newer one comes last.
  return buttons.isEmpty() ? nullptr : buttons.last();
}

void submit() {
  app::FButton* button = submitButton();
  ASSERT_TRUE(button);
  // A real mouse click, so a disabled button ignores it just as it would for a user. The second
  // press during a save depends on this.
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

TEST_F(ContactListBlocTest, ANewContactIsPostedAsMiscAndEndsTheMiscColumn) {
  store("ی آخر", {18});
  ContactListBloc& bloc = open();
  std::optional<Contact> created;
  // No contact means create, and the last argument shows the job field. The dialog object is a
  // temporary that ends with this statement, while the open route keeps the callback, so the
  // captured variable must outlive the route.
  app::ContactCreateDialog(*app, std::nullopt, [&](const Contact& c) { created = c; }, true).show(router);

  // Without a first mobile: the notice, and nothing is sent.
  type(app::ContactCreateDialog::kNameName, QStringLiteral("آرش"));
  submit();
  EXPECT_EQ(shownToasts(), QStringList{QStringLiteral("ToastStatus.message|") + app::ContactCreateDialog::mobileRequired()});
  EXPECT_TRUE(sent("POST").empty());

  type(app::ContactCreateDialog::kJobName, QStringLiteral("معلم"));
  type(app::ContactCreateDialog::kMobileName, QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
  EXPECT_EQ(input(app::ContactCreateDialog::kMobileName)->text(), QStringLiteral("09123456789"));
  type(app::ContactCreateDialog::kAddressName, QStringLiteral("کرج"));
  // The answer waits, so the button is seen waiting.
  fault({{"path", "contact"}, {"method", "POST"}, {"delay", 1500}, {"times", 1}});
  submit();
  // Looked up again because pressing the button redraws the body, and a pointer taken before could
  // refer to the former one.
  app::FButton* button = submitButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), QStringLiteral("لطفا منتظر بمانید ..."));
  EXPECT_FALSE(button->isEnabled());
  submit();  // pressed again while saving
  ASSERT_TRUE(repotest::waitFor([&] { return created.has_value(); }));
  const auto posts = sent("POST");
  // Two presses must give one request; a second POST would create the contact twice.
  ASSERT_EQ(posts.size(), 1u);
  // Fields left blank go out as empty strings and are not dropped, the mobile goes out in Latin
  // digits, and the role is sent as a number.
  EXPECT_EQ(posts[0].at("body"), (Json{{"name_family", "آرش"},
                                       {"mobile_1", "09123456789"},
                                       {"mobile_2", ""},
                                       {"phone_1", ""},
                                       {"phone_2", ""},
                                       {"address", "کرج"},
                                       {"job", "معلم"},
                                       {"type", 18}}));
  EXPECT_TRUE(repotest::waitFor([] { return !app::ModalRoute::top() || app::ModalRoute::top()->isClosing(); }));
  // The dialog goes: words say the contact was added.
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::ContactCreateDialog::addedMessage());
  })) << shownToasts().join(QLatin1Char(';')).toStdString();

  run(bloc, app::ContactListCreatedEvent{*created});
  // At the end, though it sorts first.
  EXPECT_EQ(names(bloc.state().others), (std::vector<std::string>{"ی آخر", "آرش"}));
  // The role was sent as the number 18 but comes back as text in the contact's list.
  EXPECT_EQ(created->typeList, (std::vector<std::string>{"18"}));
}

TEST_F(ContactListBlocTest, EditingASellerWithTheJobHiddenPutsTheStoredJobAndNoType) {
  const Contact seller = store("مریم کریمی", {1, 18}, "09121110002", kA302, "مهندس");
  ContactListBloc& bloc = open();
  std::optional<Contact> saved;
  app::ContactCreateDialog(*app, seller, [&](const Contact& c) { saved = c; }, false).show(router);
  EXPECT_EQ(input(app::ContactCreateDialog::kJobName), nullptr);
  EXPECT_EQ(input(app::ContactCreateDialog::kNameName)->text(), QStringLiteral("مریم کریمی"));
  type(app::ContactCreateDialog::kMobile2Name, QStringLiteral("0912-333"));
  EXPECT_EQ(input(app::ContactCreateDialog::kMobile2Name)->text(), QStringLiteral("0912-333"));
  submit();
  ASSERT_TRUE(repotest::waitFor([&] { return saved.has_value(); }));
  const auto puts = sent("PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("path"), "/v1/contact/" + kA302);
  // An edit leaves the role out, because this contact has two of them and naming one could disturb
  // the other.
  EXPECT_FALSE(puts[0].at("body").contains("type"));
  // The form has no job field here, so the stored value must be sent along, or saving would blank
  // it.
  EXPECT_EQ(puts[0].at("body").at("job"), "مهندس");
  EXPECT_EQ(puts[0].at("body").at("phone_1"), "02188000001");
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::ContactCreateDialog::editedMessage());
  })) << shownToasts().join(QLatin1Char(';')).toStdString();

  // Position 0 in the column of role 1 holds this contact, so the entry is replaced in place and
  // the column keeps its single row.
  run(bloc, app::ContactListEditedEvent{*saved, 0, 1});
  ASSERT_EQ(bloc.state().owners.size(), 1u);
  EXPECT_EQ(bloc.state().owners[0].mobile2, "0912-333");
  EXPECT_EQ(bloc.state().owners[0].job, "مهندس");
}

TEST_F(ContactListBlocTest, AFailedSaveKeepsTheDialogOpenAsTyped) {
  std::optional<Contact> saved;
  app::ContactCreateDialog(*app, std::nullopt, [&](const Contact& c) { saved = c; }, true).show(router);
  type(app::ContactCreateDialog::kMobileName, QStringLiteral("09120000009"));
  fault({{"path", "contact"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  submit();
  // Wrapped so that each poll finds the current button. The redraw after the failure replaces the
  // waiting one, which would never become enabled again.
  auto button = [] { return submitButton(); };
  ASSERT_TRUE(repotest::waitFor([&] { return button() && button()->isEnabled(); }));
  EXPECT_FALSE(saved);
  EXPECT_EQ(button()->text(), QStringLiteral("ثبت"));
  EXPECT_EQ(input(app::ContactCreateDialog::kMobileName)->text(), QStringLiteral("09120000009"));
  EXPECT_FALSE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::ContactCreateDialog::addedMessage()));
}

// Each row pairs typed text with what is kept. Persian and Arabic digits become Latin, and spaces
// and letters drop out, so "+98 912" gives "+98912" and "12.5x" gives "12.5". Text without any
// number gives an empty string.
TEST(ContactMobileInput, KeepsOnlyTheRunsOfTheNumberPattern) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("09123456789"), QStringLiteral("09123456789")},
      {QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("09123456789")},
      {QStringLiteral("٠٩١٢"), QStringLiteral("0912")},
      {QStringLiteral("0912-333"), QStringLiteral("0912-333")},
      {QStringLiteral("0912-"), QStringLiteral("0912-")},  // on its way to the next run
      {QStringLiteral("+98 912"), QStringLiteral("+98912")},
      {QStringLiteral("abc"), QString()},
      {QStringLiteral("12.5x"), QStringLiteral("12.5")},
  };
  for (const auto& [typed, kept] : cases) EXPECT_EQ(app::ContactCreateDialog::keepNumber(typed), kept) << typed.toStdString();
}

// The role picks the key of the first filter: customer_id for a seller, guard_id for role 17. The
// trade filter spans 1 to 16 and ignore_delete is on, so the list covers the same files that can
// block a removal, recycled ones included.
TEST(ContactFiles, TheOpenModelNamesTheContactInItsRoleOverEveryTradeAndTheBin) {
  Contact contact;
  contact.id = 42;
  contact.fullName = "رضا موسوی";
  const auto seller = app::FileListOpenModel::fromContact(contact, 1).toJson();
  EXPECT_EQ(seller.at("filters").at(0).at("key"), "customer_id");
  EXPECT_EQ(seller.at("filters").at(0).at("value").at("value_1"), "42");
  EXPECT_EQ(seller.at("filters").at(1).at("key"), "trade_ref");
  EXPECT_EQ(seller.at("filters").at(1).at("value").at("value_1"), "1");
  EXPECT_EQ(seller.at("filters").at(1).at("value").at("value_2"), "16");
  EXPECT_EQ(seller.at("filters").at(2).at("key"), "ignore_delete");
  EXPECT_EQ(seller.at("filters").at(2).at("value").at("value_1"), "true");
  EXPECT_EQ(seller.at("page_title"), "فایل های رضا موسوی");
  EXPECT_EQ(seller.at("is_filtered"), true);
  EXPECT_EQ(seller.at("requires_access_check"), true);
  EXPECT_EQ(seller.at("lottie_animation"), "");
  EXPECT_EQ(seller.at("channel_page"), false);
  const auto guard = app::FileListOpenModel::fromContact(contact, 17).toJson();
  EXPECT_EQ(guard.at("filters").at(0).at("key"), "guard_id");
  Contact nameless;
  nameless.id = 7;
  // A contact without a name still gets a title, which then ends in the space after the fixed
  // words.
  EXPECT_EQ(app::FileListOpenModel::fromContact(nameless, 5).toJson().at("page_title"), "فایل های ");
}

// ---- the right ----

struct RightCase {
  const char* role;
  bool allowed;
};

class ContactListRightTest : public ContactListFixture, public ::testing::WithParamInterface<RightCase> {
 protected:
  // Overrides the fixture's hook with the role of the current case, so each case runs as a
  // different user.
  QString role() const override { return QString::fromLatin1(GetParam().role); }
};

TEST_P(ContactListRightTest, OnlyManagerLevelUsersAndAgentsWithThePhoneBookBitSeeIt) {
  store("دستی", {18});
  store("فروشنده", {1});
  ContactListBloc& bloc = open();
  if (GetParam().allowed) {
    EXPECT_EQ(bloc.state().status, ContactListStatus::open);
    EXPECT_EQ(bloc.state().others.size(), 1u);
    return;
  }
  EXPECT_EQ(bloc.state().status, ContactListStatus::denied);
  // Nothing is read, and no later event reads, sends or lists anything.
  run(bloc, app::ContactListSearchEvent{QStringLiteral("د")});
  run(bloc, app::ContactListLoadMoreEvent{18, 5});
  // Fetched straight from the repository because the denied holder lists nothing. The events below
  // thus carry a contact that really exists, and their lack of effect comes from the missing
  // right.
  Contact misc = *app->contactRepository().searchContacts(1, 18).begin();
  run(bloc, app::ContactListCreatedEvent{misc});
  run(bloc, app::ContactListRemoveEvent{misc, 0, 18});
  // Includes the column of role 18, to which the created event would otherwise have added its
  // contact.
  for (int i = 0; i < ContactListState::kColumns; ++i) EXPECT_TRUE(bloc.state().column(i).empty());
  EXPECT_TRUE(sent("DELETE").empty());
}

INSTANTIATE_TEST_SUITE_P(Roles, ContactListRightTest,
                         ::testing::Values(RightCase{"manager", true}, RightCase{"vice-manager", true},
                                           RightCase{"secretary", true}, RightCase{"agent-all-rights", true},
                                           RightCase{"agent-no-rights", false}),
                         [](const auto& info) {
                           // Test names may not contain hyphens, so "vice-manager" becomes
                           // "vice_manager".
                           std::string name = info.param.role;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
