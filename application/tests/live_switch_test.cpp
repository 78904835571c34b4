// Day and night switched while pages are open (a window kept beside the main screen, a page under
// it): each open page shows what the same page made after the switch shows, its texts stand out
// from their grounds, and what the user typed or scrolled to stays.

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/chat/chat_list_page.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/live_color.h"
#include "app/common/widget/text_label.h"
#include "app/contact/contact_list_view.h"
#include "app/file/create/file_open_model.h"
#include "app/file/create/file_event.h"
#include "app/file/create/file_page.h"
#include "app/file/details/file_details_page.h"
#include "app/file/filter/filter_page.h"
#include "app/file/filter/model/filter_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/view/file_list_view.h"
#include "app/file/note/file_note_page.h"
#include "app/file/note/model/file_note_open_model.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/note/model/note_open_models.h"
#include "app/note/note_create_page.h"
#include "app/note/note_page.h"
#include "app/profile/profile_page.h"
#include "app/settings/design/design_page.h"
#include "app/settings/main/settings_page.h"
#include "contrast_check.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/api/file_db_api.h"
#include "main_shelves_test_bed.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

void switchColors(bool night) {
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

// A view given FColors' own colour follows the mode; one given a copy, or given another colour
// by the page since, keeps it; a style sheet written from FColors is written again unless the
// page set another; and what runs after a switch runs with the new colours in place.
TEST(LiveColor, KeptColoursFollowTheModeUnlessTheViewChoseOthers) {
  switchColors(false);
  QWidget window;
  QLabel* own = app::textLabel(QStringLiteral("a"), 14, app::FColors::primaryTextColor, &window);
  const QColor copy = app::FColors::primaryTextColor;
  QLabel* copied = app::textLabel(QStringLiteral("b"), 14, copy, &window);
  QLabel* chosen = app::textLabel(QStringLiteral("c"), 14, app::FColors::primaryTextColor, &window);
  QPalette red = chosen->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  chosen->setPalette(red);
  auto* sheet = new QLabel(&window);
  app::setLiveStyleSheet(sheet, [] { return QStringLiteral("color: %1;").arg(app::FColors::cardTitle.name()); });
  auto* replaced = new QLabel(&window);
  app::setLiveStyleSheet(replaced, [] { return QStringLiteral("color: %1;").arg(app::FColors::cardTitle.name()); });
  replaced->setStyleSheet(QStringLiteral("color: red;"));
  QColor seenAfter;
  app::onColorSwitch(sheet, [&] { seenAfter = app::FColors::primaryBackground; });
  window.show();
  for (const bool night : {true, false}) {
    switchColors(night);
    const std::string mode = night ? "night" : "day";
    EXPECT_EQ(own->palette().color(QPalette::WindowText), app::FColors::primaryTextColor) << mode;
    EXPECT_EQ(copied->palette().color(QPalette::WindowText), QColor(Qt::black)) << mode;
    EXPECT_EQ(chosen->palette().color(QPalette::WindowText), QColor(Qt::red)) << mode;
    EXPECT_EQ(sheet->styleSheet(), QStringLiteral("color: %1;").arg(app::FColors::cardTitle.name())) << mode;
    EXPECT_EQ(replaced->styleSheet(), QStringLiteral("color: red;")) << mode;
    EXPECT_EQ(seenAfter, app::FColors::primaryBackground) << mode;
    const app::LiveColor live = app::FColors::cardBg, fixed = QColor(app::FColors::cardBg);
    EXPECT_EQ(live.value(), app::FColors::cardBg) << mode;
    EXPECT_TRUE(live.isLive());
    EXPECT_FALSE(fixed.isLive());
  }
}

const std::string kLiveSale = "5e0000000000000000001001";

// A sale apartment's form: its main inputs and a card of options.
const char* const kLiveForm = R"([
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام متقاضی", "input_type": 1, "max_length": 15, "filter": 0},
     {"id": 2, "key": "price_1", "parent_key": "price", "title": "قیمت کل", "request_title": "قیمت کل", "input_type": 2, "max_length": 15, "currency": 1, "filter": 0},
     {"id": 3, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 2, "max_length": 15, "filter": 0},
     {"id": 4, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 15, "filter": 0}]},
  {"trade_type": 1, "property_type": 50, "title": "امکانات", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "feature", "title": "آسانسور", "request_title": "آسانسور"},
               {"key": 2, "parent_key": "feature", "title": "پارکینگ", "request_title": "پارکینگ"}]}
])";

using Build = std::function<QWidget*()>;

struct LivePage {
  const char* name;
  Build build;
  const char* loaded = nullptr;  // a widget the page shows once its content came in
};

