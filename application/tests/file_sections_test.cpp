// The file editor's sections below the form over a signed-in small world of the server double:
// districts and hashtags with their choosers, the description's line ends, the value buttons,
// the assignment, the label, the option rows and the location; and the closing of the editor's
// window, which asks as the back control does.

#include <QDesktopServices>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "app/navigation/shell.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/dialog/visit_dialog.h"
#include "app/common/util/statics.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/create/file_sections.h"
#include "calendar/date_util.h"
#include "common_typing.h"
#include "file_editor_test_bed.h"
#include "local_database/dao/user_dao.h"
#include "repository/district_repository.h"
#include "repository/hashtag_repository.h"

#include <gtest/gtest.h>

namespace {

using app::FilePage;
using app::FileSection;
using app::FileSectionKind;

// Finds a page's entry by kind and casts it to the section class the caller names. Null has two
// meanings: the page has no entry of that kind, or the entry is of another class than T. The first
// match decides, as a failed cast returns at once and does not look further.
template <class T = FileSection>
T* section(FilePage* page, FileSectionKind kind) {
  for (FileSection* s : page->sectionEntries())
    if (s->kind() == kind) return dynamic_cast<T*>(s);
  return nullptr;
}

// Looks a widget up by object name inside the topmost modal route. It gives null both when no
// route is open and when the open one has no such child, so tests can poll it while a dialog
// opens. A check that a button is missing therefore means something only after another widget of
// the same dialog has been found.
QWidget* top(const char* name) {
  app::ModalRoute* route = app::ModalRoute::top();
  return route ? route->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

class FileSectionsTest : public fileeditor::FilePageWorld {
 protected:
  // Changes the signed-in user as stored, before a page reads it.
  void changeUser(const std::function<void(localdb::User&)>& change) {
    // This is a copy, so what the callback changes reaches nobody until save writes it.
    // setCurrentUser is handed no user, so it has to follow the save. The dereference needs
    // somebody to be signed in already.
    localdb::User user = *app->accountRepository().getCurrentUser();
    change(user);
    app->folvanDatabase().getDao<localdb::UserDao>().save(user);
    app->folvanDatabase().setCurrentUser();
  }
};

// Runs handleEnter on plain strings, with no page or widget. Every bare line feed gets its
// carriage return, not just the one before the caret, and a space goes between two breaks in a
// row. An empty first line gets none, as the first row shows. In the fourth row "x\n\ny\n" becomes
// x, CR LF, space, CR LF, y, CR LF, and the caret moves from 2 to 1 + 2 + 1 + 2 = 6, just before
// the y.
TEST(FileDescription, EnterLeavesCarriageReturnsAndASpaceOnEmptyLines) {
  using app::FileDescriptionSection;
  // An empty `out` means handleEnter leaves the text alone. The 0 beside it in `outCaret` is a
  // filler that is not compared.
  const struct {
    QString text;
    int caret;
    std::optional<QString> out;
    int outCaret;
  } cases[] = {
      {QStringLiteral("\n"), 1, QStringLiteral("\r\n"), 2},
      {QStringLiteral("\r\n\n"), 3, QStringLiteral("\r\n \r\n"), 5},  // Enter twice: the caret at the end
      {QStringLiteral("a\nb"), 2, QStringLiteral("a\r\nb"), 3},
      {QStringLiteral("x\n\ny\n"), 2, QStringLiteral("x\r\n \r\ny\r\n"), 6},
      {QStringLiteral("a\r\n"), 3, std::nullopt, 0},  // already in shape
      {QStringLiteral("ab\n"), 2, std::nullopt, 0},    // the caret is not after a line feed
      {QString(), 0, std::nullopt, 0},
      {QStringLiteral("\n"), 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto got = FileDescriptionSection::handleEnter(c.text, c.caret);
    // Fatal on purpose: past this line both sides are known to agree on having a value, so the
    // single test of `got` below also covers the dereference of `c.out`.
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.text.toStdString();
    if (!got) continue;
    EXPECT_EQ(got->first, *c.out) << c.text.toStdString();
    EXPECT_EQ(got->second, c.outCaret) << c.text.toStdString();
  }
}

// The argument of open chooses between an offer (false) and a request (true), and choose then sets
// the property whose kind decides the sections.
TEST_F(FileSectionsTest, AnOfferAndARequestShowTheirSectionsInOrder) {
  using K = FileSectionKind;
  FilePage* offer = open(false);
  ASSERT_TRUE(offer);
  choose(offer, 1);
  std::vector<K> kinds;
  for (FileSection* s : offer->sectionEntries()) kinds.push_back(s->kind());
  // The expected list comes from the same class that the page belongs with, so this shows that the
  // page follows kindsFor. The two checks after it are what pin the actual first and last kinds.
  EXPECT_EQ(kinds, FileSection::kindsFor(1));
  EXPECT_EQ(kinds.front(), K::hashtags);
  EXPECT_EQ(kinds.back(), K::miniMap);
  // Nothing attached yet: the media entry keeps its place but shows nothing.
  EXPECT_TRUE(section(offer, K::media)->isHidden());
  EXPECT_FALSE(section(offer, K::mapButton)->isHidden());

  // Another property of the same kind keeps the sections, and what was typed in them.
  auto* description = section<app::FileDescriptionSection>(offer, K::description);
  // The section's address is compared before and after. A rebuilt section would be a new object
  // without the typed text, so the same pointer shows that the widget was kept.
  offer->bloc().add(app::FilePropertySelectedEvent{50});
  EXPECT_EQ(section<app::FileDescriptionSection>(offer, K::description), description);
  pages->pop();

  FilePage* request = open(true);
  ASSERT_TRUE(request);
  choose(request, 5);
  ASSERT_EQ(request->sectionEntries().size(), 10);
  EXPECT_EQ(request->sectionEntries().front()->kind(), K::districts);
  // For a request the two map kinds have no entry at all, so the helper returns null. That differs
  // from the offer's media entry, which exists and is hidden.
  EXPECT_FALSE(section(request, K::miniMap));
  EXPECT_FALSE(section(request, K::mapButton));
}

TEST_F(FileSectionsTest, DistrictChipsChooserAndCreationByAManager) {
  FilePage* page = open(true);
  ASSERT_TRUE(page);
  choose(page, 5);
  auto* districts = section<app::FileTagSection>(page, FileSectionKind::districts);
  ASSERT_TRUE(districts);
  EXPECT_EQ(districts->height(), 130);
  // Copied by value, because the events below change the bloc's state while the test still needs
  // the offered entries to compare with.
  const auto offered = page->bloc().state().districts;
  ASSERT_GE(offered.size(), 2u);

  // The event goes straight to the bloc, and the chips are read on the next line without waiting.
  // The test relies on the section being updated before add returns. Two chips raise the height
  // from 130 to 250.
  page->bloc().add(app::FileDistrictsSelectedEvent{std::vector<localdb::District>{offered[0], offered[1]}});
  EXPECT_EQ(districts->chipTitles(), (QStringList{QString::fromStdString(*offered[0].title),
                                                   QString::fromStdString(*offered[1].title)}));
  EXPECT_EQ(districts->height(), 250);

  // The chooser opens with the section's choice, and a manager may create there.
  districts->openChooser();
  ASSERT_TRUE(repotest::waitFor([] { return top(app::TagDialogNames::submit) != nullptr; }));
  EXPECT_TRUE(top(app::TagDialogNames::create));
  app::ModalRoute::top()->pop();
  // The chooser has to be gone before the section is clicked again, and the log is emptied after
  // that, so the count below covers just the click on the cross.
  ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() == nullptr; }));
  log->events.clear();

