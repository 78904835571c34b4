/*
 * Checks how a form document becomes stored cards, inputs and toggles, and how they are read back
 * for lookups, for a search form and for the settings page. FormDaoTest imports the same document
 * before each test, so the counts and ids expected below all come from form_structure.json. An
 * input or toggle met several times in the document is stored once and linked from each card. The
 * views for a signed-in user read the invisible toggles from the stored user, so tests save the
 * user before they query, and they work on copies that leave the stored form alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dao_test_support.h"
#include "local_database/dao/form_dao.h"
#include "local_database/entities/form_card.h"
#include "local_database/util/get_members.h"

namespace {

using localdb::FormCard;
using localdb::FormDao;
using localdb::FormInput;
using localdb::FormToggle;

// A set, because the order of linked inputs does not matter to these tests; toggleNames() keeps
// the order, which does matter there.
std::set<int64_t> inputIds(const objectstore::ToMany<FormInput>& inputs) {
  std::set<int64_t> ids;
  for (const auto& i : inputs) ids.insert(i.id);
  return ids;
}

std::vector<std::string> toggleNames(const objectstore::ToMany<FormToggle>& toggles) {
  std::vector<std::string> names;
  // A key alone does not identify a toggle, only the pair of parent and key does, so both go into
  // the text, as in "condition.701".
  for (const auto& t : toggles) names.push_back(t.parentKey.value_or("") + "." + std::to_string(t.key.value_or(0)));
  return names;
}

class FormDaoTest : public ::testing::Test {
 protected:
  void SetUp() override { dao().initFormDb(daotest::formFixture("form_structure.json")); }
  FormDao& dao() { return store.db().getDao<FormDao>(); }
  std::vector<FormCard> allCards() { return dao().getBox<FormCard>().getAll(); }

  // The test framework builds a new fixture object for each test, so an import or removal in one
  // test cannot reach another.
  daotest::Store store;
};

TEST_F(FormDaoTest, InputsAndTogglesAreStoredOnceAndShared) {
  EXPECT_EQ(dao().cardSize(), 4u);
  EXPECT_EQ(dao().getBox<FormInput>().count(), 4u);   // 11, 15, 13, 14
  EXPECT_EQ(dao().getBox<FormToggle>().count(), 6u);  // 701, 705, 706, 702, property.50, 801

  // Input 11: listed by the first and third cards and the stepper of the second, stored
  // once under its own id with the values of its first occurrence.
  auto area = dao().findById<FormInput>(11);
  // Stops the test here if the input is absent, since the lines below dereference the result.
  ASSERT_TRUE(area);
  EXPECT_EQ(area->key, "area");
  EXPECT_EQ(area->title, "متراژ");
  EXPECT_FALSE(area->stepper);
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 4u);  // document order
  EXPECT_EQ(inputIds(cards[0].inputs), (std::set<int64_t>{11}));
  // The stepper is a single link, and it points at the same record 11 that the other cards list
  // among their inputs.
  EXPECT_EQ(cards[1].stepper.targetId(), 11);
  EXPECT_EQ(inputIds(cards[2].inputs), (std::set<int64_t>{11, 13}));
  EXPECT_EQ(cards[0].title, "مشخصات");
  EXPECT_EQ(cards[1].title, "");
  EXPECT_TRUE(cards[1].singleSelect);
  EXPECT_FALSE(cards[0].singleSelect);

  // condition.701 in two cards: one record, in both, with the first title.
  auto renovated = dao().findToggleByKeys(701, "condition");
  ASSERT_TRUE(renovated);
  EXPECT_EQ(renovated->title, "نوساز");
  // indexOfId() answers -1 for a record that is not linked, so both cards must hold this very
  // record and not a copy with an id of its own.
  for (int i : {0, 1}) EXPECT_NE(cards[i].toggles.indexOfId(renovated->id), -1) << i;

  auto price = dao().findInputByKeys("price_1", "price");
  ASSERT_TRUE(price);
  EXPECT_TRUE(price->currency && price->singleLine && price->filter);
  EXPECT_EQ(price->filterType, 2);
  EXPECT_FALSE(dao().findById<FormInput>(15)->inputType);  // missing key reads as null
}

TEST_F(FormDaoTest, AttachmentsComeFromTheFirstNonEmptyOccurrence) {
  // 701 arrives first with an empty list and takes the later one; 705 keeps its first list.
  auto renovated = dao().findToggleByKeys(701, "condition");
  ASSERT_TRUE(renovated);
  EXPECT_EQ(inputIds(renovated->attachedInputs), (std::set<int64_t>{14}));
  EXPECT_TRUE(renovated->hasAttachment());

  auto rebuilt = dao().findToggleByKeys(705, "condition");
  ASSERT_TRUE(rebuilt);
  // Lists of repeated toggles are not merged: 705 keeps 15 from its first list, and input 16 from
  // the later one is not even stored.
  EXPECT_EQ(inputIds(rebuilt->attachedInputs), (std::set<int64_t>{15}));
  EXPECT_EQ(toggleNames(rebuilt->attachedToggles), (std::vector<std::string>{"condition.706"}));
  EXPECT_FALSE(dao().findById<FormInput>(16));  // the ignored later list

  // Attachments of an attached toggle are not read.
  auto nested = dao().findToggleByKeys(706, "condition");
  ASSERT_TRUE(nested);
  EXPECT_FALSE(nested->hasAttachment());
  EXPECT_FALSE(dao().findById<FormInput>(17));
}

TEST_F(FormDaoTest, ImportReplacesTheWholeForm) {
  // Empty lists are valid. The inputs and toggles of the old form have to go with its cards, or
  // the counts would stay at 4 and 6.
  dao().initFormDb(R"([{"trade_type": 3, "property_type": 53, "title": "t", "single_select": 0,
                        "inputs": [], "toggles": []}])");
  EXPECT_EQ(dao().cardSize(), 1u);
  EXPECT_EQ(dao().getBox<FormInput>().count(), 0u);
  EXPECT_EQ(dao().getBox<FormToggle>().count(), 0u);
  EXPECT_TRUE(dao().getFirstFormCard(3, 53));
  EXPECT_FALSE(dao().getFirstFormCard(1, 50));
  dao().removeAll();
  EXPECT_EQ(dao().cardSize(), 0u);
}

// A bad document fails before anything is removed: the stored form stays whole.
TEST_F(FormDaoTest, ABadDocumentLeavesTheStoredFormInPlace) {
  // Both fragments lack their braces so that each case can add its own lists. The input fragment
  // also lacks an id, which is the fault of the case that uses it.
  const std::string card = R"("trade_type": 1, "property_type": 50, "title": "x", "single_select": 0)";
  const std::string input =
      R"("key": "k", "parent_key": "p", "title": "t", "request_title": "r", "max_length": 3, "filter": 0)";
  struct Case {
    const char* name;
    std::string document;
  };
  // Each document has one fault, at a different depth. In the last one the first card is good and
  // only the second has a bad stepper, so the whole document must be read before the old form is
  // removed.
  const std::vector<Case> cases = {
      {"not json", "[{"},
      {"not an array", R"({"cards": []})"},
      {"card not an object", "[1]"},
      {"card without title", R"([{"trade_type": 1, "property_type": 50, "single_select": 0, "inputs": [], "toggles": []}])"},
      {"inputs not a list", "[{" + card + R"(, "inputs": {}, "toggles": []}])"},
      {"input without id", "[{" + card + R"(, "inputs": [{)" + input + R"(}], "toggles": []}])"},
      {"max_length as text", "[{" + card + R"(, "inputs": [{"id": 5, "key": "k", "parent_key": "p", "title": "t",
          "request_title": "r", "max_length": "3", "filter": 0}], "toggles": []}])"},
      {"toggle key with a fraction", "[{" + card + R"(, "inputs": [], "toggles": [{"key": 701.5,
          "parent_key": "c", "title": "t", "request_title": "r"}]}])"},
      {"bad stepper in the last card", "[{" + card + R"(, "inputs": [], "toggles": []}, {)" + card +
                                           R"(, "inputs": [], "toggles": [], "stepper": {"id": 9}}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Accepts any exception, because text that is not JSON fails in the parser while a wrong shape
    // fails in the reader.
    EXPECT_ANY_THROW(dao().initFormDb(c.document));
    EXPECT_EQ(dao().cardSize(), 4u);
    EXPECT_EQ(dao().getBox<FormInput>().count(), 4u);
    EXPECT_EQ(dao().getBox<FormToggle>().count(), 6u);
    EXPECT_TRUE(dao().findInputByKeys("area", "meter"));
  }
  // Index 4 is the case "inputs not a list"; a case added before it would shift what is tested
  // here.
  EXPECT_THROW(dao().initFormDb(cases[4].document), localdb::JsonTypeError);
}

TEST_F(FormDaoTest, LookupsMatchExactly) {
  EXPECT_FALSE(dao().findInputByKeys("Area", "meter"));
  EXPECT_FALSE(dao().findInputByKeys("area", "price"));
  EXPECT_FALSE(dao().findToggleByKeys(701, "Condition"));
  auto conditions = dao().findTogglesByParentKey("condition");
  // The four are 701, 702, 705 and 706. The last counts as well, although it came in as an
  // attachment of 705.
  EXPECT_EQ(conditions.size(), 4u);
  // Picks the untitled card of the property type; the titled card of the same pair is left out.
  auto untitled = dao().getInputCards(50);
  ASSERT_EQ(untitled.size(), 1u);
  EXPECT_EQ(untitled[0].tradeType, 1);
  EXPECT_TRUE(dao().getInputCards(51).empty());
  auto first = dao().getFirstFormCard(1, 50);
  // Two cards share the pair 1 and 50, and the one that comes first in the document is returned.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title, "مشخصات");
}

TEST_F(FormDaoTest, FindCardsLeavesOutTheTogglesTheUserHides) {
  // Nobody signed in: every card of the pair, all toggles.
  auto cards = dao().findCards(1, 51);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].toggles.size(), 1u);

  auto user = store.signIn();
  user.invisibleToggles.add(*dao().findToggleByKeys(801, "facility"));
  user.invisibleToggles.add(*dao().findToggleByKeys(701, "condition"));
  // findCards() is not given a user, so the hidden toggles count only once they are in the store.
  store.users().save(user);

  // The titled card whose only toggle is hidden and that has no stepper goes.
  EXPECT_TRUE(dao().findCards(1, 51).empty());

  cards = dao().findCards(1, 50);
  ASSERT_EQ(cards.size(), 2u);
  // The first card holds 701 and 705; with 701 hidden, 705 remains and the card stays.
  EXPECT_EQ(toggleNames(cards[0].toggles), (std::vector<std::string>{"condition.705"}));
  EXPECT_EQ(inputIds(cards[0].inputs), (std::set<int64_t>{11}));
  // The untitled card stays; its stepper comes with it.
  EXPECT_EQ(cards[1].title, "");
  EXPECT_EQ(toggleNames(cards[1].toggles), (std::vector<std::string>{"condition.705"}));
  ASSERT_TRUE(cards[1].stepper.target());
  EXPECT_EQ(cards[1].stepper.target()->key, "area");
  // The copies are not the store's: the stored card still holds both toggles.
  EXPECT_EQ(allCards()[1].toggles.size(), 2u);
}

TEST_F(FormDaoTest, SettingsCardsMergeTitlesAndMarkHiddenToggles) {
  EXPECT_TRUE(dao().getSettingsCards().empty());  // nobody signed in

  auto user = store.signIn();
  user.invisibleToggles.add(*dao().findToggleByKeys(50, "property"));
  user.invisibleToggles.add(*dao().findToggleByKeys(702, "condition"));
  store.users().save(user);

  auto cards = dao().getSettingsCards();
  // Four stored cards give three: the property card comes first, the two with the same title are
  // joined, and the untitled one is left out.
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].title, "نوع ملک");
  ASSERT_EQ(toggleNames(cards[0].toggles), (std::vector<std::string>{"property.50"}));
  EXPECT_TRUE(cards[0].toggles[0].hidden);

  // Both cards titled "مشخصات" come back as one, each toggle once.
  EXPECT_EQ(cards[1].title, "مشخصات");
  EXPECT_EQ(toggleNames(cards[1].toggles),
            (std::vector<std::string>{"condition.701", "condition.705", "condition.702", "property.50"}));
  std::vector<bool> hidden;
  // Settings keep hidden toggles and flag them, so the user can show them again, whereas
  // findCards() drops them.
  for (const auto& t : cards[1].toggles) hidden.push_back(t.hidden);
  // property.50 was marked on the first card already: only its first occurrence is marked.
  EXPECT_EQ(hidden, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(cards[2].title, "امکانات");

  // Nothing was stored: the stored card keeps its two toggles.
  EXPECT_EQ(allCards()[0].toggles.size(), 2u);
}

// Nothing is imported here, so the property card must come from the code and not from the
// document. An account is still needed, since without one the list is empty.
TEST(FormDaoNoStore, SettingsCardsStartWithThePropertyCardEvenWithoutPropertyToggles) {
  daotest::Store store;
  store.signIn();
  auto& dao = store.db().getDao<FormDao>();
  auto cards = dao.getSettingsCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].title, "نوع ملک");
  EXPECT_TRUE(cards[0].toggles.empty());
}

TEST(FormDaoInputTitle, WordingDependsOnTheTradeType) {
  FormInput price;
  price.key = "price_1";
  price.parentKey = "price";
  price.title = "قیمت";
  price.requestTitle = "سقف قیمت";
  FormInput rent = price;
  rent.key = "price_2";
  // A copy that keeps the parent "price" but not a price_1 or price_2 key, so it shows that the
  // parent alone does not change the wording.
  FormInput total = price;
  total.key = "total_price";
  // The same key as the rent under another parent, which gives the partnership wording for trade
  // 7.
  FormInput partnership = price;
  partnership.key = "price_2";
  partnership.parentKey = "other";
  FormInput untitled;

  struct Case {
    const FormInput* input;
    int64_t trade;
    const char* title;
  };
  // Trade types 1 and 5 show the plain title and the request title as stored. For 2 and 10,
  // price_1 and price_2 get the deposit and rent wording, and for 6 and 14 the same wording as an
  // upper limit. An input without titles gives an empty text, not a failure.
  const std::vector<Case> cases = {
      {&price, 2, "مبلغ رهن"},          {&price, 10, "مبلغ رهن"},     {&rent, 2, "مبلغ اجاره"},
      {&price, 6, "سقف مبلغ رهن"},      {&rent, 14, "سقف مبلغ اجاره"}, {&partnership, 7, "سقف مبلغ مشارکت"},
      {&total, 2, "قیمت"},              {&total, 6, "سقف قیمت"},       {&price, 1, "قیمت"},
      {&price, 5, "سقف قیمت"},          {&untitled, 1, ""},            {&untitled, 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormDao::getInputTitle(*c.input, c.trade), c.title) << c.input->key.value_or("") << " " << c.trade;
  }
}

}  // namespace
