// The settings pages' state holders over a signed-in small world and a real store: the hub's
// rows by role, the appearance stored at once, the form customisation's search and save, and
// the lock turned on, changed and off.

#include <QPointer>

#include <nlohmann/json.hpp>

#include "app/settings/customize_form/customize_form.h"
#include "app/settings/design/design_page.h"
#include "app/settings/lock/lock_page.h"
#include "app/settings/main/settings_page.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "platform/biometric_auth.h"
#include "repository/account_repository.h"
#include "repository/form_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>

using repotest::Json;

namespace {

// Two kinds of property, a titled card of toggles only, and a titled card with inputs too.
const char* const kForm = R"([
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "ویلا", "request_title": "ویلا"}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "feature", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "feature", "title": "پارکینگ", "request_title": "پارکینگ"}]},
  {"trade_type": 1, "property_type": 51, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 2, "parent_key": "feature", "title": "پارکینگ", "request_title": "پارکینگ"},
               {"key": 3, "parent_key": "feature", "title": "استخر", "request_title": "استخر"}]},
  {"trade_type": 1, "property_type": 50, "title": "جهت", "single_select": 1,
   "inputs": [{"id": 7, "key": "side_note", "parent_key": "side", "title": "توضیح جهت", "request_title": "توضیح جهت", "input_type": 1, "max_length": 20, "filter": 0}],
   "toggles": [{"key": 9, "parent_key": "side", "title": "شمالی", "request_title": "شمالی"}]}
])";

// Shared ground for the tests below: a signed-in application with the small form in its database,
// and helpers that open a state holder, send it an event and wait for the result. Tests compare
// the holder's state with what a fresh read of the store gives, so a change that stays in memory
// is noticed.
class SettingsBlocs : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure in the base only leaves the base's own SetUp; the wrapper makes this one
    // stop as well, before it uses an application that may not be there.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
    // Requests made while signing in are dropped, so the counts in the tests hold just what the
    // pages send.
    clearRequests();
  }
  // The order matters: a check installed by a test is withdrawn first, then the holders go while
  // the application they were built from still exists, and the base takes that down last.
  void TearDown() override {
    platform::BiometricAuth::install(nullptr);
    holders.clear();
    SignedInScreen::TearDown();
  }
  template <class B>
  B& open(auto initial) {
    auto bloc = app::makeBloc<B>(*app);
    B& ref = *bloc;
    // Ownership moves into the fixture's list under the common base type, with the disposer that
    // this type requires. The returned reference therefore stays valid until TearDown, and a test
    // can keep several holders open side by side.
    holders.push_back(std::shared_ptr<app::BlocBase>(bloc.release(), app::BlocBase::Disposer{}));
    run(ref, initial);
    return ref;
  }
  // Adds the event and waits until no handler is running, so the caller can read state and store
  // straight afterwards. A timeout is recorded as a failure but does not stop the test.
  template <class B, class Event>
  void run(B& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // Reads the record through a new repository at each call; a record kept from an earlier call
  // does not show later changes.
  localdb::Settings stored() const { return repository::SettingsRepository(*app).getSettings(); }

  std::vector<std::shared_ptr<app::BlocBase>> holders;
};

// ---- hub ----

struct HubCase {
  const char* role;
  // One inner list for each section, holding the row ids in the order they are shown.
  std::vector<std::vector<int>> codes;
};

class SettingsHubByRole : public SettingsBlocs, public ::testing::WithParamInterface<HubCase> {
 protected:
  // Takes the role from the test parameter, so the fixture's signed-in user differs from case to
  // case while the test body stays the same.
  QString role() const override { return QString::fromLatin1(GetParam().role); }
};

TEST_P(SettingsHubByRole, ShowsTheRowsOfTheUsersLevel) {
  auto& bloc = open<app::SettingsBloc>(app::SettingsInitialEvent{});
  ASSERT_EQ(bloc.state().status, app::SettingsStatus::normal);
  ASSERT_TRUE(bloc.state().user);
  std::vector<std::vector<int>> codes;
  for (const auto& section : app::SettingsView::sections(bloc.state().user)) {
    codes.emplace_back();
    // A row without an id is recorded as 0, which no expected list contains, so it shows up as a
    // mismatch and is not skipped.
    for (const auto& row : section.rows) codes.back().push_back(row.id.value_or(0));
  }
  EXPECT_EQ(codes, GetParam().codes);
}

