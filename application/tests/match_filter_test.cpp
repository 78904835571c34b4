// The match filter page over a real store: its open model, the arithmetic of a tolerance row,
// the rows and option groups a file yields, how rows and toggles change the one list of
// conditions, what saving and cancelling hand back, and the page's layout, day and night.

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/match_filter/model/match_filter_open_model.h"
#include "app/file/match_filter/state/match_filter_bloc.h"
#include "app/file/match_filter/view/input_filter.h"
#include "app/file/match_filter/view/match_filter_page.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "repository/form_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

using app::InputFilterState;
using app::MatchFilterBloc;
using app::MatchFilterOpenModel;
using app::MatchFilterState;
using app::MatchFilterStatus;
using localdb::FilterModel;
using localdb::FilterValueModel;

namespace {

// Leaves the enabled flag out, so it takes its default, which the tests below rely on being
// enabled. The bounds are optional texts: a missing one stays distinct from an empty one, as in a
// district condition, which has a first value and no second.
FilterModel condition(std::string key, std::optional<std::string> low, std::optional<std::string> high = std::nullopt) {
  return FilterModel(std::move(key), FilterValueModel(std::move(low), std::move(high)));
}

// Makes an input marked for filtering. Rows and conditions are matched by parentKey and key joined
// with a dot, such as "price.total_price", so both parts must fit the condition under test.
localdb::FormInput input(std::string parent, std::string key, std::string title, bool currency = false) {
  localdb::FormInput in;
  in.parentKey = std::move(parent);
  in.key = std::move(key);
  in.title = std::move(title);
  in.currency = currency;
  in.filter = true;
  return in;
}

// A button's text without the marks that keep it left to right.
QString plain(QString text) { return text.remove(QChar(0x2066)).remove(QChar(0x2069)); }

// Flattens each condition to "key=low/high" so that a whole list can be compared at once, order
// included. A missing bound prints as "-" and an empty text as nothing, so "district_array=/-"
// means an empty first value and no second one. The enabled flag is not printed and needs its own
// check.
std::vector<std::string> keys(const std::vector<FilterModel>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters) out.push_back(f.key() + "=" + f.value().value1().value_or("-") + "/" + f.value().value2().value_or("-"));
  return out;
}

TEST(MatchFilterOpenModel, WritesFiltersFirstAndReadsEveryConditionEnabled) {
  MatchFilterOpenModel model;
  model.fileId = 7;
  model.filters = {FilterModel("price.price_2", FilterValueModel("9", "11"), std::nullopt, std::nullopt, false)};
  const auto json = model.toJson();
  // The object has to keep the order of insertion: sorted by name, "file_id" would come before
  // "filters".
  EXPECT_EQ(json.begin().key(), "filters");
  EXPECT_EQ(json.dump(), R"({"filters":[{"key":"price.price_2","value":{"value_1":"9","value_2":"11"},"enabled":false}],"file_id":7})");
  // The round trip is not symmetric: the condition is written with enabled false and still reads
  // back enabled.
  const auto read = MatchFilterOpenModel::fromJsonText(model.toJsonText());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fileId, 7);
  ASSERT_EQ(read->filters.size(), 1u);
  EXPECT_TRUE(read->filters[0].enabled());
  // Each text fails for its own reason: empty, not JSON, not an object, no file id, a file id
  // given as text, and a filter without a key. One bad filter rejects the whole model, not just
  // that filter.
  for (const char* text : {"", "not json", "[]", R"({"filters":[]})", R"({"file_id":"7","filters":[]})",
                           R"({"file_id":7,"filters":[{"value":{}}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(MatchFilterOpenModel::fromJsonText(QString::fromUtf8(text)));
  }
}

// ---- the row's arithmetic ----

