// The image template page over a signed-in world of the server double and a real store: the
// open model, the state holder, the texts derived from the file and the user, the chooser and
// the four templates, saving under a temporary HOME, and the shots day and night.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <optional>

#include "app/common/util/file_util.h"
#include "app/common/util/luban.h"
#include "app/common/widget/media_model.h"
#include "app/common/widget/upload_image_view.h"
#include "app/image_cropper/image_cropper.h"
#include "platform/deployment.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/file/instagram/instagram_bloc.h"
#include "app/file/instagram/instagram_page.h"
#include "local_database/entities/city.h"
#include "local_database/entities/file.h"
#include "local_database/entities/file_info.h"
#include "local_database/entities/personal_info.h"
#include "local_database/entities/user.h"
#include "local_database/util/util.h"
#include "main_shelves_test_bed.h"
#include "platform/services.h"
#include "platform/written_text.h"
#include "repository/account_repository.h"
#include "repository/file_repository.h"
#include "testsupport/paths.h"
#include "testsupport/scoped_home.h"
#include "app/common/util/utility_lookups.h"

#include "testsupport/picture_files.h"

#include <gtest/gtest.h>
#include "own_window.h"
#include "widget_shots.h"

using app::ImageTemplate;
using app::InstagramBloc;
using app::InstagramOpenModel;
using app::InstagramPage;
using app::InstagramStatus;

namespace {

const std::string kInstaSale = "5e0000000000000000001001";  // the manager's sale of a flat

// Reading gives an optional, and comparing it with a model fails when it is empty, so the first
// two checks cover both success and value. A quoted 12, the fraction 1.5, another key, an array, a
// bare number and text cut off after the colon all read as nothing.
TEST(InstagramOpenModel, OnlyAnObjectWithAnIntegerFileIdReads) {
  EXPECT_EQ(InstagramOpenModel::fromJson(QStringLiteral("{\"file_id\":12}")), InstagramOpenModel{12});
  EXPECT_EQ(InstagramOpenModel::fromJson(InstagramOpenModel{12}.toJson()), InstagramOpenModel{12});
  EXPECT_EQ(InstagramOpenModel{12}.toJson(), QStringLiteral("{\"file_id\":12}"));
  for (const char* text : {"{\"file_id\":\"12\"}", "{\"file_id\":1.5}", "{\"id\":12}", "[12]", "12", "", "{\"file_id\":",
                           "{\"file_id\":null}"})
    EXPECT_FALSE(InstagramOpenModel::fromJson(QString::fromUtf8(text))) << text;
}

// Fixture for the page over a signed-in repository. Tests open pages inside the base fixture's
// window, while the main window the editor asks about is a separate widget, standIn, so a test can
// change the maximized state without touching the page's size.
class InstagramTest : public mainshelves::SignedInScreen {
 protected:
  // A failed ASSERT only leaves the function it stands in, so the base's SetUp is wrapped to stop
  // this one as well. Transitions are switched off so that dialogs and page bodies are at their
  // final state as soon as events have been processed.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    app::InstagramView::animate = false;
    // The tests look up kInstaSale in the local store by its server id, so the first download is
    // awaited before any of them runs.
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    home.emplace(false);
    ASSERT_TRUE(home->isValid());
    // The main window the editor asks about: a stand-in whose state the tests set.
    standIn = std::make_unique<QWidget>();
    standIn->resize(400, 300);
    standIn->show();
    services = std::make_unique<platform::Services>(standIn.get());
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // Pages are released before the base fixture takes down the window they are children of;
    // otherwise the window and the unique_ptrs would both delete them.
    pages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    services.reset();
    standIn.reset();
    home.reset();
    app::ModalRoute::animate = true;
    app::InstagramView::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  // Gives 0 when the store has no file with that server id, so the caller gets a query naming id 0
  // instead of a null dereference.
  std::int64_t localId(const std::string& serverId) const {
    const auto file = app->fileRepository().findByServerId(serverId);
    return file ? file->file()->id : 0;
  }
  // The page is a child of the window, for showing, and owned by pages, for its lifetime. Qt takes
  // a deleted child out of its parent, so this holds as long as pages is cleared first. The
  // returned pointer is good until then.
  InstagramPage* open(const QString& query, int width = 1200, int height = 900) {
    auto page = std::make_unique<InstagramPage>(*app, query);
    page->setParent(window.get());
    page->setGeometry(0, 0, width, height);
    page->show();
    pages.push_back(std::move(page));
    return pages.back().get();
  }
  // The file is read after the page is built, so this waits for the state holder to reach
  // selectTemplate; before that there is no chooser for choose() to click. A wait that runs out
  // marks the test failed but still returns the page.
  InstagramPage* openSale(int width = 1200, int height = 900) {
    InstagramPage* page = open(InstagramOpenModel{localId(kInstaSale)}.toJson(), width, height);
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == InstagramStatus::selectTemplate; }));
    return page;
  }
  // Works only while the chooser is up, because it clicks one of its cards. The editor returned
  // belongs to the view and is deleted after the view's back(), so the pointer must be fetched
  // again for each choice. Null means that the card was not found.
  ImageTemplate* choose(InstagramPage* page, int number) {
    QWidget* card = page->findChild<QWidget*>(QStringLiteral("instagramTemplate%1").arg(number));
    EXPECT_NE(card, nullptr);
    if (!card) return nullptr;
    QTest::mouseClick(card, Qt::LeftButton);
    QApplication::processEvents();
    return page->view()->editor();
  }
  // setOptions replaces the whole set rather than adding to it, which is why all seven flags are
  // named here and why a test that sets one flag switches the others off.
  void everythingOn(ImageTemplate* editor) {
    app::ImageTemplateOptions all;
    all.thirdRow = all.fourthRow = all.customText = all.darkLayer = all.filePictures = all.price = all.code = true;
    editor->setOptions(all);
    QApplication::processEvents();
  }
  QString documents() const { return home->filePath(QStringLiteral("Documents/folvan")); }
  QString downloads() const { return home->filePath(QStringLiteral("Downloads/folvan")); }
  // A folder that does not exist lists as empty, so a test can ask this before the program has
  // created the folder. Names are sorted, and files other than PNGs do not count.
  QStringList written(const QString& folder) const { return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name); }
  // Looks only in the topmost dialog, first for a button and then for a label of that name. No
  // dialog and no such part both give an empty text, so tests that click the button check this
  // text or the dialog first.
  QString dialogText(const char* name) const {
    app::ModalRoute* top = app::ModalRoute::top();
    if (!top) return {};
    if (auto* button = top->findChild<app::FButton*>(QLatin1String(name))) return button->text();
    if (auto* label = top->findChild<QLabel*>(QLatin1String(name))) return label->text();
    return {};
  }
  void maximize() {
    standIn->showMaximized();
    ASSERT_TRUE(repotest::waitFor([&] { return standIn->isMaximized(); }));
  }
  // The suffix follows the current palette, so one name gives two files: instagram_chooser becomes
  // instagram_chooser_day.png and instagram_chooser_night.png. Pending events are processed first
  // so that layout and painting have caught up.
  void shot(QWidget* view, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    QApplication::processEvents();
    const QString mode = app::FColors::nightMode ? QStringLiteral("night") : QStringLiteral("day");
    EXPECT_TRUE(view->grab().save(QStringLiteral("%1/%2_%3.png").arg(testshots::shotsDir(), name, mode))) << name.toStdString();
  }

  std::optional<testsupport::ScopedHome> home;  // Documents left for the program to make
  std::unique_ptr<QWidget> standIn;
  std::unique_ptr<platform::Services> services;
  std::vector<std::unique_ptr<InstagramPage>> pages;
};

