// The binder editor's page over a signed-in world of the server double with the demo form: the
// rows the list offers, the filter menu, the preview's texts, the back control, the content's
// width, and its pictures day and night in <build>/application/widget-shots/.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <map>

#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_create.h"
#include "app/folvan/folvan_filter_dialog.h"
#include "calendar/date_util.h"
#include "common_typing.h"
#include "main_shelves_test_bed.h"
#include "repository/form_repository.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "contrast_check.h"
#include "widget_shots.h"

using app::FColors;
using app::FolvanCreate;
using app::FolvanCreateStatus;
using localdb::FilterModel;
using localdb::FilterValueModel;
using Row = app::FolvanCreate::Row;

namespace {

using testshots::shotsDir;

// Both districts of fill() are made here with the same key, "district_ref", and differ in id and
// title. The form gives each its own row, while the preview joins their titles into one text.
FilterModel viewDistrict(const std::string& id, const std::string& title) {
  return FilterModel("district_ref", FilterValueModel(id), title, false, true);
}

// Owns the page and switches several process-wide statics: the assets root and the two animation
// flags. Whatever SetUp changes there, TearDown has to put back, or the next test in the same
// process inherits it.
class FolvanCreateScreen : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal assertion leaves only the function it stands in. The wrapper ends this SetUp too, so
    // the lines below never use an app that was not set up.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    QFile form(QString::fromStdString(testsupport::sourceDir()) +
               QStringLiteral("/devserver/fixtures/archives/structure/db_structure/database.json"));
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    // The form goes into the database before a page or a menu is made; the tests look up its cards
    // and inputs there later.
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(form.readAll().toStdString()));
    app::loadFonts();
    // Kept before the root is replaced in the next line, since TearDown has no other way to know
    // the old value.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    app::ModalRoute::animate = false;
    FolvanCreate::animate = false;
  }
  // The order matters: dialogs first, then the page, then its bloc, and the signed-in world of the
  // base class last, because each of them works on what is torn down after it.
  void TearDown() override {
    while (app::ModalRoute* top = app::ModalRoute::top()) top->pop();
    // Deferred deletions wait for an event loop to deliver them, and none runs here. Sending them
    // by hand destroys the popped dialogs before the page goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (page) {
      // Taken while the page still exists, because the bloc is reached through it. The pointer
      // turns null once the bloc is destroyed, which may be later than the page, so the wait below
      // holds back the base class until then.
      QPointer<app::FolvanCreateBloc> bloc = &page->bloc();
      delete page.data();
      repotest::waitFor([&] { return bloc.isNull(); });
    }
    app::UtilityLookups::setAssetsRoot(assets);
    app::ModalRoute::animate = true;
    FolvanCreate::animate = true;
    SignedInScreen::TearDown();
  }
  // The page pushed over the home page of the test router.
  void open(QSize size, const QString& shelvesId = QStringLiteral("1")) {
    window->resize(size);
    router->resize(size);
    page = new FolvanCreate(*app, shelvesId, router);
    // The page takes the router's size once, here, so both resizes have to come before it.
    page->setGeometry(router->rect());
    page->show();
    // The bloc loads asynchronously, and events added earlier would meet a page that is not ready.
    // Callers wrap open() in ASSERT_NO_FATAL_FAILURE so that a timeout ends the test.
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanCreateStatus::colorSelect; }));
  }
  // Colour 7, a request to buy an apartment and two districts.
  void fill() {
    // Leaves four filters in the state: the trade, the property and the two districts. Later
    // counts build on that, so a date makes five and a price six.
    app::FolvanCreateBloc& bloc = page->bloc();
    bloc.add(app::FolvanCreateColorChooseEvent{7});
    bloc.add(app::FolvanCreateTradeEvent{5, QStringLiteral("متقاضی خرید")});
    bloc.add(app::FolvanCreatePropertyEvent{50, QStringLiteral("آپارتمان")});
    bloc.add(app::FolvanCreateFilterEvent{viewDistrict("D1", "شهرک غرب")});
    bloc.add(app::FolvanCreateFilterEvent{viewDistrict("D2", "ونک")});
    // Lets queued layout and paint work run, so that rows can be counted and measured straight
    // after the call.
    QCoreApplication::processEvents();
  }
  // Searches the whole form by object name and keeps what is on screen. A widget counts as visible
  // only if its parents are, so the result is empty while the colour list hides the form.
  QList<QWidget*> named(const QString& name) const {
    QList<QWidget*> out;
    for (QWidget* w : page->form()->findChildren<QWidget*>(name))
      if (w->isVisible()) out << w;
    return out;
  }

  // Turns null if the page is destroyed by something else, and TearDown then skips its deletion.
  QPointer<FolvanCreate> page;
  QString assets;
};

}  // namespace