TEST(InputFilterState, StepsFromConditionsAndTheSummary) {
  const auto totalRent = input("price", "total_price", "اجاره کل", true);
  // The input, title, condition and file value go in; the tick, the two button labels, the summary
  // and the two bounds are what must come out.
  struct Case {
    const char* name;
    localdb::FormInput in;
    std::string title;
    std::optional<FilterModel> condition;
    std::string value;
    bool checked;
    std::string minus, plus, summary, low, high;
  };
  // Price and area rows step in percent of the value; room, floor and year rows step in whole
  // units. Without a condition the percent steps start at 10 down and 20 up: 85.5 gives 76.95 and
  // 102.6, rounded to 77 and 103. With a condition the steps are worked back from its bounds:
  // 1111110 is 89.99998 % of 1234567, cut to 89, so the lower step reads 11, while 1358024 is just
  // over 110 %, so the upper one reads 10.
  const std::vector<Case> cases = {
      {"total rent with the default band", totalRent, "اجاره کل", condition("price.total_price", "900000", "1100000"),
       "1000000", true, "10 %", "10 %", "بین 900 تا 1.1 میلیون تومان", "900000", "1100000"},
      {"a truncated lower step", totalRent, "اجاره کل", condition("price.total_price", "1111110", "1358024"), "1234567",
       true, "11 %", "10 %", "بین 1.1 تا 1.36 میلیون تومان", "1098765", "1358024"},
      {"area without a condition", input("meter", "area", "متراژ زمین"), "متراژ زمین", std::nullopt, "85.5", false,
       "10 %", "20 %", "بین 77 تا 103 متر", "77", "103"},
      {"a price per metre reads in toman", input("price", "price_1", "قیمت هر متر", true), "قیمت هر متر",
       std::nullopt, "2,860,000", false, "10 %", "20 %", "بین 2.57 تا 3.43 میلیون تومان", "2574000", "3432000"},
      {"room without a condition", input("info", "room", "تعداد اتاق"), "تعداد اتاق", std::nullopt, "2", false, "1-",
       "1+", "بین 1 تا 3", "1", "3"},
      // No rooms: the range starts at 0, as the minus button keeps it.
      {"a file of no rooms", input("info", "room", "تعداد اتاق"), "تعداد اتاق", std::nullopt, "0", false, "0", "1+",
       "بین 0 تا 1", "0", "1"},
      {"build year", input("info", "build_year", "سال ساخت"), "سال ساخت", condition("info.build_year", "1394", "1396"),
       "1395", true, "1-", "1+", "بین 1394 تا 1396 سال", "1394", "1396"},
      {"a step row at step 0", input("info", "floor_one", "طبقه"), "طبقه", condition("info.floor_one", "3", "3"), "3",
       true, "0", "0", "بین 3 تا 3", "3", "3"},
      // Floors go below ground: a ground-floor file reads from the basement, a basement file below it.
      {"a ground floor", input("info", "floor_one", "طبقه"), "طبقه", std::nullopt, "0", false, "1-", "1+",
       "بین -1 تا 1", "-1", "1"},
      {"a basement", input("info", "floor_one", "طبقه"), "طبقه", condition("info.floor_one", "-3", "-1"), "-1",
       true, "2-", "0", "بین -3 تا -1", "-3", "-1"},
      {"a value with commas", input("price", "price_1", "رهن", true), "رهن", std::nullopt, "1,000,000", false, "10 %",
       "20 %", "بین 900 تا 1.2 میلیون تومان", "900000", "1200000"},
      {"unreadable texts count as 0", input("price", "price_1", "رهن", true), "رهن",
       condition("price.price_1", "abc", "1e9x"), "x", true, "10 %", "20 %", " تومان", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFilterState s = InputFilterState::setUp(c.in, c.title, c.condition, c.value);
    // The tick follows whether a condition was handed in. Steps and summary are filled in either
    // way, so an unticked row already shows the range it would apply.
    EXPECT_EQ(s.checked, c.checked);
    EXPECT_EQ(s.minusLabel(), c.minus);
    EXPECT_EQ(s.plusLabel(), c.plus);
    EXPECT_EQ(s.showValue, c.summary);
    // The bounds come from the value and the steps, not from the condition: the row with step 11
    // gives 1098765, which is 0.89 × 1234567 rounded, and not the 1111110 it was set up with.
    // Where the value counts as 0, both bounds are 0 whatever the percent steps.
    EXPECT_EQ(s.bounds(), std::make_pair(c.low, c.high));
  }
}

TEST(InputFilterState, StepsRunRoundAndTheLowerBoundStaysAtZeroOrAbove) {
  // Takes the state by value, so each run starts from the same steps and the caller's copy does
  // not move. The step is recorded after each press, so a list begins one press past the starting
  // step.
  const auto stepsOf = [](InputFilterState s, bool minus, int presses) {
    std::vector<std::int64_t> seen;
    for (int i = 0; i < presses; ++i) {
      minus ? s.pressMinus() : s.pressPlus();
      seen.push_back(minus ? s.minusStep : s.plusStep);
    }
    return seen;
  };
  const auto area = InputFilterState::setUp(input("meter", "area", "متراژ"), "متراژ", std::nullopt, "85.5");
  // From the default 20 the step climbs by 10 up to 50 and then wraps to 10, not to 0.
  EXPECT_EQ(stepsOf(area, false, 5), (std::vector<std::int64_t>{30, 40, 50, 10, 20}));
  EXPECT_EQ(stepsOf(area, true, 5), (std::vector<std::int64_t>{20, 30, 40, 50, 10}));
  const auto odd = InputFilterState::setUp(input("price", "total_price", "اجاره کل", true), "اجاره کل",
                                           condition("price.total_price", "1111110", "1358024"), "1234567");
  // A start of 11 keeps its offset on the way up. 41 is still under 50, so one more press goes to
  // 51; the next one restarts at 10 and the offset is gone.
  EXPECT_EQ(stepsOf(odd, true, 5), (std::vector<std::int64_t>{21, 31, 41, 51, 10}));
  const auto room = InputFilterState::setUp(input("info", "room", "اتاق"), "اتاق", std::nullopt, "2");
  // The lower step of a room row is capped by the value: with 2 rooms it runs through 0, 1 and 2,
  // since 3 would ask for -1 rooms. The upper step has no such cap and wraps from 7 to 0.
  EXPECT_EQ(stepsOf(room, true, 5), (std::vector<std::int64_t>{2, 0, 1, 2, 0}));
  EXPECT_EQ(stepsOf(room, false, 8), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 0, 1}));
  InputFilterState low = room;
  // Twenty presses go through the three-step cycle more than six times, and the bound is checked
  // after each press, so the wraps are covered too.
  for (int i = 0; i < 20; ++i) {
    low.pressMinus();
    EXPECT_GE(std::stoll(low.bounds().first), 0);
  }
  // A floor's lower bound goes below the ground floor, and its summary follows.
  const auto ground = InputFilterState::setUp(input("info", "floor_one", "طبقه"), "طبقه", std::nullopt, "0");
  // Although the value is 0, the lower step is not capped by it as a room's is: it runs up to 7
  // and wraps, just like an upper step.
  EXPECT_EQ(stepsOf(ground, true, 8), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 0, 1}));
  InputFilterState deeper = ground;
  // One press takes the lower step from 1 to 2, so the bound is 0 - 2 = -2. The upper step stays
  // at 1.
  deeper.pressMinus();
  EXPECT_EQ(deeper.bounds(), std::make_pair(std::string("-2"), std::string("1")));
  EXPECT_EQ(deeper.showValue, "بین -2 تا 1");
}

