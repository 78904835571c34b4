// The binder editor's state holder over a signed-in world of the server double: the filter
// list through trade, property and extra filters, the name, and the create call with what it
// sends, hands back and leaves when the server refuses.

#include <QTest>
#include <QVariant>

#include "app/common/util/statics.h"
#include "app/folvan/folvan_create_bloc.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"

#include <gtest/gtest.h>

using app::FolvanCreateBloc;
using app::FolvanCreateStatus;
using localdb::FilterModel;
using localdb::FilterValueModel;
using repotest::Json;

namespace {

// The toast for a filter that is already in the list, again as status and message joined by a bar.
const QString kDuplicate = QStringLiteral("ToastStatus.error|فیلتر انتخابی در لیست فیلتر ها وجود دارد");

// Builds a district filter anew each time, so tests that repeat one check that filters are
// compared by content, not by object.
FilterModel district(const std::string& id, const std::string& title) {
  return FilterModel("district_ref", FilterValueModel(id), title, false, true);
}

// The filters as "key=value_1..value_2 title".
std::vector<std::string> shown(const std::vector<FilterModel>& filters) {
  // A filter with one value leaves the part after the dots empty: trade 6 reads as "trade=6..
  // اجاره", and a trade not yet chosen as "trade=.. نوع معامله".
  std::vector<std::string> out;
  for (const auto& f : filters)
    out.push_back(f.key() + "=" + f.value().value1().value_or("") + ".." + f.value().value2().value_or("") + " " +
                  f.title().value_or("?"));
  return out;
}

class FolvanCreateBlocTest : public mainshelves::SignedInScreen {
 protected:
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    // The editors are watched through weak pointers and waited for, so that none is still at work
    // when the signed-in world is taken down.
    std::vector<QPointer<FolvanCreateBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }
  // Gives 0 for an unknown shelf without failing the test.
  std::int64_t shelfId(const std::string& serverId) const {
    for (const auto& shelf : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (shelf.serverId == serverId) return shelf.id;
    return 0;
  }
  // Takes the shelf as text, the form in which the editor receives it, so tests can also pass
  // something that is not a number.
  FolvanCreateBloc& open(const QString& shelvesId) {
    blocs.push_back(app::makeBloc<FolvanCreateBloc>(*app));
    FolvanCreateBloc& bloc = *blocs.back();
    bloc.add(app::FolvanCreateInitialEvent{shelvesId});
    return bloc;
  }
  // Colour 7, sale of an apartment and one district filter.
  FolvanCreateBloc& filled(const QString& shelvesId) {
    // Follows the order the editor needs: choosing a trade or a property drops the extra filters,
    // so the district has to come last. The result is three filters: trade, property and district.
    FolvanCreateBloc& bloc = open(shelvesId);
    bloc.add(app::FolvanCreateColorChooseEvent{7});
    bloc.add(app::FolvanCreateTradeEvent{1, QStringLiteral("فروش")});
    bloc.add(app::FolvanCreatePropertyEvent{50, QStringLiteral("آپارتمان")});
    bloc.add(app::FolvanCreateFilterEvent{district("D1", "شهرک غرب")});
    return bloc;
  }
  // Keeps the bodies of the create calls alone, in the order sent. clearRequests starts the count
  // afresh.
  std::vector<Json> posts() const {
    std::vector<Json> out;
    for (const Json& entry : requests(QStringLiteral("/v1/folvan")))
      if (entry.at("method") == "POST") out.push_back(entry.at("body"));
    return out;
  }

  std::vector<app::BlocPtr<FolvanCreateBloc>> blocs;
};

}  // namespace

TEST_F(FolvanCreateBlocTest, TheFilterListFollowsTradePropertyAndExtraFilters) {
  FolvanCreateBloc& bloc = open(QStringLiteral("1"));
  EXPECT_EQ(bloc.state().status, FolvanCreateStatus::colorSelect);
  EXPECT_TRUE(bloc.state().user);
  EXPECT_EQ(bloc.state().shelvesId, QStringLiteral("1"));
  // The list is never quite empty: it starts with a trade entry that has no value yet and shows
  // its prompt as the title.
  EXPECT_EQ(shown(bloc.state().filters), (std::vector<std::string>{"trade=.. نوع معامله"}));
  EXPECT_TRUE(bloc.state().filters[0].isDefault().value_or(false));

  bloc.add(app::FolvanCreateColorChooseEvent{7});
  EXPECT_EQ(bloc.state().status, FolvanCreateStatus::normal);
  bloc.add(app::FolvanCreateColorEvent{});
  EXPECT_EQ(bloc.state().status, FolvanCreateStatus::colorSelect);
  EXPECT_EQ(bloc.state().color, 7) << "the colour is kept while the list shows";
  bloc.add(app::FolvanCreateColorChooseEvent{7});

  bloc.add(app::FolvanCreateTradeEvent{6, QStringLiteral("اجاره")});
  // Choosing a trade fills its entry and adds an empty property entry behind it, the next thing to
  // choose.
  EXPECT_EQ(shown(bloc.state().filters), (std::vector<std::string>{"trade=6.. اجاره", "property=.. نوع ملک"}));
  EXPECT_FALSE(bloc.state().propertyAdded);
  bloc.add(app::FolvanCreatePropertyEvent{50, QStringLiteral("آپارتمان")});
  EXPECT_TRUE(bloc.state().propertyAdded);
  bloc.add(app::FolvanCreateFilterEvent{district("D1", "شهرک غرب")});
  bloc.add(app::FolvanCreateFilterEvent{district("D2", "ونک")});  // same key, other value: accepted
  bloc.add(app::FolvanCreateFilterEvent{FilterModel("price.price_1", FilterValueModel("100", "200"), "قیمت")});
  // The title joins the extra filters in the order added and leaves out trade and property, which
  // are in the list as well.
  EXPECT_EQ(bloc.state().getFiltersTitle(), QStringLiteral("شهرک غرب ونک قیمت"));

  // The same key and values again: refused with a message, the list unchanged.
  bloc.add(app::FolvanCreateFilterEvent{district("D2", "another title")});
  // The title given here is a new one, so the refusal rests on key and values alone.
  EXPECT_TRUE(shownToasts().contains(kDuplicate));
  // Trade, property, two districts and the price range.
  EXPECT_EQ(bloc.state().filters.size(), 5u);

  // D2 has the same key and stays, so removal has to compare the value too.
  bloc.add(app::FolvanCreateFilterRemoveEvent{district("D1", "")});
  EXPECT_EQ(bloc.state().getFiltersTitle(), QStringLiteral("ونک قیمت"));

  // Another property keeps the trade and drops every extra filter; another trade drops all.
  bloc.add(app::FolvanCreatePropertyEvent{52, QStringLiteral("حیاط دار")});
  EXPECT_EQ(shown(bloc.state().filters), (std::vector<std::string>{"trade=6.. اجاره", "property=52.. حیاط دار"}));
  bloc.add(app::FolvanCreateFilterEvent{district("D1", "شهرک غرب")});
  bloc.add(app::FolvanCreateTradeEvent{1, QStringLiteral("فروش")});
  EXPECT_EQ(shown(bloc.state().filters), (std::vector<std::string>{"trade=1.. فروش", "property=.. نوع ملک"}));
  EXPECT_FALSE(bloc.state().propertyAdded);

  bloc.add(app::FolvanCreateRenameEvent{QStringLiteral("نزدیک مترو")});
  EXPECT_EQ(bloc.state().name, QStringLiteral("نزدیک مترو"));
  // An empty name clears the field, so the state holds no name at all and not a blank one.
  bloc.add(app::FolvanCreateRenameEvent{QString()});
  EXPECT_FALSE(bloc.state().name);
}

