// Renders every widget of the kit in day and night mode, right to left, into
// <build>/application/widget-shots/<widget>_<mode>.png, the pictures the look is
// reviewed from.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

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
#include "app/common/widget/simple_menu_widget.h"

#include "common_typing.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using app::FColors;

// A page in the palette's primary background on which the widgets are laid out.
class Page : public QWidget {
 public:
  // Reads the background colour once, so a page has to be built after setColors(). The fixture
  // sets the mode before the test starts making pages.
  explicit Page(int width) {
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FColors::primaryBackground);
    setPalette(pal);
    layout = new QVBoxLayout(this);
    // The margin also keeps the corner free of widgets: the render test samples pixel (1, 1) and
    // expects the bare background there.
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // Only the width is fixed; the height comes from the layout when adjustSize() is called after
    // the page has been filled.
    setFixedWidth(width);
  }
  // Owned by the page, which is its parent. The name hides QWidget::layout(), so page.layout is
  // this pointer and not a call.
  QVBoxLayout* layout;
};

// One picture to take. The name becomes part of the file name and is printed with a failed check,
// so two shots with one name would overwrite each other's picture.
struct Shot {
  const char* name;
  int width;
  // Fills the page; may return a time to wait before the picture (animations).
  std::function<int(Page&)> build;
};

using testshots::shotsDir;

// A notice shown over the page, with `room` pixels left for it under the page's margin.
std::function<int(Page&)> toastShot(int room, const QString& message, app::ToastStatus status) {
  // Captured by value, because the returned function runs long after toastShot() has returned and
  // its parameters are gone.
  return [room, message, status](Page& page) {
    // The page has no widgets of its own, so this spacing gives it its height: a room of 260 makes
    // 16 + 260 + 16 = 292 pixels.
    page.layout->addSpacing(room);
    page.adjustSize();
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    // The Toast object is a temporary that ends with this statement, while the card it put over
    // the page lives on until the picture is taken.
    app::Toast(message, status).show(&page);
    // The card starts out of sight and leaves again after its rest, so the picture has to fall in
    // between. The kit's own tests see it gone no sooner than 2600 ms after it was shown.
    return 400;
  };
}

