// The notes page and the editors as widgets over a signed-in world: wide and narrow layouts, what
// a user below manager level is offered, the task menu; and their day and night pictures in
// <build>/application/widget-shots/.

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "app/app/app.h"
#include "app/app/routes.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/note/dialog/task_assign_dialog.h"
#include "app/note/model/note_open_models.h"
#include "app/note/note_create_page.h"
#include "app/note/note_page.h"
#include "app/note/util/note_util.h"
#include "contrast_check.h"
#include "main_shelves_test_bed.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"

using app::FColors;
using app::NotePage;

namespace {

// Server ids of two tasks the signed-in world serves. Tests find them through findByServerId,
// since the local ids are given when the tasks are stored.
const std::string kUndoneTask = "5e000000000000000000a101";
const std::string kFinishedTask = "5e000000000000000000a103";

// Holds one page and one editor at a time, both placed by hand inside the router. A test that
// opens a second one deletes the first, because the pointers here are the only handles TearDown
// has.
class NotePageWorld : public mainshelves::SignedInScreen {
 protected:
  // Notes and tasks are fetched before any page exists, so openPage finds them already stored. The
  // wraps are needed because a fatal assertion returns only from the function it stands in:
  // without them the set-up would go on after a failed sign-in.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().getNotes(1)).succeeded());
    ASSERT_TRUE(repotest::await(app->initialRepository().getTasks(1)).succeeded());
    // Without animation a sheet or page stands in its final place after one short wait. The three
    // switches are static and so shared by every test in the process; TearDown turns them on
    // again.
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    NotePage::animate = false;
  }
  // Takes things down from the outside in: menus, page, editor, then deletions still queued, and
  // the signed-in world last, since the page and the editors were built on its app.
  void TearDown() override {
    for (QMenu* menu : window->findChildren<QMenu*>())
      menu->close();
    if (page) {
      // The bloc is caught before the page goes, as it can't be asked for afterwards. It may end
      // later than the page, so the wait runs until the QPointer turns null.
      QPointer<app::NoteBloc> bloc = &page->bloc();
      delete page.data();
      repotest::waitFor([&] { return bloc.isNull(); });
    }
    // A test that deleted its editor itself left this QPointer null, and deleting null does
    // nothing.
    delete editor.data();
    // Runs the deleteLater requests still queued, while the app those objects may refer to is
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::pageResultCallback() = nullptr;
    app::ModalRoute::animate = true;
    app::FScaffold::animate = true;
    NotePage::animate = true;
    SignedInScreen::TearDown();
  }
  // Sizes the window, then the router, then the page, each from the one before. It returns void
  // because it asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when the page
  // doesn't load.
  void openPage(int width, int height = 800) {
    window->resize(width, height);
    router->resize(window->size());
    page = new NotePage(*app);
    page->setParent(router);
    page->setGeometry(router->rect());
    page->show();
    // The page is usable once its bloc reports the normal status; cards read earlier could be
    // missing. The short wait after it lets the layout settle.
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::NoteStatus::normal; }));
    QTest::qWait(20);
  }
  // Puts the editor over whatever the router already holds, such as an open notes page, and
  // remembers it for TearDown. An earlier editor must be deleted first, or it stays in the router
  // with nothing pointing to it.
  void showEditor(QWidget* widget) {
    editor = widget;
    widget->setParent(router);
    widget->setGeometry(router->rect());
    widget->show();
    widget->raise();
  }
  // Searches the whole window and gives null when no widget has the name, so a test that uses the
  // result directly relies on the page being open.
  QWidget* named(const char* name) const { return window->findChild<QWidget*>(QLatin1String(name)); }
  // Goes from server id to local id and compares that with the card's recordId property. Only the
  // cards of the current tab are looked at, so the tab that lists the task must be chosen first;
  // otherwise the answer is null.
  QWidget* taskCard(const std::string& serverId) const {
    const auto task = app->taskRepository().findByServerId(serverId);
    for (QWidget* card : page->cards())
      if (task && card->property("recordId").toLongLong() == task->id) return card;
    return nullptr;
  }
  // Clicks the menu button of the task's card and hands back the menu the page then holds. Null
  // means that the card or its button wasn't found, or that the click opened nothing.
  QMenu* openMenuOf(const std::string& serverId) {
    QWidget* card = taskCard(serverId);
    if (!card) return nullptr;
    auto* dots = card->findChild<QWidget*>(QStringLiteral("taskMenuButton"));
    if (!dots) return nullptr;
    QTest::mouseClick(dots, Qt::LeftButton);
    return page->taskMenu();
  }

  // QPointers, because tests delete these widgets themselves: the pointer turns null by itself and
  // TearDown doesn't delete twice.
  QPointer<NotePage> page;
  QPointer<QWidget> editor;
};