// ---- state holder ----

TEST_F(InstagramTest, TheInitialEventReadsTheFileAndTheUserAndTemplatesComeAndGo) {
  auto bloc = app::makeBloc<InstagramBloc>(*app);
  EXPECT_EQ(bloc->state().status, InstagramStatus::open);
  EXPECT_EQ(bloc->state().templateNumber, -1);
  // Reading the file and the user finishes later, hence the wait, while the template events below
  // change the state before add() returns.
  bloc->add(app::InstagramInitialEvent{InstagramOpenModel{localId(kInstaSale)}.toJson()});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == InstagramStatus::selectTemplate; }));
  ASSERT_TRUE(bloc->state().file);
  EXPECT_EQ(bloc->state().file->file()->serverId, kInstaSale);
  ASSERT_TRUE(bloc->state().user);
  EXPECT_EQ(bloc->state().user->user.id, app->accountRepository().getCurrentUserModel().user.id);

  bloc->add(app::InstagramTemplateEvent{3});
  EXPECT_EQ(bloc->state().status, InstagramStatus::normal);
  EXPECT_EQ(bloc->state().templateNumber, 3);
  // A template number of -1 means none chosen: it leads back to the chooser and keeps the file and
  // the user, so another template can be opened without reading them again.
  bloc->add(app::InstagramTemplateEvent{-1});
  EXPECT_EQ(bloc->state().status, InstagramStatus::selectTemplate);
  EXPECT_EQ(bloc->state().templateNumber, -1);
  EXPECT_TRUE(bloc->state().file) << "the file stays for the next choice";
}

TEST_F(InstagramTest, AQueryThatIsNotTheOpenModelLeavesTheStateOpen) {
  auto bloc = app::makeBloc<InstagramBloc>(*app);
  int emitted = 0;
  QObject receiver;
  // Counts the states sent after subscribing. The id is text instead of an integer, so the query
  // does not read, and events are processed once to give a late answer its chance before the count
  // is checked.
  bloc->subscribe(&receiver, [&](const app::InstagramState&) { ++emitted; });
  bloc->add(app::InstagramInitialEvent{QStringLiteral("{\"file_id\":\"12\"}")});
  QApplication::processEvents();
  EXPECT_EQ(bloc->state().status, InstagramStatus::open);
  EXPECT_EQ(emitted, 0);
}

TEST_F(InstagramTest, AnIdWithoutAStoredFileSaysSoAndClosesThePage) {
  std::vector<app::Route> routes = {
      {QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none, [](const app::RouteMatch&) { return new QWidget; }},
      {QStringLiteral("instagram"), QStringLiteral("/instagram"), QStringLiteral("query"), app::RouteArg::text,
       [this](const app::RouteMatch& match) { return new InstagramPage(*app, std::get<QString>(match.argument)); }}};
  // The page closes itself by leaving its router, so it needs a real one with a page beneath.
  // After the push the depth is 2, and a return to 1 means that only the home page is left. The
  // window is the router's parent and deletes it.
  auto* own = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("instagram-test"), window.get());
  own->resize(window->size());
  own->show();
  ASSERT_TRUE(own->pushNamed(QStringLiteral("instagram"), {{QStringLiteral("query"), QStringLiteral("{\"file_id\":987654}")}}));
  EXPECT_TRUE(repotest::waitFor([&] { return own->depth() == 1; }));
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().join(QLatin1Char('\n')).contains(QStringLiteral("فایل مورد نظر یافت نشد"));
  }));
}

// ---- texts ----

