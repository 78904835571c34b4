// The file details page's views over a signed-in small world of the server double with its first
// download stored and a small form of our own: the read-only form's rows, the rent panel, the
// card's menu and palette, the pager's moves, the contact sheet and the share menus; their
// pictures day and night go to widget-shots/.

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "broadcast/event_bus.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/network_image_cache.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/create/file_bloc.h"
#include "app/file/details/advertisement_links.h"
#include "app/file/details/contact_bottom_sheet.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/file_details_share.h"
#include "app/media/media_full_screen_page.h"
#include "app/common/util/db_file_util.h"
#include "app/navigation/window_manager_taskbar.h"
#include "file_editor_test_bed.h"
#include "local_database/api/file_db_api.h"
#include "local_database/dao/base_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/entities/location.h"
#include "local_database/entities/tenant.h"
#include "local_database/entities/visit.h"
#include "local_database/util/document_metadata_utils.h"
#include "repository/file_repository.h"
#include "testsupport/pointer_click.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include "own_window.h"
#include "widget_shots.h"

using app::FileDetailsCard;
using app::FileDetailsForm;
using app::FileDetailsPage;
using app::FileDetailsState;
using app::RentChangeable;
using localdb::FileModel;
using repotest::Json;

namespace {

const std::string kSale = "5e0000000000000000001001";
const std::string kRent = "5e0000000000000000001004";
const std::string kRequest = "5e0000000000000000001005";

// A rent offer's form: the first card's main inputs and two cards of options, one never set.
const char* const kDetailsForm = R"([
  {"trade_type": 2, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام متقاضی", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 2, "key": "price_1", "parent_key": "price", "title": "رهن", "request_title": "رهن", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0},
     {"id": 3, "key": "price_2", "parent_key": "price", "title": "اجاره", "request_title": "اجاره", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0},
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 5, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 15, "filter": 0}]},
  {"trade_type": 2, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 722, "parent_key": "condition", "title": "قابل تبدیل", "request_title": "قابل تبدیل"},
               {"key": 701, "parent_key": "condition", "title": "مستاجر دارد", "request_title": "مستاجر دارد"}]},
  {"trade_type": 2, "property_type": 50, "title": "خالی", "single_select": 0, "inputs": [],
   "toggles": [{"key": 900, "parent_key": "condition", "title": "هرگز", "request_title": "هرگز"}]},
  {"trade_type": 5, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [{"id": 6, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [{"id": 7, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0}]}
])";

using testshots::shotsDir;

QStringList names(const QList<QWidget*>& rows) {
  QStringList out;
  for (const QWidget* row : rows) out << row->objectName();
  return out;
}

class FileDetailsViewTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kDetailsForm));
    user = app->accountRepository().getCurrentUserModel();
    bloc = app::makeBloc<app::FileDetailsBloc>(*app);
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    views.clear();
    QPointer<app::FileDetailsBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // A copy of a stored file, to change without touching the store.
  FileModel copyOf(const std::string& serverId) {
    auto stored = app->fileRepository().findByServerId(serverId);
    EXPECT_TRUE(stored) << serverId;
    return FileModel(std::make_shared<localdb::File>(*stored->file()));
  }
  FileModel rentOffer() {
    FileModel file = copyOf(kRent);
    localdb::File& f = *file.file();
    f.price1 = 100000000;
    f.price2 = 5000000;
    f.price3 = 50000000;
    f.price4 = 7000000;
    f.toggles = std::vector<std::string>{"condition.722"};
    f.toggleCache.clear();
    return file;
  }
  template <class W>
  W* keep(W* view, int width = 390, int height = 700) {
    view->setParent(window.get());
    view->setGeometry(0, 0, width, height);
    view->show();
    views.emplace_back(view);
    return view;
  }
  // The details page of the sale file opened from its binder, loaded (null if it never loads).
  FileDetailsPage* saleBinderPage() {
    app::FileDetailsOpenModel open;
    open.currentId = app->fileRepository().findByServerId(kSale)->file()->id;
    open.tradeType = 1;
    open.propertyType = 50;
    open.pageType = app::FileListPageType::folvan;
    auto* page = keep(new FileDetailsPage(*app, open.toJsonText()), 900, 700);
    const bool loaded =
        repotest::waitFor([&] { return page->bloc().state().status == app::FileDetailsStatus::normal; });
    return loaded ? page : nullptr;
  }
  // The details page of one file alone, loaded with its card (null if it never loads).
  FileDetailsPage* onePage(const std::string& serverId) {
    app::FileDetailsOpenModel open;
    open.fileId = app->fileRepository().findByServerId(serverId)->file()->id;
    auto* page = keep(new FileDetailsPage(*app, open.toJsonText()), 900, 700);
    const bool loaded = repotest::waitFor([&] {
      return page->bloc().state().status == app::FileDetailsStatus::normal && !page->pager()->cards().isEmpty();
    });
    return loaded ? page : nullptr;
  }
  // What the shown card's rows read under `title` (its row read back), or "(no row)".
  static QString shownValue(FileDetailsPage* page, const QString& title) {
    const FileDetailsState& s = page->bloc().state();
    FileDetailsCard* card = page->pager()->cardAt(s.currentIndex);
    if (card && card->form())
      for (QWidget* row : card->form()->rows())
        if (row->objectName() == QLatin1String("detailsInputRow"))
          for (const QString& line : row->accessibleName().split(QLatin1Char('\n')))
            if (line.startsWith(title + QStringLiteral(": "))) return line.mid(title.size() + 2);
    return QStringLiteral("(no row)");
  }
  // A change of a file saved through the server as the signed-in user does: the answer stored.
  bool saveThroughTheServer(const std::string& serverId, const Json& changes) {
    const auto stored = app->fileRepository().findByServerId(serverId);
    if (!stored) return false;
    Json body{{"trade_ref", stored->file()->tradeType}, {"type", stored->file()->propertyType}};
    for (const auto& [key, value] : changes.items()) body[key] = value;
    return repotest::await(app->fileRepository().saveFile(body, stored->file()->id, serverId)).has_value();
  }
  // The live notices of a file heard so far (they come back to the one who saved, too).
  int heard(const std::string& serverId) {
    if (!hearing) {
      hearing = std::make_unique<QObject>();
      app->bus().registerHandler(
          "property_notify", "test_heard",
          [this](const nlohmann::ordered_json& message) {
            for (const std::string& id : {kSale, kRent, kRequest})
              if (message.dump().find(id) != std::string::npos) ++notices[id];
          },
          hearing.get());
    }
    return notices[serverId];
  }
  // Waits for a notice of the file beyond the `before` heard: after it, nothing draws its card again.
  bool heardAfter(const std::string& serverId, int before) {
    const bool came = repotest::waitFor([&] { return heard(serverId) > before; });
    EXPECT_TRUE(came) << "the save's live notice never came";
    return came;
  }
  // A save through the server, and its live notice heard: a page opened after it is not drawn
  // again under the test's clicks.
  bool saveAndHearIt(const std::string& serverId, const Json& changes) {
    const int before = heard(serverId);
    return saveThroughTheServer(serverId, changes) && heardAfter(serverId, before);
  }
  std::unique_ptr<QObject> hearing;
  std::map<std::string, int> notices;
  FileDetailsForm* form(FileModel file, std::optional<localdb::UserModel> who) {
    return keep(new FileDetailsForm(db(), std::move(who), std::move(file)));
  }
  FileDetailsState stateOf(std::vector<FileModel> files) {
    FileDetailsState s;
    s.status = app::FileDetailsStatus::normal;
    s.files = std::move(files);
    s.user = user;
    return s;
  }
  FileDetailsCard* card(FileModel file) {
    auto* view = new FileDetailsCard(*bloc, *app, 0, [](bool) {});
    view->setInputs(stateOf({std::move(file)}), 0);
    return keep(view, 390, 700);
  }
  void save(QWidget* view, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
    QApplication::processEvents();
    // The card as the user sees it once its pictures are in (no spinner over the register's avatar).
    EXPECT_TRUE(repotest::waitFor([&] {
      const QList<app::FNetworkImage*> images = view->findChildren<app::FNetworkImage*>();
      return std::none_of(images.cbegin(), images.cend(), [](const app::FNetworkImage* image) {
        return image->isVisible() && image->status() == app::FNetworkImage::Status::loading;
      });
    })) << name.toStdString() << ": a picture still loading";
    const QString mode = app::FColors::nightMode ? QStringLiteral("night") : QStringLiteral("day");
    EXPECT_TRUE(view->grab().save(QStringLiteral("%1/%2_%3.png").arg(shotsDir(), name, mode))) << name.toStdString();
  }

  std::optional<localdb::UserModel> user;
  app::BlocPtr<app::FileDetailsBloc> bloc;
  std::vector<std::unique_ptr<QWidget>> views;
};

class FileDetailsAgentViewTest : public FileDetailsViewTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

class FileDetailsAllRightsTest : public FileDetailsViewTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