TEST(FolvanCreateRows, TheListOffersItsButtonsByTheFilters) {
  struct Case {
    int filters;
    bool propertyAdded;
    QList<Row> rows;
  };
  // The trade and property rows count as filters. The button for a further filter needs the
  // property and disappears at 7 filters. Submit needs 3, so the two types alone, {2, true}, give
  // two rows and the select button but no submit.
  const QList<Case> cases = {
      {1, false, {Row::filter}},
      {2, false, {Row::filter, Row::filter}},
      {2, true, {Row::filter, Row::filter, Row::selectFilter}},
      {3, true, {Row::filter, Row::filter, Row::filter, Row::selectFilter, Row::submit}},
      {6, true, {Row::filter, Row::filter, Row::filter, Row::filter, Row::filter, Row::filter, Row::selectFilter, Row::submit}},
      {7, true, {Row::filter, Row::filter, Row::filter, Row::filter, Row::filter, Row::filter, Row::filter, Row::submit}},
  };
  for (const Case& c : cases) EXPECT_EQ(FolvanCreate::rowsFor(c.filters, c.propertyAdded), c.rows) << c.filters;
}

TEST_F(FolvanCreateScreen, TheFilterMenuOfTheDemoForm) {
  // Gives just the titles in menu order; the values behind them are checked on the full menu
  // further down.
  const auto titles = [&](int trade, int property) {
    QStringList out;
    for (const app::MenuModel& m : FolvanCreate::filterMenu(*app, trade, property)) out << m.title;
    return out;
  };
  const QStringList request = titles(6, 50);
  ASSERT_FALSE(request.isEmpty());
  EXPECT_EQ(request.first(), QStringLiteral("تاریخ"));
  const int city = int(request.indexOf(QStringLiteral("شهر")));
  // indexOf gives -1 for a missing title, which fails here. More than 1 also means that at least
  // one entry stands between the date at 0 and the city, so the loop over the inputs below is not
  // empty.
  ASSERT_GT(city, 1);
  EXPECT_EQ(request.at(city + 1), QStringLiteral("محله"));
  EXPECT_EQ(request.mid(request.size() - 2), (QStringList{QStringLiteral("برچسب"), QStringLiteral("کاربر بنگاه من")}));
  // The first card's filterable inputs come between the date and the city, the further cards after.
  const QList<app::MenuModel> menu = FolvanCreate::filterMenu(*app, 6, 50);
  for (int i = 1; i < city; ++i) EXPECT_TRUE(menu[i].value->startsWith(QStringLiteral("input#"))) << i;
  // Starts after the city and the district and stops before the last two entries, the tag and the
  // agency's user, which have been checked by title.
  for (int i = city + 2; i < menu.size() - 2; ++i) EXPECT_TRUE(menu[i].value->startsWith(QStringLiteral("card#"))) << i;

  // An offer's city and district are inputs of its first card: offered once, by their pickers.
  const QList<app::MenuModel> offer = FolvanCreate::filterMenu(*app, 1, 50);
  // Collects every value under its title, so a city offered both as an input and by its picker
  // would show up as a list of two and fail the comparison.
  std::map<QString, QStringList> offerIds;
  for (const app::MenuModel& m : offer) offerIds[m.title] << m.value.value_or(QString());
  EXPECT_EQ(offerIds[QStringLiteral("شهر")], QStringList{QStringLiteral("card#-2")});
  EXPECT_EQ(offerIds[QStringLiteral("محله")], QStringList{QStringLiteral("card#-1")});
  EXPECT_TRUE(FolvanCreate::filterMenu(*app, 1, 99).isEmpty()) << "no card for the pair: no menu";
}

