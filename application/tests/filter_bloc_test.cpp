// The filter editor's state holder over a signed-in small world of the server double with a small
// form of our own: what the page opens with (from the taskbar, from a binder, unreadable
// queries), the trade and property choices, bounds, options, label, districts and clearing; then
// what saving hands on (the range test, the list handed back, the search conditions and the file
// list's argument) and the accessible count of an agent over his binders.

#include <QPointer>
#include <QSignalSpy>

#include <map>

#include "app/common/util/utility_lookups.h"
#include "app/file/filter/bloc/filter_bloc.h"
#include "app/file/filter/bloc/filter_submission.h"
#include "app/file/filter/model/filter_open_model.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/form_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::FilterBloc;
using app::FilterOpenModel;
using app::FilterState;
using app::FilterStatus;
using app::FilterSubmission;
using localdb::FilterModel;
using localdb::FilterValueModel;
using localdb::FormInput;
using localdb::FormToggle;
using repotest::Json;

// Trade and property chooser cards; a flat for sale and one for a tenant (6), each with its
// inputs on untitled cards (the sale's on two) and an option group.
const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "نوع معامله", "single_select": 1, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"},
               {"key": 2, "parent_key": "trade", "title": "اجاره", "request_title": "اجاره"}]},
  {"trade_type": 1, "property_type": -1, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 6, "property_type": -2, "title": "نوع ملک", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "floor_one", "parent_key": "info", "title": "طبقه", "request_title": "طبقه", "input_type": 1, "max_length": 2, "filter": 1},
     {"id": 2, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 9, "key": "city", "parent_key": "info", "title": "شهر", "request_title": "شهر", "input_type": 1, "max_length": 6, "filter": 1},
     {"id": 10, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 60, "filter": 0}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 3, "key": "price_2", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 1, "max_length": 15, "currency": 1, "filter": 1},
     {"id": 4, "key": "code_x", "parent_key": "code", "title": "کد", "request_title": "کد", "input_type": 1, "max_length": 15, "filter": 1}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "facilities", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "facilities", "title": "انباری", "request_title": "انبار دار"}]},
  {"trade_type": 6, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 5, "key": "price_1", "parent_key": "price", "title": "رهن", "request_title": "رهن", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1}]},
  {"trade_type": 6, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "facilities", "title": "آسانسور", "request_title": "آسانسور دار"}]}
])";

// Sets the filter flag without being asked, so a test that wants an input left out of filtering
// must clear it afterwards. Title and length stay at their defaults; group and key are what tie
// the input to a condition, as in "price.price_2".
FormInput input(const std::string& group, const std::string& key, bool currency = false, std::int64_t type = 1) {
  FormInput in;
  in.parentKey = group;
  in.key = key;
  in.currency = currency;
  in.inputType = type;
  in.filter = true;
  return in;
}

// Both titles are needed because the condition's title depends on the trade: under trade 1 the
// test below sees the title, under trade 6 the request title.
FormToggle toggle(const std::string& group, std::int64_t key, const std::string& title, const std::string& request) {
  FormToggle t;
  t.parentKey = group;
  t.key = key;
  t.title = title;
  t.requestTitle = request;
  return t;
}

// Server id and title may each be empty, so a test can drop either one and see which id and which
// text end up in the condition.
localdb::District district(std::int64_t id, std::optional<std::string> serverId, std::optional<std::string> title) {
  localdb::District d;
  d.id = id;
  d.serverId = std::move(serverId);
  d.title = std::move(title);
  return d;
}

// An absent title comes out as "?", which keeps it apart from the empty title that the form's
// untitled cards really have.
std::vector<std::string> titles(const FilterState& state) {
  std::vector<std::string> out;
  for (const auto& card : state.cards) out.push_back(card.title.value_or("?"));
  return out;
}

// An absent bound prints as "∅" and an empty one as nothing, so "=..3000000" means a lower side
// holding empty text, while "=∅..1,5" means a lower side that was not set at all.
std::string values(const FilterModel& f) {
  return f.key() + "=" + f.value().value1().value_or("∅") + ".." + f.value().value2().value_or("∅");
}

// Keeps the order of the conditions, so comparing the result also pins their positions in the
// list.
std::vector<std::string> values(const std::vector<FilterModel>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters) out.push_back(values(f));
  return out;
}

// Carries no trade or property type, so the page starts without either. The three keys it does
// have are all needed: a query without return_results counts as unreadable in a test below.
const char* const kTaskbar = R"({"filters":[],"can_change_trade":true,"return_results":false})";