TEST_F(FolvanCreateBlocTest, SubmittingCreatesTheBinderOnTheShelfAndHandsItBack) {
  const std::int64_t shelf = shelfId(repotest::kSaleShelf);
  FolvanCreateBloc& bloc = filled(QString::number(shelf));
  std::optional<repository::FolvanModel> handed;
  // Stands in for the page that opened the editor. The type is checked before the cast, because
  // the callback receives a plain QVariant and the cast itself checks nothing.
  app::pageResultCallback() = [&](const QVariant& result) {
    if (result.metaType() == QMetaType::fromType<repository::FolvanModel>())
      handed = *static_cast<const repository::FolvanModel*>(result.constData());
    app::pageResultCallback() = nullptr;
  };

  // Refused: the form stays filled and a second submit works.
  fault({{"path", "folvan"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  bloc.add(app::FolvanCreateAccessSelectedEvent{{repotest::kAgentAll}});
  // Both conditions are needed: the request is recorded while the call still runs, and a submit
  // sent before creating is false again would be ignored.
  ASSERT_TRUE(repotest::waitFor([&] { return posts().size() == 1 && !bloc.state().creating; }));
  EXPECT_EQ(bloc.state().status, FolvanCreateStatus::normal);
  EXPECT_EQ(bloc.state().filters.size(), 3u);
  EXPECT_FALSE(handed);

  // Forgets the refused attempt, so the single call expected below is the second submit's own.
  clearRequests();
  bloc.add(app::FolvanCreateAccessSelectedEvent{{repotest::kAgentAll}});
  bloc.add(app::FolvanCreateAccessSelectedEvent{{repotest::kAgentAll}});  // while the call runs: ignored
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanCreateStatus::close; }));
  ASSERT_EQ(posts().size(), 1u);
  // Trade and property travel as trade_id and property_id, so of the three filters just the
  // district is left in the list. Its title is not sent, nor a second value, and a name never
  // given goes out as an empty text.
  EXPECT_EQ(posts()[0], Json::parse(R"({"shelf_id": ")" + repotest::kSaleShelf + R"(", "name": "", "trade_id": 1,
      "property_id": 50, "access": [")" + repotest::kAgentAll + R"("], "color": 7,
      "filter": [{"key": "district_ref", "value": {"value_1": "D1"}}]})"));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->folvan.color, 7);
  EXPECT_EQ(handed->folvan.tradeType, 1);
  // Looks the binder up on the shelf by local id, which proves that the model handed back is the
  // stored row and not a copy built from the form.
  bool onShelf = false;
  for (const auto& model : app->folvanRepository().getShelvesFolvans(shelf))
    onShelf |= model.folvan.id == handed->folvan.id;
  EXPECT_TRUE(onShelf);
}

TEST_F(FolvanCreateBlocTest, WithoutACallbackOrAShelfTheBinderIsStillCreatedAndThePageLeaves) {
  // Neither text is a number, so both have to end as an empty shelf_id and not stop the creation.
  for (const QString& id : {QStringLiteral("null"), QStringLiteral("abc")}) {
    clearRequests();
    FolvanCreateBloc& bloc = filled(id);
    bloc.add(app::FolvanCreateRenameEvent{QStringLiteral("بی کمد ") + id});
    bloc.add(app::FolvanCreateAccessSelectedEvent{{}});
    // No result callback is set in this test, and the editor must still reach the close status.
    ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == FolvanCreateStatus::close; })) << id.toStdString();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].at("shelf_id"), "");
    // An empty choice is sent as an empty array, so the field is there even when no agent is
    // picked.
    EXPECT_EQ(posts()[0].at("access"), Json::array());
    EXPECT_EQ(posts()[0].at("name"), (QStringLiteral("بی کمد ") + id).toStdString());
  }
}