// ---- the state holder over a store ----

const char* const kForm = R"([
  {"trade_type": 2, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 11, "max_length": 10, "key": "room", "parent_key": "info", "title": "تعداد اتاق", "request_title": "تعداد اتاق", "filter": 1},
     {"id": 12, "max_length": 10, "key": "area", "parent_key": "meter", "title": "متراژ زمین", "request_title": "متراژ", "filter": 1},
     {"id": 13, "max_length": 10, "key": "floor_one", "parent_key": "info", "title": "طبقه", "request_title": "طبقه", "filter": 1},
     {"id": 14, "max_length": 10, "key": "build_year", "parent_key": "info", "title": "سال ساخت", "request_title": "سال ساخت", "filter": 1},
     {"id": 15, "max_length": 10, "key": "desc", "parent_key": "info", "title": "توضیحات", "request_title": "توضیحات", "filter": 0},
     {"id": 16, "max_length": 10, "key": "price_1", "parent_key": "price", "title": "رهن", "request_title": "رهن", "currency": 1, "filter": 1}]},
  {"trade_type": 2, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "facility", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "facility", "title": "انباری", "request_title": "انباری"},
               {"key": 3, "parent_key": "facility", "title": "بالکن", "request_title": "بالکن"},
               {"key": 4, "parent_key": "facility", "title": "لابی", "request_title": "لابی"},
               {"key": 5, "parent_key": "facility", "title": "استخر", "request_title": "استخر"}],
   "stepper": {"id": 17, "max_length": 10, "key": "num_parking", "parent_key": "info", "title": "پارکینگ", "request_title": "پارکینگ", "filter": 1}},
  {"trade_type": 2, "property_type": 50, "title": "وضعیت", "single_select": 1, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "state", "title": "نوساز", "request_title": "نوساز"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [{"id": 21, "max_length": 10, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "filter": 1}]}
])";