  // The cross of a chip removes that district.
  auto* cross = districts->findChild<QWidget*>(QStringLiteral("fileTagChipRemove"));
  ASSERT_TRUE(cross);
  // Both chips have a cross of this name and findChild returns one of them. The state checked
  // below shows that it is the first chip's: offered[0] goes and offered[1] stays.
  QTest::mouseClick(cross, Qt::LeftButton);
  EXPECT_EQ(log->count("FileDistrictRemovedEvent"), 1);
  EXPECT_EQ(page->bloc().state().selectedDistricts, std::vector<localdb::District>{offered[1]});
  // A widget given to deleteLater remains a child until its DeferredDelete event is delivered.
  // Sending those events here makes sure that a chip dropped that way is gone before the titles
  // are read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(districts->chipTitles(), QStringList{QString::fromStdString(*offered[1].title)});

}

// A manager creates a district or hashtag in the editor's chooser, and the editor goes before the
// server answers. The answer is stored and touches nothing that went (the sanitizer build sees
// every access).
class FileChooserAnswerTest : public FileSectionsTest {
 protected:
  // The choosers reach the root repository through the interface's root, which this page has
  // not: they are handed the test's.
  void SetUp() override {
    // A fatal failure inside the base SetUp returns from that function alone. The wrapper stops
    // this one as well, so the hook is not replaced on a half-built world.
    ASSERT_NO_FATAL_FAILURE(FileSectionsTest::SetUp());
    previousRoot = app::shell::repositoryHook();
    // The hook is shared by the whole process and the lambda holds `this`, so it must not outlive
    // the fixture. The repository is looked up at each call, not when the hook is set.
    app::shell::repositoryHook() = [this](const QWidget*) { return app.get(); };
  }
  void TearDown() override {
    // Put back before the base class tears its world down, so that no chooser can reach this
    // fixture's repository through the hook from here on.
    app::shell::repositoryHook() = previousRoot;
    FileSectionsTest::TearDown();
  }
  std::function<repository::ApplicationRepository*(const QWidget*)> previousRoot;

