// File items over a signed-in world and a real store: what the card shows for each kind of
// file, what a click and a right click do in each page mode, the page the details open with,
// the background match count, the row's cells, and day and night pictures of the card, the
// row and their menus into <build>/application/widget-shots/.

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "app/common/util/statics.h"
#include "calendar/date_util.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/file/list/widget/item_text.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/file/list/widget/file_item_normal.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_item_row_desktop.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/form_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"

using app::FileItemNormal;
using app::FileItemOverlay;
using app::FileItemRowDesktop;
using app::FileListPageType;
using app::FileListState;
using app::FileListStatus;
using app::FileWidget;
using repotest::Json;

namespace {

// The base for stored dates. store() adds its running counter, so the first file is dated kDate +
// 1 and each later one in the same test is newer.
constexpr std::int64_t kDate = 1'700'000'000'000;

// The fields that differ between test files. The defaults describe an apartment offered for sale,
// so a test changes just the values it is about. An empty customer or cover leaves that key out of
// the stored record.
struct Sample {
  std::int64_t trade = 1;
  std::int64_t property = 50;
  std::int64_t label = 3;
  Json info = Json::object();
  Json meter = {{"area", 200}, {"home", 120}};
  Json price = {{"price_1", 50000000}, {"price_2", 6000000000}};
  std::string customer;
  bool recycled = false;
  bool isPrivate = false;
  std::string cover;
};

// The meter and price defaults stay as they are, so each kind of file starts from an area of 200
// and a home size of 120. Differences in the facts then come from the trade, the property and the
// info.
Sample kind(std::int64_t trade, std::int64_t property, Json info) {
  Sample sample;
  sample.trade = trade;
  sample.property = property;
  sample.label = 1;
  sample.info = std::move(info);
  return sample;
}

// Builds on a signed-in window with a router. A test stores files with store(), takes a page state
// from page(), changes a copy of it to the mode it needs, and shows widgets with item(). Real
// clicks are then checked through the pushed locations, the event log and the open overlay.
class FileItemTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up returns from that function alone. The macro makes this
    // one stop too, so that nothing runs on a half-built world.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::FColors::setColors();
    FileItemOverlay::animate = false;
  }
  void TearDown() override {
    FileItemOverlay::animate = true;
    // The widgets hold a raw pointer to the bloc, so they have to go first. The bloc may outlive
    // reset() for a while, so the QPointer is watched until it is destroyed, and then the base
    // class takes down what it works on.
    items.clear();
    QPointer<app::FileListBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // A file of the agency as the server sends it.
  localdb::FileModel store(const std::string& id, const Sample& s) {
    // Copied because the sample is const and the address has to be added. The address names a
    // street, which lets a test tell the full form from the one reduced to the district.
    Json info = s.info;
    info["address"] = "خیابان ملاصدرا، پلاک ۱۲";
    // The initialiser list is evaluated from left to right, so the ++code in the "code" entry runs
    // before the dates below it read the counter. The first file gets code 1001 and the dates
    // kDate + 1. Moving the dates above that entry would give them the previous value.
    Json record{{"_id", id},
                {"type", s.property},
                {"trade_ref", s.trade},
                {"label", s.label},
                {"user_ref", repotest::kManager},
                {"agent_ref", nullptr},
                {"code", {{"auto", 1000 + ++code}, {"manual", nullptr}}},
                {"info", info},
                {"meter", s.meter},
                {"price", s.price},
                {"dates", {{"register", kDate + code}, {"create", kDate + code}}},
                {"status", {{"pin", false}, {"delete", s.recycled}, {"is_private", s.isPrivate}, {"ad", 0}}},
                {"district", Json::array({Json{{"_id", "d1"}, {"title", "ونک"}}})},
                {"hashtag", Json::array()},
                {"media_links", Json::array()},
                {"created_at", kDate + code}};
    // The customer's id is the file's id with a "c" in front, so two files never share a customer
    // record by accident.
    if (!s.customer.empty()) record["customer_ref"] = {{"_id", "c" + id}, {"name_family", s.customer}, {"mobile_1", "09120000000"}};
    if (!s.cover.empty()) record["cover"] = s.cover;
    // Saved and then read back by its server id, so the returned model carries the local id that
    // the store assigned and that the details page is opened with.
    localdb::FileDbApi(db()).saveFile(record);
    auto model = app->fileRepository().findByServerId(id);
    EXPECT_TRUE(model) << id;
    return *model;
  }

  // A filtered page's state, loaded by the real state holder.
  std::shared_ptr<FileListState> page() {
    // The bloc is built on the first call and kept for the rest of the test. Later calls just copy
    // its present state.
    if (!bloc) {
      // The form must hold the property titles before the bloc starts, as the page is loaded from
      // this store. It covers types 50 and 53.
      Json toggles = Json::array();
      for (const auto& [key, title] : std::vector<std::pair<int, const char*>>{{50, "آپارتمان"}, {53, "زمین"}})
        toggles.push_back({{"key", key}, {"parent_key", "property"}, {"title", title}, {"request_title", title}});
      localdb::FormDbApi(db()).initDb(Json::array({Json{{"trade_type", 1},
                                                         {"property_type", -1},
                                                         {"title", "نوع ملک"},
                                                         {"single_select", 0},
                                                         {"inputs", Json::array()},
                                                         {"toggles", toggles}}})
                                          .dump());
      bloc = app::makeBloc<app::FileListBloc>(*app);
      app::FileListOpenModel open;
      open.isFiltered = true;
      open.pageTitle = "فیلتر";
      bloc->add(app::FileListInitialEvent{open.toJsonText()});
      // The event is handled asynchronously, so the state is usable once the status has turned
      // normal.
      EXPECT_TRUE(repotest::waitFor([&] { return bloc->state().status == FileListStatus::normal; }));
    }
    // A copy on the heap, so a test may change its mode or user without touching the bloc or the
    // states given to other items.
    return std::make_shared<FileListState>(bloc->state());
  }

  template <class Item = FileItemNormal>
  Item* item(std::shared_ptr<FileListState> state, const localdb::FileModel& model, int index = 0,
             QSize size = {230, FileItemNormal::kHeight}) {
    // The router is the parent, yet items owns the widget. This is sound because a QWidget that is
    // deleted removes itself from its parent, and TearDown empties items before the window goes.
    auto* made = new Item(*app, bloc.get(), std::move(state), model, index, router);
    made->setGeometry(QRect(QPoint(400, 100), size));
    // Needed because the parent is already visible, and a child added to a shown widget stays
    // hidden until asked.
    made->show();
    items.emplace_back(made);
    return made;
  }

  // Reads one query value of a pushed location, fully decoded, so that the JSON in it can be
  // parsed.
  static QString param(const QString& location, const char* key) {
    return QUrlQuery(QUrl(location).query()).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  }

  app::BlocPtr<app::FileListBloc> bloc;
  // Declared after bloc and therefore destroyed before it, which keeps the same order as TearDown.
  std::vector<std::unique_ptr<QWidget>> items;
  std::int64_t code = 0;
};