// --- what the form shows ---

TEST(FileDetailsFormRules, InputsArePairedWithTheOddOneBeforeTheLastPair) {
  using Rows = std::vector<std::vector<int>>;
  const std::vector<std::pair<int, Rows>> cases = {
      {0, {}}, {1, {{0}}}, {2, {{0, 1}}}, {3, {{0}, {1, 2}}}, {4, {{0, 1}, {2, 3}}}, {5, {{0, 1}, {2}, {3, 4}}},
      {7, {{0, 1}, {2, 3}, {4}, {5, 6}}}};
  for (const auto& [count, rows] : cases) EXPECT_EQ(app::detailsform::inputRows(count), rows) << count;
}

TEST(FileDetailsFormRules, RentConversionMovesBothPricesAndRoundsToTens) {
  struct Case {
    std::int64_t p1, p2, p3, p4;
    int p;
    std::int64_t mortgage, rent;
  };
  const std::vector<Case> cases = {
      {100000000, 5000000, 50000000, 7000000, 50, 75000000, 6000000},  // half way
      {100000000, 5000000, 50000000, 7000000, 0, 100000000, 5000000},
      {100000000, 5000000, 50000000, 7000000, 100, 50000000, 7000000},
      {100000000, 5000000, 50000000, 7000000, 140, 50000000, 7000000},  // past the end counts as the end
      {80000000, 5000000, 80000000, 7000000, 50, 80000000, 6000000},    // equal deposits: the deposit stays
      {12345, 5000000, 12345, 5000000, 30, 12350, 5000000},             // a single unit shows rounded to tens
      {10, 5, 30, 15, 50, 20, 10},                                      // 5 + 5 = 10; 20 stays
  };
  for (const Case& c : cases) {
    const auto out = RentChangeable::convert(c.p1, c.p2, c.p3, c.p4, c.p);
    EXPECT_EQ(out.mortgage, c.mortgage) << c.p1 << " at " << c.p;
    EXPECT_EQ(out.rent, c.rent) << c.p2 << " at " << c.p;
  }
  EXPECT_EQ(RentChangeable::percent(0, 240), 0);
  EXPECT_EQ(RentChangeable::percent(240, 240), 100);
  EXPECT_EQ(RentChangeable::percent(120, 240), 50);
  EXPECT_EQ(RentChangeable::percent(0, 0), 0) << "a track with no room has no range";
}

TEST_F(FileDetailsViewTest, RowsFollowTheFileAndTheAddressRight) {
  // A binned draft: both banners, the bin first, above the date row.
  FileModel binned = copyOf(kRent);
  binned.file()->recycleBin = true;
  binned.file()->draft = true;
  QStringList rows = names(form(binned, user)->rows());
  ASSERT_GE(rows.size(), 3);
  EXPECT_EQ(rows.mid(0, 3), (QStringList{"detailsBinBanner", "detailsDraftBanner", "detailsDateRow"}));

  // A rent offer with four prices and the conversion on: the panel, and no price inputs.
  FileDetailsForm* rent = form(rentOffer(), user);
  rows = names(rent->rows());
  EXPECT_TRUE(rows.contains("rentChangeable"));
  EXPECT_FALSE(rows.contains("detailsAddress"));
  EXPECT_EQ(rows.count("detailsInputRow"), 1) << "the area alone";
  EXPECT_EQ(rows.count("detailsChipCard"), 1) << "the never-set card leaves no row";

  // The same file archived (10): the address row and the three inputs in [1], [2, 3].
  FileModel archived = rentOffer();
  archived.file()->tradeType = 10;
  rows = names(form(archived, user)->rows());
  EXPECT_FALSE(rows.contains("rentChangeable"));
  EXPECT_TRUE(rows.contains("detailsAddress"));
  EXPECT_EQ(rows.count("detailsInputRow"), 2);

  // With the address right the map shows; without a user neither the street nor the map.
  FileModel sale = copyOf(kSale);
  EXPECT_TRUE(names(form(sale, user)->rows()).contains("detailsMap"));
  FileDetailsForm* blind = form(sale, std::nullopt);
  EXPECT_FALSE(names(blind->rows()).contains("detailsMap"));
  for (QLabel* label : blind->findChildren<QLabel*>(QStringLiteral("detailsAddress")))
    EXPECT_FALSE(label->text().contains(QStringLiteral("خیابان نمونه"))) << label->text().toStdString();
}

TEST_F(FileDetailsViewTest, HashtagsShowAsChipsAndDocumentsThreeToARow) {
  FileModel request = copyOf(kRequest);
  request.file()->hashtags = std::vector<std::string>{"h1", "h2"};
  request.file()->hashtagNames = "نوساز#,#,#,#فوری#,#,#,#";
  request.file()->documents = std::vector<std::string>{"http://127.0.0.1:1/a.png", "http://127.0.0.1:1/b.mp4"};
  FileDetailsForm* view = form(request, user);
  const QStringList rows = names(view->rows());
  EXPECT_TRUE(rows.contains("detailsHashtags"));
  EXPECT_EQ(rows.count("detailsMediaRow"), 1);
  auto hashtagCard = app::detailsform::hashtagCard(request);
  ASSERT_TRUE(hashtagCard);
  EXPECT_EQ(app::detailsform::chipTexts(*hashtagCard, request), (QStringList{"نوساز", "فوری"}));
  QWidget* media = view->rows().at(rows.indexOf("detailsMediaRow"));
  EXPECT_EQ(media->findChildren<app::ImagePreview*>().size(), 2) << "the third cell stays empty";

  FileModel none = copyOf(kRequest);
  none.file()->hashtags.reset();
  EXPECT_FALSE(app::detailsform::hashtagCard(none).has_value());
}

TEST_F(FileDetailsViewTest, TheRentHandleDragsOnlyFromItselfAndLocksTheForm) {
  std::vector<bool> told;
  auto* panel = keep(new RentChangeable(rentOffer(), QString(), Qt::white, Qt::darkBlue,
                                        [&](bool dragging) { told.push_back(dragging); }),
                     390, 300);
  QApplication::processEvents();
  EXPECT_EQ(panel->mortgage(), 100000000);
  EXPECT_EQ(panel->rent(), 5000000);
  EXPECT_DOUBLE_EQ(panel->maxX(), 390 - 30 - 120);

  // Beside the handle: no drag, and a move changes nothing.
  const QRect handle = panel->handleRect();
  QTest::mousePress(panel, Qt::LeftButton, {}, handle.topRight() + QPoint(20, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(300, handle.center().y()), panel->mapToGlobal(QPointF(300, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  EXPECT_FALSE(panel->dragging());
  EXPECT_EQ(panel->mortgage(), 100000000);
  EXPECT_TRUE(told.empty());

  // On the handle: dragged far past the end, it stops at maxX and shows the second pair.
  QTest::mousePress(panel, Qt::LeftButton, {}, handle.center());
  EXPECT_TRUE(panel->dragging());
  QMouseEvent far(QEvent::MouseMove, QPointF(handle.center().x() + 1000, handle.center().y()),
                  panel->mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &far);
  EXPECT_DOUBLE_EQ(panel->wheelX(), panel->maxX());
  EXPECT_EQ(panel->mortgage(), 50000000);
  EXPECT_EQ(panel->rent(), 7000000);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, handle.center());
  EXPECT_EQ(told, (std::vector<bool>{true, false}));

  // The form passes the drag on and holds its list meanwhile.
  std::vector<bool> heard;
  auto* view = keep(new FileDetailsForm(db(), user, rentOffer(), [&](bool d) { heard.push_back(d); }));
  ASSERT_NE(view->rentPanel(), nullptr);
  QApplication::processEvents();
  RentChangeable* inner = view->rentPanel();
  QTest::mousePress(inner, Qt::LeftButton, {}, inner->handleRect().center());
  EXPECT_TRUE(view->scrollLocked());
  QTest::mouseRelease(inner, Qt::LeftButton, {}, inner->handleRect().center());
  EXPECT_FALSE(view->scrollLocked());
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// --- the card ---

TEST_F(FileDetailsViewTest, TheCardsMenuFollowsTheFileAndTheRights) {
  FileModel draft = copyOf(kSale);
  draft.file()->draft = true;
  FileDetailsCard* drafted = card(draft);
  EXPECT_FALSE(drafted->hasMenuIcon());
  EXPECT_EQ(drafted->findChild<QWidget*>(QStringLiteral("detailsMenuIcon")), nullptr);
  EXPECT_EQ(drafted->findChild<QWidget*>(QStringLiteral("detailsAdIcon")), nullptr);
  EXPECT_TRUE(drafted->menuActions().isEmpty());

  FileModel binned = copyOf(kSale);
  binned.file()->recycleBin = true;
  EXPECT_EQ(card(binned)->menuActions(), (QStringList{"restore", "delete"}));

  FileDetailsCard* sale = card(copyOf(kSale));
  EXPECT_EQ(sale->menuActions(), (QStringList{"pin", "bin", "archive", "hashtag", "send", "instagram"}));
  ASSERT_NE(sale->findChild<QWidget*>(QStringLiteral("detailsMenuIcon")), nullptr);
  EXPECT_FALSE(sale->menuOpen());
  QTest::mouseClick(sale->findChild<QWidget*>(QStringLiteral("detailsMenuIcon")), Qt::LeftButton);
  EXPECT_TRUE(sale->menuOpen());

  // Tapping the code twice opens and closes the palette; both can be open.
  QWidget* header = sale->header();
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, header->height() / 2));
  EXPECT_TRUE(sale->paletteOpen());
  EXPECT_TRUE(sale->menuOpen());
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, header->height() / 2));
  EXPECT_FALSE(sale->paletteOpen());
}