// The same world signed in under an agent's role. The base asks for role() while setting up, so
// the override is all that differs.
class NotePageAgent : public NotePageWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

// A null menu gives an empty list, so a menu that didn't open fails the comparison with a readable
// difference instead of a crash.
QStringList entries(const QMenu* menu) {
  QStringList out;
  if (menu)
    for (const QAction* action : menu->actions()) out << action->text();
  return out;
}

}  // namespace

TEST_F(NotePageWorld, NineHundredIsWideAndOneLessIsNarrow) {
  ASSERT_NO_FATAL_FAILURE(openPage(900));
  EXPECT_TRUE(page->isWide());
  EXPECT_TRUE(named(NotePage::newNoteName)->isVisible());
  EXPECT_TRUE(named(NotePage::newTaskName)->isVisible());
  EXPECT_FALSE(named(NotePage::fabName)->isVisible());
  EXPECT_TRUE(named(NotePage::viewSwitchName)->isVisible());

  // The same page is resized, not built anew, so this also checks that an open page changes its
  // layout when the width crosses the limit.
  window->resize(899, 800);
  router->resize(window->size());
  page->setGeometry(router->rect());
  QTest::qWait(20);
  EXPECT_FALSE(page->isWide());
  EXPECT_TRUE(named(NotePage::fabName)->isVisible());
  EXPECT_FALSE(named(NotePage::newNoteName)->isVisible());
  EXPECT_FALSE(named(NotePage::viewSwitchName)->isVisible());
  EXPECT_TRUE(named("noteKindTabs")->isVisible());
}