// The roles differ in the middle section alone: the manager and the vice-manager get 5, 7 and 8,
// the other two just 7.
INSTANTIATE_TEST_SUITE_P(Roles, SettingsHubByRole,
                         ::testing::Values(HubCase{"manager", {{1, 2, 3, 4}, {5, 7, 8}, {9, 13, 10, 12, 11}}},
                                           HubCase{"vice-manager", {{1, 2, 3, 4}, {5, 7, 8}, {9, 13, 10, 12, 11}}},
                                           HubCase{"secretary", {{1, 2, 3, 4}, {7}, {9, 13, 10, 12, 11}}},
                                           HubCase{"agent-all-rights", {{1, 2, 3, 4}, {7}, {9, 13, 10, 12, 11}}}),
                         [](const auto& info) {
                           std::string name = info.param.role;
                           // GoogleTest does not allow hyphens in test names, so "vice-manager"
                           // becomes "vicemanager". The names must still differ from each other
                           // after this.
                           std::erase(name, '-');
                           return name;
                         });

TEST(SettingsHub, WithoutAUserTheManagerRowsAreLeftOutAndTheInvitationEndsWithTheHomePage) {
  // No user is treated like a role without the manager's rows: the middle section stays, with 7 as
  // its single row.
  const auto sections = app::SettingsView::sections(std::nullopt);
  ASSERT_EQ(sections.size(), 3u);
  ASSERT_EQ(sections[1].rows.size(), 1u);
  EXPECT_EQ(sections[1].rows[0].id, 7);
  const QString text = app::SettingsView::invitationText(QUrl(QStringLiteral("https://example.test/")));
  // The double blank here, and the full stop without a blank after it in the next check, are part
  // of the expected text.
  EXPECT_TRUE(text.contains(QStringLiteral("به نوعی  یک دستیار")));
  EXPECT_TRUE(text.contains(QStringLiteral("محسوب می شود.برای دانلود")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("کلیک کن:\n\nhttps://example.test/")));
  // Both values fit three quarters of the given height with a ceiling of 560: 600 gives 450, while
  // 900 would give 675 and is held at 560.
  EXPECT_EQ(app::AboutUsDialog::bodyHeight(600), 450);
  EXPECT_EQ(app::AboutUsDialog::bodyHeight(900), 560);
}

// ---- appearance ----

TEST_F(SettingsBlocs, AppearanceChangesAreStoredAtOnceAndAFreshRecordGetsTheDefaultTemplate) {
  // Takes the template away first, so that opening the page has to supply the default one.
  repository::SettingsRepository(*app).setFileItemTemplate(std::nullopt);
  ASSERT_FALSE(stored().fileItemTemplate.target());
  auto& bloc = open<app::DesignBloc>(app::DesignInitialEvent{});
  ASSERT_EQ(bloc.state().status, app::DesignStatus::normal);
  ASSERT_TRUE(bloc.state().currentTemplate);
  EXPECT_EQ(bloc.state().templates.size(), 9u);
  EXPECT_EQ(bloc.state().currentTemplate->titleTextSize, 14);
  EXPECT_EQ(bloc.state().currentTemplate->cornerRadius, 10);
  EXPECT_FALSE(bloc.state().currentTemplate->isRow);
  // The link is already in the store after opening, before any setting has been changed.
  ASSERT_TRUE(stored().fileItemTemplate.target()) << "the default template is linked";

  run(bloc, app::DesignTextSizeEvent{{}, 16});
  run(bloc, app::DesignCornerRadiusEvent{{}, 15});
  run(bloc, app::DesignPreviewEvent{{}, true});
  auto t = stored().fileItemTemplate.target();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->titleTextSize, 16);
  // No event set this size: choosing 16 for the title stores 18 for the value along with it.
  EXPECT_EQ(t->valueTextSize, 18);
  EXPECT_EQ(t->cornerRadius, 15);
  EXPECT_TRUE(t->isRow);
  EXPECT_EQ(app::DesignView::sizeLabel(16), QStringLiteral("بزرگ"));

  // The red template: its ten shades, the text colours kept.
  run(bloc, app::DesignSwitchEvent{{}, false, 100});
  EXPECT_FALSE(stored().fileColor);
  // Choosing a template writes its shades into the stored record. The text and title colours
  // checked below are not among them and keep their values.
  run(bloc, app::DesignTemplateEvent{{}, bloc.state().templates[1]});
  t = stored().fileItemTemplate.target();
  const std::vector<std::string> shades = {t->shade50,  t->shade100, t->shade200, t->shade300, t->shade400,
                                           t->shade500, t->shade600, t->shade700, t->shade800, t->shade900};
  EXPECT_EQ(shades, (std::vector<std::string>{"#ffebee", "#ffcdd2", "#ef9a9a", "#e57373", "#ef5350", "#f44336",
                                              "#e53935", "#d32f2f", "#c62828", "#b71c1c"}));
  EXPECT_EQ(t->textColor, "#000000");
  EXPECT_EQ(t->titleColor, "#626365");

  // The number in a switch event selects the setting: 100 was checked through fileColor above, and
  // these two are checked through the starting door and the old files.
  run(bloc, app::DesignSwitchEvent{{}, false, 0});
  run(bloc, app::DesignSwitchEvent{{}, false, 3});
  EXPECT_FALSE(stored().openStartingDoor);
  EXPECT_FALSE(stored().oldFiles);
}