TEST_F(InstagramTest, SlotTextsComeFromTheFileAndTheUser) {
  const auto stored = app->fileRepository().findByServerId(kInstaSale);
  ASSERT_TRUE(stored);
  const localdb::UserModel baseUser = app->accountRepository().getCurrentUserModel();
  const auto city = [](const char* title) {
    auto c = std::make_shared<localdb::City>();
    c->title = title;
    return c;
  };
  // A case changes a copy of the file, the user or both; an empty function leaves that copy as it
  // is. Only the slots a case is about are listed, with numbers starting at 1, while the texts are
  // indexed from 0: slot 17 is texts[16].
  struct Case {
    const char* name;
    std::function<void(localdb::File&)> file;
    std::function<void(localdb::User&)> user;
    std::map<int, QString> expected;  // slot number to text
  };
  const std::vector<Case> cases = {
      {"three districts show the first",
       [](localdb::File& f) {
         f.districts = std::vector<std::string>{"a", "b", "c"};
         // The stored form puts all names in one string with a separator after each; the slot
         // shows the part before the first separator.
         f.districtNames = "ونک#,#,#,#تجریش#,#,#,#پونک#,#,#,#";
       },
       {}, {{2, "ونک"}}},
      {"no district", [](localdb::File& f) { f.districts = std::vector<std::string>{}; }, {}, {{2, "---"}}},
      {"the file's city",
       [&](localdb::File& f) { f.city.setTarget(city("تهران")); },
       [&](localdb::User& u) { u.city.setTarget(city("کرج")); }, {{1, "تهران"}}},
      {"no city of the file: the user's",
       [](localdb::File& f) { f.city.setTargetId(0); },
       [&](localdb::User& u) { u.city.setTarget(city("کرج")); }, {{1, "کرج"}}},
      {"no city at all", [](localdb::File& f) { f.city.setTargetId(0); }, [](localdb::User& u) { u.city.setTargetId(0); },
       {{1, "---"}}},
      {"partnership request: its grant named, the amount word",
       [](localdb::File& f) {
         // The expected word is taken from the same lookup that names trades elsewhere in the
         // program, so this case checks that slot 3 uses it and does not repeat its wording.
         f.tradeType = 7;
         f.price1 = 300000000;
         f.price2 = 900000000;
       },
       {}, {{3, QString::fromStdString(localdb::Util::getTradeName(7))}}},
      {"no prices, no rooms, no floor: none given, not a unit alone",
       [](localdb::File& f) {
         // One price is absent and the other is zero, and both must read as not given. The empty
         // FileInfo does the same for the floor, so none of the four slots shows a unit or a word
         // without its number.
         f.tradeType = 1;
         f.price1.reset();
         f.price2 = 0;
         f.room.reset();
         f.info.setTarget(std::make_shared<localdb::FileInfo>());
       },
       {}, {{6, "---"}, {7, "---"}, {17, "---"}, {18, "---"}}},
      {"archived rent offer",
       [](localdb::File& f) {
         // The first price goes to slot 17 and the second to slot 18, each grouped in thousands
         // and followed by its own word: 150000000 becomes 150,000,000 and 2000000 becomes
         // 2,000,000.
         f.tradeType = 10;
         f.price1 = 150000000;
         f.price2 = 2000000;
       },
       {}, {{17, "150,000,000 رهن"}, {18, "2,000,000 اجاره"}}},
      {"sale", [](localdb::File& f) { f.tradeType = 1; }, {}, {{4, "آپارتمان"}}},
      {"no personal information", {}, [](localdb::User& u) { u.info.setTargetId(0); }, {{21, "---"}, {23, "---"}}},
      {"personal information",
       {},
       [](localdb::User& u) {
         auto info = std::make_shared<localdb::PersonalInfo>();
         info->mobile1 = "09120000001";
         info->phone1 = "02188000000";
         u.info.setTarget(info);
       },
       // The agency's name (slot 20) beside the landline, the user's name (22) beside the mobile.
       {{21, "02188000000"}, {23, "09120000001"}}},
      {"land: no room, floor or age words",
       [](localdb::File& f) {
         f.propertyType = 53;
         f.room.reset();
         f.info.setTarget(std::make_shared<localdb::FileInfo>());
       },
       {}, {{6, "---"}, {7, "---"}, {8, "---"}, {4, "زمین"}}},
      {"office with a build year",
       [](localdb::File& f) {
         // These texts are compared to the character, spaces included: the room text ends in a
         // space and has two after the number, and the floor text begins with one.
         f.propertyType = 54;
         f.room = 3;
         auto info = std::make_shared<localdb::FileInfo>();
         info->floor = 2;
         info->buildYear = 1400;
         f.info.setTarget(info);
       },
       {}, {{6, "3  اتاق "}, {7, " طبقه  2"}, {8, "سال ساخت 1400"}}},
      {"flat without a build year", [](localdb::File& f) { f.info.setTarget(std::make_shared<localdb::FileInfo>()); },
       {}, {{8, "---"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both models are fresh copies in each round. The stored file and the base user stay as they
    // were read, so the changes of one case do not leak into the next.
    localdb::FileModel file(std::make_shared<localdb::File>(*stored->file()));
    if (c.file) c.file(*file.file());
    localdb::UserModel user = baseUser;
    if (c.user) c.user(user.user);
    const app::InstagramSlots texts = app::instagramSlotTexts(file, user, 1405);
    for (const auto& [slot, text] : c.expected) EXPECT_EQ(texts[std::size_t(slot - 1)], text) << slot;
    // What every file shows the same way.
    EXPECT_EQ(texts[18], QStringLiteral("کد : ") + QString::fromStdString(file.getAutoFileCode()));
    // The length is checked only for a file that has one, since the unit is appended to it. Length
    // is slot 5, so it stands at index 4.
    if (!file.getLength().empty())
      EXPECT_EQ(texts[4], QString::fromStdString(file.getLength()) + QStringLiteral("  متری"));
    const auto business = user.manager().businessName;
    // A business name that is absent and one that is empty are shown alike, as dashes.
    EXPECT_EQ(texts[19], business && !business->empty() ? QString::fromStdString(*business) : QStringLiteral("---"));
    // Slots 9 to 16 are the two extra rows, which take nothing from the file or the user; they
    // start as dashes for the user to fill in. Index 23 below is slot 24, the custom text with its
    // opening phrase.
    for (int slot = 9; slot <= 16; ++slot) EXPECT_EQ(texts[std::size_t(slot - 1)], QStringLiteral("---")) << slot;
    EXPECT_EQ(texts[23], QStringLiteral("هر چه می خواهد دل تنگت بگو"));
  }
}

// ---- chooser and editor ----

TEST_F(InstagramTest, TheChooserOffersFourTemplatesAndBackStartsAFreshEditor) {
  InstagramPage* page = openSale();
  app::InstagramView* view = page->view();
  ASSERT_NE(view->chooser(), nullptr);
  // At the default width of 1200 the body is inset by 250 on both sides, leaving 1200 - 2 x 250 =
  // 700, the picture width that the editor tests rely on.
  EXPECT_EQ(view->inset(), 250);
  const QStringList captions = {"طرح یک (1:1)", "طرح دو (4:5)", "طرح سه (4:5)", "طرح چهار (4:5)"};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(app::TemplateChooser::caption(n), captions[n - 1]);
  // Right to left: 1 right of 2 on the first row, 3 and 4 below.
  auto* one = page->findChild<QWidget*>(QStringLiteral("instagramTemplate1"));
  auto* two = page->findChild<QWidget*>(QStringLiteral("instagramTemplate2"));
  auto* three = page->findChild<QWidget*>(QStringLiteral("instagramTemplate3"));
  ASSERT_TRUE(one && two && three);
  // Positions are mapped to the page because x() and y() are relative to a widget's own parent,
  // and the cards need not share one.
  EXPECT_GT(one->mapTo(page, QPoint()).x(), two->mapTo(page, QPoint()).x());
  EXPECT_EQ(one->mapTo(page, QPoint()).y(), two->mapTo(page, QPoint()).y());
  EXPECT_EQ(three->mapTo(page, QPoint()).y() - one->mapTo(page, QPoint()).y(), 250);

  ImageTemplate* editor = choose(page, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(page->bloc().state().templateNumber, 2);
  EXPECT_EQ(view->chooser(), nullptr);
  const QString city = editor->controller(1)->text();
  // The text, the extra rows and the colour are changed so that the second editor can be told from
  // the first: had any of it been kept, the checks after the second choice would find it.
  editor->controller(1)->setText(QStringLiteral("شهر دیگر"));
  editor->setExtraField(true);
  editor->setPaletteColor(4);
  QPointer<ImageTemplate> first = editor;

  view->back();
  QApplication::processEvents();
  // Deletion through deleteLater waits for its event, so it is delivered here. The QPointer then
  // turns null by itself if the editor has really been deleted and not merely hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->bloc().state().status, InstagramStatus::selectTemplate);
  EXPECT_TRUE(first.isNull()) << "the editor goes with everything it held";
  ASSERT_NE(view->chooser(), nullptr);

  editor = choose(page, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->controller(1)->text(), city);
  EXPECT_EQ(editor->paletteColor(), app::kTemplateBlue);
  const app::ImageTemplateOptions& o = editor->options();
  // The extra rows switched on before going back are off again, together with all the other
  // options, and no picked picture is left.
  EXPECT_FALSE(o.thirdRow || o.fourthRow || o.customText || o.darkLayer || o.filePictures || o.price || o.code);
  EXPECT_TRUE(editor->backgroundPicture().isEmpty());
  EXPECT_TRUE(editor->portrait().isEmpty());
}

TEST_F(InstagramTest, TitlesFollowTheChoice) {
  InstagramPage* page = openSale();
  // Reads the title anew at each call, because choosing a template changes it from the chooser's
  // caption to one with the template's number.
  const auto shownTitle = [&] { return page->view()->actionBar()->options().title; };
  EXPECT_EQ(shownTitle(), QStringLiteral("انتخاب قالب"));
  choose(page, 2);
  EXPECT_EQ(shownTitle(), QStringLiteral("قالب 2"));
}

TEST_F(InstagramTest, ABodyEntersWithItsTransitionAndEndsItWhole) {
  // SetUp switched transitions off, so this turns them on again, and does so before the page
  // opens. The effect on the editor marks the running fade; it has to be removed at the end and
  // not just left at full opacity.
  app::InstagramView::animate = true;
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 1);
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(editor->graphicsEffect(), nullptr) << "fading in";
  EXPECT_TRUE(repotest::waitFor([&] { return editor->graphicsEffect() == nullptr; }));
}

// The pager opens on the file's cover, wherever it stands among the photos; on the first photo
// when the cover is none of them.
TEST_F(InstagramTest, TheEditorOpensOnTheCover) {
  const auto stored = app->fileRepository().findByServerId(kInstaSale);
  ASSERT_TRUE(stored);
  const std::vector<std::string> photos{"http://127.0.0.1:9/a.jpg", "http://127.0.0.1:9/b.jpg", "http://127.0.0.1:9/c.jpg"};
  // The cover is matched against the list of photos: the third photo gives index 2 and the second
  // index 1. A file without a cover, or with one that is not in the list, falls back to index 0.
  const struct {
    std::optional<std::string> cover;
    int shown;
  } cases[] = {{photos[2], 2}, {photos[1], 1}, {std::nullopt, 0}, {"http://127.0.0.1:9/gone.jpg", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cover.value_or("none"));
    // The editor is built straight from a state made by hand, with no page or state holder, so the
    // documents and the cover can be set freely on a copy of the stored file. Only the photo's
    // index is checked, so no picture has to arrive.
    app::InstagramState state;
    state.status = InstagramStatus::normal;
    state.templateNumber = 2;
    state.user = app->accountRepository().getCurrentUserModel();
    auto file = std::make_shared<localdb::File>(*stored->file());
    file->documents = photos;
    file->cover = c.cover;
    state.file = localdb::FileModel(file);
    auto* editor = new ImageTemplate(state, 600, window.get());
    editor->show();
    QApplication::processEvents();
    EXPECT_EQ(editor->photoShown(), c.shown);
    // The window is its parent, but deleting the editor here keeps one round's editor from
    // standing in the window during the next.
    delete editor;
  }
}

// A file with photos opens on its first photo; every cell shows its whole text, the build year's
// "سال ساخت 1400" in the narrowest cell as well, made smaller rather than cut.
TEST_F(InstagramTest, TheEditorOpensOnTheFilesPhotoAndEveryCellShowsItsWholeText) {
  const auto stored = app->fileRepository().findByServerId(kInstaSale);
  ASSERT_TRUE(stored);
  for (const bool photos : {true, false}) {
    SCOPED_TRACE(photos);
    app::InstagramState state;
    state.status = InstagramStatus::normal;
    state.templateNumber = 2;
    state.user = app->accountRepository().getCurrentUserModel();
    auto file = std::make_shared<localdb::File>(*stored->file());
    // Whether the file has documents decides how filePictures starts: on with one photo, off with
    // none. Both rounds are needed to show that the default follows the file.
    file->documents = photos ? std::vector<std::string>{"http://127.0.0.1:9/photo.jpg"} : std::vector<std::string>{};
    auto info = std::make_shared<localdb::FileInfo>();
    info->buildYear = 1400;
    file->info.setTarget(info);
    state.file = localdb::FileModel(file);
    auto* editor = new ImageTemplate(state, 600, window.get());
    editor->show();
    QApplication::processEvents();
    EXPECT_EQ(editor->options().filePictures, photos);
    // The box says what the picture shows.
    auto* pictures = editor->findChild<app::SimpleCheckBoxItem*>(QStringLiteral("instagramOptionB0"));
    ASSERT_TRUE(pictures);
    // The box must agree with the option from the start. If it did not, the user's first tap would
    // act on a value other than the one shown.
    EXPECT_EQ(pictures->checkBox()->value(), photos);
    EXPECT_EQ(editor->controller(8)->text(), QStringLiteral("سال ساخت 1400"));
    for (int slot = 1; slot <= 8; ++slot) {
      QLineEdit* cell = editor->controller(slot);
      // The text is measured with the cell's own font, after any shrinking, and must leave 4
      // pixels of the width free: a cell 100 wide may hold a text of at most 96.
      EXPECT_LE(cell->fontMetrics().horizontalAdvance(cell->text()), cell->width() - 4) << slot;
    }
    delete editor;
  }
}

TEST_F(InstagramTest, OptionRowsShowTheirParts) {
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->pictureWidth(), 700);
  EXPECT_EQ(editor->picture()->size(), QSize(700, 700));
  EXPECT_FALSE(editor->firstRowLabels().contains(QStringLiteral("لایه تاریک")));
  // The two helpers are not opposites. Each asks something of the entire range, so a range in
  // which only some cells are visible fails both.
  const auto shown = [&](int from, int to) {
    for (int slot = from; slot <= to; ++slot)
      if (!editor->controller(slot)->isVisible()) return false;
    return true;
  };
  const auto hidden = [&](int from, int to) {
    for (int slot = from; slot <= to; ++slot)
      if (editor->controller(slot)->isVisible()) return false;
    return true;
  };
  // The first two rows, slots 1 to 8, are there without any option. Slots 9 to 19, which take in
  // the extra rows, the prices and the code, stay hidden until asked for.
  EXPECT_TRUE(shown(1, 8));
  EXPECT_TRUE(hidden(9, 19));

  // A tap on "ردیف سوم".
  QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("instagramOptionA0")), Qt::LeftButton);
  // In template 1 the first option switches the third row alone; in the upright templates the same
  // option switches the third and fourth rows together.
  EXPECT_TRUE(editor->options().thirdRow);
  EXPECT_TRUE(shown(9, 12));
  EXPECT_TRUE(hidden(13, 16));

  app::ImageTemplateOptions fourthOnly;
  fourthOnly.fourthRow = true;
  fourthOnly.darkLayer = true;
  // This set does not name the third row, so the row just switched on by the tap goes away. The
  // fourth row stands at y 102 although the third above it is hidden.
  editor->setOptions(fourthOnly);
  EXPECT_TRUE(hidden(9, 12));
  EXPECT_TRUE(shown(13, 16));
  EXPECT_EQ(editor->controller(13)->y(), 102);
  EXPECT_FALSE(editor->darkLayer()->isVisible()) << "template 1 has no dark layer";

  // Price without code keeps 70 between the price boxes; code alone shows only its box.
  app::ImageTemplateOptions price;
  price.price = true;
  editor->setOptions(price);
  QWidget* part = editor->priceRow(0);
  QWidget* whole = editor->priceRow(2);
  EXPECT_TRUE(part->isVisible() && whole->isVisible());
  EXPECT_FALSE(editor->priceRow(1)->isVisible());
  // The gap is measured from the right edge of the left box to the left edge of the right one. It
  // comes to 80, the same as the width of the code's box when that is shown alone below.
  EXPECT_EQ(part->x() - (whole->x() + whole->width()), 80);
  // The price boxes end 75 above the bottom of the picture, at 625, and the right one is flush
  // with the right edge, at 700.
  EXPECT_EQ(part->y() + part->height(), 700 - 75);
  EXPECT_EQ(part->x() + part->width(), 700);
  app::ImageTemplateOptions code;
  code.code = true;
  editor->setOptions(code);
  EXPECT_FALSE(part->isVisible() || whole->isVisible());
  EXPECT_TRUE(editor->priceRow(1)->isVisible());
  EXPECT_EQ(editor->priceRow(1)->width(), 80);

  // The custom text sits in the middle of template 1.
  app::ImageTemplateOptions custom;
  custom.customText = true;
  editor->setOptions(custom);
  QWidget* box = editor->customTextBox();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->width(), 350);
  // The expected middle is computed with QRect as well, so both sides round the same way: for a
  // height of 700 the centre is (0 + 699) / 2 = 349.
  EXPECT_EQ(box->geometry().center().y(), QRect(0, 0, 700, 700).center().y());

  // Tapping a cell selects its whole text, ready to be retyped.
  QLineEdit* city = editor->controller(1);
  // Keyboard focus needs an active window; without this call hasFocus would stay false after the
  // click.
  QApplication::setActiveWindow(window.get());
  QTest::mouseClick(city, Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return city->hasFocus() && city->selectedText() == city->text(); }));
  // Typing replaces the selection, so the cell holds exactly the two digits. Had the text not been
  // selected, they would have been added to it.
  QTest::keyClicks(city, QStringLiteral("12"));
  EXPECT_EQ(city->text(), QStringLiteral("12"));
  // A text edit is a scroll area whose mouse events arrive at its viewport, so the click goes
  // there. The comparison holds for a text of one paragraph, because a selection marks paragraph
  // breaks with another character than toPlainText does.
  QTest::mouseClick(editor->customText()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] {
    return editor->customText()->textCursor().selectedText() == editor->customText()->toPlainText();
  }));
}

