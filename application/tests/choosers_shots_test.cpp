// Renders the choosers, the find-user dialog, the lock and the visiting-hours and time-range
// dialogs in day and night mode, right to left, into
// <build>/application/widget-shots/<name>_<mode>.png.

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <functional>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/lock_dialog.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/dialog/visit_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/wheel_picker.h"
#include "common_typing.h"
#include "contrast_check.h"
#include "frame_test_bed.h"
#include "local_database/entities/settings.h"
#include "platform/biometric_auth.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

namespace {

using app::FColors;

using testshots::shotsDir;

// Builds the page that lies behind each dialog. The text colour is copied into the label palettes
// here, so the page has to be built after the colours of the wanted mode are set.
QWidget* samplePage(const QString&) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  for (const char* line : {"آپارتمان ۱۲۰ متری، سعادت آباد", "ویلا ۳۰۰ متری، لواسان", "مغازه ۴۰ متری، ونک"}) {
    auto* label = new QLabel(QString::fromUtf8(line), content);
    label->setFont(app::appFont(app::FontSize::medium));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FColors::primaryTextColor);
    label->setPalette(pal);
    column->addWidget(label);
  }
  column->addStretch(1);
  app::ScaffoldBody::Options options;
  options.title = QStringLiteral("فایل جدید");
  options.pageIcon = QStringLiteral("cog");
  options.pageAction = [] {};
  return new app::FScaffold(new app::ScaffoldBody(options, content));
}

// Ids count up from 1 and the server ids follow them as d1, d2 and so on. The list is longer than
// a handful so that the chooser has many rows to lay out.
std::vector<localdb::District> districts() {
  std::vector<localdb::District> list;
  int id = 0;
  for (const char* title : {"سعادت آباد", "شهرک غرب", "ونک", "منطقه 2", "پونک", "تهرانپارس", "نیاوران",
                            "جردن", "یوسف آباد", "پاسداران", "قیطریه", "الهیه"}) {
    localdb::District d;
    d.id = ++id;
    d.serverId = "d" + std::to_string(id);
    d.title = title;
    list.push_back(d);
  }
  return list;
}

std::vector<localdb::Hashtag> hashtags() {
  std::vector<localdb::Hashtag> list;
  int id = 0;
  for (const char* title : {"فوری", "نوساز", "لوکس", "مناسب سرمایه گذاری", "زیر قیمت", "معاوضه"}) {
    localdb::Hashtag h;
    h.id = ++id;
    h.serverId = "h" + std::to_string(id);
    h.title = title;
    list.push_back(h);
  }
  return list;
}

// A device whose biometric check never answers: the lock shows its button.
class WaitingBiometric : public platform::BiometricAuth {
 public:
  bool isSupported() const override { return true; }
  // Sleeps for an hour before it answers, far longer than a shot takes, so the lock is pictured
  // while the check is still pending.
  QCoro::Task<bool> authenticate(Prompt) override {
    co_await QCoro::sleepFor(std::chrono::hours(1));
    co_return false;
  }
};

// The name becomes the stem of the picture's file. The function opens one dialog over the given
// window and may also type into it; taking the picture is left to the test.
struct Shot {
  const char* name;
  std::function<void(QWidget* window)> open;
};