// Holds the blocs the tests open and guarantees two orders: the form is in the database before the
// first bloc reads it, and the blocs are destroyed before the signed-in world is taken down.
class FilterBlocTest : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    // A fatal failure in the base would otherwise only end the base's own function; the macro also
    // stops this one before it uses an app that may not exist.
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
  }
  void TearDown() override {
    // A QPointer turns null when its object is destroyed. They are collected before the list is
    // cleared, because afterwards nothing here could tell whether a bloc is still alive.
    std::vector<QPointer<FilterBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    // Dropping the owning pointer need not destroy the bloc at once, so each one is waited for.
    // Only then may the base tear down the database and session they work on.
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInRepository::TearDown();
  }

  // The returned reference stays valid until TearDown: when the list grows it moves the owning
  // pointers, not the blocs they point to. A test can therefore open a second page and go on using
  // the first.
  FilterBloc& open(const QString& query) {
    blocs.push_back(app::makeBloc<FilterBloc>(*app));
    blocs.back()->add(app::FilterInitialEvent{query});
    return *blocs.back();
  }
  // The trade has to come first, since choosing a trade sets the property back to a placeholder;
  // in the opposite order the property would be lost and no cards would appear. With 1 and 50 the
  // form yields three cards.
  FilterBloc& openChosen(std::int64_t trade = 1, std::int64_t property = 50) {
    FilterBloc& bloc = open(QString::fromLatin1(kTaskbar));
    bloc.add(app::FilterTradeTypeChangedEvent{trade, QStringLiteral("t")});
    bloc.add(app::FilterPropertyTypeChangedEvent{property, QStringLiteral("p")});
    return bloc;
  }
  // A binder's list opens the page with its types and conditions, each marked read-only.
  FilterBloc& openFromBinder() {
    // The first two conditions carry the read-only mark as their last argument and the label does
    // not. That difference decides which of them survive clearing.
    FilterOpenModel model;
    model.tradeType = 6;
    model.propertyType = 50;
    model.canChangeTrade = false;
    model.filters = {FilterModel("price.price_1", FilterValueModel("100", "900"), std::nullopt, true),
                     FilterModel("facilities", FilterValueModel("1"), std::nullopt, true),
                     FilterModel("label", FilterValueModel("2"))};
    // Goes through the written query rather than handing over the model, so these tests also cover
    // writing and reading it back.
    return open(model.toJsonText());
  }

  // Owns each opened bloc for the length of the test; the helpers only give out references.
  std::vector<app::BlocPtr<FilterBloc>> blocs;
};

TEST_F(FilterBlocTest, FromTheTaskbarTheTradeComesFirstThenThePropertyBringsTheCards) {
  FilterBloc& bloc = open(QString::fromLatin1(kTaskbar));
  // Bound once and read again after each event. This works because state() refers to the bloc's
  // live state and an event has been handled by the time add returns.
  const FilterState& s = bloc.state();
  EXPECT_EQ(s.status, FilterStatus::normal);
  EXPECT_TRUE(s.cards.empty());
  // Before any choice the type is absent, not -1; the value -1 shows up only after a trade is
  // chosen or the page is cleared.
  EXPECT_FALSE(s.tradeType);
  EXPECT_FALSE(s.tradeName);
  EXPECT_TRUE(s.canChangeTrade);
  EXPECT_FALSE(s.returnResults);

  // The expected numbers are the property_type of the form's property chooser cards: trade 1 has
  // its chooser under -1, trade 6 under -2. The value stands for a property not yet chosen and
  // tells which chooser applies.
  const struct {
    std::int64_t trade;
    std::int64_t property;
  } trades[] = {{1, -1}, {4, -1}, {5, -2}, {6, -2}};
  for (const auto& t : trades) {
    bloc.add(app::FilterTradeTypeChangedEvent{t.trade, QStringLiteral("x")});
    EXPECT_EQ(s.propertyType, t.property) << t.trade;
    EXPECT_TRUE(s.cards.empty()) << t.trade;
  }
  bloc.add(app::FilterTradeTypeChangedEvent{1, QStringLiteral("فروش")});
  // Added before a property is chosen, while there are no cards, to show that a condition does not
  // depend on a card being present.
  bloc.add(app::FilterToggleChangeEvent{true, toggle("facilities", 1, "آسانسور", "آسانسور")});
  bloc.add(app::FilterPropertyTypeChangedEvent{50, QStringLiteral("آپارتمان")});
  // Only cards matching both trade 1 and property 50 are shown, in the form's order: the two
  // untitled input cards and the options. The chooser cards are not among them.
  EXPECT_EQ(titles(s), (std::vector<std::string>{"", "", "امکانات"}));
  EXPECT_EQ(s.propertyType, 50);
  EXPECT_EQ(s.propertyName, QStringLiteral("آپارتمان"));
  EXPECT_EQ(s.filters.size(), 1u) << "conditions stay across type choices";

  bloc.add(app::FilterTradeTypeEvent{});
  EXPECT_EQ(s.status, FilterStatus::selectTrade);
  bloc.add(app::FilterPropertyTypeEvent{});
  EXPECT_EQ(s.status, FilterStatus::selectProperty);
}