  // Opens the chooser of `kind` on a new request and sends the name of a new entry, whose answer
  // the server holds.
  void createHeld(FileSectionKind kind, const QString& name) {
    // The name of the server path serves twice: it selects which POST is held, and below it
    // selects whose requests are counted.
    const std::string path = kind == FileSectionKind::districts ? "district" : "hashtag";
    // Set before the page opens, so the rule is in place well before the POST is sent. The request
    // stays held until the test deletes the faults. The assertions in this helper leave just the
    // helper, which is why its callers wrap it in ASSERT_NO_FATAL_FAILURE.
    fault({{"path", path}, {"method", "POST"}, {"hold", true}});
    FilePage* page = open(true);
    ASSERT_TRUE(page);
    choose(page, 5);
    auto* tags = section<app::FileTagSection>(page, kind);
    ASSERT_TRUE(tags);
    tags->openChooser();
    ASSERT_TRUE(repotest::waitFor([] { return top(app::TagDialogNames::create) != nullptr; }));
    // Looks the widget up anew at every tap, since the dialog may have changed in between, and
    // then runs the pending events so that the next step sees the result.
    const auto tap = [](const char* name) {
      QTest::mouseClick(top(name), Qt::LeftButton, {}, top(name)->rect().center());
      QCoreApplication::processEvents();
    };
    // The create button is tapped twice. The first tap comes before the name is typed, the second
    // sends it.
    tap(app::TagDialogNames::create);
    app::testing::typeText(qobject_cast<app::FSearchBar*>(top(app::TagDialogNames::search))->lineEdit(), name);
    tap(app::TagDialogNames::create);
    // Once this holds, the request is with the server and unanswered, which is the moment at which
    // both tests take the editor away.
    ASSERT_TRUE(repotest::waitFor([&] { return requests(QString::fromStdString(path)).size() == 1; }));
  }
};

TEST_F(FileChooserAnswerTest, TheEditorsWindowClosedWithTheChooser) {
  const QString name = QStringLiteral("شهرک غرب");
  ASSERT_NO_FATAL_FAILURE(createHeld(FileSectionKind::districts, name));
  log->events.clear();
  // Destroys the window with the editor and the chooser in it, so no modal route is left while the
  // request is still pending.
  window.reset();
  ASSERT_FALSE(app::ModalRoute::top());
  world.del(QStringLiteral("faults"));  // lets the held request go on
  // Stored, the answer has been handed on in the same step: none of it reaches an editor.
  ASSERT_TRUE(repotest::waitFor([&] { return app->districtRepository().findByTitle(name.toStdString()).has_value(); }));
  EXPECT_EQ(log->count("FileDistrictsSelectedEvent"), 0) << "the answer reached the closed editor";
}