TEST(ItemTemplates, NineSwatchesInTheirOrder) {
  std::vector<std::string> fives;
  // Index 5 is the sixth shade, the one stored as shade500: the second template gives "#f44336"
  // here and in the stored record of the test above.
  for (const auto& t : app::ItemTemplateModel::getTemplates()) fives.push_back(t.shade(5).toStdString());
  EXPECT_EQ(fives, (std::vector<std::string>{"#2196f3", "#f44336", "#4caf50", "#9c27b0", "#ff9800", "#673ab7",
                                             "#ff5722", "#009688", "#e91e63"}));
}

// ---- form customisation ----

std::vector<std::string> cardTitles(const std::vector<localdb::FormCard>& cards) {
  std::vector<std::string> out;
  // A card without a title is listed as an empty string, so the result has one entry for each
  // card.
  for (const auto& c : cards) out.push_back(c.title.value_or(""));
  return out;
}

// Matches the parent as well as the key and returns the first hit, or null. The pointer leads into
// the given cards, so it can be used to set a mark, but it must not be kept once those cards are
// replaced or destroyed.
localdb::FormToggle* find(std::vector<localdb::FormCard>& cards, const std::string& parent, int key) {
  for (auto& card : cards)
    for (std::size_t i = 0; i < card.toggles.size(); ++i)
      if (card.toggles[i].parentKey == parent && card.toggles[i].key == key) return &card.toggles[i];
  return nullptr;
}

TEST_F(SettingsBlocs, FormSearchShowsWholeCardsAndKeepsTheMarks) {
  auto& bloc = open<app::FormBloc>(app::FormInitialEvent{});
  ASSERT_EQ(bloc.state().status, app::FormStatus::normal);
  // Four cards were seeded, two of them under one title. Toggles 1 and 2 from the first and 2 and
  // 3 from the second make one card with 1, 2 and 3.
  EXPECT_EQ(cardTitles(bloc.state().cards), (std::vector<std::string>{"نوع ملک", "امکانات", "جهت"}));
  // The two cards of one title are one, with the later one's new toggles added.
  EXPECT_EQ(bloc.state().cards[1].toggles.size(), 3u);

  struct Case {
    const char* text;
    std::vector<std::string> shown;
  };
  // The first text matches a single toggle and brings its whole card, the second matches a card's
  // title, the third matches nothing, and the empty text brings every card back.
  const Case cases[] = {{"استخر", {"امکانات"}}, {"نوع", {"نوع ملک"}}, {"هیچ", {}}, {"", {"نوع ملک", "امکانات", "جهت"}}};
  // The state is handed out as const, and the test sets the mark directly on the toggle inside it.
  // It is set on the full list of cards, not on the list that the search shows.
  auto marked = find(const_cast<std::vector<localdb::FormCard>&>(bloc.state().cards), "feature", 3);
  ASSERT_TRUE(marked);
  marked->hidden = true;
  for (const Case& c : cases) {
    run(bloc, app::FormSearchEvent{{}, QString::fromUtf8(c.text)});
    EXPECT_EQ(cardTitles(bloc.state().showCards), c.shown) << c.text;
    EXPECT_EQ(bloc.state().showCards.size(), c.shown.size());
  }
  // A copy, because the finder needs cards it may change.
  auto shown = bloc.state().showCards;
  EXPECT_TRUE(find(shown, "feature", 3)->hidden) << "the mark stays after the search";
}