// The list is built once, on the first call, but its functions run again for each mode. Colours
// must therefore be read from FColors inside a builder: one captured while the list is made would
// stay at the mode of the first run.
const QList<Shot>& shots() {
  static const QList<Shot> list = {
      {"f_button", 360,
       [](Page& page) {
         // Created without a parent: addWidget() hands the widget to the page, which deletes it at
         // the end of its round.
         auto* plain = new app::FButton(QStringLiteral("ثبت فایل"));
         plain->setBoxSize(0, 48);
         auto* coloured = new app::FButton(QStringLiteral("ارسال به همکار"));
         coloured->setBackgroundColor(FColors::accent);
         // Half of the height 48, which rounds the ends completely.
         coloured->setCornerRadius(24);
         coloured->setBoxSize(0, 48);
         coloured->setElevation(4);
         auto* disabled = new app::FButton(QStringLiteral("غیرفعال"));
         // The red should not show in the picture, as a disabled button takes the palette's grey
         // pair instead.
         disabled->setBackgroundColor(QColor(Qt::red));
         disabled->setBoxSize(0, 48);
         disabled->setEnabled(false);
         for (auto* b : {plain, coloured, disabled}) page.layout->addWidget(b);
         return 0;
       }},
      {"f_button_flat", 360,
       [](Page& page) {
         // The flag is static and the widgets ask for it when they work out their radius, so it
         // has to stay on until the picture is taken. The test's loop turns it off again right
         // after the grab.
         app::KitFlags::flatDesign = true;
         auto* plain = new app::FButton(QStringLiteral("طراحی تخت"));
         // Asks for round ends on purpose: flat design overrides the radius, while the search bar
         // further down keeps its pill shape.
         plain->setCornerRadius(24);
         plain->setBoxSize(0, 48);
         page.layout->addWidget(plain);
         auto* input = new app::FInputView(QStringLiteral("عنوان"));
         input->setText(QStringLiteral("آپارتمان ۱۲۰ متری"));
         page.layout->addWidget(input);
         auto* search = new app::FSearchBar(QStringLiteral("جستجو"));
         page.layout->addWidget(search);
         return 0;
       }},
      {"f_back_button", 240,
       [](Page& page) {
         // With an alignment the button keeps its own size instead of being stretched over the
         // page. Leading means the right edge in this right-to-left layout.
         page.layout->addWidget(new app::FBackButton(true), 0, Qt::AlignLeading);
         page.layout->addWidget(new app::FBackButton(false), 0, Qt::AlignLeading);
         return 0;
       }},
      {"circle_icon", 240,
       [](Page& page) {
         auto* row = new QHBoxLayout;
         auto* add = new app::CircleIcon(QStringLiteral("plus"), 24);
         add->setColor(FColors::accent);
         auto* cog = new app::CircleIcon(QStringLiteral("cog"), 20);
         cog->setColor(FColors::secondaryInputBg);
         cog->setIconColor(FColors::primaryIconColor);
         cog->setElevation(3);
         row->addWidget(add);
         row->addWidget(cog);
         // Takes up the remaining width, which pushes the icons to the leading side, the right.
         row->addStretch();
         page.layout->addLayout(row);
         return 0;
       }},
      {"f_input_view", 360,
       [](Page& page) {
         auto* empty = new app::FInputView(QStringLiteral("نام مالک"));
         auto* filled = new app::FInputView(QStringLiteral("آدرس"));
         filled->setText(QStringLiteral("تهران، خیابان ولیعصر"));
         auto* disabled = new app::FInputView(QStringLiteral("کد فایل"));
         disabled->setText(QStringLiteral("۱۴۰۲"));
         disabled->setEnabled(false);
         auto* notes = new app::FInputView(QStringLiteral("توضیحات"), 3, 5);
         notes->setText(QStringLiteral("نورگیر عالی، بازسازی شده\nدسترسی به مترو"));
         for (auto* w : std::initializer_list<QWidget*>{empty, filled, disabled, notes}) page.layout->addWidget(w);
         return 0;
       }},
      {"f_input_view2", 360,
       [](Page& page) {
         auto* amount = new app::FInputView2(QStringLiteral("قیمت کل (تومان)"));
         amount->setAmount(true);
         amount->setKeyboard(app::KeyboardType::number);
         page.layout->addWidget(amount);
         // Typed as key events rather than set as text, so the digits take the path of a user's
         // input after amount mode has been switched on. keyClicks() is enough here because they
         // are ASCII digits.
         QTest::keyClicks(amount->lineEdit(), QStringLiteral("2500000000"));
         auto* hint = new app::FInputView2(QStringLiteral("نام و نام خانوادگی"));
         auto* error = new app::FInputView2(QStringLiteral("شماره موبایل"));
         error->setError(true);
         error->setText(QStringLiteral("0912"));
         auto* secret = new app::FInputView2(QStringLiteral("رمز عبور"));
         secret->setObscure(true);
         secret->setText(QStringLiteral("secret"));
         for (auto* w : std::initializer_list<QWidget*>{hint, error, secret}) page.layout->addWidget(w);
         return 0;
       }},
      {"f_auto_complete", 360,
       [](Page& page) {
         auto* field = new app::FAutoComplete(QStringLiteral("محله"));
         field->setSuggestions({{QStringLiteral("ونک"), QStringLiteral("منطقه ۳ تهران"), QStringLiteral("1")},
                                {QStringLiteral("ونک شمالی"), QStringLiteral("منطقه ۳ تهران"), QStringLiteral("2")},
                                {QStringLiteral("تجریش"), QStringLiteral("منطقه ۱ تهران"), QStringLiteral("3")}});
         page.layout->addWidget(field);
         // Leaves space under the field for the panel: two of the three titles match the typed
         // word, and a panel of two rows is 170 pixels high.
         page.layout->addSpacing(190);
         page.adjustSize();
         page.show();
         page.activateWindow();
         // The field gets the focus before the typing starts. The result of the wait is dropped,
         // so without focus the shot still goes on after 500 ms.
         field->lineEdit()->setFocus();
         (void)QTest::qWaitFor([&] { return field->lineEdit()->hasFocus(); }, 500);
         app::testing::typeText(field->lineEdit(), QStringLiteral("ونک"));
         return 0;
       }},
      {"f_search_bar", 360,
       [](Page& page) {
         page.layout->addWidget(new app::FSearchBar(QStringLiteral("جستجو در فایل‌ها")));
         auto* typed = new app::FSearchBar(QStringLiteral("جستجو"));
         typed->setText(QStringLiteral("پونک"));
         page.layout->addWidget(typed);
         return 0;
       }},
      {"f_switch", 240,
       [](Page& page) {
         auto* row = new QHBoxLayout;
         row->addWidget(new app::FSwitch(true));
         row->addWidget(new app::FSwitch(false));
         // The second argument makes this a switch that is on but cannot be toggled, next to a
         // plain one in each position.
         row->addWidget(new app::FSwitch(true, false));
         row->addStretch();
         page.layout->addLayout(row);
         return 0;
       }},
      {"setting_switch", 360,
       [](Page& page) {
         // The actions do nothing, since no shot taps these rows; they merely fill the parameter.
         page.layout->addWidget(new app::SettingSwitch(QStringLiteral("حالت شب"), true, [](bool) {}));
         page.layout->addWidget(new app::SettingSwitch(QStringLiteral("باز شدن درب در شروع"), false, [](bool) {}));
         return 0;
       }},
      {"f_check_box", 240,
       [](Page& page) {
         auto* row = new QHBoxLayout;
         row->addWidget(new app::FCheckBox(true, [](bool) {}));
         row->addWidget(new app::FCheckBox(false, [](bool) {}));
         row->addStretch();
         page.layout->addLayout(row);
         return 0;
       }},
      {"simple_check_box_item", 300,
       [](Page& page) {
         page.layout->addWidget(
             new app::SimpleCheckBoxItem(QStringLiteral("پارکینگ"), FColors::primaryTextColor, true, [](bool) {}, 260));
         page.layout->addWidget(
             new app::SimpleCheckBoxItem(QStringLiteral("آسانسور"), FColors::primaryTextColor, false, [](bool) {}, 260));
         return 0;
       }},
      {"list_check_box", 320,
       [](Page& page) {
         page.layout->addWidget(new app::ListCheckBox(QStringLiteral("سعادت آباد"), true, [](bool) {}));
         page.layout->addWidget(new app::ListCheckBox(QStringLiteral("شهرک غرب"), false, [](bool) {}));
         page.layout->addWidget(new app::ListCheckBox(QStringLiteral("#فوری"), false, [](bool) {}, 18));
         return 0;
       }},
      {"simple_menu_widget", 360,
       [](Page& page) {
         app::MenuModel edit{QStringLiteral("ویرایش فایل")};
         edit.icon = QStringLiteral("file-document");
         app::MenuModel share{QStringLiteral("ارسال به همکاران"), 3};
         share.icon = QStringLiteral("account");
         share.description = QStringLiteral(
             "فایل برای همه همکاران آژانس فرستاده می‌شود و در فهرست فایل‌های مشترک آن‌ها دیده می‌شود.");
         app::MenuModel plain{QStringLiteral("حذف")};
         plain.titleColor = QColor(0xE5, 0x39, 0x35);
         for (const auto& m : {edit, share, plain}) page.layout->addWidget(new app::SimpleMenuWidget(m));
         return 0;
       }},
      {"f_tab_view", 440,
       [](Page& page) {
         // 408 is the room inside the margins, 440 - 2 * 16.
         auto* plain = new app::FTabView(408, {QStringLiteral("همه"), QStringLiteral("فروش"), QStringLiteral("اجاره")}, 1);
         auto* counted = new app::FTabView(408, {QStringLiteral("فایل"), QStringLiteral("درخواست"), QString()}, 0);
         // The icons are needed for the counts of the next line to appear at all: without icons a
         // tab view shows no badges. The counts include a 0 between two larger numbers.
         counted->setIcons(QStringList{QStringLiteral("folder"), QStringLiteral("file-document"), QStringLiteral("account")});
         counted->setCounts(QList<int>{12, 0, 5});
         counted->setElevation(2);
         page.layout->addWidget(plain);
         page.layout->addWidget(counted);
         return 0;
       }},
      {"mac_tooltip", 360,
       [](Page& page) {
         auto* anchor = new app::CircleIcon(QStringLiteral("magnify"), 18);
         anchor->setColor(FColors::colorPrimaryDark);
         page.layout->addWidget(anchor, 0, Qt::AlignHCenter);
         page.layout->addSpacing(90);
         page.adjustSize();
         // The page must be visible before the tooltip is asked for, because a hidden anchor gets
         // none. The spacing above leaves the bubble its place under the icon.
         page.show();
         (void)QTest::qWaitForWindowExposed(&page);
         app::MacTooltip::show(anchor, QStringLiteral("جستجو در همه فایل‌های زونکن‌ها و قفسه‌ها"));
         return 400;
       }},
      {"toast", 520, toastShot(260, QStringLiteral("با موفقیت ذخیره شد"), app::ToastStatus::success)},
      {"toast_error", 520, toastShot(160, QStringLiteral("اتصال به سرور برقرار نشد"), app::ToastStatus::error)},
      {"toast_saved", 620,
       toastShot(200,
                 app::FileUtil::savedAtText(QStringLiteral("/home/agent/Documents/files/folvan/files_1405-09-26_5_50.xlsx")),
                 app::ToastStatus::message)},
      {"toast_message", 520, toastShot(160, QStringLiteral("پیام جدید از همکار"), app::ToastStatus::message)},
  };
  return list;
}