TEST_F(FolvanCreateScreen, TheColourListBackAndTheFormRows) {
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  ASSERT_TRUE(page->colorList());
  EXPECT_FALSE(page->form()->isVisible());
  page->bloc().add(app::FolvanCreateColorChooseEvent{7});
  // No wait is needed after add(): the colour is handled, and the form shown, before the call
  // returns.
  ASSERT_TRUE(page->form()->isVisible());
  // With only a colour chosen the form is at the {1, false} case of rowsFor: one row and no button
  // for further filters.
  EXPECT_EQ(named(QStringLiteral("folvanCreateFilterRow")).size(), 1);
  EXPECT_TRUE(named(QStringLiteral("folvanCreateSelectFilter")).isEmpty());

  // The palette shows the list again; back returns to the form with the colour kept.
  page->bloc().add(app::FolvanCreateColorEvent{});
  ASSERT_TRUE(page->colorList());
  // Back from the reopened colour list must not close the page: the status becomes normal, not
  // close.
  page->frame()->actionBar()->backButton()->click();
  EXPECT_EQ(page->bloc().state().status, FolvanCreateStatus::normal);
  EXPECT_EQ(page->bloc().state().color, 7);

  fill();
  EXPECT_EQ(named(QStringLiteral("folvanCreateFilterRow")).size(), 4);
  EXPECT_EQ(named(QStringLiteral("folvanCreateFilterRemove")).size(), 2) << "the type rows have none";
  EXPECT_EQ(named(QStringLiteral("folvanCreateSelectFilter")).size(), 1);
  EXPECT_EQ(named(QStringLiteral("folvanCreateSubmit")).size(), 1);
  // Four filters give three texts, because the two districts share one, with a space between their
  // titles.
  EXPECT_EQ(page->previewTexts(),
            (QStringList{QStringLiteral("متقاضی خرید"), QStringLiteral("آپارتمان"), QStringLiteral("شهرک غرب ونک")}));
  // The content is 700 wide in the middle.
  const QWidget* first = named(QStringLiteral("folvanCreateFilterRow")).first();
  // Half of what the content leaves free: (1000 - 700) / 2 = 150.
  EXPECT_EQ(first->mapTo(page, QPoint(0, 0)).x(), 150);
  EXPECT_EQ(first->width(), 700);

  // The type rows have no remove button, so the first one found belongs to the first district.
  // Four rows become three and only the second district's title is left.
  static_cast<QAbstractButton*>(named(QStringLiteral("folvanCreateFilterRemove")).first())->click();
  EXPECT_EQ(page->previewTexts().last(), QStringLiteral("ونک"));
  EXPECT_EQ(named(QStringLiteral("folvanCreateFilterRow")).size(), 3);

  // A name replaces all the filter texts of the preview, and an empty name brings them back, so
  // the filters themselves are not touched by renaming.
  page->bloc().add(app::FolvanCreateRenameEvent{QStringLiteral("نزدیک مترو")});
  EXPECT_EQ(page->previewTexts(), QStringList{QStringLiteral("نزدیک مترو")});
  page->bloc().add(app::FolvanCreateRenameEvent{QString()});
  EXPECT_EQ(page->previewTexts().first(), QStringLiteral("متقاضی خرید"));
}

TEST_F(FolvanCreateScreen, TheAccessDialogListsTheAgencysAgentsUnderSelectAll) {
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  fill();
  page->submit();
  app::ModalRoute* top = app::ModalRoute::top();
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->findChild<QWidget*>(QLatin1String(app::CheckListDialog::selectAllName)));
  // Agent rows are found by the prefix of their object names, with whatever follows it left open.
  // The select-all row has a name of its own and does not match.
  EXPECT_FALSE(top->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^checkListRow_"))).isEmpty());
}