TEST_F(FileItemTest, CardFactsAndPriceTitlesByKindOfFile) {
  struct Case {
    const char* what;
    Sample sample;
    std::vector<FileWidget::Fact> facts;
    std::pair<QString, QString> titles;
  };
  // A fact is two texts and a flag: true for a number followed by its unit, false for the floor,
  // where the word comes first. Land shows its area of 200 and ignores the room count. An
  // apartment shows its home size of 120 instead, and a shop its own floor_space of 35.
  const Case cases[] = {
      {"land: its area only", kind(1, 53, Json({{"room", 2}})), {{"200", "متری", true}}, {"متری", "کل"}},
      {"shop: its floor space", kind(1, 55, Json({{"floor_space", 35}})), {{"35", "متری", true}}, {"متری", "کل"}},
      {"apartment offer: area, bedrooms, floor",
       kind(1, 50, Json({{"room", 2}, {"floor_one", 4}})),
       {{"120", "متری", true}, {"2", "خواب", true}, {"طبقه", "4", false}},
       {"متری", "کل"}},
      {"apartment request: no floor", kind(5, 50, Json({{"room", 3}, {"floor_one", 4}})), {{"120", "متری", true}, {"3", "خواب", true}}, {"متری", "کل"}},
      {"partnership request: no length, its grant named", kind(7, 53, Json::object()), {}, {"بلاعوض", "مبلغ"}},
      {"partnership", kind(3, 53, Json::object()), {{"200", "متری", true}}, {"بلاعوض", "مبلغ"}},
      {"rent", kind(2, 54, Json({{"room", 1}})), {{"120", "متری", true}, {"1", "اتاق", true}}, {"رهن", "اجاره"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own server id, fact1, fact2 and so on, so that no case overwrites the
    // record of another.
    const localdb::FileModel model = store("fact" + std::to_string(++n), c.sample);
    EXPECT_EQ(FileWidget::baseFacts(model), c.facts) << c.what;
    EXPECT_EQ(FileWidget::priceTitles(model.file()->tradeType), c.titles) << c.what;
  }
}

// On a list's page a card paints its corners in the page's colour and hides what is under it;
// its copy for a menu is drawn as a card on no ground is.
TEST_F(FileItemTest, ACardOnAGroundPaintsItsCornersButItsMenuCopyDoesNot) {
  auto state = page();
  FileItemNormal* card = item(state, store("g1", {}));
  const QColor ground(0x12, 0x34, 0x56);
  // Pixel (0, 0) lies outside the rounded corner, so it shows whether something was painted behind
  // the card.
  const auto corner = [](const QImage& image) { return image.pixelColor(0, 0); };
  EXPECT_FALSE(card->testAttribute(Qt::WA_OpaquePaintEvent));
  const QImage plain = card->grab().toImage();
  EXPECT_NE(corner(plain), ground);
  card->setGround(ground);
  // This attribute tells Qt that the widget paints all its pixels and that nothing needs to be
  // erased below it. It may be set only while a ground fills the corners, otherwise old pixels
  // would stay visible there.
  EXPECT_TRUE(card->testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_EQ(corner(card->grab().toImage()), ground);
  // The whole image is compared, not just the corner, with the one grabbed before the ground was
  // set.
  EXPECT_EQ(card->inertCopy().toImage(), plain);
  EXPECT_TRUE(card->testAttribute(Qt::WA_OpaquePaintEvent)) << "the ground is back after the copy";
  card->setGround(std::nullopt);
  EXPECT_FALSE(card->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(FileItemTest, StatusStripAgeAndMatchMarks) {
  auto state = page();
  const auto withoutYear = store("s1", {});
  // Without a build_year the age is 0, and the badge is still part of the strip.
  EXPECT_EQ(FileWidget::buildingAge(withoutYear), 0);
  EXPECT_EQ(FileWidget::statusElements(*state, withoutYear, false).size(), 3u) << "gap, age badge, gap";

  Sample parked;
  parked.info = {{"num_parking", 1}, {"build_year", 1395}};
  parked.isPrivate = true;
  auto offer = store("s2", parked);
  // The age depends on the day the test runs, so it is worked out from the present Jalali year and
  // not written as a number.
  const int thisYear = int(calendar::DateUtil::getJalaliYear(QDateTime::currentMSecsSinceEpoch()));
  EXPECT_EQ(FileWidget::buildingAge(offer), thisYear - 1395);
  EXPECT_EQ(FileWidget::buildingAge(offer), thisYear - 1395) << "asked again, from the year kept";
  offer.file()->matchCount = 2;
  // Keeps the icon names in order and drops gaps and badges, so the expectations below read as the
  // strip does.
  const auto icons = [](const std::vector<FileWidget::StatusElement>& elements) {
    QStringList names;
    for (const auto& e : elements)
      if (e.kind == FileWidget::StatusElement::Kind::icon) names << e.icon;
    return names;
  };
  // The match count set above brings the first icon, the private flag the lock, and num_parking
  // the last one.
  EXPECT_EQ(icons(FileWidget::statusElements(*state, offer, false)),
            (QStringList{"clipboard-account", "file-lock", "parking"}));
  // The row leaves out the gap after the has-matches icon.
  EXPECT_EQ(FileWidget::statusElements(*state, offer, true).size() + 1,
            FileWidget::statusElements(*state, offer, false).size());

  FileListState bin = *state;
  // In the bin the icon for found matches disappears although matchCount is still 2. The lock and
  // parking icons stay.
  bin.status = FileListStatus::binMode;
  EXPECT_EQ(icons(FileWidget::statusElements(bin, offer, false)), (QStringList{"file-lock", "parking"}));
  FileListState match = *state;
  match.pageType = FileListPageType::match;
  // On a match page the icon of the file's tag stands where the icon for found matches was.
  offer.setMatchTag(localdb::MatchTagType::visited);
  EXPECT_EQ(icons(FileWidget::statusElements(match, offer, false)), (QStringList{"eye", "file-lock", "parking"}));
  Sample archived;
  // Trade 9 shows no icons, neither for its match count on a normal page nor for its tag on a
  // match page.
  archived.trade = 9;
  auto old = store("s3", archived);
  old.file()->matchCount = 4;
  old.setMatchTag(localdb::MatchTagType::visited);
  EXPECT_TRUE(icons(FileWidget::statusElements(match, old, false)).isEmpty());
  EXPECT_TRUE(icons(FileWidget::statusElements(*state, old, false)).isEmpty());
}

// The date kept per local day reads as the calendar writes it at either end of a day, on the
// days around a year's and a month's turn, asked in any order and again.
// The ribbon's code stands clear of its notched ends: a code at the ribbon's own size, the
// draft's word smaller, never below a readable size.
TEST_F(FileItemTest, TheRibbonsCodeStandsClearOfItsNotches) {
  // The notches cut into both ends, so the width free for text is the ribbon's less two of them.
  const double room = FileItemNormal::kRibbonWidth - 2 * FileItemNormal::kRibbonNotch;
  for (const QString& code : {QStringLiteral("1234"), QStringLiteral("98765"), QStringLiteral("پیش نویس")}) {
    SCOPED_TRACE(code.toStdString());
    const QFont font = FileItemNormal::codeFont(code);
    EXPECT_LE(app::itemtext::width(font, code), room);
    // QFont gives -1 for pixelSize() when the font was set in points, so whichever of the two is
    // in use is compared.
    EXPECT_GE(font.pixelSize() > 0 ? font.pixelSize() : font.pointSize(), 14);
  }
  EXPECT_EQ(FileItemNormal::codeFont(QStringLiteral("1234")), app::appFont(22));
}

TEST(FileItemDates, EveryTimeOfADayReadsAsTheCalendarWritesIt) {
  EXPECT_TRUE(FileWidget::dateText(std::nullopt).isEmpty());
  std::vector<std::int64_t> times;
  // 21 March 2025 is the first day of a Jalali year and the 20th the last day of the one before. A
  // text kept for the wrong day would therefore show another year.
  for (const QDate day : {QDate(2025, 3, 20), QDate(2025, 3, 21), QDate(2025, 4, 20), QDate(2026, 12, 16)}) {
    const std::int64_t start = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // The end is the next day's local midnight and not the start plus 24 hours, because a day on
    // which the clocks change is longer or shorter.
    const std::int64_t end = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // start - 1 belongs to the day before and end to the day after, so one day's six times cross
    // its borders back and forth.
    times.insert(times.end(), {start, start - 1, start + 1, end - 1, end, (start + end) / 2});
  }
  // The second round asks for the same times in reverse, when texts have already been kept, and
  // must get the same answers.
  for (int round = 0; round < 2; ++round) {
    for (const std::int64_t time : times)
      EXPECT_EQ(FileWidget::dateText(time), calendar::DateUtil::getDate(time)) << time;
    std::reverse(times.begin(), times.end());
  }
}

TEST_F(FileItemTest, CustomerAndRegistrarAsTheUserMaySeeThem) {
  auto state = page();
  Sample sample;
  sample.customer = "مریم احمدی";
  const auto model = store("c1", sample);
  FileItemNormal* shown = item(state, model);
  EXPECT_EQ(shown->customerPlaceText(), QStringLiteral("مریم احمدی"));
  EXPECT_EQ(shown->registrarName(), QStringLiteral("مدیر"));
  // Without the right the name never enters the widget.
  auto hidden = std::make_shared<FileListState>(*state);
  // A state without a user stands for someone who lacks the right to see customers. The model is
  // the same one as before, so the difference comes from the state.
  hidden->user.reset();
  FileItemNormal* secret = item(hidden, model);
  EXPECT_FALSE(secret->customerPlaceText().contains(QStringLiteral("مریم")));
  // The place is not left blank: some other text stands where the name would be.
  EXPECT_FALSE(secret->customerPlaceText().isEmpty());
  // The address shrinks to the district names.
  EXPECT_EQ(QString::fromStdString(model.getAddressDetailed(false)).trimmed(), QStringLiteral("ونک"));
  EXPECT_TRUE(QString::fromStdString(model.getAddressDetailed(true)).contains(QStringLiteral("ملاصدرا")));
}

TEST_F(FileItemTest, AClickOpensTheDetailsWithThePagesModeAndTheItemFollowsItsResult) {
  auto state = page();
  const auto model = store("d1", {});
  auto bin = std::make_shared<FileListState>(*state);
  bin->status = FileListStatus::binMode;
  bin->files = {model};
  FileItemNormal* card = item(bin, model);
  // The point is on the card's body, clear of the notes strip, which would open the notes instead.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
  ASSERT_FALSE(pushed().isEmpty());
  ASSERT_TRUE(pushed().last().contains(QStringLiteral("file_details")));
  // The details page gets its whole request as JSON in the "params" query value, so it is parsed
  // back and its fields are checked.
  const auto open = app::FileDetailsOpenModel::fromJsonText(param(pushed().last(), "params"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->currentId, model.file()->id);
  ASSERT_FALSE(open->filters.empty());
  // The mode's own filter comes last, after those the page already had. It keeps the details
  // within the deleted files.
  EXPECT_EQ(open->filters.back().key(), "status.delete");
  EXPECT_EQ(open->filters.back().value().value1(), "true");

  // A text result takes the file out of the list; anything else reads it again.
  ASSERT_TRUE(app::pageResultCallback());
  // The id is handed to the callback and is also the result of the pop, yet the log must show a
  // single remove event.
  app::pageResultCallback()(QStringLiteral("d1"));
  router->pop(QStringLiteral("d1"));
  EXPECT_FALSE(app::pageResultCallback()) << "cleared when the page closed";
  EXPECT_EQ(log->count("FileListRemoveEvent"), 1);
  QSignalSpy refreshed(card, &FileWidget::refreshed);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
  router->pop();
  // The signal may already have arrived during pop(), and wait() reacts just to new ones, so the
  // count is checked first.
  EXPECT_TRUE(refreshed.count() == 1 || refreshed.wait(5000));

  auto privateFiles = std::make_shared<FileListState>(*state);
  privateFiles->status = FileListStatus::isPrivateMode;
  privateFiles->agentId = 7;
  // Flattens the filters to pairs of key and first value. A filter without a first value gives an
  // empty text.
  const auto keys = [](const app::FileDetailsOpenModel& m) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : m.filters) out.emplace_back(f.key(), f.value().value1().value_or(""));
    return out;
  };
  const auto privateOpen = item(privateFiles, model)->detailsOpenModel();
  const auto privateKeys = keys(privateOpen);
  ASSERT_GE(privateKeys.size(), 2u);
  // Private mode adds two filters at the end, in this order: the private flag, then the agent
  // taken from agentId.
  EXPECT_EQ(privateKeys[privateKeys.size() - 2], (std::pair<std::string, std::string>{"status.is_private", "true"}));
  EXPECT_EQ(privateKeys.back(), (std::pair<std::string, std::string>{"agent_id", "7"}));

  auto match = std::make_shared<FileListState>(*state);
  match->matchFile = model;
  match->pageType = FileListPageType::match;
  match->matchListTag = 2;
  match->filters = {localdb::FilterModel("district_array", localdb::FilterValueModel("d1"))};
  const auto matchOpen = item(match, model)->detailsOpenModel();
  ASSERT_EQ(matchOpen.filters.size(), 1u);
  // The page's district_array filter must reach the details as district_match, with the tag and
  // the server id of the file being matched beside it.
  EXPECT_EQ(matchOpen.filters[0].key(), "district_match");
  EXPECT_EQ(matchOpen.matchTag, 2);
  EXPECT_EQ(matchOpen.matchFileId, "d1");

  auto chat = std::make_shared<FileListState>(*state);
  chat->status = FileListStatus::chatMode;
  chat->files = {model};
  const auto chatOpen = item(chat, model)->detailsOpenModel();
  // In a chat there is no list to move through. The file is named by fileId, currentId is -1, and
  // no filters are passed.
  EXPECT_EQ(chatOpen.currentId, -1);
  EXPECT_EQ(chatOpen.fileId, model.file()->id);
  EXPECT_TRUE(chatOpen.filters.empty());
}

TEST_F(FileItemTest, SelectionMatchMenuAndRightClickByMode) {
  auto state = page();
  const auto model = store("m1", {});
  auto selecting = std::make_shared<FileListState>(*state);
  selecting->multiSelectMode = true;
  FileItemNormal* card = item(selecting, model, 0);
  QSignalSpy context(card, &FileWidget::contextMenuRequested);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
  // In a selection a click marks the item, so the log gains one selection event.
  EXPECT_EQ(log->count("FileListSelectionEvent"), 1);
  QTest::mouseClick(card, Qt::RightButton, {}, QPoint(100, 60));
  EXPECT_EQ(context.count(), 0) << "no context menu in a selection";

  auto match = std::make_shared<FileListState>(*state);
  match->matchFile = model;
  match->pageType = FileListPageType::match;
  FileItemNormal* matched = item(match, model);
  QSignalSpy matchedContext(matched, &FileWidget::contextMenuRequested);
  QTest::mouseClick(matched, Qt::RightButton, {}, QPoint(100, 60));
  // On a match page the right click does nothing. The left click opens the menu of match tags
  // instead of the details.
  EXPECT_EQ(matchedContext.count(), 0);
  QTest::mouseClick(matched, Qt::LeftButton, {}, QPoint(100, 60));
  FileItemOverlay* overlay = FileItemOverlay::shownIn(window.get());
  ASSERT_TRUE(overlay);
  ASSERT_EQ(overlay->entries().size(), 4);
  // -1 means that this menu has no label row, just its four entries.
  EXPECT_EQ(overlay->label(), -1);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->entryRect(2).center().toPoint());
  EXPECT_EQ(log->count("FileListMatchTagEvent"), 1);
  EXPECT_FALSE(FileItemOverlay::shownIn(window.get()));

  FileItemNormal* plain = item(state, model);
  QSignalSpy plainContext(plain, &FileWidget::contextMenuRequested);
  QTest::mouseClick(plain, Qt::RightButton, {}, QPoint(100, 60));
  EXPECT_EQ(plainContext.count(), 1);
  // The right click opened the file's context menu; closed, the item takes clicks again.
  ASSERT_TRUE(FileItemOverlay::shownIn(window.get()));
  EXPECT_EQ(plain->overlay(), FileItemOverlay::shownIn(window.get()));
  // Closing is not finished when this returns, so the test waits until the item has let go of its
  // overlay before it clicks again.
  plain->dismissContextMenu();
  ASSERT_TRUE(repotest::waitFor([&] { return plain->overlay() == nullptr; }));
  // The notes strip opens the file's notes.
  QTest::mouseClick(plain, Qt::LeftButton, {}, plain->notesArea().center().toPoint());
  ASSERT_FALSE(pushed().isEmpty());
  EXPECT_TRUE(pushed().last().contains(QStringLiteral("file_note")));
  // The notes page is opened with the local id, inside a JSON text in the "query" value.
  EXPECT_EQ(Json::parse(param(pushed().last(), "query").toStdString()).at("file_id"), model.file()->id);
}

TEST_F(FileItemTest, MatchesAreCountedOnceAfterTheItemShowsAndNotWhenItIsGone) {
  auto state = page();
  const auto kept = store("n1", {});
  const auto gone = store("n2", {});
  FileItemNormal* shown = item(state, kept);
  QSignalSpy counted(shown, &FileWidget::matchCountChecked);
  item(state, gone);
  // Destroys the second widget while its count is still pending, which must then neither run nor
  // touch the deleted item.
  items.pop_back();  // gone before the delay
  EXPECT_FALSE(kept.file()->matchCount) << "not before the delay";
  ASSERT_TRUE(counted.wait(10000));
  // Read through the test's own model: the count has to land in the file record that it shares
  // with the widget.
  EXPECT_TRUE(kept.file()->matchCount.has_value());
  EXPECT_FALSE(gone.file()->matchCount.has_value());

  auto match = std::make_shared<FileListState>(*state);
  match->pageType = FileListPageType::match;
  const auto onMatchPage = store("n3", {});
  FileItemNormal* never = item(match, onMatchPage);
  QSignalSpy neverCounted(never, &FileWidget::matchCountChecked);
  const auto other = store("n4", {});
  // That something does not happen cannot be waited for directly. This item is made after the one
  // on the match page, so once its count has arrived, the earlier item's delay has passed too and
  // its missing signal means something.
  QSignalSpy otherCounted(item(state, other), &FileWidget::matchCountChecked);
  ASSERT_TRUE(otherCounted.wait(10000));
  EXPECT_EQ(neverCounted.count(), 0);
  EXPECT_FALSE(onMatchPage.file()->matchCount.has_value());
}

// A row's cells are its page's columns whatever its own file is (a partnership request has no
// length, floor or rooms but keeps their cells, empty), and on a page of every trade each row
// names its own amounts.
TEST_F(FileItemTest, RowCellsAreThePagesColumns) {
  auto state = page();
  // -1 is the page of every trade. Such a page cannot name the amounts in its header for all rows,
  // so each row captions them itself.
  ASSERT_EQ(state->tradeType, -1);
  Sample request;
  request.trade = 7;
  request.property = 53;
  FileItemRowDesktop* partnership = item<FileItemRowDesktop>(state, store("r1", request), 0, {1200, 64});
  Sample apartment;
  apartment.info = {{"room", 2}, {"floor_one", 3}};
  FileItemRowDesktop* offer = item<FileItemRowDesktop>(state, store("r2", apartment), 1, {1200, 64});
  const auto names = [](const FileItemRowDesktop* row) {
    QStringList out;
    for (const auto& c : row->cells()) out << c.name;
    return out;
  };
  EXPECT_EQ(names(partnership), names(offer));
  EXPECT_TRUE(names(partnership).contains(QStringLiteral("length")));
  // Both rows are 1200 wide, so equal columns must also have equal rectangles. If an empty cell
  // were dropped, the cells after it would shift and the table would no longer line up.
  for (const QString& name : names(offer)) EXPECT_EQ(partnership->cellRect(name), offer->cellRect(name)) << name.toStdString();
  EXPECT_EQ(partnership->priceCaption(QStringLiteral("partPrice")), QStringLiteral("بلاعوض"));
  EXPECT_EQ(partnership->priceCaption(QStringLiteral("wholePrice")), QStringLiteral("مبلغ"));
  EXPECT_EQ(offer->priceCaption(QStringLiteral("partPrice")), QStringLiteral("متری"));
  // A column that holds no amount has no caption.
  EXPECT_EQ(offer->priceCaption(QStringLiteral("address")), QString());
  EXPECT_EQ(offer->registrarName(), QStringLiteral("مدیر"));
  QTest::mouseClick(offer, Qt::LeftButton, {}, offer->notesArea().center().toPoint());
  ASSERT_FALSE(pushed().isEmpty());
  EXPECT_TRUE(pushed().last().contains(QStringLiteral("file_note")));
}

// A table row spans the window, so its menus open where they are asked for: at the pointer
// (the card's right edge there, as menus open right to left; turned where the window ends), or
// at the row's start for the menu key; never at the window's far edge away from the row.
TEST_F(FileItemTest, ATableRowsMenusOpenAtThePointer) {
  auto state = page();
  FileItemRowDesktop* row = item<FileItemRowDesktop>(state, store("t1", {}), 0, {1200, 64});
  struct Case {
    const char* what;
    int rowTop;
    QPoint pointer;  // in the row
    bool leftOfPointer;
    bool belowPointer;
  };
  // The flags say on which side of the pointer the menu lies. The usual side is left and below,
  // and each of the other two cases turns one direction.
  const Case cases[] = {
      {"in the middle: left of and below the pointer", 60, {700, 30}, true, true},
      {"near the window's left edge: to the pointer's right", 60, {60, 20}, false, true},
      {"near the window's bottom: above the pointer", 730, {900, 40}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    row->move(0, c.rowTop);
    const QPoint global = row->mapToGlobal(c.pointer);
    QSignalSpy requested(row, &FileWidget::contextMenuRequested);
    QTest::mouseClick(row, Qt::RightButton, {}, c.pointer);
    ASSERT_EQ(requested.count(), 1);
    FileItemOverlay* overlay = FileItemOverlay::shownIn(window.get());
    ASSERT_TRUE(overlay);
    // The menu: the label row over the entry card.
    const QRectF menu = overlay->labelRowRect().united(overlay->cardRect());
    // The one corner of the menu that must touch the pointer. A menu to the left touches it with
    // its right edge, and a menu above with its bottom edge.
    const QPointF corner(c.leftOfPointer ? menu.right() : menu.left(), c.belowPointer ? menu.top() : menu.bottom());
    // Compared in global coordinates, because the pointer was given relative to the row and the
    // corner relative to the overlay.
    EXPECT_EQ(overlay->mapToGlobal(corner).toPoint(), global);
    EXPECT_TRUE(QRectF(overlay->rect()).contains(menu));
    overlay->dismiss();
    // Clears the closed overlay away before the next case, so that shownIn() finds the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The menu key: at the row's start (16 inside its right end), halfway down.
  row->move(0, 60);
  // The event's own position (0, 0) must be ignored, since a key press has no pointer.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
  QCoreApplication::sendEvent(row, &key);
  FileItemOverlay* overlay = FileItemOverlay::shownIn(window.get());
  ASSERT_TRUE(overlay);
  // 1200 - 16 = 1184 across and 64 / 2 = 32 down. The label row is the top of the menu, so its
  // right corner is the one that is checked.
  EXPECT_EQ(overlay->mapToGlobal(overlay->labelRowRect().topRight()).toPoint(), row->mapToGlobal(QPoint(1184, 32)));
  overlay->dismiss();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A card keeps its menu beside itself, wherever the pointer was.
  FileItemNormal* card = item(state, store("t2", {}));
  QTest::mouseClick(card, Qt::RightButton, {}, QPoint(100, 60));
  overlay = FileItemOverlay::shownIn(window.get());
  ASSERT_TRUE(overlay);
  // The same gap of 2 as in the placement rules: the menu ends just before the card's left edge,
  // although the click was at (100, 60) inside it.
  EXPECT_EQ(overlay->cardRect().right(), card->mapTo(window.get(), QPoint(0, 0)).x() - 2);
  overlay->dismiss();
}

// --- pictures ---

class FileItemShots : public FileItemTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base class has already set the colours, so they are set again once the parameter has
  // chosen day or night. The assets root is remembered before it is replaced, because it is static
  // and other tests rely on it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileItemTest::SetUp());
    app::loadFonts();
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(dir()));
    // Wide enough for five cards in a line, the last ending at 5 + 4 x 245 + 235 = 1220, and for
    // rows that end at 1245. The router is resized to match.
    window->resize(1250, 800);
    router->resize(window->size());
  }
  // The static values go back first, and the base TearDown, which destroys the widgets and the
  // world, comes last.
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot(assets);
    app::FColors::nightMode = false;
    app::FColors::setColors();
    FileItemTest::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  void save(const QString& name) {
    // Lets the event loop run for a moment, so that pending layout and painting are done before
    // the window is grabbed.
    QTest::qWait(50);
    const QString path = dir() + QStringLiteral("/file_item_%1_%2.png").arg(name, GetParam() ? "night" : "day");
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  // Removes the widgets but keeps the bloc, so the next picture starts from an empty page.
  void clear() {
    items.clear();
  }
  // Two notes by two writers, held in memory only.
  static void addNotes(const localdb::FileModel& model, int writers) {
    // Adds one note more than there are writers, and the last writer gets the extra one. With
    // three writers the ids are 100, 101, 102 and 102; with one writer both notes carry 100. This
    // shows whether a picture counts notes or people.
    for (int i = 0; i < writers + 1; ++i) {
      localdb::FileNote note;
      note.message = "یادداشت";
      localdb::User writer;
      writer.id = 100 + std::min(i, writers - 1);
      writer.fullName = "نویسنده";
      note.user.setTarget(writer);
      model.file()->notes.add(note);
    }
  }
  QString assets;
};

TEST_P(FileItemShots, CardsOfEveryLabelAndState) {
  auto state = page();
  std::vector<localdb::FileModel> models;
  for (int label = 1; label <= 6; ++label) {
    Sample sample;
    sample.label = label;
    sample.customer = "مریم احمدی";
    // The floor equals the label and odd labels have parking, so the cards can be told apart and
    // both forms of the strip appear.
    sample.info = {{"room", 2}, {"floor_one", label}, {"build_year", 1390}, {"num_parking", label % 2}};
    // The cover's address is on the local machine, so the picture does not depend on an outside
    // server.
    if (label == 2) sample.cover = "https://127.0.0.1:1/none.webp";
    models.push_back(store("l" + std::to_string(label), sample));
  }
  addNotes(models[0], 1);
  addNotes(models[1], 3);
  for (int i = 0; i < 6; ++i) {
    // Five cards to a line, 245 apart, and the sixth starts a second line at (5, 395).
    FileItemNormal* card = item(state, models[i], i);
    card->setGeometry(5 + (i % 5) * 245, 5 + (i / 5) * 390, 235, FileItemNormal::kHeight);
  }
  save(QStringLiteral("cards_labels"));
  clear();

  auto selected = models[2];
  selected.setSelected(true);
  Sample recycled;
  recycled.recycled = true;
  recycled.trade = 2;
  auto tagged = models[3];
  tagged.setMatchTag(localdb::MatchTagType::notSuitable);
  auto match = std::make_shared<FileListState>(*state);
  match->pageType = FileListPageType::match;
  match->matchFile = models[0];
  auto hidden = std::make_shared<FileListState>(*state);
  hidden->user.reset();
  Sample partnership;
  partnership.trade = 7;
  partnership.customer = "رضا کریمی";
  localdb::FileModel draft = store("dr", Sample{});
  draft.file()->draft = true;
  // Each file is paired with the state it needs, as the match page and the page without a user
  // differ from the normal one. They are shown side by side in one picture.
  const std::vector<std::pair<std::shared_ptr<FileListState>, localdb::FileModel>> shown{
      {state, selected}, {state, store("rec", recycled)}, {match, tagged}, {hidden, store("p7", partnership)},
      {state, draft}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    FileItemNormal* card = item(shown[i].first, shown[i].second, int(i));
    card->setGeometry(5 + int(i) * 245, 5, 235, FileItemNormal::kHeight);
  }
  save(QStringLiteral("cards_states"));
}

TEST_P(FileItemShots, RowsAndMenus) {
  auto state = page();
  Sample offer;
  offer.customer = "مریم احمدی";
  offer.info = {{"room", 2}, {"floor_one", 3}, {"build_year", 1398}, {"num_parking", 1}};
  offer.isPrivate = true;
  Sample request;
  request.trade = 6;
  request.label = 5;
  request.customer = "رضا کریمی";
  const auto offerModel = store("o1", offer);
  addNotes(offerModel, 2);
  auto selected = store("o2", offer);
  selected.setSelected(true);
  // Rows are 64 high and placed 66 apart, which leaves 2 between them: 60, 126, 192.
  FileItemRowDesktop* first = item<FileItemRowDesktop>(state, offerModel, 0, {1240, 64});
  first->move(5, 60);
  item<FileItemRowDesktop>(state, store("q1", request), 1, {1240, 64})->move(5, 126);
  item<FileItemRowDesktop>(state, selected, 2, {1240, 64})->move(5, 192);
  save(QStringLiteral("rows"));

  QList<app::MenuModel> entries;
  for (const char* title : {"ویرایش", "اشتراک گذاری", "سطل آشغال"}) {
    app::MenuModel entry(QString::fromUtf8(title), std::nullopt, QString::fromUtf8(title));
    entry.icon = QStringLiteral("pin");
    entries << entry;
  }
  // Opened by a right click on the row's middle: the menu stands at the pointer.
  const QPoint pointer = first->mapToGlobal(QPoint(700, 40));
  // The menu is opened directly with label 3 and made-up entries. The callback is empty because
  // this test looks at where the menu stands, not at what it reports.
  first->showMenu(entries, 3, [](const QString&) {}, pointer);
  ASSERT_TRUE(FileItemOverlay::shownIn(window.get()));
  const FileItemOverlay* rowMenu = FileItemOverlay::shownIn(window.get());
  EXPECT_EQ(rowMenu->mapToGlobal(rowMenu->labelRowRect().topRight()).toPoint(), pointer);
  save(QStringLiteral("row_menu"));
  FileItemOverlay::shownIn(window.get())->dismiss();
  // The rows go before the card is made, so they do not show in the next picture.
  clear();

  auto match = std::make_shared<FileListState>(*state);
  match->pageType = FileListPageType::match;
  match->matchFile = offerModel;
  FileItemNormal* card = item(match, offerModel);
  // Far enough to the right for the menu to stand on the left: 600 - 180 - 2 = 418.
  card->setGeometry(600, 200, 235, FileItemNormal::kHeight);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
  ASSERT_TRUE(FileItemOverlay::shownIn(window.get()));
  save(QStringLiteral("match_menu"));
  FileItemOverlay::shownIn(window.get())->dismiss();
}

// Runs each picture test twice and ends its name in "night" or "day", as the image files do.
INSTANTIATE_TEST_SUITE_P(DayNight, FileItemShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
