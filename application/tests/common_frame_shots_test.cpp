// Renders the page frame, the dialogs and the sheets in day and night mode, right to left,
// into <build>/application/widget-frameShots/<name>_<mode>.png, the pictures the look is reviewed
// from.

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_action_bar.h"

#include "frame_test_bed.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using app::FColors;

using testshots::shotsDir;

// A page of the file list kind behind the dialogs: the frame, its bar and a few lines.
QWidget* frameSamplePage(const QString& name) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  for (const char* line : {"آپارتمان ۱۲۰ متری، سعادت آباد", "ویلا ۳۰۰ متری، لواسان", "مغازه ۴۰ متری، ونک"}) {
    auto* label = new QLabel(QString::fromUtf8(line), content);
    label->setFont(app::appFont(app::FontSize::medium));
    // The colour is read from FColors while the page is built, so the label keeps the colours that
    // were in force at that moment.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FColors::primaryTextColor);
    label->setPalette(pal);
    column->addWidget(label);
  }
  column->addStretch(1);
  // The page pushed as "second" gets the long title and every other route name the short one.
  app::ScaffoldBody::Options options;
  options.title = name == QLatin1String("second") ? QStringLiteral("فایل های فولوان فروش آپارتمان")
                                                  : QStringLiteral("فولوان");
  options.pageIcon = QStringLiteral("cog");
  // An empty action is enough to keep the page icon active. Without one it is disabled in
  // single-window mode and absent in multi-window mode.
  options.pageAction = [] {};
  return new app::FScaffold(new app::ScaffoldBody(options, content));
}

// Nine rows, with those at 0, 3 and 6 ticked. That is above the eight rows from which the
// check-list dialog shows its search field, so the field is in the picture.
app::CheckListItems agents() {
  app::CheckListItems items;
  int i = 0;
  for (const char* name : {"علی رضایی", "مریم احمدی", "رضا کریمی", "سارا محمدی", "حسین نوری", "نرگس صادقی",
                           "امید حیدری", "مینا کاظمی", "نیما جعفری"})
    items << std::make_shared<app::CheckListItem>(QString::fromUtf8(name), (i++ % 3) == 0);
  return items;
}

// One picture to take: what the file is called, the window mode it is taken in and how the
// pictured thing is opened.
struct FrameShot {
  // Becomes the start of the file name, so it must differ from the other entries or one picture
  // would overwrite another.
  const char* name;
  // Holds while the bed exists; the test puts the global flag back to false after each shot.
  bool multiWindow;
  // Opens what is pictured over the bed's window.
  std::function<void(frametest::FrameBed&)> open;
};