// The two creation buttons share the bottom row (side by side from 1600 wide, one above the other
// below) from the page's first showing, before any later resize lays them out again.
TEST_F(NotePageWorld, TheCreationButtonsStandApartFromTheFirstShowing) {
  // One width on each side of the 1600 limit. A new page is opened for each, as a resize would lay
  // the buttons out again and hide a wrong first layout.
  for (const int width : {1800, 1200}) {
    SCOPED_TRACE(width);
    ASSERT_NO_FATAL_FAILURE(openPage(width));
    const QRect note = named(NotePage::newNoteName)->geometry();
    const QRect task = named(NotePage::newTaskName)->geometry();
    EXPECT_FALSE(note.intersects(task)) << "note " << note.x() << "," << note.y() << " " << note.width() << " task "
                                        << task.x() << "," << task.y() << " " << task.width();
    if (width == 1800) {
      EXPECT_EQ(note.top(), task.top());
      EXPECT_EQ(note.width(), task.width());
    } else {
      EXPECT_EQ(note.left(), task.left());
      // QRect::bottom() is the last row inside the rectangle: a button at top 700 and 40 high ends
      // at 739, so a next one starting at 740 passes, touching but not overlapping.
      EXPECT_LT(note.bottom(), task.top());
    }
    // The old page must be gone before the next round, or a lookup by name could find its buttons
    // instead of the new page's.
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// An empty list says so, by tab, and a search that finds nothing says that; a list with cards
// says nothing.
TEST_F(NotePageWorld, AnEmptyListSaysSo) {
  // One wide and one narrow width, as the two layouts are split at 900.
  for (const int width : {1200, 800}) {
    SCOPED_TRACE(width);
    ASSERT_NO_FATAL_FAILURE(openPage(width));
    QWidget* empty = named("noteListEmpty");
    ASSERT_NE(empty, nullptr);
    // The first number picks notes (0) or tasks (1), the second one of the two lists of that kind.
    // The trace shows them as one number: tasks with list 1 reads 11, notes with list 1 reads 1.
    for (int kind : {0, 1})
      for (int list : {0, 1}) {
        SCOPED_TRACE(kind * 10 + list);
        page->bloc().add(app::NotePageTypeEvent{kind, list});
        QApplication::processEvents();
        // Checked in both directions: the words show when there are no cards and are hidden when
        // there are some. The text is compared even while hidden, so it has to follow the tab in
        // either case.
        EXPECT_EQ(empty->isVisible(), page->cards().isEmpty());
        EXPECT_EQ(qobject_cast<QLabel*>(empty)->text(), NotePage::emptyText(kind, list, false));
      }
    page->bloc().add(app::NotePageTypeEvent{1, 1});
    // The search below proves something only if the list had cards before it.
    ASSERT_FALSE(page->cards().isEmpty()) << "the world has a done task";
    QTest::keyClicks(page->searchBar()->lineEdit(), QStringLiteral("zqxj"));
    // The list may follow the typing with a delay, so the test waits for the cards to go before it
    // reads the label.
    ASSERT_TRUE(repotest::waitFor([&] { return page->cards().isEmpty(); }));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(empty)->text(), NotePage::emptyText(1, 1, true));
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A card's body starts where its title does, at the right of the card: a short body's ink lies
// in the right half of its line.
TEST_F(NotePageWorld, ACardsBodyStartsAtTheRight) {
  ASSERT_NO_FATAL_FAILURE(openPage(1200));
  // The event carries no value and only switches to the other view, so it is sent only when the
  // grid is showing; sent blindly it could turn the list into a grid.
  if (page->bloc().state().viewType == 1) page->bloc().add(app::NoteViewTypeEvent{});  // one card a line
  int checked = 0;  // short bodies seen, on either tab
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    page->bloc().add(app::NotePageTypeEvent{kind, 1});
    QApplication::processEvents();
    for (QWidget* card : page->cards()) {
      auto* body = card->findChild<QLabel*>(QStringLiteral("noteBody"));
      ASSERT_NE(body, nullptr);
      // An empty body has no ink to measure, and in a label under 300 pixels even a short text
      // could fill more than half of the line.
      if (body->text().isEmpty() || body->width() < 300) continue;
      // The card's own picture of the body's place: the card paints the ground.
      const QImage ink = card->grab(QRect(body->mapTo(card, QPoint(0, 0)), body->size())).toImage();
      // The corner pixel stands for the ground; each pixel that differs from it counts as ink, and
      // left and right close in on the outermost columns of it.
      const QColor ground = ink.pixelColor(0, 0);
      int left = ink.width(), right = -1;
      for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
          if (ink.pixelColor(x, y) != ground) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      // In a label 400 wide, ink from 300 to 390 spans 90 and is checked: 300 lies beyond 200, so
      // it passes. Ink from 10 to 100 is just as short but fails. Ink from 20 to 390 spans more
      // than 200 and says nothing about the side, so it is skipped.
      if (right < 0 || right - left > ink.width() / 2) continue;  // empty, or a long body
      EXPECT_GT(left, ink.width() / 2) << "ink from " << left << " to " << right << " of " << ink.width();
      ++checked;
    }
  }
  // Guards against a run in which every body was skipped and nothing was measured.
  EXPECT_GT(checked, 0);
}

TEST_F(NotePageWorld, AManagerGetsTheWholeTaskMenu) {
  ASSERT_NO_FATAL_FAILURE(openPage(1200));
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  // The whole list is compared, so an extra entry or another order fails too.
  EXPECT_EQ(entries(openMenuOf(kUndoneTask)),
            (QStringList{QStringLiteral("ویرایش"), QStringLiteral("حذف"), QStringLiteral("تایید اتمام")}));
}

TEST_F(NotePageAgent, BelowManagerLevelNoNewTaskAndOnlyTheCompletion) {
  ASSERT_NO_FATAL_FAILURE(openPage(1200));
  EXPECT_FALSE(named(NotePage::newTaskName)->isVisible());
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  EXPECT_EQ(entries(openMenuOf(kUndoneTask)), (QStringList{QStringLiteral("تایید اتمام")}));

  // The narrow layout has one floating button for both tabs. For this role it is hidden on tasks
  // and comes back on notes, which shows that it follows the tab and isn't just missing.
  window->resize(800, 800);
  router->resize(window->size());
  page->setGeometry(router->rect());
  QTest::qWait(20);
  EXPECT_FALSE(named(NotePage::fabName)->isVisible()) << "no floating button on the tasks tab";
  page->bloc().add(app::NotePageTypeEvent{0, 0});
  EXPECT_TRUE(named(NotePage::fabName)->isVisible());
}

// ---- Pictures ----

class NoteShots : public NotePageWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // Everything that shapes a picture is set before a test opens a page: fonts, colours, the assets
  // folder and the records to be shown.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NotePageWorld::SetUp());
    app::loadFonts();
    // setColors follows the switch, because the colours are worked out for the mode set at that
    // moment.
    FColors::nightMode = GetParam();
    FColors::setColors();
    // The folder in use is kept so that TearDown can give it back to the tests that follow in the
    // same process.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(dir()));
    // A note for today with a file code, and a task with five assignees.
    const auto now = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(repotest::await(app->noteRepository().saveNote(now, "بازدید فایل #1024 با مشتری ساعت ۵", "#f9afa8",
                                                              std::nullopt, "قرار بازدید")));
    // A note with a title and no body, one minute (60000 ms) after the first, so the pictures also
    // show a card without text.
    ASSERT_TRUE(repotest::await(app->noteRepository().saveNote(now + 60000, "", "#e2f6d3", std::nullopt, "تماس مهم")));
    ASSERT_TRUE(repotest::await(app->taskRepository().saveTask(
        {repotest::kViceManager, repotest::kAgentAll, repotest::kAgentNone, "5e0000000000000000000003",
         "5e0000000000000000000006"},
        "پیگیری قرارداد فایل #2048", "#d3bfdb", std::nullopt, "پنج مشاور")));
  }
  // The colours and the assets folder are shared by the process, so they are put back to day and
  // to the saved folder for later tests.
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot(assets);
    FColors::nightMode = false;
    FColors::setColors();
    NotePageWorld::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // Writes the window as it stands to a file named by picture and mode: "task_menu" in the night
  // run becomes note_task_menu_night.png. Only a failed write fails the test here.
  void save(const QString& name) {
    QTest::qWait(80);
    // Pictures that are still loading show as spinners: wait for them (a picture never loaded
    // shows as it is).
    repotest::waitFor([&] {
      // Only visible images count, since a hidden one may not finish loading. The result of the
      // wait is ignored: after three seconds the picture is taken anyway.
      for (auto* image : window->findChildren<app::FNetworkImage*>())
        if (image->isVisible() && image->status() == app::FNetworkImage::Status::loading) return false;
      return true;
    }, 3000);
    const QString path =
        dir() + QStringLiteral("/note_%1_%2.png").arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    QPixmap picture = window->grab();
    // The task menu is a window of its own: drawn over the page where it stands.
    if (page && page->taskMenu() && page->taskMenu()->isVisible()) {
      QPainter painter(&picture);
      // The menu's position is in screen coordinates, so it is mapped into the window before it is
      // painted on the grabbed picture.
      painter.drawPixmap(window->mapFromGlobal(page->taskMenu()->pos()), page->taskMenu()->grab());
    }
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
  }
  // Closes every open route, not only the top one, so it also clears a dialog over a dialog. The
  // queued deletions are run as well, so that the next picture starts without leftovers.
  void closeModals() {
    for (auto* route : window->findChildren<app::ModalRoute*>()) route->close();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString assets;
};

TEST_P(NoteShots, TheNotesPageWideAndNarrowOnEveryTab) {
  ASSERT_NO_FATAL_FAILURE(openPage(1300, 800));
  {
    // The search field shows where it is: its edge stands out from the page (3:1), by night too,
    // where its fill is the page's own colour.
    const contrastcheck::Measure edge = contrastcheck::edgeAgainstGround(window.get(), page->searchBar());
    EXPECT_GE(edge.contrast, 3) << edge.ink.name().toStdString() << " on " << edge.ground.name().toStdString();
  }
  for (int kind : {0, 1})
    for (int list : {0, 1}) {
      page->bloc().add(app::NotePageTypeEvent{kind, list});
      save(QStringLiteral("wide_grid_%1%2").arg(kind).arg(list));
      // The chosen side tab's title (painted, not a label) stands out from the panel.
      auto* tab = window->findChild<QWidget*>(QStringLiteral("noteTab%1%2").arg(kind).arg(list));
      ASSERT_TRUE(tab);
      // The title is painted by the tab itself, so a strip is measured instead of a label: it
      // starts 50 pixels in and ends 54 before the right edge. A tab 300 wide is measured over 196
      // pixels, leaving out what is drawn near its ends.
      const QRect title(tab->mapTo(window.get(), QPoint(50, 0)), QSize(tab->width() - 104, tab->height()));
      const auto chosen = contrastcheck::measure(window->grab().toImage(), title);
      EXPECT_GE(chosen.contrast, 4.5) << "tab " << kind << list << ": " << chosen.ink.name().toStdString() << " on "
                                      << chosen.ground.name().toStdString();
      // Switched to the list for one picture and back again below, so that each tab of the loop
      // starts from the grid.
      page->bloc().add(app::NoteViewTypeEvent{});
      save(QStringLiteral("wide_list_%1%2").arg(kind).arg(list));
      page->bloc().add(app::NoteViewTypeEvent{});
    }
  {
    // A search that leaves nothing: the empty page's words read on its ground, by night as by day.
    page->bloc().add(app::NotePageTypeEvent{0, 0});
    QTest::keyClicks(page->searchBar()->lineEdit(), QStringLiteral("zqxj"));
    auto* empty = window->findChild<QLabel*>(QStringLiteral("noteListEmpty"));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(repotest::waitFor([&] { return empty->isVisible(); }));
    save(QStringLiteral("empty_search"));
    const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(window.get()), {QStringLiteral("noteListEmpty")});
    EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
    page->searchBar()->lineEdit()->clear();
    page->searchBar()->clear();
  }
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  ASSERT_TRUE(openMenuOf(kUndoneTask));
  save(QStringLiteral("task_menu"));
  // An open menu would be painted into the pictures that follow, as save draws it whenever it is
  // visible.
  page->taskMenu()->close();

  // The first task can be taken without a check: the menu above opened on a card of this same
  // list, so the list isn't empty.
  page->askRemoval(page->bloc().state().tasks.front().id, false);
  save(QStringLiteral("delete_sheet"));
  closeModals();
  page->askDone(page->bloc().state().tasks.front().id);
  save(QStringLiteral("done_dialog"));
  closeModals();

  // A copy of the list, so the dialog's assignees don't depend on the bloc's state staying as it
  // is.
  const auto tasks = page->bloc().state().tasks;
  app::TaskAssignDialog(QStringLiteral("اختصاص داده شده به"), tasks.front().assignedTo.toVector()).show(page);
  save(QStringLiteral("assignees_dialog"));
  closeModals();
  const auto done = app->taskRepository().findByServerId(kFinishedTask);
  ASSERT_TRUE(done);
  std::vector<localdb::User> by;
  // A task may have no known user who completed it; the dialog then gets an empty list instead of
  // a null user.
  if (auto user = done->completedBy.target()) by.push_back(*user);
  app::TaskAssignDialog(QStringLiteral("انجام شده توسط"), by, QString::fromStdString(done->description.value_or("")))
      .show(page);
  save(QStringLiteral("done_by_dialog"));
  closeModals();

  window->resize(800, 800);
  router->resize(window->size());
  page->setGeometry(router->rect());
  page->bloc().add(app::NotePageTypeEvent{0, 0});
  save(QStringLiteral("narrow_notes"));
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  save(QStringLiteral("narrow_tasks"));
}