TEST_F(InstagramTest, TheExtraFieldOfTheUprightTemplatesSetsBothRows) {
  InstagramPage* page = openSale();
  for (int number = 2; number <= 4; ++number) {
    SCOPED_TRACE(number);
    ImageTemplate* editor = choose(page, number);
    ASSERT_NE(editor, nullptr);
    // Upright templates are five quarters as high as they are wide: 700 x 5 / 4 = 875.
    EXPECT_EQ(editor->picture()->size(), QSize(700, 875));
    EXPECT_EQ(editor->firstRowLabels(), (QStringList{"فیلد اضافه", "متن دلخواه", "لایه تاریک"}));
    app::ImageTemplateOptions third;
    third.thirdRow = true;
    editor->setOptions(third);
    EXPECT_FALSE(editor->controller(9)->isVisible()) << "one row alone is not the extra field";
    // Only the third row is on at this point, and the tap turns both on. The option therefore
    // counts as on only when both rows are, and one row alone is treated as off.
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("instagramOptionA0")), Qt::LeftButton);
    EXPECT_TRUE(editor->options().thirdRow && editor->options().fourthRow);
    for (int slot = 9; slot <= 16; ++slot) EXPECT_TRUE(editor->controller(slot)->isVisible()) << slot;
    EXPECT_EQ(editor->controller(9)->x(), 0);
    // The right side of a QRect is its last pixel, so 699 means flush with the edge of a picture
    // 700 wide. Slot 1 is at the right and slot 9 starts at the left edge.
    EXPECT_EQ(editor->controller(1)->geometry().right(), 699);
    EXPECT_EQ(editor->controller(1)->y(), 50);
    QTest::mouseClick(editor->findChild<QWidget*>(QStringLiteral("instagramOptionA2")), Qt::LeftButton);
    EXPECT_TRUE(editor->darkLayer()->isVisible());
    // The custom text stands centred at the top edge.
    editor->setOptions({false, false, true});
    EXPECT_EQ(editor->customTextBox()->y(), 0);
    // Goes back to the chooser, since the next round has to click another card there.
    page->view()->back();
    QApplication::processEvents();
  }
}

