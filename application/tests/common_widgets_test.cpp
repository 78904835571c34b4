/*
 * Drives the kit's widgets with mouse and key events and checks what they report, how they look
 * and when they go away. Callbacks append to local lists, so a test can compare the values and
 * their order; looks are read through accessors or from grabbed pixels. The fixture loads the
 * fonts and fixes the static mode flags before each test, as colours, radii and resting places
 * depend on them. Notices, panels and tooltips delete themselves, so they are held in QPointers,
 * which turn null at that moment, and watched with qWaitFor. Expected positions are worked out
 * from the window sizes the tests set.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "app/common/overlay/mac_tooltip.h"
#include "app/common/overlay/toast.h"
#include "app/common/values/f_colors.h"
#include "app/common/util/file_util.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/kit_flags.h"
#include "app/common/widget/f_auto_complete.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/menu_model.h"

#include "common_typing.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;

class KitTest : public ::testing::Test {
 protected:
  // Sets all the flags anew instead of trusting the previous test, because they are static and
  // shared by everything that runs in this process.
  void SetUp() override {
    app::loadFonts();
    setNight(false);
    app::KitFlags::flatDesign = false;
    app::KitFlags::multiWindowsMode = false;
  }
  void TearDown() override {
    setNight(false);
    app::KitFlags::flatDesign = false;
    // Goes back to true, not to the false that SetUp() chose for these tests, so code that runs
    // after them finds multi-window mode on.
    app::KitFlags::multiWindowsMode = true;
  }
  // Keeps the two steps together: the flag by itself is just a value, and the colours are brought
  // in line with it by setColors(). Tests may call it halfway, with widgets already built.
  static void setNight(bool night) {
    FColors::nightMode = night;
    FColors::setColors();
  }
};

// ---- FButton ----

TEST_F(KitTest, DisabledButtonIgnoresClicksAndShowsTheGreyPair) {
  for (bool night : {false, true}) {
    setNight(night);
    int taps = 0;
    app::FButton button(QStringLiteral("ثبت"));
    button.setBackgroundColor(QColor(Qt::red));
    button.setTextColor(QColor(Qt::yellow));
    // Without elevation there is no shadow in the picture that is sampled below.
    button.setElevation(0);
    button.setTapAction([&] { ++taps; });
    button.resize(160, 48);
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // The point is near the left edge at half the height of the 160 x 48 button, clear of the
    // rounded corners and of the label, so it has the pure card colour.
    EXPECT_EQ(button.grab().toImage().pixelColor(8, 24), QColor(Qt::red));

    // From here on the red and yellow set above must give way to the palette's pair, in the
    // accessors as well as in the painted pixels.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(taps, 1) << "a disabled button does nothing";
    EXPECT_EQ(button.cardColor(), FColors::secondaryBackground);
    EXPECT_EQ(button.shownTextColor(), FColors::secondaryTextColor);
    EXPECT_EQ(button.grab().toImage().pixelColor(8, 24), FColors::secondaryBackground);
  }
}

// Walks up the order of precedence for the radius: 5 by default, 12 from the corner radius, 20
// from the border radius, and 1 as soon as flat design is on, whatever was set before.
TEST_F(KitTest, ButtonDefaultsAndFlatDesignRadius) {
  app::FButton button(QStringLiteral("تایید"));
  EXPECT_EQ(button.cardColor(), QColor(0x0D, 0x47, 0xA1));
  EXPECT_EQ(button.shownTextColor(), QColor(Qt::white));
  EXPECT_EQ(button.outlineRadius(), 5);
  button.setCornerRadius(12);
  EXPECT_EQ(button.outlineRadius(), 12);
  button.setBorderRadius(20);
  EXPECT_EQ(button.outlineRadius(), 20) << "the border radius wins";
  // Switched on with the button already built: the radius is worked out at each call, so the flag
  // takes effect without touching the widget.
  app::KitFlags::flatDesign = true;
  EXPECT_EQ(button.outlineRadius(), 1);

  app::FInputView input(QStringLiteral("نام"));
  app::FInputView2 input2;
  input2.setCornerRadius(15);
  app::FAutoComplete auto1(QStringLiteral("محله"));
  app::FSearchBar search(QStringLiteral("جستجو"));
  EXPECT_EQ(input.look().radius, 1);
  EXPECT_EQ(input2.look().radius, 1);
  EXPECT_EQ(auto1.look().radius, 1);
  EXPECT_EQ(search.look().radius, 25) << "the search bar keeps its pill shape";
  app::KitFlags::flatDesign = false;
  EXPECT_EQ(input.look().radius, 27.5);
  // The 15 set earlier was kept while flat design reported 1, and it returns once the flag is off.
  EXPECT_EQ(input2.look().radius, 15);
}

TEST_F(KitTest, BackButtonColourAndTap) {
  int taps = 0;
  app::FBackButton back(true);
  back.setTapAction([&] { ++taps; });
  // No layout sizes this widget, so it is given its own hint. mouseClick() without a position aims
  // at the centre of that size.
  back.resize(back.sizeHint());
  back.show();
  EXPECT_EQ(back.text(), QStringLiteral("بازگشت"));
  EXPECT_EQ(back.shownColor(), FColors::cardTitle);
  QTest::mouseClick(&back, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

// ---- Inputs ----

TEST_F(KitTest, InputOutlinesFollowStateAndMode) {
  app::FInputView input(QStringLiteral("نام"));
  EXPECT_EQ(input.look().fill, FColors::secondaryInputBg);
  input.setEnabled(false);
  EXPECT_EQ(input.look().fill, FColors::readonlyInputBg);
  // Fill and outline have the same colour in a disabled field, so no border can be seen on it.
  EXPECT_EQ(input.look().outline, FColors::readonlyInputBg);

  app::FInputView2 input2;
  input2.setError(true);
  EXPECT_EQ(input2.look().outline, QColor(0xF4, 0x43, 0x36));
  // The field was built by day. look() has to give night colours afterwards, which means it reads
  // the palette when it is called and keeps no copy from its construction.
  setNight(true);
  input2.setError(false);
  EXPECT_EQ(input2.look().fill, QColor(0x1A, 0x22, 0x2D));
}

TEST_F(KitTest, SearchBarClearReportsChangeBeforeSubmit) {
  QStringList calls;
  app::FSearchBar bar(QStringLiteral("جستجو"));
  // Both actions write to one list with a prefix. Two separate lists would show that both were
  // called, but not which came first.
  bar.setChangeAction([&](const QString& t) { calls << QStringLiteral("change:") + t; });
  bar.setSubmitAction([&](const QString& t) { calls << QStringLiteral("submit:") + t; });
  bar.resize(300, 50);
  bar.show();
  EXPECT_FALSE(bar.clearButton()->isVisible());
  // The letters are sent straight to the line edit, so the bar needs no focus for this. The clear
  // button, hidden while the bar is empty, comes with the text.
  app::testing::typeText(bar.lineEdit(), QStringLiteral("ونک"));
  EXPECT_TRUE(bar.clearButton()->isVisible());
  // Only the last entry is compared, because typing several letters also reports the shorter texts
  // on the way.
  EXPECT_EQ(calls.last(), QStringLiteral("change:ونک"));
  EXPECT_EQ(bar.clearButton()->width(), 35);
  // Emptied so that the next comparison sees the calls of the click and nothing from the typing.
  calls.clear();
  QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
  // Clearing reports the empty text twice, first as a change and then as a submit, so an owner
  // that stores the text on change already has the new one when it is told to search.
  EXPECT_EQ(calls, QStringList({QStringLiteral("change:"), QStringLiteral("submit:")}));
  EXPECT_TRUE(bar.text().isEmpty());
  EXPECT_FALSE(bar.clearButton()->isVisible());
  EXPECT_EQ(bar.lineEdit()->maxLength(), 50);
}

TEST_F(KitTest, AutoCompleteOffersMatchingTitlesInAPanelOfBoundedHeight) {
  // The values for two and five rows fit 60 a row plus 50: 2 * 60 + 50 = 170 and 5 * 60 + 50 =
  // 350. Nine rows would come to 590 but stay at 350, so the panel stops growing at five.
  EXPECT_EQ(app::FAutoComplete::panelHeight(5), 350);
  EXPECT_EQ(app::FAutoComplete::panelHeight(2), 170);
  EXPECT_EQ(app::FAutoComplete::panelHeight(9), 350);

  QWidget window;
  // Tall enough for the panel: the field ends at 20 + 70 = 90 and two rows need another 170 below
  // it.
  window.resize(500, 700);
  auto* field = new app::FAutoComplete(QStringLiteral("محله"), &window);
  field->setGeometry(100, 20, 300, 70);
  field->setSuggestions({{QStringLiteral("ونک"), QStringLiteral("منطقه ۳"), QStringLiteral("1")},
                         {QStringLiteral("ونک شمالی"), QStringLiteral("منطقه ۳"), QStringLiteral("2")},
                         {QStringLiteral("تجریش"), QStringLiteral("منطقه ۱"), QStringLiteral("3")}});
  // Stays empty until a row is chosen, which tells no choice apart from a suggestion with empty
  // fields.
  std::optional<app::SuggestionModel> chosen;
  field->setSelectionAction([&](const app::SuggestionModel& s) { chosen = s; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  field->lineEdit()->setFocus();
  // The steps after this depend on the focus, so the test stops here if the platform does not
  // grant it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->lineEdit()->hasFocus(); }, 1000));

  EXPECT_EQ(field->options().size(), 3) << "an empty text offers every suggestion";
  app::testing::typeText(field->lineEdit(), QStringLiteral("ونک"));
  // Two of the three titles contain the typed word, the third drops out. An ASSERT, since the tap
  // below relies on there being a first row.
  ASSERT_EQ(field->options().size(), 2);
  QWidget* panel = field->optionsPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->height(), 170);
  EXPECT_EQ(panel->width(), field->width());
  EXPECT_EQ(panel->geometry().right(), field->geometry().right());
  // QRect::bottom() is the last row inside the rectangle, 20 + 70 - 1 = 89, so the + 1 puts the
  // panel at 90, directly under the field with no gap. Comparing the two geometries works because
  // both are in the window's coordinates.
  EXPECT_EQ(panel->geometry().top(), field->geometry().bottom() + 1);

  // The first row is tapped.
  QWidget* list = panel->findChild<QWidget*>(QStringLiteral("suggestionList"));
  ASSERT_NE(list, nullptr);
  // Watches the widget itself. The field forgets its panel as soon as a row is tapped, but the
  // widget is deleted a little later, so optionsPanel() alone could not prove that it went away.
  QPointer<QWidget> closing(panel);
  // The position is relative to the list: the middle of its width and 20 pixels down, which falls
  // on the first row.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 20));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->value, QStringLiteral("1"));
  EXPECT_EQ(chosen->title, QStringLiteral("ونک"));
  EXPECT_EQ(field->optionsPanel(), nullptr);
  // The tapped panel goes once its own event is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 1000));
}

// ---- Toast ----

TEST_F(KitTest, ToastIsHiddenAtFirstThenRestsAtTheCornerThenLeaves) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QElapsedTimer clock;
  // Started before show(), so the clock is never behind the card's own timers. That makes both the
  // early check and the lower limit at the end hold on a slow machine.
  clock.start();
  QPointer<QWidget> card = app::Toast(QStringLiteral("ذخیره شد"), app::ToastStatus::success).show(&window);
  ASSERT_FALSE(card.isNull());
  // The card counts as on screen once its top is above the window's lower edge. The pointer is
  // tested first, because the card may already have been deleted when a wait calls this.
  const auto onScreen = [&] { return card && card->mapTo(&window, QPoint(0, 0)).y() < window.height(); };
  EXPECT_FALSE(onScreen());
  QTest::qWait(50);
  // The wait of 50 ms can take longer on a busy machine. The check is skipped when the start delay
  // has already passed, as the card may then rightly be visible.
  if (clock.elapsed() < app::Toast::startDelayMs) {
    EXPECT_FALSE(onScreen()) << "still hidden before 100 ms";
  }

  // It slides up to rest 20 from the right and 30 from the bottom.
  ASSERT_TRUE(QTest::qWaitFor(onScreen, 5000));
  // In the 800 x 600 window the right edge of the card ends at 780 and its lower edge at 570,
  // whatever size the text gives it.
  const QPoint restAt(800 - 20 - card->width(), 600 - 30 - card->height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return card && card->mapTo(&window, QPoint(0, 0)) == restAt; }, 5000));

  // It rests at least two seconds, then leaves (timers never fire early).
  EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 10000));
  // A lower limit for the whole timeline: 100 ms before the start and 2000 ms of rest are part of
  // it. No narrow upper limit is set, so a slow run does not fail.
  EXPECT_GE(clock.elapsed(), 2600);
}

// A shower may close its card at any point of the timeline (a page clearing its notices): the
// timeline runs out without touching the card, and its layer goes.
TEST_F(KitTest, AToastClosedByItsShowerLeavesNothingBehind) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  QPointer<QWidget> early = app::Toast(QStringLiteral("پیام اول"), app::ToastStatus::message).show(&window);
  QPointer<QWidget> resting = app::Toast(QStringLiteral("پیام دوم"), app::ToastStatus::success).show(&window);
  ASSERT_TRUE(early && resting);
  // The layer is the card's parent and has to be fetched while the card is alive. Its own pointer
  // then shows whether it goes even though the card was deleted by someone else.
  QPointer<QWidget> earlyLayer = early->parentWidget();
  QPointer<QWidget> restingLayer = resting->parentWidget();
  delete early;  // before it slid in
  // Brings the second card to a later point of the timeline than the first, which was deleted
  // before it could move.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resting && resting->mapTo(&window, QPoint(0, 0)).y() < window.height(); }, 5000));
  delete resting;  // while it rests, before it leaves
  // Both layers must go by themselves after their cards are gone; the test deletes neither.
  EXPECT_TRUE(QTest::qWaitFor([&] { return earlyLayer.isNull() && restingLayer.isNull(); }, 15000));
}

TEST_F(KitTest, ToastRestsHigherInMultiWindowModeAndClipsLongMessages) {
  // Set before the notices are shown, because it decides how far above the bottom they rest.
  app::KitFlags::multiWindowsMode = true;
  QWidget window;
  window.resize(500, 400);
  window.show();
  QPointer<QWidget> first = app::Toast(QStringLiteral("پیام اول"), app::ToastStatus::message).show(&window);
  // Sixty repeats make a text far wider than the 500-pixel window, which forces the width limit
  // checked below.
  QPointer<QWidget> second =
      app::Toast(QStringLiteral("خطا ").repeated(60), app::ToastStatus::error).show(&window);
  ASSERT_TRUE(first && second);
  // The lower edge of the card in the window's coordinates, so cards of different heights can be
  // compared with one number.
  const auto bottom = [&](QWidget* card) { return card->mapTo(&window, QPoint(0, 0)).y() + card->height(); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return first && bottom(first) == 400 - 50; }, 5000));
  // Both cards end at 400 - 50 = 350: a second notice is not stacked on the first but rests at the
  // same height.
  EXPECT_TRUE(QTest::qWaitFor([&] { return second && bottom(second) == 400 - 50; }, 5000));
  ASSERT_TRUE(first && second);
  // The content may take 500 - 65 = 435 pixels and the card adds 30 around it, 465 in all.
  EXPECT_EQ(second->width(), 500 - 65 + 30) << "content stops at the window width minus 65";
  EXPECT_EQ(app::Toast::cardColor(app::ToastStatus::success), QColor(0x00, 0x89, 0x7B));
  EXPECT_EQ(app::Toast::cardColor(app::ToastStatus::error), QColor(0xF4, 0x51, 0x1E));
  EXPECT_EQ(app::Toast::cardColor(app::ToastStatus::message), QColor(0x5E, 0x35, 0xB1));
}

// A server's message of any size and shape: the card shows one line of its start, as wide as
// the window allows, never the whole text nor a card of no width.
TEST_F(KitTest, ToastShowsALineOfAHugeMessage) {
  QWidget window;
  window.resize(500, 400);
  window.show();
  // More than five million characters with both kinds of line break in front, so the notice has to
  // cut the text before it lays it out if it is to stay quick.
  const QString huge = QStringLiteral("خطای سرور\r\nHTTP/1.1 200 OK\n") + QStringLiteral("ب").repeated(5 * 1024 * 1024);
  const QString shown = app::Toast::shownText(huge);
  // The \r\n pair gives one space, not two, and the single \n gives one as well.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("خطای سرور HTTP/1.1 200 OK ب")));
  // The one extra character is the ellipsis that marks the cut.
  EXPECT_LE(shown.size(), app::Toast::maxShownChars + 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_FALSE(shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r')));
  // A pair of UTF-16 units is never split where the text is cut.
  const QString emoji = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600").repeated(app::Toast::maxShownChars);
  // The leading letter shifts the pairs, so that they start at odd positions and a cut after an
  // even number of units would fall inside one. chopped(1) takes off the ellipsis, leaving the
  // last unit kept from the text, which must not be the first half of a pair.
  EXPECT_FALSE(app::Toast::shownText(emoji).chopped(1).back().isHighSurrogate());
  EXPECT_EQ(app::Toast::shownText(QStringLiteral("ذخیره شد")), QStringLiteral("ذخیره شد"));

  QPointer<QWidget> card = app::Toast(huge, app::ToastStatus::error).show(&window);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->width(), 500 - 65 + 30);
  // The name given to assistive tools is the shortened text as well, not the millions of
  // characters that were passed in.
  EXPECT_EQ(card->accessibleName(), shown);
}

// A saved file's notice: the path reads left to right on its own line and, where the card is
// too narrow, loses the middle of its folders but never a letter of its file name.
TEST_F(KitTest, ToastShowsAPathLeftToRightWithItsFileNameWhole) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Without them the slashes and digits
  // of a path would be reordered inside a right-to-left notice.
  const QChar isolate(0x2066), isolateEnd(0x2069);
  const QString path = QStringLiteral("/tmp/i-road-walk/home/Documents/files/files_1405-09-26_5_50.xlsx");
  const QString notice = app::FileUtil::savedAtText(path);
  EXPECT_EQ(notice.section(QLatin1Char('\n'), 1), isolate + path + isolateEnd);
  // Unlike the line breaks of the server message above, which become spaces, the break in front of
  // an isolated path is kept, so the path gets its own line.
  EXPECT_EQ(app::Toast::shownText(notice), notice) << "the break before the path stays";

  const QFontMetrics fm(app::appFont(app::FontSize::large));
  const QString line = isolate + path + isolateEnd;
  // Starts with the slash, so the check also demands that the separator before the file name
  // survives.
  const QString name = QStringLiteral("/files_1405-09-26_5_50.xlsx");
  const int whole = fm.horizontalAdvance(line);
  // The shortest form that still holds the name: an ellipsis in place of all folders, between the
  // two marks. The first mark is made a QString because adding two QChars does not build a string.
  const int nameOnly = fm.horizontalAdvance(QString(isolate) + QChar(0x2026) + name + isolateEnd);
  // The widths sit around the limits: at whole the line just fits, at whole - 1 it must be cut, at
  // nameOnly the folders are gone. The last two are too narrow even for the name.
  for (int width : {whole + 10, whole, whole - 1, whole / 2, nameOnly, nameOnly - 20, 0}) {
    const QString fitted = app::Toast::fittedLine(line, fm, width);
    SCOPED_TRACE(width);
    EXPECT_TRUE(fitted.startsWith(isolate) && fitted.endsWith(isolateEnd)) << fitted.toStdString();
    // chopped(1) removes the closing mark, after which the line must end with the complete name.
    EXPECT_TRUE(fitted.chopped(1).endsWith(name)) << fitted.toStdString();
    if (width >= whole) {
      EXPECT_EQ(fitted, line);
      continue;
    }
    EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    // Below this width the limit cannot be kept, since the name is never cut: the line may then be
    // wider than asked, and its width is not checked.
    if (width >= nameOnly) {
      EXPECT_LE(fm.horizontalAdvance(fitted), width) << fitted.toStdString();
      // Once there is room for about five more characters, the cut must leave the beginning of the
      // path and take the middle.
      if (width >= nameOnly + fm.horizontalAdvance(QStringLiteral("/tmp/")))
        EXPECT_TRUE(fitted.startsWith(isolate + QStringLiteral("/t"))) << "the folders' start stays";
    }
  }
  // Text that is not a path still ends with an ellipsis.
  const QString words = QStringLiteral("اتصال به سرور برقرار نشد").repeated(10);
  const QString cut = app::Toast::fittedLine(words, fm, 200);
  EXPECT_LE(fm.horizontalAdvance(cut), 200);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));

  // On a card the path is a line of its own and the card keeps to the window.
  QWidget window;
  window.resize(500, 400);
  window.show();
  QPointer<QWidget> card = app::Toast(notice, app::ToastStatus::message).show(&window);
  ASSERT_TRUE(card);
  EXPECT_LE(card->width(), 500 - 65 + 30);
  // Room for two lines of text plus 30 pixels, which proves that the path did not end up on the
  // same line as the words.
  EXPECT_GE(card->height(), 2 * fm.height() + 30);
}

TEST_F(KitTest, ToastWithoutAWindowIsDropped) {
  // The returned pointer is null, the same sign a caller gets for a card that has already closed,
  // so one check covers both.
  EXPECT_TRUE(app::Toast(QStringLiteral("x"), app::ToastStatus::error).show(nullptr).isNull());
}

// ---- Selection controls ----

TEST_F(KitTest, SwitchesShowTheirValue) {
  QList<bool> changes;
  // The second argument says whether the switch can be toggled. This one must swallow the click
  // and also keep quiet towards its owner.
  app::FSwitch locked(true, false);
  locked.setChangeAction([&](bool v) { changes << v; });
  locked.show();
  QTest::mouseClick(&locked, Qt::LeftButton);
  EXPECT_TRUE(locked.value()) << "a switch that cannot be toggled keeps its value";
  EXPECT_TRUE(changes.isEmpty());

  // The counterpart, which can be toggled: it flips its own value on a click and reports it once,
  // unlike the settings row below, which leaves its value to the owner.
  app::FSwitch free(false, true);
  free.setChangeAction([&](bool v) { changes << v; });
  free.show();
  QTest::mouseClick(&free, Qt::LeftButton);
  EXPECT_TRUE(free.value());
  EXPECT_EQ(changes, QList<bool>({true}));

  // The row reports the wish; the owner, who ignores it here, keeps what is shown.
  changes.clear();
  app::SettingSwitch row(QStringLiteral("حالت شب"), false, [&](bool v) { changes << v; });
  row.resize(400, 48);
  row.show();
  // Aimed at the switch itself, since the row is 400 pixels wide and a click at its centre could
  // miss it.
  QTest::mouseClick(&row, Qt::LeftButton, {}, row.switchRect().center());
  EXPECT_EQ(changes, QList<bool>({true}));
  EXPECT_FALSE(row.value());
  // This is how an owner accepts the wish: the row shows the new value once it is set from
  // outside.
  row.setValue(true);
  EXPECT_TRUE(row.value());
}

TEST_F(KitTest, CheckBoxesReportTheirChanges) {
  QList<bool> changes;
  app::SimpleCheckBoxItem item(QStringLiteral("پارکینگ"), FColors::primaryTextColor, false,
                               [&](bool v) { changes << v; }, 200);
  item.resize(200, 40);
  item.show();
  // A tap on the row sets the opposite of the value last given, each time.
  QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(20, 20));
  // The item was given false and nobody sets another value, so both taps ask for its opposite,
  // true. They do not alternate.
  EXPECT_EQ(changes, QList<bool>({true, true}));
  EXPECT_TRUE(item.checkBox()->value());
  // A tap on the box itself toggles what it shows.
  changes.clear();
  QTest::mouseClick(item.checkBox(), Qt::LeftButton);
  // After the two taps the box shows true, so a click on the box itself turns it to false. Row and
  // box thus start from different values.
  EXPECT_EQ(changes, QList<bool>({false}));

  changes.clear();
  app::ListCheckBox listRow(QStringLiteral("سعادت آباد"), false, [&](bool v) { changes << v; });
  listRow.resize(300, 48);
  listRow.show();
  QTest::mouseClick(&listRow, Qt::LeftButton);
  QTest::mouseClick(&listRow, Qt::LeftButton);
  // A ListCheckBox keeps its own state, so two clicks on the same spot alternate, unlike the two
  // taps on the item above.
  EXPECT_EQ(changes, QList<bool>({true, false}));
}

// The editor's options ("فایل شخصی" and the rest) by the keyboard: Tab stops on each row, Space
// flips it; a click leaves the focus where it was.
TEST_F(KitTest, ListCheckBoxesAreReachedByTabAndFlippedBySpace) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  QList<bool> changes;
  // The window is the parent, and the order in which the field and the two rows are created is
  // also the order in which Tab visits them. Moving these lines would change the test.
  auto* first = new app::ListCheckBox(QStringLiteral("فایل شخصی"), false, [&](bool v) { changes << v; }, 16, &window);
  auto* second = new app::ListCheckBox(QStringLiteral("بایگانی"), false, [](bool) {}, 16, &window);
  field->setGeometry(0, 0, 300, 40);
  first->setGeometry(0, 50, 300, 48);
  second->setGeometry(0, 100, 300, 48);
  window.resize(300, 160);
  window.show();
  window.activateWindow();
  // focusWidget() is null while no window of the application is active, so the checks below would
  // mean nothing without this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus(Qt::TabFocusReason);
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), first) << "Tab skips the check box";
  QTest::keyClick(first, Qt::Key_Space);
  EXPECT_EQ(changes, QList<bool>({true}));
  EXPECT_TRUE(first->value());
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), second);
  QTest::mouseClick(first, Qt::LeftButton);
  // The click flipped the first row but left the focus on the second: the rows accept it from Tab
  // and not from the mouse.
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_EQ(changes, QList<bool>({true, false}));
}

TEST_F(KitTest, MenuRowsReportTheirIdOrPosition) {
  // The three rows cover the cases: no id at all, an id of 0, and an id left out explicitly
  // because an icon follows it.
  const QList<app::MenuModel> menu = {{QStringLiteral("ویرایش")},
                                      {QStringLiteral("حذف"), 0},
                                      {QStringLiteral("اشتراک"), std::nullopt, QStringLiteral("share")}};
  EXPECT_EQ(app::MenuModel::reportedId(menu, menu[0]), 0);
  // The row stands at position 1 but reports its own id. A 0 is thus a real id and not a sign for
  // none, and the first two rows report the same number, one by position and one by id.
  EXPECT_EQ(app::MenuModel::reportedId(menu, menu[1]), 0);
  EXPECT_EQ(app::MenuModel::reportedId(menu, menu[2]), 2);
  // A row that is not part of the menu has neither an id nor a position, so it reports -1.
  EXPECT_EQ(app::MenuModel::reportedId(menu, app::MenuModel{QStringLiteral("نیست")}), -1);
  EXPECT_EQ(app::MenuModel{}.titleSize, 18);
}

// ---- Tabs ----

TEST_F(KitTest, TabViewSlidesItsHighlightAndResetsOnRebuild) {
  QList<int> changes;
  app::FTabView tabs(410, {QStringLiteral("همه"), QStringLiteral("فروش"), QStringLiteral("اجاره")}, 0);
  tabs.setChangeAction([&](int i) { changes << i; });
  tabs.show();
  EXPECT_EQ(tabs.height(), 50);
  // The tabs share 400 of the 410 pixels, so three of them get 133.33 each.
  EXPECT_DOUBLE_EQ(tabs.highlightWidth(), 400.0 / 3);
  // The first tab is at the right edge.
  EXPECT_GT(tabs.tabRect(0).left(), tabs.tabRect(1).left());

  QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(2).center().toPoint());
  // The index changes with the click itself, while the highlight is still sliding; that is why the
  // offset below is waited for.
  EXPECT_EQ(tabs.selectedIndex(), 2);
  EXPECT_EQ(changes, QList<int>({2}));
  // The offset is counted from the right edge, where the first tab stands: the third tab lies two
  // widths away, 2 * 133.33 = 266.67.
  EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(tabs.highlightRightOffset(), 2 * 400.0 / 3); }, 1000));

  tabs.setCounts(QList<int>{3, 0, 12});
  // The tab chosen by the click, 2, is lost here, so an owner who changes the counts has to select
  // it again if it should stay.
  EXPECT_EQ(tabs.selectedIndex(), 0) << "a rebuild goes back to the initial index";
  EXPECT_EQ(tabs.height(), 55) << "counts make it 5 pixels taller";
  EXPECT_FALSE(tabs.showsCounts()) << "without icons there are no badges";
  tabs.setIcons(QStringList{QStringLiteral("folder"), QStringLiteral("file-document"), QStringLiteral("account")});
  EXPECT_TRUE(tabs.showsCounts());

  tabs.setMargin(QMargins(4, 6, 4, 6));
  // The margins above and below add 6 + 6 = 12 to the 55, which gives 67.
  EXPECT_EQ(tabs.height(), 55 + 12);
}

// ---- Tooltip ----

TEST_F(KitTest, TooltipStandsUnderItsAnchorForThreeSeconds) {
  QWidget window;
  window.resize(600, 400);
  auto* anchor = new QWidget(&window);
  anchor->setGeometry(250, 50, 100, 30);
  auto* hidden = new QWidget(&window);
  // Hidden explicitly, so it stays hidden when the window is shown. A child that had not been
  // hidden this way would appear along with its parent.
  hidden->hide();
  window.show();

  // No bubble is made for an anchor that cannot be seen or does not exist, and the caller is told
  // so by a null pointer.
  EXPECT_TRUE(app::MacTooltip::show(hidden, QStringLiteral("راهنما")).isNull());
  EXPECT_TRUE(app::MacTooltip::show(nullptr, QStringLiteral("راهنما")).isNull());

  QElapsedTimer clock;
  clock.start();
  QPointer<QWidget> first = app::MacTooltip::show(anchor, QStringLiteral("فایل‌های این زونکن"));
  // Puts half a second between the two bubbles, which is later the distance between their
  // departures.
  QTest::qWait(500);
  QPointer<QWidget> second = app::MacTooltip::show(anchor, QStringLiteral("دوباره"));
  ASSERT_TRUE(first && second);
  // A second call on the same anchor makes a new bubble and leaves the first one alive; it neither
  // reuses nor replaces it.
  EXPECT_NE(first.data(), second.data());
  // The bubble (300 wide) is centred under the anchor, 10 pixels below it; the widget
  // keeps 9 pixels around it for the shadow.
  EXPECT_EQ(first->x() + 9, 250 + 50 - 150);
  // The anchor ends at 50 + 30 = 80 and the bubble begins at 90, which puts the top of the widget
  // at 81.
  EXPECT_EQ(first->y() + 9, 50 + 30 + 10);
  // Seen at the moment the first bubble goes, so that a slow machine cannot blur the two.
  bool secondStayedWhenFirstLeft = false;
  QObject::connect(first.data(), &QObject::destroyed,
                   [&] { secondStayedWhenFirstLeft = !second.isNull(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 4000));
  // A little under three seconds, because a coarse Qt timer may fire up to 5 % early: 3000 ms can
  // end after 2850.
  EXPECT_GE(clock.elapsed(), 2800);
  EXPECT_TRUE(secondStayedWhenFirstLeft) << "each bubble leaves on its own schedule";
  // The second bubble was shown half a second later, so it should have about that much time left;
  // the limit gives it three times as much.
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 1500));
}

}  // namespace