// Runs the state holder against a database filled from kForm. The cards for trade type 2 include
// things that must yield nothing: a description with filter 0, a floor the stored file has no
// value for, and a "state" option the file lacks. The card for trade type 1 has a lone area input,
// so rows taken from the wrong card would show.
class MatchFilterWorld : public repotest::RepositoryWorld {
 protected:
  void SetUp() override {
    // A failed ASSERT in a called function returns from that function alone. The wrapper stops
    // this set-up as well, before it uses a database that may not be there.
    ASSERT_NO_FATAL_FAILURE(RepositoryWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(initApp());
    ASSERT_TRUE(repository::FormRepository(db()).initDb(kForm));
    auto districts = db().obxStore().box<localdb::District>();
    // The stored files also name a district "dX". It has no record here, which is what the test of
    // unknown districts needs.
    for (const char* id : {"dA", "dB"}) {
      localdb::District d;
      d.serverId = id;
      d.title = std::string("محله ") + id;
      districts.put(d);
    }
  }
  void TearDown() override {
    // The guards must be taken before the clear, while the blocs still exist. Dropping the
    // pointers need not delete a bloc at once, so each guard is awaited until it turns null; the
    // base class then takes its world down with no bloc left that could use it.
    std::vector<QPointer<MatchFilterBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    RepositoryWorld::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // A rent flat: 2 rooms, 85.5 m², built 1395, two parking places, three of the five options,
  // three districts of which the store knows two.
  std::int64_t storeFile(std::int64_t trade = 2, std::optional<std::int64_t> totalPrice = 1'000'000) {
    localdb::FileInfo info;
    info.buildYear = 1395;
    info.numberOfParking = 2;
    // Storing the info gives it the id that the file links to further down, so it has to be put
    // before that link is set.
    db().obxStore().box<localdb::FileInfo>().put(info);
    localdb::File f;
    // The counter gives each file its own server id, so one test can store several.
    f.serverId = "f" + std::to_string(++made);
    f.tradeType = trade;
    f.propertyType = 50;
    f.room = 2;
    f.area = 85.5;
    f.price1 = 500'000'000;
    f.totalPrice = totalPrice;
    f.toggles = std::vector<std::string>{"facility.1", "facility.2", "facility.3"};
    f.districts = std::vector<std::string>{"dA", "dX", "dB"};
    f.info.setTargetId(info.id);
    db().obxStore().box<localdb::File>().put(f);
    return f.id;
  }

  // Sends the opening event and waits until no handler is running, so the caller sees the finished
  // state. The returned reference stays good when more blocs are opened: the vector holds
  // pointers, and growing it moves those, not the blocs.
  MatchFilterBloc& open(const QString& query) {
    blocs.push_back(app::makeBloc<MatchFilterBloc>(*app));
    MatchFilterBloc& bloc = *blocs.back();
    bloc.add(app::MatchFilterInitialEvent{query});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    return bloc;
  }
  // Goes through the JSON text instead of setting the state directly, so conditions arrive as the
  // page would get them: enabled, whatever flag they had here.
  MatchFilterBloc& open(std::int64_t fileId, std::vector<FilterModel> filters) {
    MatchFilterOpenModel model;
    model.fileId = fileId;
    model.filters = std::move(filters);
    return open(model.toJsonText());
  }
  // Two conditions that have rows, a district list in which the mark "#,#,#,#" stands before each
  // id, and a floor condition. The stored file has no floor, so the last one gets no row and must
  // still come through saving untouched.
  static std::vector<FilterModel> opener() {
    return {condition("price.price_1", "450000000", "550000000"), condition("price.total_price", "900000", "1100000"),
            condition("district_array", "#,#,#,#dA"), condition("info.floor_one", "1", "4")};
  }

  std::vector<app::BlocPtr<MatchFilterBloc>> blocs;
  int made = 0;
};

// Lists the rows in their display order with the file's own value, not the bounds of a condition.
std::vector<std::string> rowKeys(const MatchFilterState& state) {
  std::vector<std::string> out;
  for (const auto& row : MatchFilterBloc::rows(state)) out.push_back(MatchFilterBloc::keyOf(row.input) + "=" + row.value);
  return out;
}

TEST_F(MatchFilterWorld, ARentFileGivesItsRowsThenTheTotalRentAndItsOptionGroups) {
  MatchFilterBloc& bloc = open(storeFile(), opener());
  const MatchFilterState& state = bloc.state();
  ASSERT_EQ(state.status, MatchFilterStatus::normal);
  // No floor (the file has none), no description (not a filter input); the total rent last.
  EXPECT_EQ(rowKeys(state), (std::vector<std::string>{"info.room=2", "meter.area=85.5", "info.build_year=1395",
                                                      "price.price_1=500000000", "price.total_price=1000000"}));
  const auto rows = MatchFilterBloc::rows(state);
  // The area has a row although the opener sent no condition for it: rows come from the form and
  // the file, and a condition is attached where one has the same key.
  EXPECT_FALSE(rows[1].condition);
  ASSERT_TRUE(rows[4].condition);
  EXPECT_EQ(rows[4].condition->value().value1(), "900000");
  EXPECT_EQ(rows[4].input.getTitle(2), "اجاره کل");
  EXPECT_TRUE(rows[4].input.currency);

  const auto groups = MatchFilterBloc::toggleGroups(state);
  ASSERT_EQ(groups.size(), 2u) << "a card whose options the file lacks gives no group";
  EXPECT_EQ(groups[0].title, "محله");
  ASSERT_EQ(groups[0].toggles.size(), 2u) << "the unknown district gives no toggle";
  // The toggle carries the district's server id here; the stored title would read "محله dB".
  EXPECT_EQ(groups[0].toggles[1].requestTitle, "dB");
  EXPECT_EQ(groups[1].title, "امکانات");
  // The form offers five options and the file has three of them; the fourth toggle is the parking
  // stepper. The stored count of 2 goes into its title and becomes its key, under the parent key
  // "np", which is also the key of the condition it adds when ticked.
  ASSERT_EQ(groups[1].toggles.size(), 4u);
  EXPECT_EQ(groups[1].toggles[2].title, "بالکن");
  EXPECT_EQ(groups[1].toggles[3].title, "پارکینگ 2");
  EXPECT_EQ(groups[1].toggles[3].parentKey, "np");
  EXPECT_EQ(groups[1].toggles[3].key, 2);
  // Being on the file is not enough to be ticked: dA is in the opener's district condition, while
  // dB and the parking have no condition that names them.
  EXPECT_TRUE(MatchFilterBloc::isChecked(state, groups[0].toggles[0]));
  EXPECT_FALSE(MatchFilterBloc::isChecked(state, groups[0].toggles[1]));
  EXPECT_FALSE(MatchFilterBloc::isChecked(state, groups[1].toggles[3]));
}

TEST_F(MatchFilterWorld, RowsAndTogglesChangeTheOneListAndSavingHandsBackTheEnabledInOrder) {
  MatchFilterBloc& bloc = open(storeFile(), opener());
  const MatchFilterState& state = bloc.state();
  // Holds the same list as the state, not a copy, so the checks below see each change, and the
  // last one can tell whether the list was swapped for another.
  const auto list = state.filters;
  const auto groups = MatchFilterBloc::toggleGroups(state);
  const auto& dA = groups[0].toggles[0];
  const auto& dB = groups[0].toggles[1];
  const auto& parking = groups[1].toggles[3];

  // No wait is needed after add for these events: the change is in the list by the next line.
  bloc.add(app::MatchFilterToggleEvent{dB, true});
  EXPECT_EQ((*list)[2].value().value1(), "#,#,#,#dA#,#,#,#dB");
  EXPECT_TRUE(MatchFilterBloc::isChecked(state, dB));
  bloc.add(app::MatchFilterToggleEvent{dA, false});
  bloc.add(app::MatchFilterToggleEvent{dB, false});
  EXPECT_EQ((*list)[2].value().value1(), "") << "the condition stays, empty";
  EXPECT_TRUE((*list)[2].enabled());

  bloc.add(app::MatchFilterToggleEvent{parking, true});
  EXPECT_TRUE(MatchFilterBloc::isChecked(state, parking));
  bloc.add(app::MatchFilterToggleEvent{parking, false});
  EXPECT_FALSE(MatchFilterBloc::isChecked(state, parking));
  // Ticked, unticked and ticked again, the option must end as a single "np=2/-" entry in the list
  // compared below.
  bloc.add(app::MatchFilterToggleEvent{parking, true});

  // A row without a condition gets one when ticked; an unticked one keeps its bounds, disabled.
  const auto area = input("meter", "area", "متراژ زمین");
  // With no condition for this key, the bounds in the event are used to make one, placed at the
  // end of the list.
  bloc.add(app::MatchFilterInputEnableEvent{area, true, "77", "103"});
  const auto total = input("price", "total_price", "اجاره کل", true);
  // A condition for this key exists, so the bounds 1 and 2 sent along are ignored and just the
  // flag changes.
  bloc.add(app::MatchFilterInputEnableEvent{total, false, "1", "2"});
  EXPECT_EQ((*list)[1].value().value1(), "900000");
  EXPECT_FALSE((*list)[1].enabled());
  bloc.add(app::MatchFilterInputEvent{total, "800000", "1200000"});
  EXPECT_FALSE((*list)[1].enabled()) << "new bounds leave the flag";
  bloc.add(app::MatchFilterInputEvent{input("price", "price_1", "رهن", true), "400000000", "600000000"});

  // The full list still holds the disabled total rent. The result checked next goes by the flag
  // and not by the content, so it drops that entry but keeps the empty district condition.
  EXPECT_EQ(keys(*list), (std::vector<std::string>{"price.price_1=400000000/600000000", "price.total_price=800000/1200000",
                                                   "district_array=/-", "info.floor_one=1/4", "np=2/-", "meter.area=77/103"}));
  EXPECT_EQ(keys(MatchFilterBloc::result(state)),
            (std::vector<std::string>{"price.price_1=400000000/600000000", "district_array=/-", "info.floor_one=1/4",
                                      "np=2/-", "meter.area=77/103"}))
      << "the opener's first, in their order, then those added here; the unticked row's left out";
  EXPECT_EQ(bloc.state().filters, list) << "no handler replaced the list";
}

TEST_F(MatchFilterWorld, ADistrictIsMatchedWhole) {
  // dA1 stands first on purpose: a plain text search for "dA" would hit it and cut into the wrong
  // id.
  MatchFilterBloc& bloc = open(storeFile(), {condition("district_array", "#,#,#,#dA1#,#,#,#dA")});
  const auto dA = MatchFilterBloc::toggleGroups(bloc.state())[0].toggles[0];
  bloc.add(app::MatchFilterToggleEvent{dA, false});
  EXPECT_EQ((*bloc.state().filters)[0].value().value1(), "#,#,#,#dA1");
  EXPECT_FALSE(MatchFilterBloc::isChecked(bloc.state(), dA)) << "dA1 is another district";
  // Without a district condition, a tick adds one.
  MatchFilterBloc& other = open(storeFile(), {});
  // The toggle was taken from the first bloc and still works here, since it is matched by its
  // district id and not by the bloc that made it.
  other.add(app::MatchFilterToggleEvent{dA, true});
  EXPECT_EQ(keys(MatchFilterBloc::result(other.state())), (std::vector<std::string>{"district_array=#,#,#,#dA/-"}));
}

TEST_F(MatchFilterWorld, TheTotalRentRowOnlyForRentsThatHaveOne) {
  struct Case {
    std::int64_t trade;
    std::optional<std::int64_t> total;
    bool row;
  };
  // Types 2 and 10 count as rents; type 1 does not, so it gets no row even with a total stored.
  // The form has no card for type 10, which shows that this row does not depend on a card.
  for (const Case& c : {Case{2, 1'000'000, true}, Case{2, std::nullopt, false}, Case{10, 5, true}, Case{1, 1'000'000, false}}) {
    SCOPED_TRACE(c.trade);
    MatchFilterBloc& bloc = open(storeFile(c.trade, c.total), {});
    const auto rows = rowKeys(bloc.state());
    // Counts the rows instead of looking for one, so a doubled total rent would fail as well.
    const auto totals = std::count_if(rows.begin(), rows.end(), [](const std::string& k) { return k.rfind("price.total_price", 0) == 0; });
    EXPECT_EQ(totals, c.row ? 1 : 0);
    // The file also stores rooms, a build year and a first price, but the card for type 1 asks for
    // the area alone.
    if (c.trade == 1) EXPECT_EQ(rows, (std::vector<std::string>{"meter.area=85.5"}));
  }
}

TEST_F(MatchFilterWorld, AnUnreadableQueryOrAMissingFileLeavesNoRows) {
  // The last text is valid JSON but names no file. After any of the three the status stays at open
  // and there is nothing to hand back.
  for (const char* query : {"", "{", R"({"filters":[]})"}) {
    SCOPED_TRACE(query);
    MatchFilterBloc& bloc = open(QString::fromUtf8(query));
    EXPECT_EQ(bloc.state().status, MatchFilterStatus::open);
    EXPECT_TRUE(MatchFilterBloc::rows(bloc.state()).empty());
    EXPECT_TRUE(MatchFilterBloc::result(bloc.state()).empty());
  }
  MatchFilterBloc& missing = open(424242, opener());
  // Here the query was readable and just the file is unknown, so the status does reach normal.
  // There are no cards to build rows from, but the opener's conditions are kept and saving would
  // return them unchanged.
  EXPECT_EQ(missing.state().status, MatchFilterStatus::normal);
  EXPECT_TRUE(missing.state().cards.empty());
  EXPECT_TRUE(MatchFilterBloc::rows(missing.state()).empty());
  EXPECT_TRUE(MatchFilterBloc::toggleGroups(missing.state()).empty());
  EXPECT_EQ(keys(MatchFilterBloc::result(missing.state())), keys(opener()));
}

// ---- the page ----

class MatchFilterPageTest : public MatchFilterWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MatchFilterWorld::SetUp());
    app::loadFonts();
    // setColors works from the flag, so the flag is set first, and both come before a page is
    // built.
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    // Without animation a chip has its final look at once, so the picture does not catch it
    // halfway.
    app::MatchFilterToggleChip::animate = false;
  }
  void TearDown() override {
    app::MatchFilterToggleChip::animate = true;
    // The flags and the callback outlive a test, so they are put back for the next one. The
    // callback also refers to a local variable of the test body that has just ended and must not
    // be called any more.
    app::pageResultCallback() = nullptr;
    if (page) {
      // The guard on the bloc has to be taken through the page before the page is deleted. The
      // bloc may go later than the page, so it is awaited before the database is taken down.
      QPointer<MatchFilterBloc> bloc = &page->bloc();
      delete page.data();
      EXPECT_TRUE(repotest::waitFor([&] { return bloc.isNull(); }));
    }
    app::FColors::nightMode = false;
    app::FColors::setColors();
    MatchFilterWorld::TearDown();
  }
  void openPage(std::int64_t fileId, std::vector<FilterModel> filters) {
    MatchFilterOpenModel model;
    model.fileId = fileId;
    model.filters = std::move(filters);
    page = new app::MatchFilterPage(*app, model.toJsonText());
    page->resize(900, 1100);
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return !page->rows().isEmpty(); }));
    // processEvents alone does not deliver deleteLater requests made at this loop level, so they
    // are sent explicitly. Widgets dropped while loading are then gone before a test looks at the
    // page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  // Finds a row by its object name, the prefix plus the condition key, and gives null when the
  // page has no such row. It searches afresh on each call, so it stays usable after the page
  // rebuilds its rows.
  app::InputFilter* row(const QString& key) const {
    for (app::InputFilter* r : page->rows())
      if (r->objectName() == QStringLiteral("matchFilterRow_") + key) return r;
    return nullptr;
  }
  // Writes a picture next to the test program. It is not compared with anything; the test fails
  // here only when the folder or the file cannot be written. Day and night get separate names so
  // that one does not replace the other.
  void shot(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
    ASSERT_TRUE(QDir().mkpath(dir));
    QCoreApplication::processEvents();
    const QString path = dir + QStringLiteral("/match_filter_%1_%2.png").arg(name, GetParam() ? "night" : "day");
    EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
  }
  QPointer<app::MatchFilterPage> page;
};