TEST_F(FileDetailsAgentViewTest, ABinnedFileOffersAnAgentNothing) {
  FileModel binned = copyOf(kSale);
  binned.file()->recycleBin = true;
  EXPECT_TRUE(card(binned)->menuActions().isEmpty());
  EXPECT_FALSE(card(copyOf(kSale))->menuActions().contains("hashtag")) << "not his file and no edit right";
}

TEST_F(FileDetailsViewTest, PaletteAndArchiveSendTheirValues) {
  FileDetailsCard* sale = card(copyOf(kSale));
  sale->setPaletteOpen(true);
  QApplication::processEvents();
  auto* palette = sale->findChild<QWidget*>(QStringLiteral("detailsPalette"));
  ASSERT_NE(palette, nullptr);
  clearRequests();
  // Circle 5 of six, laid left to right.
  const int cell = palette->width() / 6;
  QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(cell * 4 + cell / 2, palette->height() / 2));
  ASSERT_TRUE(repotest::waitFor([&] { return !requests(QStringLiteral("property/label")).empty(); }));
  EXPECT_EQ(requests(QStringLiteral("property/label")).front().at("body").at("type"), 5);

  // An archived sale (9) goes back to the main binder: value 1 with the date picked.
  FileModel archived = copyOf(kSale);
  archived.file()->tradeType = 9;
  FileDetailsCard* back = card(archived);
  back->runAction(QStringLiteral("archive"));
  ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; }));
  bool asked = false;
  for (QLabel* label : app::ModalRoute::top()->findChildren<QLabel*>())
    asked = asked || label->text() == QStringLiteral("انتقال به فولوان اصلی");
  EXPECT_TRUE(asked);
  auto* confirm = app::ModalRoute::top()->findChild<QWidget*>(app::ConfirmBottomSheet::confirmName);
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] {
    return app::ModalRoute::top() && app::ModalRoute::top()->findChild<QWidget*>(app::FDatePicker::submitName);
  }));
  clearRequests();
  QTest::mouseClick(app::ModalRoute::top()->findChild<QWidget*>(app::FDatePicker::submitName), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return !requests(QStringLiteral("property/archive")).empty(); }));
  const Json body = requests(QStringLiteral("property/archive")).front().at("body");
  EXPECT_EQ(body.at("trade_type"), 1) << body.dump();
  EXPECT_GT(body.at("date").get<std::int64_t>(), 0);
}

// --- the pager and the page ---

TEST_F(FileDetailsViewTest, ThePagerMovesWithinItsFilesAndStaysWhileLocked) {
  FileDetailsPage* page = saleBinderPage();
  ASSERT_TRUE(page);
  app::FileDetailsPager* pager = page->pager();
  const int count = int(page->bloc().state().files.size());
  ASSERT_GE(count, 2);
  QApplication::processEvents();
  EXPECT_EQ(page->bottomIcons().size(), 6);
  EXPECT_EQ(page->bottomIcons().at(3), "clipboard-account") << "an offer's matching files";

  // To the last file with Left; one more Left does nothing; Right goes back one.
  const auto rest = [&] { return repotest::waitFor([&] { return !pager->moving(); }); };
  if (pager->position() == 0) EXPECT_FALSE(pager->previousButton()->isVisible()) << "an arrow before the first file";
  for (int i = int(pager->position()); i < count - 1; ++i) {
    QTest::keyClick(pager, Qt::Key_Left);
    ASSERT_TRUE(rest());
  }
  EXPECT_EQ(pager->position(), count - 1);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().currentIndex == count - 1; }));
  EXPECT_FALSE(pager->nextButton()->isVisible()) << "an arrow past the last file";
  EXPECT_TRUE(pager->previousButton()->isVisible());
  QTest::keyClick(pager, Qt::Key_Left);
  ASSERT_TRUE(rest());
  EXPECT_EQ(pager->position(), count - 1);
  QTest::keyClick(pager, Qt::Key_Right);
  ASSERT_TRUE(rest());
  EXPECT_EQ(pager->position(), count - 2);

  // Locked by the rent handle: the move buttons do nothing.
  pager->setLocked(true);
  QTest::mouseClick(pager->previousButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(pager->position(), count - 2);
  pager->setLocked(false);

  // Mid-move (a drag at 0.4 past a page), Right goes to the floor minus one.
  if (count >= 2 && pager->position() >= 1) {
    const QPoint from(pager->width() / 2, pager->height() / 2);
    QTest::mousePress(pager, Qt::LeftButton, {}, from);
    QMouseEvent drag(QEvent::MouseMove, QPointF(from.x() - 0.4 * 390, from.y()), pager->mapToGlobal(QPointF(0, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pager, &drag);
    const double at = pager->position();
    EXPECT_GT(at, std::floor(at));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(from.x() - 156, from.y()));
    QTest::keyClick(pager, Qt::Key_Right);
    ASSERT_TRUE(rest());
    EXPECT_EQ(pager->position(), std::floor(at) - 1);
  }
}

// In a window of its own the taskbar names the file on show: never a neighbour card's file,
// and again once a page opened over it (the print sheet) is closed.
TEST_F(FileDetailsViewTest, TheWindowIsNamedAfterTheFileOnShowAndAgainAfterPrinting) {
  testwindow::OwnWindow own(QStringLiteral("file_details"), QStringLiteral("آپارتمان فروش"), QStringLiteral("/home"),
                            QStringLiteral("folvan"), QStringLiteral("1"));
  app::WindowEntry* entry = own.entry;
  ASSERT_NE(entry, nullptr);
  app::WindowScope* scope = own.scope.get();
  scope->setParent(window.get());
  scope->setGeometry(0, 0, 900, 700);

  app::FileDetailsOpenModel open;
  open.currentId = app->fileRepository().findByServerId(kSale)->file()->id;
  open.tradeType = 1;
  open.propertyType = 50;
  open.pageType = app::FileListPageType::folvan;
  FileDetailsPage* page = nullptr;
  std::vector<app::Route> routes = app::routeTable(false);
  routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                              [](const app::RouteMatch&) { return new QWidget; }});
  for (app::Route& r : routes) {
    if (r.name == QLatin1String("file_details"))
      r.build = [&](const app::RouteMatch&) { return page = new FileDetailsPage(*app, open.toJsonText()); };
    if (r.name == QLatin1String("print")) r.build = [](const app::RouteMatch&) { return new QWidget; };
  }
  auto* router = new app::Router(routes, QStringLiteral("/home"), QStringLiteral("details-window"), scope);
  router->setGeometry(scope->rect());
  scope->show();
  // Opened as a list opens it.
  app::Utility::pushPage(router, QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileDetailsStatus::normal; }));
  const int count = int(page->bloc().state().files.size());
  ASSERT_GE(count, 2);

  const auto shownCode = [&] {
    const FileDetailsState& s = page->bloc().state();
    return QString::number(s.files[std::size_t(s.currentIndex)].file()->autoCode);
  };
  // The title settles on the shown file and stays there once the neighbour cards are built.
  const auto namesTheShownFile = [&](const std::string& where) {
    EXPECT_TRUE(repotest::waitFor([&] { return entry->title == shownCode() && entry->iconKind == "file"; }))
        << where << ": " << entry->title.toStdString() << " while " << shownCode().toStdString() << " is shown";
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(entry->title, shownCode()) << where;
  };
  namesTheShownFile("opened");
  app::FileDetailsPager* pager = page->pager();
  for (int step = 1; step <= 2 && int(pager->position()) < count - 1; ++step) {
    const int before = page->bloc().state().currentIndex;
    QTest::keyClick(pager, Qt::Key_Left);
    ASSERT_TRUE(repotest::waitFor([&] { return !pager->moving() && page->bloc().state().currentIndex == before + 1; }));
    namesTheShownFile("after " + std::to_string(step) + " step(s)");
  }

  page->runBottomAction(5);
  EXPECT_TRUE(repotest::waitFor([&] { return entry->title == QStringLiteral("چاپ ") + shownCode(); }))
      << entry->title.toStdString();
  ASSERT_NE(router->current(), nullptr);
  EXPECT_EQ(router->current()->name, QStringLiteral("print"));
  ASSERT_TRUE(router->pop());
  namesTheShownFile("back from the print sheet");

  // The details closed, the window is named again as it was under them.
  ASSERT_TRUE(router->pop());
  EXPECT_TRUE(repotest::waitFor([&] { return entry->title == QStringLiteral("آپارتمان فروش"); }))
      << entry->title.toStdString();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(entry->title, QStringLiteral("آپارتمان فروش"));
  EXPECT_EQ(entry->iconKind, QStringLiteral("folvan"));
}