TEST_F(FileChooserAnswerTest, TheEditorClosedUnderItsOpenChooser) {
  const QString name = QStringLiteral("لوکس");
  ASSERT_NO_FATAL_FAILURE(createHeld(FileSectionKind::hashtags, name));
  log->events.clear();
  // The editor's router goes (a reset); the chooser over the window stays open.
  delete pages.data();
  // Unlike in the test before, the chooser outlives the editor here. It receives the answer
  // itself, with the section that opened it already gone.
  ASSERT_TRUE(app::ModalRoute::top());
  world.del(QStringLiteral("faults"));
  ASSERT_TRUE(repotest::waitFor([&] { return app->hashtagRepository().findByTitle(name.toStdString()).has_value(); }));
  // The chooser closes once it has handed the new hashtag on.
  EXPECT_TRUE(repotest::waitFor([] { return !app::ModalRoute::top(); })) << "created, the chooser closes";
  EXPECT_EQ(log->count("FileHashtag"), 0) << "the answer reached the closed editor";
}

TEST_F(FileSectionsTest, HashtagChipsFollowTheStateAndTheirCrossRemovesOne) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* hashtags = section<app::FileTagSection>(page, FileSectionKind::hashtags);
  ASSERT_TRUE(hashtags);
  const auto offered = page->bloc().state().hashtags;
  ASSERT_FALSE(offered.empty());
  page->bloc().add(app::FileHashtagsSelectedEvent{{offered[0]}});
  EXPECT_EQ(hashtags->chipTitles(), QStringList{QString::fromStdString(*offered[0].title)});
  log->events.clear();
  // With a single hashtag chosen, its cross must leave the selection empty.
  QTest::mouseClick(hashtags->findChild<QWidget*>(QStringLiteral("fileTagChipRemove")), Qt::LeftButton);
  EXPECT_EQ(log->count("FileHashtagRemovedEvent"), 1);
  EXPECT_TRUE(page->bloc().state().selectedHashtags.empty());
  hashtags->openChooser();
  ASSERT_TRUE(repotest::waitFor([] { return top(app::TagDialogNames::submit) != nullptr; }));
  EXPECT_TRUE(top(app::TagDialogNames::create));
}

TEST_F(FileSectionsTest, PressingEnterTwiceInTheDescription) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* description = section<app::FileDescriptionSection>(page, FileSectionKind::description);
  ASSERT_TRUE(description);
  QPlainTextEdit* edit = description->field()->textEdit();
  ASSERT_TRUE(edit);
  edit->setFocus();
  app::testing::typeText(edit, QStringLiteral("نما"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Return);
  // Three letters, a break, the space on the empty line and another break make 3 + 2 + 1 + 2 = 8
  // characters. The first Enter gives the letters and one CR LF, and the second adds the space and
  // the next pair.
  const QString expected = QStringLiteral("نما\r\n \r\n");
  EXPECT_EQ(page->bloc().state().descriptionController->text, expected);
  // The caret is measured against the widget's own text, not against `expected`: a QTextDocument
  // counts a line break as one position, so offsets in the CR LF text do not apply to it.
  EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size()) << "the caret after the break";
}