// The share of `switched`'s pixels whose colour the same page made in the new mode never shows: a
// ground, a text or a line left in the old mode's colour. Moving content (a list laid out a little
// otherwise, a time that ticked) keeps its colours and does not count.
double staleShare(const QImage& switched, const QImage& made) {
  QHash<QRgb, bool> shown;
  for (int y = 0; y < made.height(); ++y)
    for (int x = 0; x < made.width(); ++x) shown.insert(made.pixel(x, y) | 0xFF000000u, true);
  qint64 stale = 0;
  for (int y = 0; y < switched.height(); ++y)
    for (int x = 0; x < switched.width(); ++x)
      if (!shown.contains(switched.pixel(x, y) | 0xFF000000u)) ++stale;
  return double(stale) / (double(switched.width()) * switched.height());
}

class LiveSwitchTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::ModalRoute::animate = false;
    app::FileNotePage::animate = false;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kLiveForm));
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    pages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::FileNotePage::animate = true;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }

  std::int64_t saleId() { return app->fileRepository().findByServerId(kLiveSale)->file()->id; }

  // The sale's details, opened from its binder.
  app::FileDetailsPage* detailsOfTheSale() {
    app::FileDetailsOpenModel open;
    open.currentId = saleId();
    open.tradeType = 1;
    open.propertyType = 50;
    open.pageType = app::FileListPageType::folvan;
    return new app::FileDetailsPage(*app, open.toJsonText());
  }
  std::vector<LivePage> typicalPages() {
    return {
        {"settings", [this] { return new app::SettingsPage(*app); }},
        {"file list",
         [this] {
           const auto folvans = localdb::FolvanDbApi(app->folvanDatabase()).getAllFolvans();
           app::FileListOpenModel model;
           if (!folvans.empty())
             model = app::FileListOpenModel::fromFolvan(repository::FolvanModel(folvans.front(), app->folvanDatabase()));
           return new app::FileListView(*app, model.toJsonText());
         }},
        {"details",
         [this] { return detailsOfTheSale(); }},
        {"file notes", [this] { return new app::FileNotePage(*app, app::FileNoteOpenModel{saleId()}.toJsonText()); }},
        {"notes", [this] { return new app::NotePage(*app); }},
        {"chats", [this] { return new app::ChatListPage(*app); }, "chatListName"},
        {"contacts", [this] { return new app::ContactListPage(*app); }},
        {"profile", [this] { return new app::Profile(*app); }},
        {"appearance", [this] { return new app::DesignPage(*app); }},
        {"filter",
         [this] {
           app::FilterOpenModel open;
           open.tradeType = 1;
           open.propertyType = 50;
           return new app::FilterPage(*app, open.toJsonText());
         }},
    };
  }

  QWidget* show(const LivePage& live) {
    QWidget* page = live.build();
    page->setParent(window.get());
    page->setGeometry(0, 0, window->width(), window->height());
    page->show();
    pages.emplace_back(page);
    if (live.loaded)
      EXPECT_TRUE(repotest::waitFor([&] { return page->findChild<QWidget*>(QLatin1String(live.loaded)) != nullptr; }))
          << live.name << " never showed " << live.loaded;
    settle(page);
    return page;
  }
  // Lets the page load and draw until two pictures in a row agree (or a while passes: a page with
  // a running animation never agrees).
  static void settle(QWidget* page) {
    QImage last;
    repotest::waitFor(
        [&] {
          QApplication::processEvents();
          const QImage now = page->grab().toImage();
          const bool same = now == last;
          last = now;
          return same;
        },
        3000);
  }
  static void switchTo(bool night) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
  }

  std::vector<std::unique_ptr<QWidget>> pages;
};

// What of `found` a page made in the mode does not show too: the switch's own faults, not the page's.
QStringList worseThan(const std::vector<contrastcheck::Finding>& found, const std::vector<contrastcheck::Finding>& made) {
  QStringList worse;
  for (const contrastcheck::Finding& f : found)
    if (std::none_of(made.begin(), made.end(), [&](const contrastcheck::Finding& m) { return m.what == f.what; }))
      worse << QStringLiteral("%1: %2 on %3").arg(f.what, f.measure.ink.name(), f.measure.ground.name());
  return worse;
}