TEST_F(SettingsBlocs, FormSaveSendsTheMarksOfAllCardsAndTheFileFormLeavesThemOut) {
  auto& bloc = open<app::FormBloc>(app::FormInitialEvent{});
  auto& cards = const_cast<std::vector<localdb::FormCard>&>(bloc.state().cards);

  // Nothing marked: "[]".
  run(bloc, app::FormSubmitEvent{});
  EXPECT_EQ(bloc.state().status, app::FormStatus::close);
  ASSERT_EQ(requests("account/setting").size(), 1u);
  EXPECT_EQ(requests("account/setting")[0]["body"], (Json{{"setting", {{"key", "form"}, {"value", "[]"}}}}));

  // The first holder has ended in the close status, so a new one is opened for the next save.
  auto& again = open<app::FormBloc>(app::FormInitialEvent{});
  auto& cards2 = const_cast<std::vector<localdb::FormCard>&>(again.state().cards);
  // Marked on a card that the search hides: still sent.
  run(again, app::FormSearchEvent{{}, QStringLiteral("نوع")});
  find(cards2, "property", 51)->hidden = true;
  // The search for "نوع" leaves just the property card on show, so this toggle sits on a card out
  // of sight while 51 sits on the visible one.
  find(cards2, "side", 9)->hidden = true;
  // Forgets the first save, so that the count of one below belongs to the second.
  clearRequests();
  run(again, app::FormSubmitEvent{});
  ASSERT_EQ(requests("account/setting").size(), 1u);
  // The value is a string holding JSON text, not a nested array, so the comparison is exact down
  // to spacing and key order. The entries follow the order of the cards.
  EXPECT_EQ(requests("account/setting")[0]["body"]["setting"]["value"],
            R"([{"key":51,"parent_key":"property"},{"key":9,"parent_key":"side"}])");
  EXPECT_EQ(again.state().status, app::FormStatus::close);

  // The file form leaves the marked toggles out but keeps the titled card that still has an input.
  auto flatCards = repository::FormRepository(app->folvanDatabase()).findCards(1, 50);
  // Toggle 9 was the only one on its card, so with the mark nothing but the input is left there,
  // and the card must still be returned.
  EXPECT_FALSE(find(flatCards, "side", 9));
  bool sideCard = false;
  for (const auto& card : flatCards) sideCard = sideCard || card.title == "جهت";
  EXPECT_TRUE(sideCard);
  // The next visit shows the stored marks.
  auto& third = open<app::FormBloc>(app::FormInitialEvent{});
  auto cards3 = third.state().cards;
  EXPECT_TRUE(find(cards3, "property", 51)->hidden);
  EXPECT_FALSE(find(cards3, "property", 50)->hidden);

  // A server fault keeps the page open and the hidden toggles as they were.
  fault({{"path", "account/setting"}, {"status", 500}, {"times", 1}});
  // Marked in the holder's own state and then submitted against the single failing answer, so the
  // mark exists in memory but must not reach the store.
  find(const_cast<std::vector<localdb::FormCard>&>(third.state().cards), "property", 50)->hidden = true;
  run(third, app::FormSubmitEvent{});
  EXPECT_EQ(third.state().status, app::FormStatus::normal);
  // Read through a new holder, since the failed one still carries the mark it was given.
  auto cards4 = open<app::FormBloc>(app::FormInitialEvent{}).state().cards;
  EXPECT_FALSE(find(cards4, "property", 50)->hidden);
  static_cast<void>(cards);
}