// Runs the same test once for each value of the parameter, where true stands for night.
class WidgetShots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no pictures are written in a substitute font.
    // TearDown() still runs.
    ASSERT_TRUE(app::loadFonts());
    FColors::nightMode = GetParam();
    FColors::setColors();
    // Decides where a notice rests: 30 pixels above the bottom in this mode, 50 in multi-window
    // mode.
    app::KitFlags::multiWindowsMode = false;
    // mkpath() also succeeds when the directory is already there, so repeated runs work.
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    FColors::nightMode = false;
    FColors::setColors();
    // Needed although the loop resets the flag as well: an assertion that fails before the grab
    // leaves the test while the flat shot still has it on.
    app::KitFlags::flatDesign = false;
    app::KitFlags::multiWindowsMode = true;
  }
};

// One test covers all shots of a mode. The ASSERT checks end it at the first shot that cannot be
// shown or saved, while the EXPECT checks at the end of a round let the following shots go on.
TEST_P(WidgetShots, EveryWidgetRendersRightToLeft) {
  const bool night = GetParam();
  // Nothing in this test sets the application's direction; it has to be right to left before the
  // test starts.
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  for (const Shot& shot : shots()) {
    // Lives for one round, and its widgets go with it, so a notice or panel from one shot cannot
    // appear in the next.
    Page page(shot.width);
    const int wait = shot.build(page);
    // Some builders have already sized and shown the page. Doing it again is harmless, and the
    // others rely on it.
    page.adjustSize();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page)) << shot.name;
    // Keeps the event loop running so that pending layout and paint work is done. Builders that
    // return 0 still get 30 ms.
    QTest::qWait(qMax(wait, 30));
    const QImage image = page.grab().toImage();
    // Must come after the grab, which still needs the flat look, and before the next shot is
    // built.
    app::KitFlags::flatDesign = false;

    const QString file = QStringLiteral("%1/%2_%3.png").arg(shotsDir(), QLatin1String(shot.name),
                                                            night ? QStringLiteral("night") : QStringLiteral("day"));
    ASSERT_FALSE(image.isNull()) << shot.name;
    ASSERT_TRUE(image.save(file)) << file.toStdString();
    // Something was drawn on the page: more than its background.
    QSet<QRgb> colours;
    // Looks at every second pixel of every second row and stops at the third colour. A blank page
    // yields one colour, and a page with a single flat block two, so both would fail.
    for (int y = 0; y < image.height() && colours.size() < 3; y += 2) {
      for (int x = 0; x < image.width() && colours.size() < 3; x += 2) colours.insert(image.pixel(x, y));
    }
    EXPECT_GE(colours.size(), 3) << shot.name;
    // The point lies inside the 16-pixel margin, where no widget is laid out. It proves that the
    // page was painted in the colours of the current mode.
    EXPECT_EQ(image.pixelColor(1, 1), FColors::primaryBackground) << shot.name;
  }
}

// Names the two runs day and night instead of 0 and 1, matching the endings of the picture files.
INSTANTIATE_TEST_SUITE_P(DayAndNight, WidgetShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