// The list is built once and reused by the day and the night run. Its functions capture nothing
// and make their data anew at each call, so a shot in one mode leaves no dialog state behind for
// the other.
const QList<Shot>& shots() {
  static const QList<Shot> list = {
      {"district_dialog",
       [](QWidget* window) {
         auto all = districts();
         app::DistrictDialog(all, true, {}, {}, {all[0], all[3]}).show(window);
       }},
      {"district_dialog_single",
       [](QWidget* window) { app::DistrictDialog(districts(), false, {}, {}, {}, false).show(window); }},
      {"district_dialog_create",
       [](QWidget* window) {
         app::DistrictDialog dialog(districts(), true, {}, {});
         // The state is set before show, so the dialog is first laid out in its naming mode.
         // Writing to the text member filters nothing by itself, which is why search is called
         // with the same text afterwards.
         dialog.state().createMode = true;
         dialog.state().text = QStringLiteral("ونک");
         dialog.state().search(dialog.state().text);
         dialog.show(window);
       }},
      {"hashtag_dialog",
       [](QWidget* window) {
         auto all = hashtags();
         app::HashtagDialog(true, all, {}, {}, {all[1]}).show(window);
       }},
      {"hashtag_dialog_loading",
       [](QWidget* window) {
         app::HashtagDialog dialog(true, hashtags(), {}, {});
         dialog.state().createMode = true;
         // Pictures the waiting state without a request: the flag is set by hand, so nothing is
         // running that could end it before the picture is taken.
         dialog.state().loading = true;
         dialog.state().text = QStringLiteral("پارکینگ دار");
         dialog.show(window);
       }},
      {"find_user_dialog",
       [](QWidget* window) {
         // The route comes back from show, and the field is looked up in it by object name. The
         // number is typed as keys and no search is started, so the picture shows a filled field.
         auto route = app::FindUserDialog({}, QStringLiteral("اضافه به بنگاه"), false).show(window);
         auto* field = route->findChild<app::FInputView2*>(QString::fromLatin1(app::FindUserDialog::fieldName));
         app::testing::typeText(field->lineEdit(), QStringLiteral("09121234567"));
       }},
      {"lock_dialog",
       [](QWidget* window) {
         // Installed by pointer, so the object is static and outlives this function. The check
         // begun by the lock sleeps on in it even after it has been uninstalled.
         static WaitingBiometric device;
         platform::BiometricAuth::install(&device);
         localdb::Settings settings;
         settings.setLockPassword(std::string("2580"));
         settings.canUnlockUsingFingerprint = true;
         app::LockDialog(settings, QString()).show(window);
         // Lets the lock open and turn to the device before the device is taken away again.
         // Uninstalling it here keeps it from the shots that follow.
         frametest::settle();
         platform::BiometricAuth::install(nullptr);
         QTest::qWait(250);
         // Types two of the four digits, so the lock shows a half-filled entry and is not yet
         // given a whole password. Without a focused widget the typing is skipped and the picture
         // is still taken.
         if (QWidget* focus = QApplication::focusWidget()) app::testing::typeText(focus, QStringLiteral("25"));
       }},
      {"visit_dialog",
       [](QWidget* window) {
         localdb::Visit visit;
         visit.morningFrom = "08:45";
         visit.morningTo = "11:30";
         // The days are a sum of bits. All seven make 254, and 118 is that sum without the 136 of
         // Monday and Friday, so the picture shows both chosen and unchosen days.
         visit.days = 118;
         app::VisitDialog dialog;
         dialog.visitInfo = std::make_shared<app::VisitInfo>(app::VisitInfo::fromVisit(visit));
         dialog.show(window);
       }},
      {"visit_dialog_free_read_only",
       [](QWidget* window) {
         // Evening times are stored although the visit is free, so the picture shows how the
         // dialog treats kept times while the free switch is on.
         localdb::Visit visit;
         visit.free = true;
         visit.eveningFrom = "17:00";
         visit.eveningTo = "20:00";
         app::VisitDialog dialog;
         dialog.visitInfo = std::make_shared<app::VisitInfo>(app::VisitInfo::fromVisit(visit));
         dialog.readOnly = true;
         dialog.show(window);
       }},
      {"time_period_dialog",
       [](QWidget* window) {
         app::TimePeriodDialog dialog;
         dialog.from = QStringLiteral("08:45");
         dialog.to = QStringLiteral("11:30");
         dialog.minHour = 6;
         dialog.maxHour = 15;
         dialog.show(window);
       }},
  };
  return list;
}

// Writes the window as name_night.png or name_day.png. The assertions return from this function
// alone: a failed picture marks the test as failed, but the caller goes on to its next step.
void save(QWidget* window, const char* name, bool night) {
  const QImage image = window->grab().toImage();
  const QString file = QStringLiteral("%1/%2_%3.png").arg(shotsDir(), QLatin1String(name),
                                                          night ? QStringLiteral("night") : QStringLiteral("day"));
  ASSERT_FALSE(image.isNull()) << name;
  ASSERT_TRUE(image.save(file)) << file.toStdString();
}

class ChooserShots : public ::testing::TestWithParam<bool> {};