// Each query breaks one thing: no text, a wrong root, missing keys, no JSON at all, filters as an
// object, a flag as text, or a numeric key inside a condition. One bad part rejects the whole
// query, and the status stays at open instead of moving on to normal.
TEST_F(FilterBlocTest, AnUnreadableQueryLeavesThePageOpenAndEmpty) {
  for (const char* query : {"", "[]", "{}", "not json", R"({"filters":[],"can_change_trade":true})",
                            R"({"filters":{},"can_change_trade":true,"return_results":false})",
                            R"({"filters":[],"can_change_trade":"yes","return_results":false})",
                            R"({"filters":[{"key":1}],"can_change_trade":true,"return_results":false})"}) {
    FilterBloc& bloc = open(QString::fromUtf8(query));
    EXPECT_EQ(bloc.state().status, FilterStatus::open) << query;
  }
}

TEST_F(FilterBlocTest, FromABinderTheTypesAreFixedAndItsConditionsReadOnly) {
  FilterBloc& bloc = openFromBinder();
  const FilterState& s = bloc.state();
  EXPECT_EQ(s.status, FilterStatus::normal);
  EXPECT_EQ(titles(s), (std::vector<std::string>{"", "امکانات"}));
  // The query holds only the number 6. The name does not come from the form's trade card either,
  // which offers just two other titles, so it has to be looked up by the type.
  EXPECT_EQ(s.tradeName, QStringLiteral("متقاضی اجاره"));
  EXPECT_EQ(s.propertyName, QStringLiteral("آپارتمان"));
  EXPECT_FALSE(s.canChangeTrade);
  // An input is found by group and key together, "price.price_1", while an option is found by its
  // group as the key and its number as the first value. The third argument picks between the two.
  EXPECT_TRUE(s.isDefault("price_1", "price"));
  EXPECT_TRUE(s.isDefault("1", "facilities", true));
  EXPECT_FALSE(s.isDefault("2", "facilities", true));
  EXPECT_FALSE(s.isDefault("1", "facilities")) << "an option is not an input";
  EXPECT_TRUE(s.toggleChecked(1, "facilities"));
  ASSERT_TRUE(s.filters[0].title());
  // The query gave this condition no title, so the page makes one on opening, and its wording is
  // more than the input's own title from the form.
  EXPECT_NE(s.filters[0].title()->find("سقف مبلغ رهن"), std::string::npos) << *s.filters[0].title();
  EXPECT_FALSE(s.label) << "an incoming label is not shown as chosen";
  EXPECT_TRUE(s.selectedDistricts.empty());

  // The incoming label sat at index 2 with value 2; the new one takes the same place, so the two
  // conditions before it keep their positions.
  bloc.add(app::FilterLabelChangedEvent{5});
  EXPECT_EQ(values(s.filters)[2], "label=5..∅") << "choosing a label replaces the incoming one";

  // Clearing keeps the binder's conditions; the types stay fixed.
  bloc.add(app::FilterToggleChangeEvent{true, toggle("facilities", 7, "x", "x")});
  // Of the four conditions now present only the two marked read-only stay; the chosen label 5 and
  // the option 7 go. The cards remain because the trade may not be changed here.
  bloc.add(app::FilterRemoveEvent{});
  EXPECT_EQ(values(s.filters), (std::vector<std::string>{"price.price_1=100..900", "facilities=1..∅"}));
  EXPECT_EQ(s.tradeType, 6);
  EXPECT_EQ(s.cards.size(), 2u);
  EXPECT_EQ(s.label, 5) << "the label stays in the state";
}