// A task card in the narrowest grid (three columns just past 1000, two just past 900) shows its
// date chip whole beside four assignees: the faces overlap more, the time is never cut.
TEST_P(NoteShots, ATasksDateChipIsWholeInTheNarrowestGrid) {
  // Each width lies just past a round limit, where the cards of a new column count are at their
  // narrowest.
  for (const int width : {901, 1001, 1501}) {
    SCOPED_TRACE(width);
    ASSERT_NO_FATAL_FAILURE(openPage(width, 800));
    page->bloc().add(app::NotePageTypeEvent{1, 0});
    QTest::qWait(20);
    int chips = 0;
    for (QWidget* chip : window->findChildren<QWidget*>(QStringLiteral("noteChip"))) {
      // Hidden chips are passed over, as their widths need not come from a finished layout.
      if (!chip->isVisible()) continue;
      for (QLabel* text : chip->findChildren<QLabel*>()) {
        if (text->text().isEmpty()) continue;
        ++chips;
        // sizeHint is the width the whole text asks for; a label narrower than that would cut it.
        EXPECT_GE(text->width(), text->sizeHint().width()) << text->text().toStdString();
      }
    }
    // At least three texts must have been measured, or the check above could pass on an empty
    // grid.
    EXPECT_GE(chips, 3);
    if (width == 1001) save(QStringLiteral("narrowest_grid_tasks"));
    delete page.data();
  }
}