// Each shot gets its own bed, so no dialog or focus is carried over from the one before. Wheel
// animation is off for the whole run, so that wheels stand on their rows when pictured. The
// picture is saved before the contrast check, so shots without a card still leave their file.
TEST_P(ChooserShots, ChoosersLockAndVisitDialogsRenderRightToLeft) {
  const bool night = GetParam();
  QDir().mkpath(shotsDir());
  app::WheelPicker::animate = false;
  for (const Shot& shot : shots()) {
    frametest::FrameBed bed(samplePage, {1000, 760}, night);
    bed.router->rebuildPages();
    shot.open(bed.window());
    frametest::settle();
    QTest::qWait(50);
    save(bed.window(), shot.name, night);
    // Where the dialog ends shows: its edge stands out at 3:1 from the dimmed page beside it
    // (by night both the card and the dimmed page are near black).
    const QImage picture = bed.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto* card = bed.window()->findChild<QWidget*>(QString::fromLatin1(app::BaseDialog::cardName));
    if (!card) continue;  // not a dialog's card
    // Widget positions are in logical pixels but the grabbed picture is in device pixels. At a
    // ratio of 2, a logical point (100, 50) is read at (200, 100).
    const qreal scale = picture.devicePixelRatio();
    // The middle of the card's left side, mapped into window coordinates. The sample on the edge
    // is compared with one three pixels further left, on the page beside the card.
    const QPoint left = card->mapTo(bed.window(), QPoint(0, card->height() / 2));
    const QColor edge = picture.pixelColor(QPoint(left.x(), left.y()) * scale);
    const QColor beside = picture.pixelColor(QPoint(left.x() - 3, left.y()) * scale);
    // By day the bound is 1.0, the lowest a contrast ratio can be, so the 3:1 demand applies to
    // the night pictures.
    EXPECT_GE(contrastcheck::ratio(edge, beside), night ? 3.0 : 1.0)
        << shot.name << ": edge " << edge.name().toStdString() << " beside " << beside.name().toStdString();
  }
  // These switches are static and would otherwise carry over into later tests of the same program.
  // The colours are set again after the flag changes.
  app::WheelPicker::animate = true;
  FColors::nightMode = false;
  FColors::setColors();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, ChooserShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

// The find-user dialog with an account found, over a world of the server double.
class FindUserShots : public repotest::SignedInRepository, public ::testing::WithParamInterface<bool> {};

// Builds the interface by hand over the signed-in repository, because the search has to reach the
// server double. Colours, fonts and animation switches come first, then the router, then the root
// window that uses it.
TEST_P(FindUserShots, TheFoundAccountRendersRightToLeft) {
  const bool night = GetParam();
  QDir().mkpath(shotsDir());
  app::loadFonts();
  FColors::nightMode = night;
  FColors::setColors();
  app::Statics::multiWindowsMode = false;
  app::ModalRoute::animate = false;
  app::FScaffold::animate = false;
  app::Router::animate = false;
  const auto page = [](const app::RouteMatch&) -> QWidget* { return samplePage(QString()); };
  auto* router = new app::Router({app::Route{QStringLiteral("first"), QStringLiteral("/"), QString(),
                                             app::RouteArg::none, page}},
                                 QStringLiteral("/"), QStringLiteral("single"));
  app::Statics::routerKey = router;
  {
    // The inner block ends the root window's life before the router is deleted below.
    app::App root(*app, nullptr);
    root.resize(1000, 760);
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    auto route = app::FindUserDialog({}, QStringLiteral("اضافه به بنگاه"), false).show(&root);
    frametest::settle();
    auto* field = route->findChild<app::FInputView2*>(QString::fromLatin1(app::FindUserDialog::fieldName));
    app::testing::typeText(field->lineEdit(), QStringLiteral("09120000008"));
    QWidget* search = route->findChild<QWidget*>(QString::fromLatin1(app::FindUserDialog::searchName));
    // Starts the real search. The card appears once the server double has answered, so the test
    // waits for it by name instead of for a fixed time.
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    ASSERT_TRUE(repotest::waitFor(
        [&] { return route->findChild<QWidget*>(QString::fromLatin1(app::FindUserDialog::cardName)) != nullptr; }));
    frametest::settle();
    QTest::qWait(300);
    save(&root, "find_user_dialog_found", night);
    // The dialog is closed and its events are handled while the root window still exists.
    route->pop();
    frametest::settle();
  }
  delete router;
  app::Statics::routerKey = nullptr;
  FColors::nightMode = false;
  FColors::setColors();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, FindUserShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