// Cards made while the pager moves (the neighbours that come into view) and the cards of a page
// whose file is read after it is shown are drawn whole: header, form and rows shown.
TEST_F(FileDetailsViewTest, EveryCardThePagerMakesIsDrawnWhileItMoves) {
  const auto drawn = [](app::FileDetailsPager* pager, const std::string& where) {
    ASSERT_FALSE(pager->cards().isEmpty()) << where;
    for (FileDetailsCard* c : pager->cards()) {
      const std::string which = where + ", card " + std::to_string(c->index());
      EXPECT_TRUE(c->isVisible()) << which;
      ASSERT_TRUE(c->header()) << which;
      EXPECT_TRUE(c->header()->isVisible()) << which;
      ASSERT_TRUE(c->form()) << which;
      EXPECT_TRUE(c->form()->isVisible()) << which;
      ASSERT_GE(c->form()->rows().size(), 2) << which;
      for (QWidget* row : c->form()->rows()) EXPECT_TRUE(row->isVisible()) << which << " " << row->objectName().toStdString();
    }
  };
  // A binder's files, read as the page is made; then one file by its id, read after it shows.
  app::FileDetailsOpenModel binder;
  binder.tradeType = 1;
  binder.propertyType = 50;
  binder.pageType = app::FileListPageType::folvan;
  const std::int64_t sale = app->fileRepository().findByServerId(kSale)->file()->id;
  for (const QString& params : {binder.toJsonText(), app::FileDetailsOpenModel::forFile(sale).toJsonText()}) {
    auto* page = keep(new FileDetailsPage(*app, params), 1200, 700);
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileDetailsStatus::normal; }));
    app::FileDetailsPager* pager = page->pager();
    QApplication::processEvents();
    drawn(pager, "at the start");
    const int count = int(page->bloc().state().files.size());
    for (int i = 1; i < count; ++i) {
      QTest::keyClick(pager, Qt::Key_Left);
      ASSERT_TRUE(repotest::waitFor([&] { return !pager->moving() && page->bloc().state().currentIndex == i; }));
      QApplication::processEvents();
      drawn(pager, "after " + std::to_string(i) + " presses of Left");
    }
    views.clear();
  }
}

// In windows the close and minimise pair stands over the page's top right corner: no card, the
// neighbours on either side included, runs under it, on a narrow window as on a wide one; and the
// shots show the page in a window by day and night.
TEST_F(FileDetailsViewTest, InAWindowNoCardRunsUnderTheCloseAndMinimiseButtons) {
  const bool windows = app::Statics::multiWindowsMode;
  app::Statics::multiWindowsMode = true;
  app::FileDetailsOpenModel binder;
  binder.tradeType = 1;
  binder.propertyType = 50;
  binder.pageType = app::FileListPageType::folvan;
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    for (const int width : {640, 1200}) {
      const std::string where = std::to_string(width) + (night ? " wide, night" : " wide, day");
      auto* page = keep(new FileDetailsPage(*app, binder.toJsonText()), width, 420);
      ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileDetailsStatus::normal; }));
      ASSERT_GE(page->bloc().state().files.size(), 2u) << where;
      // On the second file: neighbours stand on both sides.
      QTest::keyClick(page->pager(), Qt::Key_Left);
      ASSERT_TRUE(repotest::waitFor([&] { return !page->pager()->moving() && page->bloc().state().currentIndex == 1; }));
      QApplication::processEvents();
      auto* controls = page->findChild<QWidget*>(QStringLiteral("closeMinimize"));
      ASSERT_TRUE(controls) << where;
      ASSERT_TRUE(controls->isVisible()) << where;
      const QRect buttons(controls->mapTo(page, QPoint(0, 0)), controls->size());
      ASSERT_GT(buttons.width(), 40) << where << ": both buttons";
      ASSERT_GE(page->pager()->cards().size(), 2) << where;
      for (FileDetailsCard* c : page->pager()->cards()) {
        const QRect card(c->mapTo(page, QPoint(0, 0)), c->size());
        EXPECT_FALSE(card.intersects(buttons)) << where << ", card " << c->index();
      }
      if (width == 640) save(page, QStringLiteral("file_details_window"));
      views.clear();
    }
  }
  app::Statics::multiWindowsMode = windows;
}

// A click on a header icon is the icon's: the pager behind takes no drag from it, so the
// megaphone opens its menu, and the pager still moves afterwards.
TEST_F(FileDetailsViewTest, TheMegaphoneOpensItsMenuOnAClickAndLeavesThePagerFree) {
  FileDetailsPage* page = saleBinderPage();
  ASSERT_TRUE(page);
  app::FileDetailsPager* pager = page->pager();
  QApplication::processEvents();
  FileDetailsCard* shown = pager->cardAt(page->bloc().state().currentIndex);
  ASSERT_TRUE(shown);
  auto* megaphone = shown->findChild<QWidget*>(QStringLiteral("detailsAdIcon"));
  ASSERT_TRUE(megaphone && megaphone->isVisible());
  QTest::mouseClick(megaphone, Qt::LeftButton, {}, megaphone->rect().center());
  EXPECT_FALSE(pager->moving()) << "the click left a drag behind";
  ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; })) << "the megaphone opened nothing";
  QStringList titles;
  for (auto* row : app::ModalRoute::top()->findChildren<app::SimpleMenuWidget*>()) titles << row->model().title;
  EXPECT_EQ(titles, (QStringList{QStringLiteral("آگهی عمومی"), QStringLiteral("آگهی خصوصی")}));
  app::ModalRoute::top()->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));

  // The menu icon the same way; then the share button of the bottom menu.
  auto* menu = shown->findChild<QWidget*>(QStringLiteral("detailsMenuIcon"));
  ASSERT_TRUE(menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rect().center());
  EXPECT_TRUE(shown->menuOpen());
  EXPECT_FALSE(pager->moving());
  auto* share = page->findChild<QWidget*>(QStringLiteral("detailsBottom4"));
  ASSERT_TRUE(share);
  QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; })) << "the share button opened nothing";
  app::ModalRoute::top()->pop();
  ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));
  if (page->bloc().state().files.size() >= 2 && page->bloc().state().currentIndex == 0) {
    QTest::keyClick(pager, Qt::Key_Left);
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().currentIndex == 1; }));
  }
}

// An open card shows what changed: the file read again once the editor that saved it closed, and
// a change another user made, heard over the live channel from the server.
TEST_F(FileDetailsViewTest, AnOpenCardShowsTheNewValuesAfterASaveAndAnotherUsersChange) {
  FileDetailsPage* page = onePage(kRent);
  ASSERT_TRUE(page);
  ASSERT_EQ(shownValue(page, QStringLiteral("متراژ")), QStringLiteral("104"));

  // Saved through the server, then the editor's closing asks for the stored file again.
  ASSERT_TRUE(saveThroughTheServer(kRent, {{"meter", {{"area", 120}, {"home", 94}}}}));
  page->bloc().add(app::FileDetailsRefreshEvent{std::nullopt, page->bloc().state().currentIndex});
  EXPECT_TRUE(repotest::waitFor([&] { return shownValue(page, QStringLiteral("متراژ")) == QStringLiteral("120"); }))
      << shownValue(page, QStringLiteral("متراژ")).toStdString();

  // Another member edits the file on the server; the live notification reaches the open card.
  const QJsonObject other = world.login(QStringLiteral("vice-manager"));
  const QByteArray token = other.value(QStringLiteral("access_token")).toString().toUtf8();
  ASSERT_FALSE(token.isEmpty());
  const Json body{{"trade_ref", 2}, {"type", 50}, {"meter", {{"area", 240}, {"home", 94}}}};
  const auto reply = world.call("PUT", QStringLiteral("v1/property/edit/") + QString::fromStdString(kRent),
                                QByteArray::fromStdString(body.dump()), token);
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  EXPECT_TRUE(repotest::waitFor([&] { return shownValue(page, QStringLiteral("متراژ")) == QStringLiteral("240"); }))
      << shownValue(page, QStringLiteral("متراژ")).toStdString();
}