TEST_P(NoteShots, TheEditors) {
  window->resize(1000, 800);
  router->resize(window->size());
  // A default open model, passed as JSON, opens the editor for a new note.
  showEditor(new app::NoteCreatePage(*app, app::NoteCreateOpenModel{}.toJsonText()));
  save(QStringLiteral("editor_new"));
  {
    // The empty body's hint stands centred, where the text typed will.
    QPlainTextEdit* body = nullptr;
    for (auto* field : editor->findChildren<QPlainTextEdit*>())
      if (field->isVisible() && field->document()->isEmpty()) body = field;
    ASSERT_TRUE(body);
    const QImage picture = body->viewport()->grab().toImage();
    // The ground is taken near the bottom edge, and only the top half is searched for ink, so the
    // hint can't be mistaken for the ground.
    const QColor ground = picture.pixelColor(picture.width() / 2, picture.height() - 2);
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height() / 2; ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (contrastcheck::ratio(picture.pixelColor(x, y), ground) > 1.5) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, 0) << "no hint drawn";
    // The middle of the ink may be off by 5% of the width: in a field 900 wide it must fall
    // between 405 and 495.
    EXPECT_NEAR((left + right) / 2.0, picture.width() / 2.0, picture.width() * 0.05);
  }
  delete editor.data();

  // The set-up saved two notes, so there is one to take. Its fields are put into the open model
  // one by one, with an empty string for a colour, title or body it lacks.
  const auto note = app->noteRepository().searchNotes(true).front();
  app::NoteCreateOpenModel model;
  model.noteId = note.id;
  model.color = QString::fromStdString(note.color.value_or(""));
  model.date = note.alarmDate;
  model.title = QString::fromStdString(note.title.value_or(""));
  model.body = QString::fromStdString(note.body.value_or(""));
  auto* edited = new app::NoteCreatePage(*app, model.toJsonText());
  showEditor(edited);
  edited->bloc().add(app::NoteCreateTopicSelectEvent{3, QStringLiteral("پیگیری")});
  save(QStringLiteral("editor_edited"));
  delete editor.data();

  const auto task = app->taskRepository().searchTasks(false).front();
  auto* taskPage = new app::TaskCreatePage(*app, app::TaskCreateOpenModel{task.id}.toJsonText());
  showEditor(taskPage);
  // The task editor is given only an id and loads the task itself, so the picture waits for its
  // normal status.
  ASSERT_TRUE(repotest::waitFor([&] { return taskPage->bloc().state().status == app::TaskCreateStatus::normal; }));
  save(QStringLiteral("task_editor"));
}