TEST_P(MatchFilterPageTest, RowsTogglesAndTheTwoButtons) {
  openPage(storeFile(), opener());
  ASSERT_EQ(page->rows().size(), 5);
  app::InputFilter* total = row("price.total_price");
  ASSERT_TRUE(total);
  EXPECT_EQ(plain(total->minusButton()->text()), "10 %");
  EXPECT_EQ(plain(total->plusButton()->text()), "10 %");
  EXPECT_EQ(total->rowState().showValue, "بین 900 تا 1.1 میلیون تومان");
  EXPECT_TRUE(total->minusButton()->isEnabled());

  app::InputFilter* area = row("meter.area");
  ASSERT_TRUE(area);
  // A row without a condition starts unticked with its plus button off. Ticking turns the button
  // on, and the range comes from the default steps.
  EXPECT_FALSE(area->checkBox()->value());
  EXPECT_FALSE(area->plusButton()->isEnabled());
  area->checkBox()->changeValue(true);
  EXPECT_TRUE(area->plusButton()->isEnabled());
  EXPECT_EQ(area->rowState().showValue, "بین 77 تا 103 متر");

  // Three options and the parking stepper: a row of three and a row of one spanning it.
  ASSERT_EQ(page->groups().size(), 2);
  app::ToggleFilter* options = page->groups()[1];
  // Four chips at three to a row make two rows. The divider grows by 45 for each row, so it is 90
  // here and 45 for the single row of districts.
  EXPECT_EQ(options->rows(), 2);
  EXPECT_EQ(options->divider()->height(), 90);
  ASSERT_EQ(options->chips().size(), 4);
  const auto& chips = options->chips();
  EXPECT_EQ(chips[0]->y(), chips[2]->y());
  EXPECT_GT(chips[3]->y(), chips[0]->y());
  EXPECT_NEAR(chips[3]->width(), chips[0]->width() + chips[1]->width() + chips[2]->width(), 3);
  EXPECT_EQ(page->groups()[0]->rows(), 1);
  EXPECT_EQ(page->groups()[0]->divider()->height(), 45);
  // The content is at most 700 wide and centred, so a window of 900 leaves 100 on each side; the
  // window of 600 in the next test leaves 0.
  EXPECT_EQ(page->content()->layout()->contentsMargins().left(), (900 - 700) / 2);

  // One row unticked for the picture: the rent deposit.
  row("price.price_1")->checkBox()->changeValue(false);
  // Index 1 is dB, so its id must follow dA's in the saved district condition.
  page->groups()[0]->tap(1);
  EXPECT_TRUE(page->groups()[0]->chips()[1]->isSelected());
  shot(QStringLiteral("rent_file"));

  std::optional<QVariant> handed;
  // Starts empty and is set by the callback alone, so a click that hands back nothing is told
  // apart from one that hands back an empty value.
  app::pageResultCallback() = [&](const QVariant& v) { handed = v; };
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(handed);
  // The type is checked first, because value() would quietly give an empty list for a variant of
  // another type.
  ASSERT_TRUE(handed->canConvert<std::vector<FilterModel>>());
  // The unticked deposit is missing, the floor condition comes back although it had no row, and
  // the area ticked on the page stands last.
  EXPECT_EQ(keys(handed->value<std::vector<FilterModel>>()),
            (std::vector<std::string>{"price.total_price=900000/1100000", "district_array=#,#,#,#dA#,#,#,#dB/-",
                                      "info.floor_one=1/4", "meter.area=77/103"}));
}