// A picture of the card opened in the media viewer and closed again: the bottom bar and the
// pager's arrows still answer (the click's press had started a drag its release never ended).
TEST_F(FileDetailsViewTest, TheBottomBarAndThePagerAnswerAfterThePictureViewer) {
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({"http://127.0.0.1:1/a.png"})}}));
  FileDetailsPage* page = saleBinderPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  app::FileDetailsPager* pager = page->pager();
  ASSERT_TRUE(repotest::waitFor([&] { return !pager->moving() && !pager->cards().isEmpty(); }));
  const int count = int(page->bloc().state().files.size());
  ASSERT_GE(count, 2);
  FileDetailsCard* shown = pager->cardAt(page->bloc().state().currentIndex);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->file().file()->serverId, kSale);
  ASSERT_TRUE(shown->findChild<app::ImagePreview*>());

  testsupport::clickThroughTheWindow(shown->findChild<app::ImagePreview*>());
  app::MediaFullScreenPage* viewer = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    viewer = window->findChild<app::MediaFullScreenPage*>();
    return viewer && viewer->isVisible();
  })) << "the picture opened no viewer";
  QPointer<app::MediaFullScreenPage> open = viewer;
  testsupport::clickThroughTheWindow(viewer->findChild<QWidget*>(QStringLiteral("mediaBack")));
  ASSERT_TRUE(repotest::waitFor([&] { return !open || !open->isVisible(); }));
  EXPECT_TRUE(repotest::waitFor([&] { return !pager->moving(); })) << "a drag was left behind";

  // The contacts of the bottom bar open their sheet.
  testsupport::clickThroughTheWindow(page->findChild<QWidget*>(QStringLiteral("detailsBottom2")));
  EXPECT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; })) << "the contacts did not open";
  while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
  // The pager's arrow brings the next (or the previous) file.
  const int before = page->bloc().state().currentIndex;
  const bool last = before == count - 1;
  testsupport::clickThroughTheWindow(last ? pager->previousButton() : pager->nextButton());
  EXPECT_TRUE(repotest::waitFor([&] {
    return !pager->moving() && page->bloc().state().currentIndex == (last ? before - 1 : before + 1);
  })) << "the arrow did not page";
}

// The arrow keys page wherever the keyboard is on the page: after a click on the header's arrow
// (a button that would take the keys for itself) and after a click into a card's form (whose
// scrolling would take them for a sideways scroll).
TEST_F(FileDetailsViewTest, TheArrowKeysPageWhereverTheFocusIsOnThePage) {
  FileDetailsPage* page = saleBinderPage();
  ASSERT_TRUE(page);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  app::FileDetailsPager* pager = page->pager();
  ASSERT_TRUE(repotest::waitFor([&] { return !pager->moving() && !pager->cards().isEmpty(); }));
  const int count = int(page->bloc().state().files.size());
  ASSERT_GE(count, 2);
  // Keys as the keyboard sends them: to whichever widget has the focus.
  const auto press = [&](Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(window.get()), key);
  };
  const auto pagesTo = [&](int index) {
    return repotest::waitFor([&] { return !pager->moving() && page->bloc().state().currentIndex == index; });
  };
  if (page->bloc().state().currentIndex != 0) {
    testsupport::clickThroughTheWindow(pager->previousButton());
    ASSERT_TRUE(pagesTo(0));
  }

  testsupport::clickThroughTheWindow(pager->nextButton());
  ASSERT_TRUE(pagesTo(1)) << "the header's arrow";
  press(Qt::Key_Right);
  EXPECT_TRUE(pagesTo(0)) << "Right after the arrow was clicked";
  press(Qt::Key_Left);
  EXPECT_TRUE(pagesTo(1)) << "Left after the arrow was clicked";

  FileDetailsCard* shown = pager->cardAt(1);
  ASSERT_TRUE(shown && shown->form());
  const QList<QWidget*> rows = shown->form()->rows();
  ASSERT_FALSE(rows.isEmpty());
  testsupport::clickThroughTheWindow(rows.back());
  press(Qt::Key_Right);
  EXPECT_TRUE(pagesTo(0)) << "Right after a click into the form, the focus on "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// On a card, a right click on a picture opens the menu the edit form's tiles have: "کاور" makes
// it the cover and "حذف" (asked first) removes another, each saved through the server as the edit
// form saves the file; the card shows the result.
TEST_F(FileDetailsViewTest, APicturesMenuOnACardMakesTheCoverAndRemovesAPicture) {
  const std::string first = "http://127.0.0.1:1/first.png";
  const std::string second = "http://127.0.0.1:1/second.png";
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({first, second})}, {"cover", first}}));
  FileDetailsPage* page = saleBinderPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  app::FileDetailsPager* pager = page->pager();
  ASSERT_TRUE(repotest::waitFor([&] { return !pager->moving() && !pager->cards().isEmpty(); }));
  const auto shownCard = [&] { return pager->cardAt(page->bloc().state().currentIndex); };
  ASSERT_EQ(shownCard()->file().file()->serverId, kSale);
  const auto preview = [&](const std::string& address) -> app::ImagePreview* {
    for (auto* p : shownCard()->findChildren<app::ImagePreview*>())
      if (p->url() == QString::fromStdString(address)) return p;
    return nullptr;
  };
  const auto menuEntry = [](const QString& entry) -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("fileMediaMenu") && w->isVisible())
        return w->findChild<QWidget*>(QStringLiteral("fileMediaMenu_") + entry);
    return nullptr;
  };
  const auto stored = [&] { return *app->fileRepository().findByServerId(kSale)->file(); };
  const qint64 since = QDateTime::currentMSecsSinceEpoch() - 1;

  ASSERT_TRUE(preview(second));
  // The cover is marked on its picture, only there.
  EXPECT_TRUE(preview(first)->isCover());
  EXPECT_FALSE(preview(second)->isCover());
  const int heardBefore = heard(kSale);
  testsupport::clickThroughTheWindow(preview(second), Qt::RightButton);
  QWidget* entry = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (entry = menuEntry(QStringLiteral("cover"))) != nullptr; }))
      << "a right click opened no menu";
  QTest::mouseClick(entry, Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return stored().cover == second; }, 15000)) << "the cover was not saved";
  EXPECT_TRUE(repotest::waitFor([&] { return shownCard()->file().file()->cover == second; }));
  heardAfter(kSale, heardBefore);
  EXPECT_TRUE(repotest::waitFor([&] {
    return preview(second) && preview(second)->isCover() && preview(first) && !preview(first)->isCover();
  })) << "the mark did not follow the cover";
  // The cover's own menu does not offer to make it the cover.
  testsupport::clickThroughTheWindow(preview(second), Qt::RightButton);
  ASSERT_TRUE(repotest::waitFor([&] { return (entry = menuEntry(QStringLiteral("remove"))) != nullptr; }));
  EXPECT_EQ(menuEntry(QStringLiteral("cover")), nullptr);
  entry->window()->close();
  ASSERT_TRUE(repotest::waitFor([&] { return menuEntry(QStringLiteral("remove")) == nullptr; }));

  ASSERT_TRUE(preview(first));
  testsupport::clickThroughTheWindow(preview(first), Qt::RightButton);
  ASSERT_TRUE(repotest::waitFor([&] { return (entry = menuEntry(QStringLiteral("remove"))) != nullptr; }));
  QTest::mouseClick(entry, Qt::LeftButton);
  const auto confirm = [] {
    return app::ModalRoute::top() ? app::ModalRoute::top()->findChild<QWidget*>(app::ConfirmBottomSheet::confirmName)
                                  : nullptr;
  };
  ASSERT_TRUE(repotest::waitFor([&] { return confirm() != nullptr; })) << "\"حذف\" asked nothing";
  QTest::mouseClick(confirm(), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return stored().documents == std::vector<std::string>{second}; }, 15000))
      << "the picture was not removed";
  EXPECT_TRUE(repotest::waitFor([&] { return preview(first) == nullptr && preview(second) != nullptr; }))
      << "the card still shows the removed picture";
  EXPECT_EQ(stored().cover, second);

  // The server was sent the whole file each time, the second time with the one picture left.
  const QJsonArray edits = world.requests(since, QStringLiteral("property/edit/") + QString::fromStdString(kSale));
  ASSERT_EQ(edits.size(), 2);
  const QJsonObject last = edits.last().toObject().value(QStringLiteral("body")).toObject();
  EXPECT_EQ(last.value(QStringLiteral("media_links")).toArray(), QJsonArray{QString::fromStdString(second)});
  EXPECT_TRUE(last.contains(QStringLiteral("customer_ref"))) << "not the whole file";
}