TEST_F(InstagramTest, PicturesPickedForTheBackgroundAndThePortraitShow) {
  QTemporaryDir pictures;
  ASSERT_TRUE(pictures.isValid());
  QImage red(40, 40, QImage::Format_RGB32);
  // One plain colour makes the later pixel check independent of how the picture is scaled or
  // cropped to fill the ground.
  red.fill(QColor(0xFF0000));
  const QString path = pictures.filePath(QStringLiteral("red.png"));
  ASSERT_TRUE(red.save(path));

  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 1);
  ASSERT_NE(editor, nullptr);
  // A tap on the ground between the rows opens the picker; the chosen file becomes the ground.
  QTest::mouseClick(editor->picture(), Qt::LeftButton, {}, QPoint(350, 350));
  QFileDialog* picker = editor->backgroundPicker();
  ASSERT_NE(picker, nullptr);
  // Sending the dialog's own signal stands for the user's choice, so the test takes the same path
  // as a real pick without operating the file dialog.
  emit picker->fileSelected(path);
  EXPECT_EQ(editor->backgroundPicture(), path);
  EXPECT_EQ(editor->picture()->grab().toImage().pixelColor(350, 350), QColor(0xFF0000));

  QTest::mouseClick(editor->portraitView(), Qt::LeftButton, {}, QPoint(32, 32));
  ASSERT_NE(editor->portraitPicker(), nullptr);
  emit editor->portraitPicker()->fileSelected(path);
  EXPECT_EQ(editor->portrait(), path);

  // A picture from the disk is taken as a downloaded one: an SVG (even named .png, a blurred
  // one 4096 wide took minutes to draw) or one past the pixel cap is refused with a word, and
  // what was chosen before stays.
  const QString svg = pictures.filePath(QStringLiteral("blur.png"));
  {
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content is SVG while the name ends in .png, so a check of the suffix alone would let it
    // through.
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='4096'><rect width='4096' height='4096' "
            "fill='blue'/></svg>");
  }
  const QString huge = pictures.filePath(QStringLiteral("huge.bmp"));
  // The header names 10001 x 10000 pixels, 100,010,000 in all, while the file itself stays tiny.
  // The size can thus be refused from the header before any pixel is read.
  ASSERT_TRUE(testsupport::writeBmpHeaderOnly(huge, 10001, 10000));
  for (const QString& refused : {svg, huge}) {
    SCOPED_TRACE(refused.toStdString());
    editor->setBackgroundPicture(refused);
    // Both places are tried with each refused file, and both must still hold the red picture
    // chosen earlier.
    editor->setPortrait(refused);
    EXPECT_EQ(editor->backgroundPicture(), path);
    EXPECT_EQ(editor->portrait(), path);
    EXPECT_TRUE(repotest::waitFor([&] {
      for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("toast") && w->accessibleName() == app::Luban::refusedText())
          return true;
      return false;
    }));
  }

  // A picker still open when the editor ends goes with it; its pick changes nothing.
  editor->pickBackground();
  // The QPointer follows the dialog without owning it and turns null once the dialog is deleted,
  // which is how the test sees that the picker ended together with the editor.
  QPointer<QFileDialog> late = editor->backgroundPicker();
  ASSERT_TRUE(late);
  page->view()->back();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(late.isNull());
}