TEST_F(FilterBlocTest, BoundsOfOneInputMakeOneConditionWithDigitsAndCommasMended) {
  FilterBloc& bloc = openChosen();
  const FilterState& s = bloc.state();
  // The two inputs differ in the currency flag and the type, which shows below in how a comma is
  // treated.
  const FormInput price = input("price", "price_2", true);
  const FormInput area = input("meter", "area", false, 3);

  // The notes must be visible first, or the check that typing hides them would prove nothing.
  bloc.add(app::FilterRangeValidationVisibilityChangedEvent{true});
  ASSERT_TRUE(s.showRangeErrors);
  // The last argument picks the side: true sets the lower bound, false the upper. Persian digits
  // become Latin ones and the grouping commas of a price are dropped, giving 1200000.
  bloc.add(app::FilterInputChangedEvent{QStringLiteral("۱,۲۰۰,۰۰۰"), price, true});
  EXPECT_EQ(s.status, FilterStatus::valueChanged);
  EXPECT_FALSE(s.showRangeErrors) << "typing hides the notes";
  bloc.add(app::FilterInputChangedEvent{QStringLiteral("3,000,000"), price, false});
  bloc.add(app::FilterInputChangedEvent{QStringLiteral("1,5"), area, false});
  // Both price events ended up in one condition. The area is not money and keeps its comma as
  // typed, so "1,5" is not turned into 15.
  EXPECT_EQ(values(s.filters), (std::vector<std::string>{"price.price_2=1200000..3000000", "meter.area=∅..1,5"}));
  EXPECT_EQ(s.inputFilter(area), 1);
  ASSERT_TRUE(s.inputValue(price));
  ASSERT_TRUE(s.filters[0].title());
  EXPECT_NE(s.filters[0].title()->find("قیمت کل"), std::string::npos) << *s.filters[0].title();

  // Emptying one side leaves the condition in the list with its other bound untouched.
  bloc.add(app::FilterInputChangedEvent{QString(), price, true});
  EXPECT_EQ(values(s.filters)[0], "price.price_2=..3000000") << "a cleared side is the empty text";
  // An input without a condition gives index -1 and no value, so callers have to check before
  // using the index on the list.
  EXPECT_EQ(s.inputFilter(input("info", "room")), -1);
  EXPECT_FALSE(s.inputValue(input("info", "room")));
}

TEST_F(FilterBlocTest, OptionsLabelAndDistrictsComeAndGo) {
  FilterBloc& bloc = openChosen();
  const FilterState& s = bloc.state();
  const FormToggle lift = toggle("facilities", 1, "آسانسور", "آسانسور دار");
  const FormToggle store = toggle("facilities", 2, "انباری", "انبار دار");

  bloc.add(app::FilterToggleChangeEvent{true, lift});
  // Switching an option off removes its condition altogether instead of keeping a disabled entry.
  bloc.add(app::FilterToggleChangeEvent{false, lift});
  EXPECT_TRUE(s.filters.empty());
  bloc.add(app::FilterToggleChangeEvent{true, lift});
  bloc.add(app::FilterToggleChangeEvent{true, store});
  // Options of one group share the key and make one condition each, told apart only by value,
  // unlike the two bounds of an input, which share one condition.
  EXPECT_EQ(values(s.filters), (std::vector<std::string>{"facilities=1..∅", "facilities=2..∅"}));
  EXPECT_EQ(s.filters[1].title(), "انباری");
  EXPECT_EQ(s.toggleFilter(2, "facilities"), 1);
  // A request's option is titled by its request title.
  bloc.add(app::FilterTradeTypeChangedEvent{6, QStringLiteral("متقاضی اجاره")});
  // Changing the trade does not retitle conditions already there, so the option is taken off and
  // put back to get its title under the new trade. It returns at the end of the list, hence back()
  // below.
  bloc.add(app::FilterToggleChangeEvent{false, lift});
  bloc.add(app::FilterToggleChangeEvent{true, lift});
  EXPECT_EQ(s.filters.back().title(), "آسانسور دار");

  bloc.add(app::FilterLabelChangedEvent{3});
  // Only one label can be held: 4 takes the place of 3 instead of joining it.
  bloc.add(app::FilterLabelChangedEvent{4});
  EXPECT_EQ(values(s.filters).back(), "label=4..∅");
  EXPECT_EQ(s.label, 4);
  // -1 stands for no label and clears both the state's label and the condition.
  bloc.add(app::FilterLabelChangedEvent{-1});
  EXPECT_FALSE(s.label);
  for (const auto& f : s.filters) EXPECT_NE(f.key(), "label");

  // Districts without a server id go by their local id; one with neither is left out.
  const std::vector<localdb::District> chosen = {district(4, "d-a", "الف"), district(7, std::nullopt, "ب"),
                                                 district(0, std::nullopt, std::nullopt)};
  bloc.add(app::FilterDistrictsSelectedEvent{chosen});
  EXPECT_EQ(values(s.filters).back(), "district_array=d-a#,#,#,#7..∅");
  // Only the titles that exist are joined, so the untitled district leaves no stray separator.
  EXPECT_EQ(s.filters.back().title(), "الف , ب");
  // The state keeps the whole selection, including the district that has no part in the condition.
  EXPECT_EQ(s.selectedDistricts.size(), 3u);
  // A new selection replaces the earlier one; it is not added to it.
  bloc.add(app::FilterDistrictsSelectedEvent{{district(9, "d-c", std::nullopt)}});
  EXPECT_EQ(values(s.filters).back(), "district_array=d-c..∅");
  EXPECT_FALSE(s.filters.back().title()) << "no title without titles";
  // An empty selection removes the condition rather than leaving one with an empty value.
  bloc.add(app::FilterDistrictsSelectedEvent{{}});
  for (const auto& f : s.filters) EXPECT_NE(f.key(), "district_array");
  EXPECT_TRUE(s.selectedDistricts.empty());
}