TEST_F(FileSectionsTest, DateVisitAndTheArchivedTitle) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* date = section<app::FileValueSection>(page, FileSectionKind::date);
  auto* visit = section<app::FileValueSection>(page, FileSectionKind::visit);
  ASSERT_TRUE(date && visit);
  EXPECT_EQ(date->title(), QStringLiteral("تاریخ ثبت"));
  EXPECT_EQ(date->value(), calendar::DateUtil::getDate(page->bloc().state().fileModel->file()->date));
  EXPECT_EQ(visit->title(), QStringLiteral("ساعت بازدید"));
  EXPECT_EQ(visit->value(), QStringLiteral("انتخاب کنید"));

  // These writes go straight into the file that the state holds, and no event tells the sections.
  // The rebuild event below makes them read it again: trade type 9 switches the title to the
  // archive date, and date 0 counts as not chosen.
  page->bloc().state().fileModel->file()->tradeType = 9;
  page->bloc().state().fileModel->file()->date = 0;
  page->bloc().add(app::FileRebuildEvent{});
  EXPECT_EQ(date->title(), QStringLiteral("تاریخ بایگانی"));
  EXPECT_EQ(date->value(), QStringLiteral("انتخاب کنید"));

  log->events.clear();
  date->tap();
  ASSERT_TRUE(repotest::waitFor([] { return top(app::FDatePicker::submitName) != nullptr; }));
  // Submitted without picking a day. The file's date was 0, so a value above 0 can only come from
  // what the picker started with.
  QTest::mouseClick(top(app::FDatePicker::submitName), Qt::LeftButton);
  EXPECT_EQ(log->count("FileDateSelectedEvent"), 1);
  EXPECT_GT(page->bloc().state().fileModel->file()->date, 0) << "opened at the current moment";

  visit->tap();
  // Waiting for a name that belongs to the visit dialog also covers the change from the date
  // picker, as top searches the topmost route alone.
  ASSERT_TRUE(repotest::waitFor([] { return top(app::VisitDialog::submitName) != nullptr; }));
  QTest::mouseClick(top(app::VisitDialog::submitName), Qt::LeftButton);
  EXPECT_EQ(log->count("FileVisitSelectedEvent"), 1);
  EXPECT_EQ(visit->value(), QStringLiteral("مشخص شده"));
}

TEST_F(FileSectionsTest, AssigningToTheManagerOrAnAgent) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* assign = section<app::FileValueSection>(page, FileSectionKind::assign);
  ASSERT_TRUE(assign);
  ASSERT_FALSE(assign->isHidden()) << "the manager of an agency with agents";
  EXPECT_EQ(assign->value(), QStringLiteral("مدیر"));
  const auto agents = app->accountRepository().getUserAgents(page->bloc().state().user->manager());
  ASSERT_FALSE(agents.empty());

  // Opens the menu anew and taps one row. Row 0 is the manager and agent n stands at row n + 1,
  // hence one row more than there are agents.
  const auto pick = [&](int row) {
    assign->tap();
    EXPECT_TRUE(repotest::waitFor([] { return top("menuDialogRows") != nullptr; }));
    const auto rows = top("menuDialogRows")->findChildren<app::SimpleMenuWidget*>();
    ASSERT_EQ(rows.size(), qsizetype(agents.size() + 1));
    EXPECT_EQ(rows[0]->model().title, QStringLiteral("مدیر"));
    QTest::mouseClick(rows[row], Qt::LeftButton);
  };
  // Row 1 is agents[0]. A full name may be missing, and the button then shows an empty text.
  pick(1);
  auto agent = page->bloc().state().fileModel->file()->agent.target();
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->id, agents[0].id);
  EXPECT_EQ(assign->value(), QString::fromStdString(agents[0].fullName.value_or(std::string())));
  pick(0);
  // The manager is not stored as an agent: choosing that row clears the target, and an empty
  // target is shown as the manager.
  EXPECT_FALSE(page->bloc().state().fileModel->file()->agent.target());
  EXPECT_EQ(assign->value(), QStringLiteral("مدیر"));
}

TEST_F(FileSectionsTest, TheLabelIsTheFilesFirstAndThenTheTappedOne) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* label = section<app::FileLabelSection>(page, FileSectionKind::label);
  ASSERT_TRUE(label);
  ASSERT_EQ(label->circles().size(), 6);
  // The row starts with label 6 and has label 3 at index 3, which fits six circles counting down:
  // 6 - 3 = 3.
  EXPECT_EQ(label->circles().front()->objectName(), QStringLiteral("fileLabel_6"));
  log->events.clear();
  QTest::mouseClick(label->circles()[3], Qt::LeftButton);  // label 3
  EXPECT_EQ(log->count("FileLabelChangedEvent"), 1);
  EXPECT_EQ(page->bloc().state().fileModel->file()->label, 3);
  EXPECT_EQ(label->label(), 3);
  EXPECT_TRUE(label->circles()[3]->isSelected());
  // Changes the file behind the section's back and announces it. The section goes on showing the
  // tapped label, so label() is its own choice and not a view of the file.
  page->bloc().state().fileModel->file()->label = 5;
  page->bloc().add(app::FileRebuildEvent{});
  EXPECT_EQ(label->label(), 3) << "later states do not change it";
}