// Built once and shared by the day and the night run. That works because the entries hold
// functions: texts and colours are taken when a shot is opened, after the mode has been set.
const QList<FrameShot>& frameShots() {
  static const QList<FrameShot> list = {
      {"scaffold_single", false,
       [](frametest::FrameBed& bed) { bed.router->pushNamed(QStringLiteral("second")); }},
      {"scaffold_multi", true, [](frametest::FrameBed&) {}},
      {"dialog_frame", false,
       [](frametest::FrameBed& bed) {
         app::DialogInfo info;
         info.title = QStringLiteral("ترتیب کمدها");
         info.icon = QStringLiteral("cog");
         info.hasSearch = true;
         // The body reads its colour when the dialog builds it, so the same entry serves both
         // modes.
         info.builder = [](QWidget* parent, const std::function<void()>&) -> QWidget* {
           auto* label = new QLabel(QStringLiteral("کمدها را با کشیدن جابجا کنید."), parent);
           label->setFont(app::appFont(app::FontSize::medium));
           QPalette pal = label->palette();
           pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
           label->setPalette(pal);
           label->setMinimumHeight(120);
           label->setAlignment(Qt::AlignCenter);
           return label;
         };
         // The dialog object is a temporary that is gone at the end of this statement. The picture
         // is taken later, so the open route has to stand on its own.
         app::BaseDialog(info).show(bed.window());
       }},
      {"menu_dialog", false,
       [](frametest::FrameBed& bed) {
         app::MenuDialog dialog;
         dialog.title = QStringLiteral("انتخاب شهر");
         dialog.icon = QStringLiteral("magnify");
         // Ten rows, one more than the nine from which the menu shows its search field. Only the
         // second has a description, which puts both kinds of row in one picture.
         for (const char* city : {"تهران", "کرج", "اصفهان", "شیراز", "مشهد", "تبریز", "رشت", "قم", "یزد", "کرمان"})
           dialog.items << app::MenuModel(QString::fromUtf8(city));
         dialog.items[1].description = QStringLiteral("استان البرز");
         dialog.show(bed.window());
       }},
      {"message_dialog", false,
       [](frametest::FrameBed& bed) {
         app::MessageDialog dialog;
         dialog.title = QStringLiteral("دانلود");
         dialog.message = QStringLiteral("فایل با موفقیت در پوشه دانلودها ذخیره شد.");
         dialog.image = QStringLiteral("check-circle");
         dialog.imageColor = QColor(0x43, 0xa0, 0x47);
         dialog.buttonText = QStringLiteral("باشه");
         dialog.show(bed.window());
       }},
      {"input_dialog", false,
       [](frametest::FrameBed& bed) {
         app::InputDialog dialog(QStringLiteral("نام فولوان"), {}, QStringLiteral("ویرایش نام فولوان"));
         dialog.details = QStringLiteral("فروش آپارتمان زیر ۱۰۰ متر");
         dialog.initialValue = QStringLiteral("آپارتمان های غرب");
         dialog.titleLeading = QStringLiteral("cog");
         dialog.show(bed.window());
       }},
      {"check_list_dialog", false,
       [](frametest::FrameBed& bed) {
         // The fifth argument, false, allows several ticks, so the row that selects all is
         // pictured too.
         app::CheckListDialog(agents(), QStringLiteral("دسترسی کاربران فولوان"), QStringLiteral("account"), true,
                              false, {})
             .show(bed.window());
       }},
      {"confirm_sheet", false,
       [](frametest::FrameBed& bed) {
         app::ConfirmBottomSheet sheet;
         sheet.message = QStringLiteral("بعد از حذف فولوان ،قادر به برگرداندن آن نخواهید بود!");
         sheet.animation = frametest::standInAnimation(QStringLiteral("anim_delete"));
         sheet.show(bed.window());
       }},
      {"confirm_sheet_three_multi", true,
       [](frametest::FrameBed& bed) {
         // The third button needs showThird; its text alone does not bring it up, the flag being
         // false by default. This is also the sheet pictured in multi-window mode, with its
         // buttons raised above the taskbar.
         app::ConfirmBottomSheet sheet;
         sheet.title = QStringLiteral("ذخیره تغییرات");
         sheet.message = QStringLiteral("تغییرات این فایل ذخیره نشده است.");
         sheet.confirmText = QStringLiteral("ذخیره");
         sheet.cancelText = QStringLiteral("حذف");
         sheet.thirdText = QStringLiteral("پیش نویس");
         sheet.showThird = true;
         sheet.show(bed.window());
       }},
      {"bottom_sheet", false,
       [](frametest::FrameBed& bed) {
         app::BottomSheetInfo info;
         info.title = QStringLiteral("انتخاب تصویر زمینه");
         info.icon = QStringLiteral("image-album");
         info.builder = [](QWidget* parent, const std::function<void()>&) -> QWidget* {
           auto* label = new QLabel(QStringLiteral("تصویر زمینه را انتخاب کنید"), parent);
           label->setFont(app::appFont(app::FontSize::medium));
           QPalette pal = label->palette();
           pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
           label->setPalette(pal);
           label->setMinimumHeight(100);
           label->setAlignment(Qt::AlignCenter);
           return label;
         };
         app::BaseBottomSheet(info).show(bed.window());
       }},
      {"menu_bottom_sheet", false,
       [](frametest::FrameBed& bed) {
         app::MenuBottomSheet sheet;
         app::MenuModel pick(QStringLiteral("انتخاب تصویر"), 0);
         pick.icon = QStringLiteral("image-album");
         app::MenuModel remove(QStringLiteral("حذف تصویر"), 1);
         remove.icon = QStringLiteral("delete");
         sheet.items = {pick, remove};
         sheet.show(bed.window());
       }},
  };
  return list;
}

// The parameter is the night mode: true takes the night pictures, false the day ones.
class FrameShots : public ::testing::TestWithParam<bool> {};

TEST_P(FrameShots, FramesDialogsAndSheetsRenderRightToLeft) {
  const bool night = GetParam();
  // Creates the missing parent directories too and succeeds when the folder is already there.
  // Saving an image does not create folders.
  QDir().mkpath(shotsDir());
  for (const FrameShot& shot : frameShots()) {
    // Set before the bed is built and once more after it, followed by a rebuild of the pages, so
    // the pictured frames are laid out for this shot's window mode.
    app::Statics::multiWindowsMode = shot.multiWindow;
    {
      // A fresh bed for each shot, in a scope of its own: nothing opened for one picture can show
      // in the next, and the bed is gone before the flag is reset.
      frametest::FrameBed bed(frameSamplePage, {900, 640}, night);
      app::Statics::multiWindowsMode = shot.multiWindow;
      bed.router->rebuildPages();
      shot.open(bed);
      frametest::settle();
      // Leaves time for pending layout and painting after the events have settled, so the picture
      // does not catch a half-drawn dialog.
      QTest::qWait(50);
      // Grabbing the window draws its child widgets as well, and with them the dialog or sheet
      // lying over the page.
      const QImage image = bed.window()->grab().toImage();
      const QString file = QStringLiteral("%1/%2_%3.png").arg(shotsDir(), QLatin1String(shot.name),
                                                              night ? QStringLiteral("night") : QStringLiteral("day"));
      ASSERT_FALSE(image.isNull()) << shot.name;
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
    app::Statics::multiWindowsMode = false;
  }
  // The colours are global and outlive the test. The flag goes back first, because setColors fills
  // the colours for the mode the flag names.
  FColors::nightMode = false;
  FColors::setColors();
}

// The name generator turns the parameter into the suffix "night" or "day", so a failure says which
// mode it happened in.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FrameShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