// A picture's change saves through a hidden edit form. Closed while its save is on the way, and
// the root repository reset before the answer: the form closes with the page, asks nothing more,
// and touches nothing that went (the sanitizer build sees every access).
TEST_F(FileDetailsViewTest, APictureSaveOnItsWayEndsWithThePageAndAReset) {
  const std::string first = "http://127.0.0.1:1/first.png";
  const std::string second = "http://127.0.0.1:1/second.png";
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({first, second})}, {"cover", first}}));
  const std::int64_t id = app->fileRepository().findByServerId(kSale)->file()->id;
  world.post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("*")},
                                                   {QStringLiteral("hold"), true}});
  const int runningBefore = app::ownedCoroutinesRunning();
  bloc->add(app::FileDetailsMediaEvent{id, second, true});
  ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() > 0; })) << "the save never reached the server";
  const std::size_t atClose = requests().size();

  QPointer<app::FileDetailsBloc> gone = bloc.get();
  bloc.reset();
  app.reset();
  world.post(QStringLiteral("faults/release"));
  EXPECT_TRUE(repotest::waitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone.isNull() && app::ownedCoroutinesRunning() <= runningBefore;
  })) << app::ownedCoroutinesRunning() - runningBefore << " coroutines never ended";
  EXPECT_EQ(requests().size(), atClose) << "asked the server after the close";
}

// Two removals from the pictures' menu, the second asked while the first is still saving: the
// server gets the whole file each time, so the second is made on the file as the first left it,
// and neither brings back what the other removed.
TEST_F(FileDetailsViewTest, TwoPictureRemovalsInARowAreBothKept) {
  const std::string a = "http://127.0.0.1:1/a.png";
  const std::string b = "http://127.0.0.1:1/b.png";
  const std::string c = "http://127.0.0.1:1/c.png";
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({a, b, c})}, {"cover", a}}));
  const std::int64_t id = app->fileRepository().findByServerId(kSale)->file()->id;
  const auto stored = [&] { return *app->fileRepository().findByServerId(kSale)->file(); };
  const QString edits = QStringLiteral("property/edit/") + QString::fromStdString(kSale);
  const qint64 since = QDateTime::currentMSecsSinceEpoch() - 1;
  // Only the first save is held on its way.
  world.post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), edits},
                                                   {QStringLiteral("hold"), true},
                                                   {QStringLiteral("times"), 1}});
  bloc->add(app::FileDetailsMediaEvent{id, a, false});
  ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() > 0; })) << "the first removal never reached the server";
  // Taken at once: a second change that does not wait has read the file before add() returns.
  bloc->add(app::FileDetailsMediaEvent{id, b, false});
  world.post(QStringLiteral("faults/release"));

  EXPECT_TRUE(repotest::waitFor([&] { return stored().documents == std::vector<std::string>{c}; }, 15000))
      << "the store holds " << testing::PrintToString(stored().documents);
  EXPECT_TRUE(repotest::waitFor([&] { return world.requests(since, edits).size() == 2; }));
  const QJsonArray sent = world.requests(since, edits);
  ASSERT_EQ(sent.size(), 2);
  const QJsonObject last = sent.last().toObject().value(QStringLiteral("body")).toObject();
  EXPECT_EQ(last.value(QStringLiteral("media_links")).toArray(), QJsonArray{QString::fromStdString(c)});
  EXPECT_EQ(stored().cover, c) << "the cover passes on with each removal";
}

// A picture change the file cannot be saved for, or that the server refuses, says so in its own
// words: never the edit form's field messages, which ask for a form the user did not open.
TEST_F(FileDetailsViewTest, APictureChangeNotSavedSaysSoInItsOwnWords) {
  const std::string first = "http://127.0.0.1:1/first.png";
  const std::string second = "http://127.0.0.1:1/second.png";
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({first, second})}, {"cover", first}}));
  const std::int64_t id = app->fileRepository().findByServerId(kSale)->file()->id;
  const QString edits = QStringLiteral("property/edit/") + QString::fromStdString(kSale);
  const auto stored = [&] { return *app->fileRepository().findByServerId(kSale)->file(); };
  const auto shown = [&] { return mainshelves::toasts(window.get()).join(QStringLiteral(" | ")); };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString says;
    bool sent;
  };
  const Case cases[] = {
      {"the server refusing the save",
       [&] {
         world.post(QStringLiteral("faults"), QJsonObject{{QStringLiteral("path"), edits},
                                                          {QStringLiteral("status"), 500},
                                                          {QStringLiteral("times"), 1}});
       },
       app::FileDetailsBloc::kMediaNotSaved, true},
      {"a customer without a mobile",
       [&] {
         ASSERT_TRUE(stored().customer.target());
         localdb::Contact customer = *stored().customer.target();
         customer.mobile = std::string();
         localdb::BaseDao(db()).save(customer);
       },
       app::FileDetailsBloc::kMediaNeedsCustomer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 1;
    bloc->add(app::FileDetailsMediaEvent{id, second, false});
    EXPECT_TRUE(repotest::waitFor([&] { return shown().contains(c.says); }, 15000)) << shown().toStdString();
    for (const QString& form : {app::FileBloc::kNameRequired, app::FileBloc::kMobileRequired})
      EXPECT_FALSE(shown().contains(form)) << shown().toStdString();
    EXPECT_EQ(world.requests(since, edits).size(), c.sent ? 1 : 0);
    EXPECT_EQ(stored().documents, (std::vector<std::string>{first, second}));
  }
}

// A draft is kept on this device only. Its pictures' menu changes the draft itself: the cover
// moves, a removed picture goes (its cover passing on) and the others stay; nothing reaches the
// server, the draft stays a draft, and nothing says the change was not saved.
TEST_F(FileDetailsViewTest, ADraftsPicturesChangeOnTheDraftAndNothingIsSent) {
  const std::string a = "http://127.0.0.1:1/a.png";
  const std::string b = "http://127.0.0.1:1/b.webp";
  const std::string c = "http://127.0.0.1:1/c.jpg";
  const std::string clip = "http://127.0.0.1:1/d.mp4";
  localdb::File draft = *app->fileRepository().findByServerId(kSale)->file();
  draft.id = 0;
  draft.serverId.reset();
  draft.draft = true;
  draft.autoCode = 987654;
  draft.documents = std::vector<std::string>{a, b, clip, c};
  draft.documentsMetadata = localdb::DocumentMetadataUtils::encodeFromDynamicList(
      Json::array({{{"src", clip}, {"name", "tour.mp4"}}, {{"src", b}, {"name", "front"}}}));
  draft.cover = a;
  const localdb::File saved = localdb::FileDbApi(db()).saveDraft(draft);
  ASSERT_GT(saved.id, 0);
  const std::int64_t draftsBefore = app->fileRepository().getDraftsCount();
  const auto stored = [&] { return *app->fileRepository().findByLocalId(saved.id)->file(); };
  const auto shown = [&] { return mainshelves::toasts(window.get()).join(QStringLiteral(" | ")); };
  const qint64 since = QDateTime::currentMSecsSinceEpoch() - 1;

  bloc->add(app::FileDetailsMediaEvent{saved.id, b, true});
  EXPECT_TRUE(repotest::waitFor([&] { return stored().cover == b; })) << "the cover did not move";
  bloc->add(app::FileDetailsMediaEvent{saved.id, b, false});
  EXPECT_TRUE(repotest::waitFor([&] { return stored().documents == std::vector<std::string>{a, clip, c}; }))
      << testing::PrintToString(stored().documents);
  EXPECT_EQ(stored().cover, a) << "the picture before the removed cover takes it";
  EXPECT_EQ(localdb::DocumentMetadataUtils::decodeToMap(stored().documentsMetadata),
            (std::map<std::string, std::string>{{clip, "tour.mp4"}}));
  EXPECT_TRUE(stored().draft);
  EXPECT_FALSE(stored().serverId.has_value());
  EXPECT_EQ(app->fileRepository().getDraftsCount(), draftsBefore);

  QStringList writes;
  for (const QJsonValue& r : world.requests(since)) {
    const QJsonObject request = r.toObject();
    if (request.value(QStringLiteral("method")).toString() != QLatin1String("GET"))
      writes << request.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                    request.value(QStringLiteral("path")).toString();
  }
  EXPECT_TRUE(writes.isEmpty()) << writes.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(shown().contains(app::FileDetailsBloc::kMediaNotSaved)) << shown().toStdString();
}

// A draft has no code from the server yet (its stored code is 0): its card's header and the
// titles of the pages it opens name it a draft, never "0".
TEST_F(FileDetailsViewTest, ADraftIsNamedADraftNotCodeZero) {
  FileModel draft = copyOf(kSale);
  draft.file()->draft = true;
  draft.file()->autoCode = 0;
  auto* header = card(draft)->findChild<QWidget*>(QStringLiteral("detailsCardHeader"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->accessibleName(), QStringLiteral("پیش نویس"));
  EXPECT_EQ(app::DbFileUtil::codeText(draft), QStringLiteral("پیش نویس"));
  FileModel sale = copyOf(kSale);
  header = card(sale)->findChild<QWidget*>(QStringLiteral("detailsCardHeader"));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->accessibleName(), QString::number(sale.file()->autoCode));
}