TEST_F(FileSectionsTest, OptionRowsFollowTheUserAndTheFile) {
  using Row = app::FileOptionsSection::Row;
  // Has to run before open. The user gets both a Telegram channel and active SMS, so that all four
  // rows are there to be checked.
  changeUser([](localdb::User& user) {
    auto info = std::make_shared<localdb::PersonalInfo>();
    info->telegram = "@agency_channel";
    user.info.setTarget(info);
    user.sms_active = true;
  });
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* options = section<app::FileOptionsSection>(page, FileSectionKind::options);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->rows(), (std::vector<Row>{Row::telegram, Row::isPrivate, Row::archive, Row::sms}));

  // Edit pages: a stored file has no archive and SMS rows, a draft without a server id has.
  app::FileState edit = page->bloc().state();
  // `edit` is a copy of the page's state and `stored` a copy of its file, so the page itself keeps
  // its rows for the clicks further down.
  edit.pageType = app::FilePageType::fileEdit;
  auto stored = std::make_shared<localdb::File>(*edit.fileModel->file());
  stored->serverId = "5e0000000000000000000001";
  edit.fileModel = localdb::FileModel(stored);
  EXPECT_EQ(app::FileOptionsSection::rowsFor(edit), (std::vector<Row>{Row::telegram, Row::isPrivate}));
  // The model was built from this same shared pointer, so clearing the server id here is seen
  // through `edit` without setting the model again.
  stored->serverId.reset();
  EXPECT_EQ(app::FileOptionsSection::rowsFor(edit), (std::vector<Row>{Row::telegram, Row::isPrivate, Row::archive, Row::sms}));

  // A change sends all four flags: the changed one and the others as they are.
  QTest::mouseClick(options->row(Row::sms), Qt::LeftButton);
  QTest::mouseClick(options->row(Row::archive), Qt::LeftButton);
  const app::FileState& s = page->bloc().state();
  EXPECT_TRUE(s.sendSMS);
  EXPECT_TRUE(s.toArchive);
  EXPECT_FALSE(s.toTelegram);
  EXPECT_FALSE(s.fileModel->file()->isPrivate);
  // The third click must leave the earlier two flags standing. The state is fetched again for the
  // checks, not read through `s`, which was bound before this click.
  QTest::mouseClick(options->row(Row::isPrivate), Qt::LeftButton);
  EXPECT_TRUE(page->bloc().state().fileModel->file()->isPrivate);
  EXPECT_TRUE(page->bloc().state().sendSMS);
  EXPECT_TRUE(options->row(Row::isPrivate)->value());
}