// Each of the eleven note colours as a card's ground, in the mode of the run: the title, the text,
// a file link and the date chip read on every one; and the editor, whose page takes the colour, reads
// on every one with a topic chosen.
TEST_P(NoteShots, EveryNoteColourReadsOnItsCardAndInTheEditor) {
  static const char* const kStored[] = {"#f9afa8", "#f29f75", "#fff8b9", "#e2f6d3", "#b4ded4", "#d3e4ec",
                                        "#afccdc", "#d3bfdb", "#f5e2dc", "#e9e3d3", "#efeff1"};
  // Each colour gets its own time, a millisecond after the last, and its two notes share it.
  const auto now = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0; i < 11; ++i) {
    const std::string title = "رنگ " + std::to_string(i + 1);
    // One card with plain text, one whose text is a file link alone (measured on its own).
    ASSERT_TRUE(repotest::await(app->noteRepository().saveNote(now + i, "قرار با مالک", kStored[i], std::nullopt, title)));
    ASSERT_TRUE(repotest::await(app->noteRepository().saveNote(now + i, "#1024", kStored[i], std::nullopt, "")));
  }
  // Opened after the saves, and 1900 high so that all 22 cards (eleven colours, two notes each)
  // fit without scrolling.
  ASSERT_NO_FATAL_FAILURE(openPage(1500, 1900));
  page->bloc().add(app::NotePageTypeEvent{0, 1});
  // Laid out once the page has drawn its cards (later in a loaded or instrumented run).
  int shown = 0;
  repotest::waitFor([&] {
    shown = 0;
    // A card counts only when no part of it is cut off: one of 300 by 120 with its last 20 rows
    // out of view has a visible region 100 high and isn't counted. The count starts again at each
    // try, since the cards may have been replaced.
    for (QWidget* card : page->cards())
      if (card->visibleRegion().boundingRect().size() == card->size()) ++shown;
    return shown >= 22;
  });
  ASSERT_GE(shown, 22) << "every coloured card wholly in view";
  save(QStringLiteral("colours"));
  const auto illegible = contrastcheck::illegibleTexts(window.get());
  EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);

  window->resize(1000, 800);
  router->resize(window->size());
  for (int i = 0; i < 11; ++i) {
    auto* note = new app::NoteCreatePage(*app, app::NoteCreateOpenModel{}.toJsonText());
    showEditor(note);
    // The topic first: choosing one also sets its own colour.
    note->bloc().add(app::NoteCreateTopicSelectEvent{1, QStringLiteral("تنظیم قرارداد")});
    // The stored colour goes through getBackColor first, so the editor gets the ground that
    // belongs to the mode of the run.
    note->bloc().add(app::NoteCreateColorChangedEvent{app::getBackColor(QLatin1String(kStored[i]))});
    // Removes the form that was replaced. The wait below asks for exactly one first topic button,
    // and an old form still waiting for deletion would bring a second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The form made anew in the colour, laid out and shown.
    ASSERT_TRUE(repotest::waitFor([&] {
      const auto topics = note->findChildren<app::FButton*>(QStringLiteral("noteTopic1"));
      return topics.size() == 1 && topics.front()->isVisible() && topics.front()->width() > 10;
    }));
    QTest::qWait(30);
    // One picture is enough for the eye; the contrast is measured for all eleven.
    if (i == 2) save(QStringLiteral("editor_colour_3"));
    const auto unreadable = contrastcheck::illegibleTexts(note);
    EXPECT_TRUE(unreadable.empty()) << kStored[i] << contrastcheck::describe(unreadable);
    delete editor.data();
  }
}