TEST_F(FilterBlocTest, ClearingAChangeableTradeStartsOverButKeepsLabelAndDistricts) {
  FilterBloc& bloc = openChosen();
  const FilterState& s = bloc.state();
  bloc.add(app::FilterLabelChangedEvent{2});
  bloc.add(app::FilterDistrictsSelectedEvent{{district(1, "d1", "یک")}});
  bloc.add(app::FilterInputChangedEvent{QStringLiteral("5"), input("meter", "area"), true});
  // None of the conditions is marked read-only, so all three go, label and districts included. The
  // state's own label and district selection are separate fields and stay, which saving later
  // relies on.
  bloc.add(app::FilterRemoveEvent{});
  EXPECT_TRUE(s.filters.empty());
  EXPECT_TRUE(s.cards.empty());
  // After clearing, the types are -1, not absent as on a freshly opened page, so code testing for
  // a chosen trade has to reckon with both.
  EXPECT_EQ(s.tradeType, -1);
  EXPECT_EQ(s.propertyType, -1);
  EXPECT_EQ(s.tradeName, QStringLiteral("نوع معامله رو انتخاب کنید"));
  EXPECT_EQ(s.label, 2);
  EXPECT_EQ(s.selectedDistricts.size(), 1u);
  // Only the trade's name turns into the prompt; the property's keeps the last chosen text
  // although its type is reset.
  EXPECT_EQ(s.propertyName, QStringLiteral("p"));

  // The conditions the file list hands back replace the page's.
  bloc.add(app::FiltersChangedEvent{{FilterModel("label", FilterValueModel("1"))}});
  EXPECT_EQ(values(s.filters), (std::vector<std::string>{"label=1..∅"}));
}

TEST_F(FilterBlocTest, TheRangeNotesFlagIsEmittedOnlyWhenItChanges) {
  FilterBloc& bloc = openChosen();
  // Attached after the page is set up, so the emissions from opening and choosing types are not
  // counted.
  QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);
  // The flag is already false, so nothing is emitted. Of the two true events that follow only the
  // first changes it, which gives a count of one.
  bloc.add(app::FilterRangeValidationVisibilityChangedEvent{false});
  EXPECT_EQ(emitted.count(), 0);
  bloc.add(app::FilterRangeValidationVisibilityChangedEvent{true});
  bloc.add(app::FilterRangeValidationVisibilityChangedEvent{true});
  EXPECT_EQ(emitted.count(), 1);
  EXPECT_EQ(bloc.state().status, FilterStatus::normal);
}