// One rule wherever a picture is picked from the disk: a file's picture, an image template's
// background, a cropped avatar. A photo past the pixel cap is reduced for each of them; a BMP that
// names more pixels than it holds, which nothing can reduce, and an SVG are refused by each in the
// same words.
TEST_F(InstagramTest, APicturePastThePixelCapIsReducedForEveryUseOrRefusedInTheSameWords) {
  ASSERT_NO_FATAL_FAILURE(maximize());
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 3);
  ASSERT_NE(editor, nullptr);
  // The cap is read from the deployment, not written out, and the assertion below it makes sure
  // the photo still exceeds it if the setting changes.
  const qint64 cap = platform::Deployment::current().pictureDownload.maxPixels;
  QTemporaryDir pictures;
  const QString photo = pictures.filePath(QStringLiteral("photo.jpg"));
  {
    // Just past the cap: 6400 x 6400 is 40,960,000 pixels.
    QImage big(6400, 6400, QImage::Format_Grayscale8);
    big.fill(90);
    ASSERT_GT(qint64(big.width()) * big.height(), cap);
    ASSERT_TRUE(big.save(photo, "JPEG", 80));
  }
  const QString hollow = pictures.filePath(QStringLiteral("hollow.bmp"));
  ASSERT_TRUE(testsupport::writeBmpHeaderOnly(hollow, 10001, 10000));
  const QString svg = pictures.filePath(QStringLiteral("drawing.png"));
  {
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='9000' height='9000'><rect width='9000' height='9000'/></svg>");
  }
  // Toasts already there are marked; a refusal is a toast in the words, not marked.
  const auto markToasts = [] {
    // A toast stays up for a while, so one from an earlier case can still be there when the next
    // begins. The mark keeps it from being taken for a new refusal.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("toast")) w->setProperty("seen", true);
  };
  const auto refused = [] {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("toast") && !w->property("seen").toBool() &&
          w->accessibleName() == app::Luban::refusedText())
        return true;
    return false;
  };
  // An invalid size, as a reader gives for a picture it cannot read, does not count as fitting.
  // The product is computed in 64 bits so that large sides cannot overflow it.
  const auto fits = [cap](const QSize& size) { return size.isValid() && qint64(size.width()) * size.height() <= cap; };

  // Each use takes the picture (true) or not (false); what it took is within the cap.
  const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> uses = {
      {"a file's picture",
       [&](const QString& path) {
         auto media = std::make_shared<app::MediaModel>();
         media->type = app::MediaType::image;
         media->localUrl = path;
         app::UploadController controller;
         app::UploadImageView::Options options;
         options.repository = app.get();
         app::UploadImageView tile(media, &controller, options);
         const auto address = QCoro::waitFor(controller.upload({}));
         if (!address) return false;
         // Sorting by time puts the newest file first, so first() is the one just prepared even
         // when earlier cases left theirs in the folder. Its size is asked of QImageReader, which
         // usually need not decode the picture for that.
         const QStringList sent = QDir(app::FileUtil::supportDir() + QStringLiteral("/temp"))
                                      .entryList({QStringLiteral("img_*")}, QDir::Files, QDir::Time);
         EXPECT_FALSE(sent.isEmpty()) << "sent as it was";
         if (!sent.isEmpty())
           EXPECT_TRUE(fits(QImageReader(app::FileUtil::supportDir() + QStringLiteral("/temp/") + sent.first()).size()));
         return true;
       }},
      {"a template's background",
       [&](const QString& path) {
         editor->setBackgroundPicture(path);
         // Waits for either outcome, so a refusal ends the wait at once instead of using up the
         // minute allowed for reducing a large photo. The editor is shared by the three cases, but
         // their paths differ, so the photo kept from the first is not mistaken for a later one.
         repotest::waitFor([&] { return editor->backgroundPicture() == path || refused(); }, 60000);
         return editor->backgroundPicture() == path;
       }},
      {"an avatar to crop",
       [&](const QString& path) {
         auto bloc = app::makeBloc<app::ImageCropperBloc>();
         bloc->add(app::ImageCropperInitialEvent{path});
         repotest::waitFor([&] { return bloc->state().image.has_value() || refused(); }, 60000);
         if (!bloc->state().image) return false;
         // What the cropper holds is encoded bytes, so they are decoded here to learn the size of
         // the reduced picture.
         EXPECT_TRUE(fits(QImage::fromData(*bloc->state().image).size()));
         return true;
       }},
  };
  const struct {
    QString path;
    bool taken;
  } cases[] = {{photo, true}, {hollow, false}, {svg, false}};
  for (const auto& [use, take] : uses)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(use) + ": " + QFileInfo(c.path).fileName().toStdString());
      // Runs before each attempt, so that a refusal seen afterwards belongs to this use and this
      // file.
      markToasts();
      EXPECT_EQ(take(c.path), c.taken);
      // The wait must end as the case says. For a picture that was taken, 200 ms pass without a
      // refusal; for a refused one, the words have up to 5 seconds to appear.
      EXPECT_EQ(repotest::waitFor([&] { return refused(); }, c.taken ? 200 : 5000), !c.taken);
    }
}

TEST_F(InstagramTest, TheEditorRedrawsWhenTheMainWindowGainsFocus) {
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 3);
  ASSERT_NE(editor, nullptr);
  const int before = editor->redraws();
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(standIn.get(), &activate);
  EXPECT_EQ(editor->redraws(), before + 1);
}

// ---- saving ----