TEST_F(FolvanCreateScreen, TheFilterDialogsMakeTheirFilters) {
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700)));
  fill();
  // Looks the fields up anew at each call, because every dialog brings its own pair. Either
  // pointer is null when no such dialog is open, so callers check both.
  const auto fields = [&] {
    auto* lower = window->findChild<app::FInputView2*>(QLatin1String(app::FolvanFilterDialog::lowerName));
    auto* upper = window->findChild<app::FInputView2*>(QLatin1String(app::FolvanFilterDialog::upperName));
    return std::make_pair(lower, upper);
  };
  const auto submit = [&] {
    auto* button = window->findChild<app::FButton*>(QLatin1String(app::FolvanFilterDialog::submitName));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Destroys the closed dialog at once. Otherwise the next lookup by name could find the fields
    // or the button of the old dialog instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };

  // A date range covers its first day from 00:00:00 to its last at 23:59:59.
  page->chooseFilter(QStringLiteral("card#-5"));
  auto [from, to] = fields();
  ASSERT_TRUE(from && to);
  // As the date picker writes them.
  for (auto [field, day] : {std::make_pair(from, QStringLiteral("1403/01/10")), std::make_pair(to, QStringLiteral("1403/01/12"))}) {
    field->lineEdit()->setText(day);
    // setText() does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand for the dialog to notice the date.
    emit field->lineEdit()->textEdited(day);
  }
  ASSERT_NO_FATAL_FAILURE(submit());
  ASSERT_EQ(page->bloc().state().filters.size(), 5u);
  const FilterModel date = page->bloc().state().filters.back();
  EXPECT_EQ(date.key(), "date");
  const std::int64_t first = calendar::DateUtil::getTimestamp(QStringLiteral("1403/01/10"));
  // The end of the last day in milliseconds: 23:59:59 is 86399 seconds, so 86399000 is added to
  // that day's start. The range from 10 to 12 thus covers three full days.
  const std::int64_t last = calendar::DateUtil::getTimestamp(QStringLiteral("1403/01/12")) + 86399000;
  EXPECT_EQ(date.value(), FilterValueModel(std::to_string(first), std::to_string(last)));
  EXPECT_EQ(date.title(), "تاریخ 1403/01/10 تا 1403/01/12");

  // A form input: its group and key, and the title the filter titles give it.
  const std::vector<localdb::FormCard> cards = repository::FormRepository(app->folvanDatabase()).findCards(1, 50);
  // The menu addresses an input by its id, which the test finds by the key "price_1": first on the
  // cards of trade 1 and property 50, then as input 7, taken only if its key agrees.
  std::optional<localdb::FormInput> price;
  for (const auto& card : cards)
    for (const localdb::FormInput& input : card.inputs)
      if (input.key == "price_1") price = input;
  if (!price) {
    const auto byId = repository::FormRepository(app->folvanDatabase()).findInputBy(7);
    if (byId && byId->key == "price_1") price = byId;
  }
  ASSERT_TRUE(price);
  page->chooseFilter(QStringLiteral("input#%1").arg(price->id));
  std::tie(from, to) = fields();
  ASSERT_TRUE(from && to);
  app::testing::typeText(from->lineEdit(), QStringLiteral("1000000"));
  app::testing::typeText(to->lineEdit(), QStringLiteral("2000000"));
  ASSERT_NO_FATAL_FAILURE(submit());
  ASSERT_EQ(page->bloc().state().filters.size(), 6u);
  FilterModel expected("price.price_1", FilterValueModel("1000000", "2000000"));
  // The expected title comes from the same titling function, for trade 5 as chosen in fill(), so
  // the test does not fix its wording.
  expected.setTitle(5, app->folvanDatabase());
  EXPECT_EQ(page->bloc().state().filters.back(), expected);
  // Compared separately, so that the check of the title does not depend on what the model's ==
  // covers.
  EXPECT_EQ(page->bloc().state().filters.back().title(), expected.title());

  // A card closed on "ثبت" without a choice adds nothing.
  std::optional<std::int64_t> cardId;
  // mid(5) cuts off the five characters of "card#", so "card#12" would give 12. The id is read
  // from the menu and not written into the test.
  for (const app::MenuModel& m : FolvanCreate::filterMenu(*app, 5, 50))
    if (m.title == QStringLiteral("وضعیت")) cardId = m.value->mid(5).toLongLong();
  ASSERT_TRUE(cardId);
  page->chooseFilter(QStringLiteral("card#%1").arg(*cardId));
  ASSERT_NO_FATAL_FAILURE(submit());
  EXPECT_EQ(page->bloc().state().filters.size(), 6u);
}