TEST(FormRows, FourShortTogglesShareARowElseThree) {
  struct Case {
    std::vector<const char*> titles;
    int perRow;
  };
  // Four to a row needs exactly four toggles in these cases, each title short and all of them
  // short together. A title of 15 characters is too long, and so are four of 8, which make 32,
  // while three of 8 and an empty one make 24 and fit. Characters are counted, not UTF-8 bytes, of
  // which each of those 8-letter titles has 16.
  const Case cases[] = {
      {{"الف", "ب", "پ", "ت"}, 4},
      {{"الف", "ب", "پ", "یک عنوان بلندتر"}, 3},  // 15 characters
      {{"الف", "ب", "پ", "ت", "ث"}, 3},
      {{"آپارتمان", "آپارتمان", "آپارتمان", "آپارتمان"}, 3},  // 32 together
      {{"آپارتمان", "آپارتمان", "آپارتمان", ""}, 4},
  };
  for (const Case& c : cases) {
    localdb::FormCard card;
    for (const char* title : c.titles) {
      localdb::FormToggle t;
      t.title = std::string(title);
      card.toggles.add(t);
    }
    EXPECT_EQ(app::FormBloc::perRow(card), c.perRow) << c.titles.size();
  }
}

// ---- lock ----

class DeviceCheck : public platform::BiometricAuth {
 public:
  // Replaces just the answer on support; everything else is left to the base class.
  bool isSupported() const override { return true; }
};

TEST_F(SettingsBlocs, TheLockIsSetChangedAndRemovedAndOnlyAHashIsStored) {
  auto& bloc = open<app::LockBloc>(app::LockInitialEvent{});
  EXPECT_EQ(bloc.state().status, app::LockStatus::normal);
  EXPECT_FALSE(bloc.state().locked);

  run(bloc, app::LockPasswordChangedEvent{QStringLiteral("1234")});
  EXPECT_TRUE(bloc.state().locked);
  localdb::Settings record = stored();
  EXPECT_TRUE(record.locked);
  // Stops the test if no verifier was stored, since the lines below dereference it.
  ASSERT_TRUE(record.lockPassword);
  EXPECT_EQ(record.lockPassword->find("1234"), std::string::npos);
  // Searching backwards from position 0 can match at the start alone, so this is a test for the
  // prefix.
  EXPECT_EQ(record.lockPassword->rfind("$argon2id$", 0), 0u) << "an Argon2id verifier";
  EXPECT_TRUE(record.verifyLockPassword("1234"));
  EXPECT_FALSE(record.verifyLockPassword("1235"));

  // Opened again while locked: the code is asked first.
  auto& second = open<app::LockBloc>(app::LockInitialEvent{});
  EXPECT_EQ(second.state().status, app::LockStatus::lock);
  // The event carries no code. It moves the page on from asking to its normal view, and the lock
  // itself stays on.
  run(second, app::LockPasswordEnteredEvent{});
  EXPECT_EQ(second.state().status, app::LockStatus::normal);
  EXPECT_TRUE(second.state().locked);

  // A changed code typed with Persian digits is kept as the ASCII one.
  run(second, app::LockPasswordChangedEvent{QStringLiteral("۵۶۷۸")});
  record = stored();
  EXPECT_TRUE(record.verifyLockPassword("5678"));
  // The old code must stop working once the new one is stored.
  EXPECT_FALSE(record.verifyLockPassword("1234"));

  run(second, app::LockPasswordDisableEvent{});
  EXPECT_FALSE(second.state().locked);
  EXPECT_FALSE(stored().locked);
}

TEST_F(SettingsBlocs, FingerprintOpeningNeedsADeviceCheckInBothDirections) {
  auto& bloc = open<app::LockBloc>(app::LockInitialEvent{});
  // No check has been installed yet, so turning the option on is refused: neither the state nor
  // the store changes, and a message is shown instead.
  run(bloc, app::LockChangeFingerprintEvent{true});
  EXPECT_FALSE(bloc.state().fingerprint);
  EXPECT_FALSE(stored().canUnlockUsingFingerprint);
  // The message may appear after the handler has finished, so it is waited for and not read once.
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(app::LockBloc::unsupportedMessage()); }));

  DeviceCheck device;
  // Installed by address, so the object has to outlive the events below; the fixture's TearDown
  // withdraws the pointer.
  platform::BiometricAuth::install(&device);
  run(bloc, app::LockChangeFingerprintEvent{true});
  EXPECT_TRUE(bloc.state().fingerprint);
  EXPECT_TRUE(stored().canUnlockUsingFingerprint);
  // Turning it off runs with the device check still installed, and the change is looked for in the
  // store.
  run(bloc, app::LockChangeFingerprintEvent{false});
  EXPECT_FALSE(stored().canUnlockUsingFingerprint);
}

}  // namespace