TEST_F(InstagramTest, ANotMaximizedWindowSavesNothingAndOffersToMaximize) {
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 1);
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(standIn->isMaximized());
  // save() is a coroutine, and waitFor runs the event loop until it ends. The dialog is still open
  // afterwards, so save() does not wait for the user's answer.
  QCoro::waitFor(editor->save());
  ASSERT_NE(app::ModalRoute::top(), nullptr);
  EXPECT_EQ(dialogText("messageDialogButton"), QStringLiteral("بزرگ کردن"));
  EXPECT_TRUE(dialogText("messageDialogMessage").contains(QStringLiteral("لذا جهت بهبود کیفیت تصویر نهایی")));
  EXPECT_TRUE(written(documents()).isEmpty());
  EXPECT_TRUE(written(downloads()).isEmpty());
  QTest::mouseClick(app::ModalRoute::top()->findChild<app::FButton*>(QStringLiteral("messageDialogButton")), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return standIn->isMaximized(); }));
  // The button only maximizes the window. It does not go on to save, so the user has to press save
  // again.
  EXPECT_TRUE(written(documents()).isEmpty());
}

TEST_F(InstagramTest, AMaximizedWindowWritesThePictureOnceToDocumentsAndSaysWhere) {
  ASSERT_NO_FATAL_FAILURE(maximize());
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 1);
  ASSERT_NE(editor, nullptr);
  editor->setPaletteColor(4);  // green
  QCoro::waitFor(editor->save());
  ASSERT_EQ(written(documents()).size(), 1);
  const QString name = written(documents()).front();
  // The file name is nothing but digits, at least 16 of them, followed by the extension.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{16,}\\.png$")).match(name).hasMatch()) << name.toStdString();
  EXPECT_TRUE(written(downloads()).isEmpty()) << "one file, in one folder";
  ASSERT_EQ(editor->saved().size(), 1u);
  EXPECT_EQ(editor->saved().front().second, QDir(documents()).filePath(name));
  EXPECT_EQ(dialogText("messageDialogButton"), QStringLiteral("باز کردن"));
  EXPECT_TRUE(dialogText("messageDialogMessage").contains(ImageTemplate::savedText()));
  // The path on a line of its own, marked to read as written inside the Persian message.
  EXPECT_TRUE(dialogText("messageDialogMessage").contains(platform::pathAsWritten(QDir(documents()).filePath(name))))
      << "the message says where: " << dialogText("messageDialogMessage").toStdString();
  // Closed before the next save, because dialogText and the clicks look at the topmost dialog
  // only.
  app::ModalRoute::top()->pop();

  // The colours read back from the picture: the ground and the two info rows.
  const QImage image(QDir(documents()).filePath(name));
  const qreal ratio = editor->picture()->devicePixelRatioF();
  // The picture is saved at the screen's pixel density: 700 by 700 at a ratio of 1 and 1400 by
  // 1400 at 2. The points read below are scaled by the same ratio.
  ASSERT_EQ(image.size(), QSize(700, 700) * ratio);
  // All three points lie 3 pixels from the left edge, away from the middle of the cells. The first
  // is on the ground at half height; the others, at y 646 and 677, fall in the two info rows.
  EXPECT_EQ(image.pixelColor(QPoint(3, 350) * ratio), QColor(0xE8F5E9));
  EXPECT_EQ(image.pixelColor(QPoint(3, 700 - 39 - 15) * ratio), QColor(0x4CAF50));
  EXPECT_EQ(image.pixelColor(QPoint(3, 700 - 8 - 15) * ratio), QColor(0x2E7D32));

  // A second save is a second file.
  QCoro::waitFor(editor->save());
  // The second save follows right after the first and must still get a name of its own, otherwise
  // it would overwrite the first file and the count would stay at 1.
  EXPECT_EQ(written(documents()).size(), 2);
  EXPECT_TRUE(written(downloads()).isEmpty());
  app::ModalRoute::top()->pop();

  // The post size: the same picture drawn 1080 by 1080, its rows where they stand on screen.
  QCoro::waitFor(editor->save(ImageTemplate::kPostWidth));
  ASSERT_EQ(editor->saved().size(), 3u);
  const QImage post(editor->saved().back().first);
  // The post size is exact and does not depend on the screen's pixel density, unlike the plain
  // save above.
  ASSERT_EQ(post.size(), QSize(1080, 1080));
  // Maps a point of the 700 wide picture to the post: 350 becomes 540, and the rows' 646 and 677
  // become 996 and 1044 after integer division.
  const auto at = [](int x, int y) { return QPoint(x * 1080 / 700, y * 1080 / 700); };
  EXPECT_EQ(post.pixelColor(at(3, 350)), QColor(0xE8F5E9));
  EXPECT_EQ(post.pixelColor(at(3, 700 - 39 - 15)), QColor(0x4CAF50));
  EXPECT_EQ(post.pixelColor(at(3, 700 - 8 - 15)), QColor(0x2E7D32));
  app::ModalRoute::top()->pop();

  // An upright template is W by 5W/4; in a window 600 wide, W is the window's width.
  InstagramPage* narrow = openSale(600);
  EXPECT_EQ(narrow->view()->inset(), 0);
  ImageTemplate* upright = choose(narrow, 2);
  ASSERT_NE(upright, nullptr);
  QCoro::waitFor(upright->save());
  ASSERT_EQ(upright->saved().size(), 1u);
  // With no inset the picture takes the full 600, and its height is 600 x 5 / 4 = 750.
  EXPECT_EQ(QImage(upright->saved().front().first).size(), QSize(600, 750) * ratio);
  app::ModalRoute::top()->pop();
  // Its post size is upright too, whatever the window's width; the button says which.
  auto* postButton = upright->findChild<app::FButton*>(QStringLiteral("instagramSavePost"));
  ASSERT_NE(postButton, nullptr);
  EXPECT_TRUE(postButton->text().contains(QStringLiteral("1080 × 1350"))) << postButton->text().toStdString();
  QTest::mouseClick(postButton, Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return upright->saved().size() == 2u; }));
  // The width is fixed at 1080, so the height follows from the template's shape: 1080 x 5 / 4 =
  // 1350.
  EXPECT_EQ(QImage(upright->saved().back().first).size(), QSize(1080, 1350));
}