TEST(FilterOpenModelTest, TypesAreWrittenOnlyWhenSet) {
  FilterOpenModel model;
  // The same text as the taskbar's query. Comparing it exactly also pins the order of the keys,
  // which is the order of writing and not alphabetical.
  EXPECT_EQ(model.toJson().dump(), R"({"filters":[],"can_change_trade":true,"return_results":false})");
  model.tradeType = 6;
  model.propertyType = 50;
  model.canChangeTrade = false;
  model.filters = {FilterModel("facilities", FilterValueModel("1"), std::nullopt, true)};
  // Reads back what was written; the read-only mark must survive the trip, since it protects a
  // binder's conditions from clearing.
  const auto read = FilterOpenModel::fromJsonText(model.toJsonText());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, model);
  EXPECT_EQ(read->filters[0].isDefault(), true);
  EXPECT_TRUE(read->filters[0].enabled());
}

// --- saving ---

TEST(FilterSubmissionTest, BoundsReadAsNumbers) {
  // Latin and Persian grouping marks are dropped and a trailing unit is ignored, so "۲.۵ متر"
  // reads as 2.5. Text without digits, a second point, or a twenty-digit number too big for 64
  // bits gives no number. The fractions used are exact in binary, so plain equality works.
  const struct {
    const char* text;
    std::optional<long double> number;
  } cases[] = {{"", std::nullopt},          {"abc", std::nullopt},       {"1,200", 1200},
               {"۱٬۲۰۰", 1200},            {"2.5", 2.5},                {"۲.۵ متر", 2.5},
               {"1.2.3", std::nullopt},     {"99999999999999999999", std::nullopt}, {".5", 0.5}};
  for (const auto& c : cases) EXPECT_EQ(FilterSubmission::parseBound(c.text), c.number) << c.text;

  // The bounds are compared as numbers: as text "12" would sort before "2.5" and its reversal be
  // missed. Equal bounds are in order, and a side that is empty or unreadable makes the range not
  // reversed.
  const struct {
    const char* lower;
    const char* upper;
    bool reversed;
  } ranges[] = {{"500", "200", true}, {"2.5", "10", false}, {"12", "2.5", true}, {"", "3", false},
                {"5", "5", false},    {"x", "1", false}};
  for (const auto& r : ranges)
    EXPECT_EQ(FilterSubmission::isReversed(std::string(r.lower), std::string(r.upper)), r.reversed)
        << r.lower << " " << r.upper;
}

TEST_F(FilterBlocTest, OnlyTypedNumberInputsAreTestedForAReversedRange) {
  FilterBloc& bloc = openChosen();
  const FilterState& s = bloc.state();
  std::vector<std::string> keys;
  // Gathers inputs across both input cards in form order. The address is missing because its
  // filter flag is 0.
  for (const auto& in : FilterSubmission::rangeInputs(s.cards)) keys.push_back(FilterState::inputKey(in));
  EXPECT_EQ(keys, (std::vector<std::string>{"info.floor_one", "meter.area", "price.price_2", "code.code_x"}))
      << "filterable inputs of every card, the city left out";

  // A reversed range counts only when the input is on the cards and is either money, as the price
  // with its plain type 1, or of a number type, as the area with type 3.
  const struct {
    FormInput input;
    const char* lower;
    const char* upper;
    bool invalid;
  } cases[] = {{input("price", "price_2", true), "500", "200", true},
               {input("meter", "area", false, 3), "12", "2.5", true},
               {input("meter", "area", false, 3), "2.5", "10", false},
               {input("info", "floor_one"), "5", "3", false},   // picked from a list
               {input("code", "code_x"), "5", "3", false},      // neither money nor a number type
               {input("info", "room", false, 2), "5", "3", false}};  // not on the cards
  // Each case starts from an emptied page; otherwise the price range 500 to 200 of the first would
  // stay and make every later case invalid. Clearing also drops the cards, so both types are
  // chosen again before typing.
  for (const auto& c : cases) {
    bloc.add(app::FilterRemoveEvent{});
    bloc.add(app::FilterTradeTypeChangedEvent{1, QStringLiteral("t")});
    bloc.add(app::FilterPropertyTypeChangedEvent{50, QStringLiteral("p")});
    bloc.add(app::FilterInputChangedEvent{QString::fromUtf8(c.lower), c.input, true});
    bloc.add(app::FilterInputChangedEvent{QString::fromUtf8(c.upper), c.input, false});
    EXPECT_EQ(FilterSubmission::hasInvalidNumericRanges(s), c.invalid) << FilterState::inputKey(c.input);
  }
  bloc.add(app::FilterRemoveEvent{});
  EXPECT_FALSE(FilterSubmission::hasInvalidNumericRanges(s)) << "no cards, no error";
}