// The same screen for a role whose agency has no agents and owns none of the stored shelves.
class FolvanCreateAloneScreen : public FolvanCreateScreen {
 protected:
  QString role() const override { return QStringLiteral("other-manager"); }
};

TEST_F(FolvanCreateAloneScreen, AnAgencyWithoutAgentsOffersOnlySelectAllAndSendsNoAccess) {
  // The stored shelves are another agency's: the binder goes on no shelf.
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 700), QStringLiteral("null")));
  fill();
  page->submit();
  app::ModalRoute* top = app::ModalRoute::top();
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->findChild<QWidget*>(QLatin1String(app::CheckListDialog::selectAllName)));
  EXPECT_TRUE(top->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^checkListRow_"))).isEmpty());
  auto* submit = top->findChild<QAbstractButton*>(QLatin1String(app::CheckListDialog::submitName));
  ASSERT_TRUE(submit);
  submit->click();
  // The page closes only after the save has gone through, so from here on the request log can be
  // read.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanCreateStatus::close; }));
  std::vector<repotest::Json> posts;
  for (const repotest::Json& entry : requests(QStringLiteral("/v1/folvan")))
    if (entry.at("method") == "POST") posts.push_back(entry.at("body"));
  ASSERT_EQ(posts.size(), 1u);
  // The key must be present with an empty list; at() throws if it is missing altogether.
  EXPECT_EQ(posts[0].at("access"), repotest::Json::array());
}

class FolvanCreateShots : public FolvanCreateScreen, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The colours are set before the base class builds its widgets, so that these are made in the
    // theme under test.
    FColors::nightMode = GetParam();
    FColors::setColors();
    ASSERT_NO_FATAL_FAILURE(FolvanCreateScreen::SetUp());
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    // The widgets go first and the day colours return afterwards, so no live page is left between
    // two themes, and later tests start by day.
    FolvanCreateScreen::TearDown();
    FColors::nightMode = false;
    FColors::setColors();
  }
  void save(const QString& name) {
    // Runs the event loop for a moment so that pending layout and painting are done before the
    // window is grabbed.
    QTest::qWait(80);
    const QString path = shotsDir() + QStringLiteral("/folvan_create_%1_%2.png")
                                          .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    // Besides taking the picture, each save checks that the texts on the topmost layer are
    // legible. These are EXPECTs, so one bad picture does not stop the others.
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
};

TEST_P(FolvanCreateShots, TheColourListTheFormAndItsDialogs) {
  ASSERT_NO_FATAL_FAILURE(open(QSize(1000, 820)));
  save(QStringLiteral("colour_list"));
  fill();
  save(QStringLiteral("form"));
  page->selectFilter();
  ASSERT_TRUE(app::ModalRoute::top());
  save(QStringLiteral("filter_menu"));
  app::ModalRoute::top()->pop();
  // The popped dialog is destroyed before the next one opens, so it cannot appear in the following
  // picture. The rename dialog at the end is left to TearDown.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  page->submit();
  ASSERT_TRUE(app::ModalRoute::top());
  save(QStringLiteral("access"));
  app::ModalRoute::top()->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  page->rename();
  ASSERT_TRUE(app::ModalRoute::top());
  save(QStringLiteral("rename"));
}

// The generator turns the flag into the end of the test's name, "day" or "night", the same words
// that save() puts into the file names.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FolvanCreateShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "night" : "day"; });