// "باز کردن" of the saved message opens the picture itself; where no program shows pictures the
// user is told so, with where the picture is, and offered its folder, as the exports do.
TEST_F(InstagramTest, OpeningTheSavedPictureOpensItOrSaysNoProgramShowsIt) {
  QList<QUrl> asked;
  bool files = true;
  const app::Utility::SystemOpener kept = app::Utility::systemOpener();
  // Stands in for the system's opener: it records each request, answers that folders open, and
  // lets files say whether a program for the picture exists.
  app::Utility::systemOpener() = [&](const QUrl& url) {
    asked << url;
    return QFileInfo(url.toLocalFile()).isDir() || files;
  };
  // The opener is static, and the one set above refers to this test's local variables. Restoring
  // it in a destructor also covers the early return of a failed ASSERT, after which the references
  // would dangle.
  struct Restore {
    app::Utility::SystemOpener kept;
    ~Restore() { app::Utility::systemOpener() = kept; }
  } restore{kept};
  const auto sheet = mainshelves::shownConfirmSheet;
  const auto says = mainshelves::labelSays;
  ASSERT_NO_FATAL_FAILURE(maximize());
  ImageTemplate* editor = choose(openSale(), 1);
  ASSERT_NE(editor, nullptr);
  // Leaves with the dialog's button already pressed. The ASSERT inside ends only the lambda, so
  // both calls are wrapped to end the test too.
  const auto saveAndOpen = [&] {
    QCoro::waitFor(editor->save());
    ASSERT_EQ(dialogText("messageDialogButton"), QStringLiteral("باز کردن"));
    QTest::mouseClick(app::ModalRoute::top()->findChild<app::FButton*>(QStringLiteral("messageDialogButton")), Qt::LeftButton);
  };

  ASSERT_NO_FATAL_FAILURE(saveAndOpen());
  const QString picture = editor->saved().back().first;
  ASSERT_TRUE(repotest::waitFor([&] { return !asked.isEmpty(); }));
  EXPECT_EQ(asked, (QList<QUrl>{QUrl::fromLocalFile(picture)})) << "the picture, not its folder";
  QApplication::processEvents();
  EXPECT_EQ(sheet(), nullptr);

  files = false;
  // Cleared so that the second round counts from zero: the picture is asked for first and refused,
  // then the folder after the offer is accepted, which makes two.
  asked.clear();
  ASSERT_NO_FATAL_FAILURE(saveAndOpen());
  QWidget* offer = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] { return (offer = sheet()) != nullptr; }));
  EXPECT_TRUE(says(offer, app::SavedFileOpener::noProgramTitle()));
  // The sheet shows the path with the platform's own separators, so the expected text is converted
  // in the same way.
  EXPECT_TRUE(says(offer, QDir::toNativeSeparators(editor->saved().back().first)));
  auto* folder = offer->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
  ASSERT_NE(folder, nullptr);
  QTest::mouseClick(folder, Qt::LeftButton, {}, folder->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked.back(), QUrl::fromLocalFile(documents()));
}

TEST_F(InstagramTest, ADocumentsFolderThatCannotBeWrittenShowsTheError) {
  ASSERT_NO_FATAL_FAILURE(maximize());
  // A plain file where the folder should be.
  QFile blocker(home->filePath(QStringLiteral("Documents")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  InstagramPage* page = openSale();
  ImageTemplate* editor = choose(page, 4);
  ASSERT_NE(editor, nullptr);
  QCoro::waitFor(editor->save());
  ASSERT_NE(app::ModalRoute::top(), nullptr);
  EXPECT_TRUE(dialogText("messageDialogMessage").contains(ImageTemplate::failedText()));
  EXPECT_TRUE(editor->saved().empty());
  // A failed save is not redirected to the other folder, and saved() lists only pictures that were
  // really written.
  EXPECT_TRUE(written(downloads()).isEmpty());
}

// Opened over the file's details in a window, the chooser names the window while it is on top;
// back from it, the window names the file again.
TEST_F(InstagramTest, BackFromTheChooserInAWindowNamesTheFileOnTheTaskbar) {
  const auto file = app->fileRepository().findByServerId(kInstaSale);
  const QString code = QString::fromStdString(file->getAutoFileCode());
  const QString label = QString::number(file->file()->label);
  testwindow::OwnWindow own(QStringLiteral("file_details"), code, QStringLiteral("/details"), QStringLiteral("file"),
                            label);
  app::WindowEntry* entry = own.entry;
  ASSERT_NE(entry, nullptr);
  InstagramPage* page = nullptr;
  const QString query = InstagramOpenModel{localId(kInstaSale)}.toJson();
  // The second route hands the page it creates to the local variable as well, since the router
  // gives the test no direct pointer to it. The routes refer to local variables, so the page is
  // pushed while those are alive.
  std::vector<app::Route> routes{
      app::Route{QStringLiteral("file_details"), QStringLiteral("/details"), {}, app::RouteArg::none,
                 [](const app::RouteMatch&) { return new QWidget; }},
      app::Route{QStringLiteral("instagram"), QStringLiteral("/instagram"), {}, app::RouteArg::none,
                 [&](const app::RouteMatch&) { return page = new InstagramPage(*app, query); }}};
  auto* router = new app::Router(routes, QStringLiteral("/details"), QStringLiteral("instagram-window"), own.scope.get());
  ASSERT_TRUE(router->pushNamed(QStringLiteral("instagram")));
  ASSERT_NE(page, nullptr);
  // Named as the details name it once the chooser is on top.
  app::WindowManagerTaskbar::instance().updateWindowTitle(entry->id, QStringLiteral("قالب استوری فایل ") + code,
                                                          QStringLiteral("instagram"), QStringLiteral("icon"));
  // The chooser has to be up before back() is called. From the editor, back() returns to the
  // chooser; from the chooser it leaves the page, so the depth drops to 1 and the details page is
  // on top again.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == InstagramStatus::selectTemplate; }));
  page->view()->back();
  EXPECT_EQ(router->depth(), 1);
  // All three parts are checked, because the update above replaced the title, the icon's name and
  // its kind together. The name goes back to the file's label and the title to its code.
  EXPECT_EQ(entry->title, code);
  EXPECT_EQ(entry->iconName, label);
  EXPECT_EQ(entry->iconKind, QStringLiteral("file"));
}

// ---- shots ----

TEST_F(InstagramTest, Shots) {
  // Kept so that the root can be put back at the end; it is static and other tests use it too.
  const QString assets = app::UtilityLookups::assetsRoot();
  app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    // Tall enough for the upright templates and their controls without scrolling.
    window->resize(760, 1200);
    InstagramPage* page = openSale(760, 1200);
    shot(page, QStringLiteral("instagram_chooser"));
    for (int number = 1; number <= 4; ++number) {
      ImageTemplate* editor = choose(page, number);
      ASSERT_NE(editor, nullptr);
      everythingOn(editor);
      app::ColorCircle* chosen = editor->colorCircle(app::kTemplateBlue);
      // The check mark on the chosen colour fades in, so the shot waits until it is fully there;
      // otherwise the picture would depend on timing.
      ASSERT_TRUE(repotest::waitFor([&] { return chosen->checkOpacity() == 1; }));
      shot(page, QStringLiteral("instagram_template_%1").arg(number));
      if (number == 1) {
        standIn->showNormal();
        QCoro::waitFor(editor->save());
        shot(window.get(), QStringLiteral("instagram_not_maximized"));
        // Closes the offer before the second save, so that the next shot shows only the saved
        // message.
        app::ModalRoute::top()->pop();
        ASSERT_NO_FATAL_FAILURE(maximize());
        QCoro::waitFor(editor->save());
        shot(window.get(), QStringLiteral("instagram_saved"));
        app::ModalRoute::top()->pop();
      }
      page->view()->back();
      QApplication::processEvents();
    }
    // The day page is gone before the palette changes, so the night round builds its own page with
    // the new colours and no old one remains in the window.
    pages.clear();
  }
  app::UtilityLookups::setAssetsRoot(assets);
}

}  // namespace