TEST_F(FilterBlocTest, TheOpenerGetsTypesFirstAndTheFileListTheSearch) {
  FilterBloc& bloc = openChosen();
  const FilterState& s = bloc.state();
  bloc.add(app::FilterInputChangedEvent{QStringLiteral("100"), input("price", "price_2", true), true});
  bloc.add(app::FilterLabelChangedEvent{3});
  bloc.add(app::FilterDistrictsSelectedEvent{{district(1, "d1", "یک"), district(2, std::nullopt, "دو")}});

  const auto back = FilterSubmission::handedBack(s);
  // Two entries for the types, put in front, and then the page's three conditions: price, label
  // and districts.
  ASSERT_EQ(back.size(), 5u);
  // A missing second value is left out of the JSON instead of being written as null.
  EXPECT_EQ(back[0].toJson().dump(), R"({"key":"trade","value":{"value_1":"1"},"enabled":true})");
  EXPECT_EQ(back[1].toJson().dump(), R"({"key":"property","value":{"value_1":"50"},"enabled":true})");
  EXPECT_EQ(values(back[2]), "price.price_2=100..∅");

  // Label and districts cleared from the conditions come back from the state.
  bloc.add(app::FiltersChangedEvent{{s.filters[0]}});
  // The page's conditions now hold only the price, so the label and the districts are added from
  // the state's own fields.
  const auto search = FilterSubmission::searchFilters(s);
  EXPECT_EQ(values(search), (std::vector<std::string>{"price.price_2=100..∅", "label=3..∅",
                                                       "district_array=d1#,#,#,#..∅"}));
  EXPECT_EQ(search[2].title(), "یک , دو");
  // Present ones are not doubled.
  EXPECT_EQ(FilterSubmission::searchFilters(s).size(), 3u);
  // Puts the label back among the conditions while the state still holds it too; the count stays
  // at 3 and not 4, because only what is missing gets added.
  bloc.add(app::FilterLabelChangedEvent{3});
  EXPECT_EQ(FilterSubmission::searchFilters(s).size(), 3u);

  // The count is passed in and ends up in the page title; it is not worked out here.
  const auto model = FilterSubmission::fileListModel(s, search, 42);
  const Json json = model.toJson();
  EXPECT_EQ(json.at("page_title"), "تعداد 42 فایل پیدا شد");
  EXPECT_EQ(json.at("is_search"), true);
  EXPECT_EQ(json.at("is_filtered"), false);
  EXPECT_EQ(json.at("remove_when_delete"), true);
  EXPECT_EQ(json.at("channel_page"), false);
  EXPECT_EQ(json.at("can_set_archive_date"), false);
  // True for a page opened from the taskbar; the binder's page at the end of this test gives
  // false.
  EXPECT_EQ(json.at("requires_access_check"), true);
  EXPECT_EQ(json.at("trade_type"), 1);
  EXPECT_EQ(json.at("property_type"), 50);
  EXPECT_EQ(QString::fromStdString(json.at("lottie_animation").get<std::string>()),
            app::UtilityLookups::assetsRoot() + QStringLiteral("/image/placeholder/search_empty.webp"));
  EXPECT_EQ(json.at("filters").size(), 3u);

  FilterBloc& binder = openFromBinder();
  EXPECT_EQ(FilterSubmission::fileListModel(binder.state(), {}, 1).requiresAccessCheck, false);
}

// An agent's count goes through the binders on his shelves.
class FilterCountTest : public FilterBlocTest {
 protected:
  // The binders and the shelf below grant access to this agent, while the files and binders
  // themselves belong to the manager.
  QString role() const override { return QStringLiteral("agent-all-rights"); }