TEST_F(FileDetailsViewTest, DraftsRefuseNotesAndPrintAndARemovalClosesThePage) {
  localdb::File draft = *app->fileRepository().findByServerId(kSale)->file();
  draft.id = 0;
  draft.serverId.reset();
  draft.draft = true;
  draft.autoCode = 987654;  // a code of its own: the page shows a file found by its code
  const localdb::File saved = localdb::FileDbApi(db()).saveDraft(draft);
  ASSERT_GT(saved.id, 0);
  auto* page = keep(new FileDetailsPage(*app, app::FileDetailsOpenModel::forFile(saved.id).toJsonText()), 900, 700);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::FileDetailsStatus::normal; }));
  ASSERT_EQ(page->bloc().state().files.size(), 1u);
  const QString before = router->location();
  for (int entry : {1, 5}) {
    page->runBottomAction(entry);
    EXPECT_TRUE(repotest::waitFor([&] {
      return mainshelves::toasts(window.get()).join(";").contains(QStringLiteral("این فایل پیش نویس است!"));
    }));
    EXPECT_EQ(router->location(), before) << entry;
  }

  // A file that leaves the list closes the page and hands its id to the opener.
  app::FileDetailsOpenModel one = app::FileDetailsOpenModel::forFile(app->fileRepository().findByServerId(kSale)->file()->id);
  QVariant handed;
  app::pageResultCallback() = [&](const QVariant& v) { handed = v; };
  auto* shown = new FileDetailsPage(*app, one.toJsonText());
  // The page closes through its router: give it one of its own.
  std::vector<app::Route> routes = app::routeTable(false);
  routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                              [](const app::RouteMatch&) { return new QWidget; }});
  for (app::Route& r : routes)
    if (r.name == QLatin1String("file_details")) r.build = [shown](const app::RouteMatch&) { return shown; };
  auto* own = keep(new app::Router(routes, QStringLiteral("/home"), QStringLiteral("details")), 900, 700);
  own->pushNamed(QStringLiteral("file_details"), {{QStringLiteral("params"), one.toJsonText()}});
  ASSERT_TRUE(repotest::waitFor([&] { return shown->bloc().state().status == app::FileDetailsStatus::normal; }));
  shown->bloc().add(app::FileDetailsActionEvent{app::FileActionModel{"bin", kSale, true, std::nullopt}, 0});
  ASSERT_TRUE(repotest::waitFor([&] { return own->depth() == 1; }));
  EXPECT_EQ(handed.toString().toStdString(), kSale);
  app::pageResultCallback() = nullptr;
}

// --- contacts and sharing ---

TEST_F(FileDetailsViewTest, TheContactSheetsTabsFollowTheFile) {
  // A request names its first tab "متقاضی"; without tenant or guard there is no bar.
  app::ContactBottomSheet request(copyOf(kRequest), *user);
  EXPECT_TRUE(request.tabs().isEmpty());
  EXPECT_EQ(app::ContactBottomSheet::tabTitle(0, true), QStringLiteral("متقاضی"));
  EXPECT_EQ(app::ContactBottomSheet::tabTitle(0, false), QStringLiteral("مالک"));

  FileModel rented = copyOf(kSale);
  localdb::File& f = *rented.file();
  f.toggles = std::vector<std::string>{"condition.701"};
  f.toggleCache.clear();
  localdb::Tenant tenant;
  tenant.name = "مستاجر";
  tenant.phone = "09121112233";
  tenant.mortgage = 20000000;
  f.tenant.setTarget(tenant);
  localdb::Contact guard;
  guard.fullName = "نگهبان ساختمان";
  guard.mobile = "09124445566";
  f.guard.setTarget(guard);
  f.visit.setTarget(localdb::Visit{});
  auto* sheet = keep(new app::ContactBottomSheet(rented, *user), 390, 500);
  EXPECT_EQ(sheet->tabs(), (QList<int>{0, 1, 2}));
  EXPECT_EQ(sheet->name(), QStringLiteral("مالک اول"));
  EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("contactVisit")), nullptr);
  EXPECT_EQ(sheet->dueDate(), QString()) << "no move-out date";
  QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("contactTab1")), Qt::LeftButton);
  EXPECT_EQ(sheet->name(), QStringLiteral("مستاجر"));
  EXPECT_EQ(sheet->firstNumber(), QStringLiteral("09121112233"));
  QApplication::processEvents();
  EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("contactVisit")) &&
               sheet->findChild<QWidget*>(QStringLiteral("contactVisit"))->isVisible())
      << "the visits button only on the first tab";
  QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("contactTab2")), Qt::LeftButton);
  EXPECT_EQ(sheet->firstNumber(), QStringLiteral("09124445566"));
  QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("contactTab0")), Qt::LeftButton);
  EXPECT_EQ(sheet->name(), QStringLiteral("مالک اول"));
  EXPECT_EQ(sheet->firstNumber(), QStringLiteral("09351110001"));
}

TEST_F(FileDetailsAgentViewTest, WithoutTheAddressRightTheContactSheetShowsANotice) {
  FileModel rented = copyOf(kSale);
  rented.file()->toggles = std::vector<std::string>{"condition.701"};
  rented.file()->toggleCache.clear();
  auto* sheet = keep(new app::ContactBottomSheet(rented, *user), 390, 400);
  ASSERT_FALSE(sheet->hasRight());
  EXPECT_TRUE(sheet->tabs().isEmpty());
  EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("contactNotice")), nullptr);
}

TEST_F(FileDetailsViewTest, SharingOffersWhatTheFileHasAndCopiesCachedPicturesOnce) {
  FileModel sale = copyOf(kSale);
  QList<int> ids;
  for (const auto& m : app::FileDetailsShare::shareItems(*sale.file())) ids << *m.id;
  EXPECT_EQ(ids, QList<int>{0});
  sale.file()->documents = std::vector<std::string>{"http://h/one.png", "http://h/two.mp4", "http://h/gone.jpg"};
  ids.clear();
  for (const auto& m : app::FileDetailsShare::shareItems(*sale.file())) ids << *m.id;
  EXPECT_EQ(ids, (QList<int>{0, 1, 4}));

  // One cached ".png", one ".mp4" and a picture never shown: one copy, of type image/png.
  const QString cached = app::NetworkImageCache::cachePath(QStringLiteral("http://h/one.png"));
  QDir().mkpath(QFileInfo(cached).path());
  QFile png(cached);
  ASSERT_TRUE(png.open(QIODevice::WriteOnly));
  png.write("picture");
  png.close();
  testsupport::TempDir target;
  const auto first = app::FileDetailsShare::copyPictures(*sale.file()->documents, target.path() + "/folvan");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().type, QStringLiteral("image/png"));
  EXPECT_TRUE(first.front().path.startsWith(target.path() + "/folvan/"));
  // Again: the copy already there is kept, not written anew.
  QFile::remove(cached);
  const auto second = app::FileDetailsShare::copyPictures(*sale.file()->documents, target.path() + "/folvan");
  EXPECT_TRUE(second.empty()) << "without the cached copy nothing is offered";
  QFile again(cached);
  ASSERT_TRUE(again.open(QIODevice::WriteOnly));
  again.write("other");
  again.close();
  const auto third = app::FileDetailsShare::copyPictures(*sale.file()->documents, target.path() + "/folvan");
  ASSERT_EQ(third, first);
  QFile kept(third.front().path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("picture"));
  QFile::remove(cached);
}