TEST_P(MatchFilterPageTest, CancelHandsBackFalseAfterEditsAndAResizeKeepsTheSteps) {
  openPage(storeFile(), opener());
  app::InputFilter* total = row("price.total_price");
  // One press moves the lower step from 10 to 20 and with it the lower bound from 900000 to
  // 800000.
  total->pressMinus();
  EXPECT_EQ(plain(total->minusButton()->text()), "20 %");
  page->resize(600, 900);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->content()->layout()->contentsMargins().left(), 0);
  // The row is looked up again instead of going through the earlier pointer, since a new layout
  // may have replaced the widget.
  EXPECT_EQ(plain(row("price.total_price")->minusButton()->text()), "20 %");
  // A row made anew from the list takes the same steps from the bounds it sent.
  const auto rows = MatchFilterBloc::rows(page->bloc().state());
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.input.key == "total_price"; }), 1);
  // The total rent is the last row, hence back(). Its bound of 800000 is 80 % of 1000000, so the
  // step is read back as 100 - 80 = 20.
  EXPECT_EQ(InputFilterState::setUp(rows.back().input, "اجاره کل", rows.back().condition, rows.back().value).minusStep, 20);

  std::optional<QVariant> handed;
  app::pageResultCallback() = [&](const QVariant& v) { handed = v; };
  QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(handed);
  // The type is checked as well as the value, since toBool also gives false for a variant it
  // cannot convert. The press above had already changed the list, yet no list is handed back.
  EXPECT_EQ(handed->typeId(), QMetaType::Bool);
  EXPECT_FALSE(handed->toBool());
}

// Runs each page test twice, with the flag false for day and true for night; the names here become
// the endings of the test names.
INSTANTIATE_TEST_SUITE_P(DayAndNight, MatchFilterPageTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