TEST_F(FileSectionsTest, TheMapOpensAtTheUsersPointAndAPointHandedBackIsTheFilesLocation) {
  changeUser([](localdb::User& user) {
    auto location = std::make_shared<localdb::Location>();
    location->lat = 35.8;
    location->lng = 51.4;
    user.location.setTarget(location);
  });
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  auto* map = section<app::FileLocationSection>(page, FileSectionKind::miniMap);
  ASSERT_TRUE(map && map->map());
  EXPECT_EQ(map->map()->latLng(), (app::LatLng{35.8, 51.4}));
  // The map is centred on the user's point, but the file has no location of its own yet, so there
  // is no marker.
  EXPECT_FALSE(map->map()->showMarker());
  EXPECT_EQ(map->height(), 300);

  // Leaves two things behind: a callback in the shared result slot, and a route to the map page
  // with its settings as JSON in the `query` parameter. That parameter has to be percent-decoded
  // before it can be parsed.
  section<app::FileLocationSection>(page, FileSectionKind::mapButton)->selectLocation();
  ASSERT_TRUE(app::pageResultCallback());
  ASSERT_TRUE(pages->location().contains(QStringLiteral("/map?"))) << pages->location().toStdString();
  const QString query = QUrlQuery(QUrl(pages->location()).query()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
  const auto json = nlohmann::json::parse(query.toStdString());
  EXPECT_EQ(json["selectable"], true);
  // The map's own form of a point: longitude first.
  EXPECT_DOUBLE_EQ(json["place"]["coordinates"][1].get<double>(), 35.8);

  // Anything but a point changes nothing and empties the slot.
  log->events.clear();
  // The test plays the map page and calls the slot itself. Since any answer empties the slot, the
  // next try has to go through selectLocation again to fill it.
  app::pageResultCallback()(QVariant(QStringLiteral("nothing")));
  EXPECT_FALSE(app::pageResultCallback());
  EXPECT_EQ(log->count("FileLocationSelectedEvent"), 0);

  section<app::FileLocationSection>(page, FileSectionKind::mapButton)->selectLocation();
  app::pageResultCallback()(QVariant::fromValue(app::LatLng{35.71, 51.41}));
  EXPECT_FALSE(app::pageResultCallback());
  EXPECT_EQ(log->count("FileLocationSelectedEvent"), 1);
  ASSERT_TRUE(map->map());
  EXPECT_EQ(map->map()->latLng(), (app::LatLng{35.71, 51.41}));
  // The marker appears now because the point belongs to the file, which also takes the place of
  // the user's point as the centre.
  EXPECT_TRUE(map->map()->showMarker());
}

TEST(FileLocation, WithoutAnyPointTheMapOpensInTehran) {
  // A state built on its own, with nothing put into it, so centerOf has to fall back to its fixed
  // point.
  app::FileState state;
  EXPECT_EQ(app::FileLocationSection::centerOf(state), (app::LatLng{35.7219, 51.3347}));
  EXPECT_FALSE(app::FileLocationSection::hasLocation(state));
  EXPECT_FALSE(app::FileLocationSection::pointOf(QVariant()));
  QVariantMap point{{QStringLiteral("latitude"), 35.1}, {QStringLiteral("longitude"), 51.2}};
  // Besides a LatLng, pointOf accepts a map with `latitude` and `longitude`, while an invalid
  // QVariant gives no point.
  EXPECT_EQ(app::FileLocationSection::pointOf(point), (app::LatLng{35.1, 51.2}));
}

class AgentSectionsTest : public FileSectionsTest {
 protected:
  // Runs the same world under another role, so the test below differs from those above in the
  // user's rights alone.
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(AgentSectionsTest, AnAgentMayNeitherAssignNorCreateHashtags) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  EXPECT_FALSE(app::FileValueSection::canAssign(page->bloc().state()));
  // The entry is still in the page's list and is merely hidden, so the helper finds it.
  EXPECT_TRUE(section(page, FileSectionKind::assign)->isHidden());
  section<app::FileTagSection>(page, FileSectionKind::hashtags)->openChooser();
  ASSERT_TRUE(repotest::waitFor([] { return top(app::TagDialogNames::submit) != nullptr; }));
  // The wait for the submit button has shown that the chooser is open, so a null here really means
  // that it has no create button.
  EXPECT_FALSE(top(app::TagDialogNames::create));
}

// The window's own close button asks the pages of its router first (closeGuarded): the editor
// lets it close at once until the types are chosen, then only once the user agrees.
TEST_F(FileSectionsTest, ClosingTheEditorsWindowAsksOnceTheTypesAreChosen) {
  // This sheet is looked up among the window's children, by name, and not through ModalRoute as
  // the choosers are.
  const auto sheet = [this] {
    return window->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::sheetName));
  };
  int closed = 0;
  const auto close = [&closed] { ++closed; };
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  // False means that nobody was asked and the caller may close the window itself; the callback is
  // not run. True means that the question is on screen and the callback waits for the answer.
  // `closed` therefore stays 0 here and after cancel, and becomes 1 on confirm.
  EXPECT_FALSE(app::closeGuarded(pages, close)) << "nothing chosen: the window may close";
  choose(page, 1);
  ASSERT_TRUE(app::closeGuarded(pages, close));
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::cancelName)), Qt::LeftButton);
  // The first sheet must be gone before the second request, or the next wait would find the old
  // one.
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
  EXPECT_EQ(closed, 0) << "cancel keeps the window";
  ASSERT_TRUE(app::closeGuarded(pages, close));
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
}

}  // namespace