TEST_F(LiveSwitchTest, AnOpenPageTakesTheNewModesColoursBothWays) {
  for (const LivePage& page : typicalPages()) {
    for (const bool toNight : {true, false}) {
      SCOPED_TRACE(std::string(page.name) + (toNight ? " to night" : " to day"));
      switchTo(!toNight);
      QWidget* open = show(page);
      switchTo(toNight);
      settle(open);
      const QImage switched = open->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const auto illegible = contrastcheck::illegibleTexts(open);
      QWidget* made = show(page);
      const QImage fresh = made->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const double stale = staleShare(switched, fresh);
      EXPECT_LT(stale, 0.002);
      const QStringList worse = worseThan(illegible, contrastcheck::illegibleTexts(made));
      EXPECT_TRUE(worse.isEmpty()) << worse.join(QStringLiteral("\n")).toStdString();
      // To be looked at: the page as the switch left it.
      const QString name = QString::fromLatin1(page.name).replace(QLatin1Char(' '), QLatin1Char('_'));
      EXPECT_TRUE(switched.save(QStringLiteral("%1/live_switch_%2_%3.png").arg(testshots::shotsDir(), name, toNight ? "night" : "day")));
      pages.clear();
    }
  }
}

// What the user has in hand on a page: the texts of its editors and where its lists stand.
struct Hold {
  std::vector<std::pair<QPointer<QWidget>, QString>> texts;
  std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
};

QString textOf(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->toPlainText();
  if (auto* rich = qobject_cast<QTextEdit*>(editor)) return rich->toPlainText();
  return {};
}

// Types into every editor on show and scrolls every list that scrolls to its middle.
Hold typeAndScroll(QWidget* page) {
  Hold hold;
  // Typing may make or drop widgets (a row that appears once a field holds something).
  QList<QPointer<QWidget>> widgets;
  for (QWidget* w : page->findChildren<QWidget*>()) widgets << w;
  for (const QPointer<QWidget>& editor : widgets) {
    if (!editor) continue;
    const bool editable = (qobject_cast<QLineEdit*>(editor) && !qobject_cast<QLineEdit*>(editor)->isReadOnly()) ||
                          (qobject_cast<QPlainTextEdit*>(editor) && !qobject_cast<QPlainTextEdit*>(editor)->isReadOnly()) ||
                          (qobject_cast<QTextEdit*>(editor) && !qobject_cast<QTextEdit*>(editor)->isReadOnly());
    if (!editable || !editor->isVisibleTo(page) || !editor->isEnabled()) continue;
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("12 ab"));
    hold.texts.emplace_back(editor, textOf(editor));
  }
  for (QScrollBar* bar : page->findChildren<QScrollBar*>()) {
    if (bar->maximum() <= 0) continue;
    bar->setValue(bar->maximum() / 2);
    hold.scrolled.emplace_back(bar, bar->value());
  }
  return hold;
}

// A switch of day and night, with pages the user is busy on open: what he typed is still in the
// same editors (no page was made anew) and every list stands where he left it, both ways.
TEST_F(LiveSwitchTest, ASwitchKeepsWhatIsTypedAndWhereListsStand) {
  const std::vector<LivePage> busy = {
      {"file notes", [this] { return new app::FileNotePage(*app, app::FileNoteOpenModel{saleId()}.toJsonText()); }},
      {"new file",
       [this] {
         auto* page = new app::FilePage(*app, app::FileOpenModel::newFile(false).toJson());
         page->bloc().add(app::FileTradeSelectedEvent{1});
         page->bloc().add(app::FilePropertySelectedEvent{50});
         return page;
       }},
      {"new note", [this] { return new app::NoteCreatePage(*app, app::NoteCreateOpenModel{}.toJsonText()); }},
      {"notes", [this] { return new app::NotePage(*app); }},
      {"contacts", [this] { return new app::ContactListPage(*app); }},
      {"details",
       [this] { return detailsOfTheSale(); }},
  };
  for (const LivePage& page : busy) {
    SCOPED_TRACE(page.name);
    switchTo(false);
    QWidget* open = show(page);
    // Short, so that the lists scroll.
    open->resize(open->width(), 420);
    settle(open);
    const Hold hold = typeAndScroll(open);
    EXPECT_FALSE(hold.texts.empty() && hold.scrolled.empty()) << "nothing to keep on the page";
    for (const bool night : {true, false}) {
      switchTo(night);
      settle(open);
      for (const auto& [editor, text] : hold.texts) {
        ASSERT_TRUE(editor) << "an editor was made anew";
        EXPECT_EQ(textOf(editor), text) << editor->objectName().toStdString();
      }
      for (const auto& [bar, value] : hold.scrolled) {
        ASSERT_TRUE(bar) << "a list was made anew";
        EXPECT_EQ(bar->value(), value) << bar->parentWidget()->objectName().toStdString();
      }
    }
    pages.clear();
  }
}

}  // namespace