// What an empty list says, and a dialog over a dialog: the page behind dimmed once.
TEST_P(NoteShots, AnEmptyListAndADialogOverADialog) {
  ASSERT_NO_FATAL_FAILURE(openPage(1300, 800));
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  QTest::keyClicks(page->searchBar()->lineEdit(), QStringLiteral("zqxj"));
  ASSERT_TRUE(repotest::waitFor([&] { return page->cards().isEmpty(); }));
  save(QStringLiteral("empty_search"));
  // The cards must be back before the next step, which takes the first task of the list.
  page->searchBar()->clear();
  ASSERT_TRUE(repotest::waitFor([&] { return !page->cards().isEmpty(); }));
  page->askDone(page->bloc().state().tasks.front().id);
  // Shown without closing the question before it, so that two routes are stacked over the page.
  app::TaskAssignDialog(QStringLiteral("اختصاص داده شده به"), page->bloc().state().tasks.front().assignedTo.toVector())
      .show(page);
  save(QStringLiteral("dialog_over_dialog"));
  closeModals();
}

// Runs each picture test twice, and the names end in "day" or "night" as the picture files do.
INSTANTIATE_TEST_SUITE_P(DayAndNight, NoteShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

// A note or a task being typed is not left without a question: the back action and the page's
// back arrow ask, and the page stays until the answer; with nothing typed they leave at once.
TEST_F(NotePageWorld, ANoteOrTaskBeingTypedAsksBeforeItIsLeft) {
  // The app's own route table is kept for its names, paths and arguments; only the builders are
  // replaced. The two editors are real, and the other pages are plain widgets, so the test needs
  // nothing from them.
  std::vector<app::Route> routes = app::routeTable(false);
  for (app::Route& route : routes) {
    if (route.name == QLatin1String("note_create"))
      route.build = [this](const app::RouteMatch& m) { return new app::NoteCreatePage(*app, std::get<QString>(m.argument)); };
    else if (route.name == QLatin1String("task_create"))
      route.build = [this](const app::RouteMatch& m) { return new app::TaskCreatePage(*app, std::get<QString>(m.argument)); };
    else
      route.build = [](const app::RouteMatch&) { return new QWidget; };
  }
  // The page under the editors, where the router starts. Leaving an editor brings the depth back
  // to 1.
  routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                              [](const app::RouteMatch&) { return new QWidget; }});
  QPointer<app::Router> pages = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("notes-test"), window.get());
  pages->resize(window->size());
  pages->show();
  // The back action is called without naming a router, so the shared key has to point at this one
  // while the test runs.
  app::Statics::routerKey = pages;
  // Opens an editor with an empty JSON object, so it starts blank, and waits for its title field,
  // known by the start of its placeholder. Null means that the route was refused or the field
  // didn't appear.
  const auto open = [&](const char* route) -> QLineEdit* {
    if (!pages->pushNamed(QLatin1String(route), {{QStringLiteral("query"), QStringLiteral("{}")}})) return nullptr;
    QLineEdit* title = nullptr;
    repotest::waitFor([&] {
      for (auto* field : pages->currentPage()->findChildren<QLineEdit*>())
        if (field->isVisible() && field->placeholderText().startsWith(QStringLiteral("عنوان"))) title = field;
      return title != nullptr;
    });
    return title;
  };
  for (const char* route : {"note_create", "task_create"}) {
    SCOPED_TRACE(route);
    ASSERT_TRUE(open(route));
    EXPECT_TRUE(app::handleBackAction());
    // Depth 1 is the home page alone, and 2 is an editor above it.
    EXPECT_EQ(pages->depth(), 1) << "nothing typed: left at once";

    QLineEdit* title = open(route);
    ASSERT_TRUE(title);
    title->setText(QStringLiteral("نیمه نوشته"));
    EXPECT_TRUE(app::handleBackAction());
    ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; }));
    EXPECT_EQ(pages->depth(), 2);
    // Dismissed without an answer, which must leave the page and the typed title in place for the
    // second way out.
    app::ModalRoute::top()->pop();
    // The old sheet must be gone first, or the wait after the back arrow would be met by it and
    // prove nothing.
    ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));

    QWidget* back = nullptr;
    for (QWidget* w : pages->currentPage()->findChildren<QWidget*>(QStringLiteral("actionBarBack")))
      if (w->isVisible()) back = w;
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    ASSERT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() != nullptr; }));
    EXPECT_EQ(pages->depth(), 2);
    QWidget* confirm = app::ModalRoute::top()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    // The confirmation is the one step that leaves the page. Both ends are checked: the editor is
    // gone from the router, and no sheet stays behind.
    EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == 1; }));
    EXPECT_TRUE(repotest::waitFor([&] { return app::ModalRoute::top() == nullptr; }));
  }
  // The key goes back to the fixture's router before this one is deleted, so that it doesn't point
  // at a router being destroyed.
  app::Statics::routerKey = router;
  delete pages.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