  void storeFile(const std::string& id, std::int64_t property, std::int64_t price2, std::int64_t room) {
    // The counter goes into the code and the dates, so files alike in price and rooms still differ
    // from one another.
    ++code;
    localdb::FileDbApi(app->folvanDatabase())
        .saveFile(Json{{"_id", id},
                       {"type", property},
                       {"trade_ref", 1},
                       {"user_ref", repotest::kManager},
                       {"agent_ref", nullptr},
                       {"code", {{"auto", code}, {"manual", nullptr}}},
                       {"info", {{"room", room}}},
                       {"price", {{"price_1", 1}, {"price_2", price2}}},
                       {"dates", {{"register", 1'700'000'000'000 + code}, {"create", 1'700'000'000'000 + code}}},
                       {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                       {"district", Json::array()},
                       {"hashtag", Json::array()},
                       {"media_links", Json::array()},
                       {"created_at", 1'700'000'000'000 + code}});
  }
  // Returns the saved binder, because the shelf needs its server id and the stored object. Access
  // is given to the agent, who is not its owner.
  localdb::Folvan binder(const std::string& id, std::int64_t property, Json filter) {
    return localdb::FolvanDbApi(app->folvanDatabase())
        .saveFolvan(Json{{"_id", id},
                         {"name", id},
                         {"trade_ref", 1},
                         {"property_ref", property},
                         {"color", 1},
                         {"filter", std::move(filter)},
                         {"access", Json::array({repotest::kAgentAll})},
                         {"user_ref", repotest::kManager}});
  }
  void shelf(const std::vector<localdb::Folvan>& binders) {
    // The shelf's JSON names its binders by id only, so the saved objects are passed beside it,
    // keyed by the same ids. Each binder must have a server id, which is read without a check.
    std::map<std::string, localdb::Folvan> byId;
    Json list = Json::array();
    for (const auto& b : binders) {
      byId[*b.serverId] = b;
      list.push_back(*b.serverId);
    }
    localdb::InitialDbApi(app->folvanDatabase())
        .saveShelves(Json{{"data", Json::array({Json{{"_id", "s-agent"},
                                                      {"name", "s"},
                                                      {"type", 0},
                                                      {"color", 1},
                                                      {"access", Json::array({repotest::kAgentAll})},
                                                      {"folvan", list},
                                                      {"user_ref", repotest::kManager}}})}},
                     byId);
  }
  // A binder's stored condition has its two values beside the key, unlike a page condition, which
  // nests them under "value".
  static Json range(const char* key, const char* from, const char* to) {
    return Json{{"key", key}, {"value_1", from}, {"value_2", to}};
  }
  // The property type is fixed to that of the flats, so villas stay out of every count.
  std::int64_t count(const std::vector<FilterModel>& filters, bool accessCheck) {
    return FilterSubmission::accessibleFileCount(*app, filters, 50, accessCheck, 1);
  }

  // Starts from 0 in each test, since the framework builds a new fixture object for each.
  std::int64_t code = 0;
};

TEST_F(FilterCountTest, BindersSharingFilesCountEachOnceAndTheUsersKeysWin) {
  // 50 cheap two-room flats, 30 cheap three-room ones, 20 dear three-room ones; villas apart.
  for (int i = 0; i < 50; ++i) storeFile("a" + std::to_string(i), 50, 500, 2);
  for (int i = 0; i < 30; ++i) storeFile("b" + std::to_string(i), 50, 500, 3);
  for (int i = 0; i < 20; ++i) storeFile("c" + std::to_string(i), 50, 2000, 3);
  // Their price and rooms would satisfy both flat binders, so only the property type keeps them
  // out of the totals.
  for (int i = 0; i < 5; ++i) storeFile("v" + std::to_string(i), 51, 500, 3);
  // The cheap flats (80) and the three-room flats (50) share 30; the villas' binder is of another type.
  shelf({binder("f-cheap", 50, Json::array({range("price.price_2", "0", "1000")})),
         binder("f-rooms", 50, Json::array({range("info.room", "3", "3")})),
         binder("f-villa", 51, Json::array())});

  // 80 cheap flats and 50 three-room ones add up to 130; the 30 found in both binders count once,
  // which leaves 100.
  EXPECT_EQ(count({}, true), 100);
  EXPECT_EQ(count({}, false), 100) << "without the check: every matching file";
  // The user's price condition replaces that of the cheap binder: 20 dear flats remain in both.
  const std::vector<FilterModel> dear = {FilterModel("price.price_2", FilterValueModel("1500", "3000"))};
  EXPECT_EQ(count(dear, true), 20);
  const std::vector<FilterModel> twoRooms = {FilterModel("info.room", FilterValueModel("2", "2"))};
  // With the user's rooms in place of its own, the second binder finds the same 50 two-room flats
  // as the cheap one, so the total is 50 and not 100. Had both room conditions applied, that
  // binder would have matched nothing.
  EXPECT_EQ(count(twoRooms, true), 50) << "the rooms binder's own key left to the user";
  EXPECT_EQ(count(twoRooms, false), 50);
  const std::vector<FilterModel> none = {FilterModel("price.price_2", FilterValueModel("9000", "9999"))};
  EXPECT_EQ(count(none, true), 0);
}

}  // namespace