// What is a picture is one rule everywhere: a picture reduced on its way up (kept as .webp), a
// GIF, a BMP or a name in capitals is shown as a picture, without its upload's name under it, and
// shared as one, of its own type; other media keep their file name and are not shared as pictures.
TEST_F(FileDetailsViewTest, EveryKindOfPictureIsShownAndSharedAsAPicture) {
  const struct {
    const char* address;
    const char* sharedAs;  // empty: no picture
  } cases[] = {
      {"http://127.0.0.1:1/u/6a1f.webp", "image/webp"}, {"http://127.0.0.1:1/u/6a20.gif", "image/gif"},
      {"http://127.0.0.1:1/u/6a21.bmp", "image/bmp"},   {"http://127.0.0.1:1/u/6a22.JPG", "image/jpeg"},
      {"http://127.0.0.1:1/u/6a23.png", "image/png"},   {"http://127.0.0.1:1/u/6a24.mp4", ""},
      {"http://127.0.0.1:1/u/6a25.pdf", ""},
  };
  FileModel sale = copyOf(kSale);
  std::vector<std::string> documents;
  for (const auto& c : cases) documents.push_back(c.address);
  sale.file()->documents = documents;
  sale.file()->documentsMetadata.reset();
  FileDetailsForm* view = form(sale, user);
  QStringList cached;
  QStringList expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const QString url = QString::fromLatin1(c.address);
    const bool picture = *c.sharedAs != '\0';
    app::ImagePreview* tile = nullptr;
    for (auto* p : view->findChildren<app::ImagePreview*>())
      if (p->url() == url) tile = p;
    ASSERT_TRUE(tile);
    const auto* caption = tile->parentWidget()->findChild<QLabel*>(QStringLiteral("detailsMediaCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), picture ? QString() : app::FileUtil::getFileName(url));
    // Each one as the image cache holds what was shown.
    const QString copy = app::NetworkImageCache::cachePath(url);
    QDir().mkpath(QFileInfo(copy).path());
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture");
    cached << copy;
    if (picture) expected << QString::fromLatin1(c.sharedAs);
  }
  testsupport::TempDir target;
  QStringList shared;
  for (const auto& p : app::FileDetailsShare::copyPictures(documents, target.path() + "/folvan")) shared << p.type;
  EXPECT_EQ(shared, expected);
  for (const QString& copy : cached) QFile::remove(copy);
}

TEST_F(FileDetailsViewTest, AdvertisingRefusesRequestsAndDraftsAndReachesTheLinkEntries) {
  const auto shown = [&](const QString& text) {
    return repotest::waitFor([&] { return mainshelves::toasts(window.get()).join(";").contains(text); });
  };
  auto* anchor = keep(new QWidget, 100, 100);
  app::FileDetailsShare::showAdvertisementDialog(anchor, stateOf({copyOf(kRequest)}), *app);
  EXPECT_TRUE(shown(QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است.")));
  FileModel draft = copyOf(kSale);
  draft.file()->draft = true;
  app::FileDetailsShare::showAdvertisementDialog(anchor, stateOf({draft}), *app);
  EXPECT_TRUE(shown(QStringLiteral("این فایل پیش نویس است!")));

  // The private link reaches its entry point with the file and the public site.
  std::vector<std::int64_t> opened;
  const auto saved = app::AdvertisementLinks::privateLink();
  app::AdvertisementLinks::privateLink() = [&](QWidget*, const FileModel& file, const localdb::UserModel&,
                                               const QString& base) {
    opened.push_back(file.file()->id);
    EXPECT_TRUE(base.endsWith('/'));
  };
  FileModel sale = copyOf(kSale);
  app::FileDetailsShare::showAdvertisementDialog(anchor, stateOf({sale}), *app);
  ASSERT_NE(app::ModalRoute::top(), nullptr);
  // The second row of the menu: the private link.
  auto* rows = app::ModalRoute::top()->findChild<QWidget*>(QStringLiteral("menuDialogRows"));
  ASSERT_NE(rows, nullptr);
  const auto entries = rows->findChildren<app::SimpleMenuWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(entries.size(), 2);
  QTest::mouseClick(entries.at(1), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::int64_t>{sale.file()->id});
  app::AdvertisementLinks::privateLink() = saved;
}

// --- pictures ---

// The pictures' menu a right click opens on a card, by day and by night, drawn where it opens;
// beside the pictures a document kept under its name at an address without an extension.
TEST_F(FileDetailsViewTest, PicturesMenuShots) {
  const std::string first = "http://127.0.0.1:1/first.png";
  const std::string second = "http://127.0.0.1:1/second.png";
  const std::string document = "http://127.0.0.1:1/files/uploads/00000001/6";
  ASSERT_TRUE(saveAndHearIt(kSale, {{"media_links", Json::array({first, second, document})},
                                    {"metadata", Json::array({Json{{"src", document}, {"name", "نقشه.svg"}}})},
                                    {"cover", first}}));
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    FileDetailsPage* page = saleBinderPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(repotest::waitFor([&] { return !page->pager()->moving() && !page->pager()->cards().isEmpty(); }));
    FileDetailsCard* shown = page->pager()->cardAt(page->bloc().state().currentIndex);
    app::ImagePreview* picture = nullptr;
    for (auto* p : shown->findChildren<app::ImagePreview*>())
      if (p->url() == QString::fromStdString(second)) picture = p;
    ASSERT_TRUE(picture);
    testsupport::clickThroughTheWindow(picture, Qt::RightButton);
    QWidget* menu = nullptr;
    ASSERT_TRUE(repotest::waitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fileMediaMenu") && w->isVisible()) menu = w;
      return menu != nullptr;
    }));
    save(window.get(), QStringLiteral("file_details_pictures_menu"));
    // The popup is a window of its own: drawn over the page's picture where it stands.
    const QString mode = night ? QStringLiteral("night") : QStringLiteral("day");
    const QString path = QStringLiteral("%1/file_details_pictures_menu_%2.png").arg(shotsDir(), mode);
    QImage whole(path);
    ASSERT_FALSE(whole.isNull());
    {
      QPainter painter(&whole);
      painter.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    }
    EXPECT_TRUE(whole.save(path));
    menu->close();
    views.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(FileDetailsViewTest, Shots) {
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = night ? QStringLiteral("night") : QStringLiteral("day");
    save(card(copyOf(kSale)), QStringLiteral("file_details_offer_card"));
    save(card(copyOf(kRequest)), QStringLiteral("file_details_request_card"));
    save(form(rentOffer(), user), QStringLiteral("file_details_rent_panel"));
    // Pictures of every kind without a caption, other media under their file names.
    FileModel kinds = copyOf(kSale);
    kinds.file()->documents = std::vector<std::string>{
        "http://127.0.0.1:1/u/6a1f.webp", "http://127.0.0.1:1/u/6a20.gif", "http://127.0.0.1:1/u/6a21.bmp",
        "http://127.0.0.1:1/u/6a24.mp4", "http://127.0.0.1:1/u/6a25.pdf"};
    kinds.file()->documentsMetadata.reset();
    FileDetailsForm* media = form(kinds, user);
    for (auto* scroll : media->findChildren<QScrollArea*>())
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    save(media, QStringLiteral("file_details_media_kinds"));
    FileModel binned = copyOf(kSale);
    binned.file()->recycleBin = true;
    FileDetailsCard* bin = card(binned);
    bin->setMenuOpen(true);
    save(bin, QStringLiteral("file_details_binned_menu"));
    FileDetailsCard* palette = card(copyOf(kSale));
    palette->setMenuOpen(true);
    palette->setPaletteOpen(true);
    save(palette, QStringLiteral("file_details_palette"));

    FileModel rented = copyOf(kSale);
    rented.file()->toggles = std::vector<std::string>{"condition.701"};
    rented.file()->toggleCache.clear();
    localdb::Contact guard;
    guard.fullName = "نگهبان";
    guard.mobile = "09124445566";
    rented.file()->guard.setTarget(guard);
    app::ContactBottomSheet::open(window.get(), rented, *user);
    save(window.get(), QStringLiteral("file_details_contacts"));
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The pager moved one file on: the card made on the way is drawn like the first ones.
    app::FileDetailsOpenModel binder;
    binder.tradeType = 1;
    binder.propertyType = 50;
    binder.pageType = app::FileListPageType::folvan;
    auto* details = keep(new FileDetailsPage(*app, binder.toJsonText()), 1200, 700);
    ASSERT_TRUE(repotest::waitFor([&] { return details->bloc().state().status == app::FileDetailsStatus::normal; }));
    QTest::keyClick(details->pager(), Qt::Key_Left);
    ASSERT_TRUE(repotest::waitFor([&] { return !details->pager()->moving() && details->bloc().state().currentIndex == 1; }));
    save(details, QStringLiteral("file_details_pager_moved"));

    FileModel shared = copyOf(kSale);
    shared.file()->documents = std::vector<std::string>{"http://h/one.png"};
    app::FileDetailsShare::showShareDialog(window.get(), stateOf({shared}), *app);
    save(window.get(), QStringLiteral("file_details_share_menu"));
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    app::FileDetailsShare::showAdvertisementDialog(window.get(), stateOf({copyOf(kSale)}), *app);
    save(window.get(), QStringLiteral("file_details_ad_menu"));
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    views.clear();
    static_cast<void>(mode);
  }
}

}  // namespace

// An open page's menus follow the member's delete right both ways while it is open: taken away
// by the manager, the bin, the archive and the hashtags leave the shown card and its
// neighbours' (before any question is asked); given back, they come back, without reopening.
TEST_F(FileDetailsAllRightsTest, TheMenusFollowTheDeleteRightBothWaysLive) {
  FileDetailsPage* page = onePage(kSale);
  ASSERT_TRUE(page);
  const auto shown = [&] {
    FileDetailsCard* card = page->pager()->cardAt(page->bloc().state().currentIndex);
    return card ? card->menuActions() : QStringList();
  };
  ASSERT_TRUE(shown().contains(QStringLiteral("bin"))) << shown().join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(shown().contains(QStringLiteral("archive")));
  constexpr int kDelete = 8;
  const struct {
    int access;
    bool offered;
  } steps[] = {{repotest::kAllRights & ~kDelete, false}, {repotest::kAllRights, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.offered ? "given back" : "taken away");
    ASSERT_NO_FATAL_FAILURE(setAccess(repotest::kAgentAll, step.access));
    EXPECT_TRUE(repotest::waitFor([&] {
      const QStringList actions = shown();
      return actions.contains(QStringLiteral("bin")) == step.offered &&
             actions.contains(QStringLiteral("archive")) == step.offered;
    })) << shown().join(QLatin1Char(' ')).toStdString();
  }
}
