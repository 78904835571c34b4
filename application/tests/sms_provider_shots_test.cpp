// Day and night pictures of the SMS panel into <build>/application/widget-shots/: the page on
// both tabs, the provider dialog (list, key form, user-name form), the new, edit and delete
// dialogs, the bulk-send dialog and the number list.

#include <QLabel>
#include <QDir>
#include <QTest>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/overlay/toast.h"
#include "sms_provider_test_bed.h"
#include "testsupport/paths.h"
#include "contrast_check.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace sms_shots_test {

using app::FColors;
using app::SmsProviderView;
using smstest::Json;


// Takes pictures of the SMS panel's page and dialogs in day and night colours, and checks on the
// way that the notice on an empty personal tab keeps to one line and is legible. The bool
// parameter picks both the colours and the file suffix. SetUp changes the global night mode,
// colours and assets root, and TearDown puts them back. A test opens the page with a prepared
// panel answer, brings up a dialog, calls save() for the picture and then next() to clear the
// screen for the following dialog.
class SmsProviderShots : public smstest::SmsPanelFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SmsPanelFixture::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  }
  void TearDown() override {
    closeRoutes();
    app::UtilityLookups::setAssetsRoot(assets);
    FColors::nightMode = false;
    FColors::setColors();
    SmsPanelFixture::TearDown();
  }
  void save(const QString& name) {
    QTest::qWait(120);
    // A tab's pill slides to its tab: the picture is taken where it comes to rest.
    EXPECT_TRUE(repotest::waitFor([&] {
      const auto tabs = window->findChildren<app::FTabView*>();
      return std::all_of(tabs.cbegin(), tabs.cend(), [](const app::FTabView* t) {
        // At rest the pill's offset is index times width: tab 1 with a pill 200 wide rests at 200.
        // Both sides get 1 added because qFuzzyCompare is no use against zero, which is the
        // resting offset of tab 0. With no tab view in the window, all_of is true at once.
        return qFuzzyCompare(1 + t->highlightRightOffset(), 1 + t->selectedIndex() * t->highlightWidth());
      });
    })) << name.toStdString() << ": a tab's pill still moving";
    const QString path = testshots::shotsDir() + QStringLiteral("/sms_provider_%1_%2.png")
                                                    .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  // Deferred deletions are delivered here, so that widgets of the closed dialog are gone before
  // the next one is searched by name.
  void next() {
    closeRoutes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString assets;
};

// No template of the user's own: the personal tab says so, in words that read by night as by day.
TEST_P(SmsProviderShots, NoPersonalTemplate) {
  // Type 0 puts the one template on the default tab, which leaves the personal tab with nothing to
  // list.
  const Json templates = Json::array(
      {{{"id", "d1"}, {"subject", "خوش آمد گویی"}, {"content", "[gender] [ownerName] عزیز، به [realEstateName] خوش آمدید."}, {"type", 0}}});
  const Json config = Json::array({{{"provider", 1}, {"sender", "30001234"}, {"updatedAt", 5}}});
  app::SmsProviderPage& p = openPage(panelRecord(config, templates));
  QTest::mouseClick(p.view()->tabs(), Qt::LeftButton, {}, p.view()->tabs()->tabRect(1).center().toPoint());
  QWidget* words = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    words = window->findChild<QWidget*>(QStringLiteral("smsPersonalEmpty"));
    return words && words->isVisible();
  }));
  save(QStringLiteral("personal_empty"));
  // A short line on a wide page stays one line.
  auto* label = qobject_cast<QLabel*>(words);
  ASSERT_TRUE(label);
  // A wrapped label would need at least two line heights: with a font 20 high, the height for its
  // width must stay under 40.
  EXPECT_LT(label->heightForWidth(label->width()), 2 * label->fontMetrics().height()) << label->width();
  const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(window.get()), {QStringLiteral("smsPersonalEmpty")});
  EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
}

TEST_P(SmsProviderShots, PageTabsAndDialogs) {
  // The numbers run from 09351234000 to 09351234011, eleven digits each, so that they pass as
  // mobiles. Role 1 makes the contacts sellers, the group gathered for the bulk dialog at the end.
  for (int i = 0; i < 12; ++i) store("فروشنده " + std::to_string(i), {1}, "0935123" + std::to_string(4000 + i));
  // Types 0 and 1 fill the default tab and type 10 the personal one, two templates on each.
  const Json templates = Json::array(
      {{{"id", "d1"}, {"subject", "خوش آمد گویی"}, {"content", "[gender] [ownerName] عزیز، به [realEstateName] خوش آمدید."}, {"type", 0}},
       {{"id", "d2"}, {"subject", "یادآوری بازدید"}, {"content", "بازدید فایل [fileCode] در [district] فردا ساعت ۱۰"}, {"type", 1}},
       {{"id", "m1"}, {"subject", "پیگیری"}, {"content", "سلام [ownerName]، فایل شما با قیمت [price] ثبت شد."}, {"type", 10}},
       {{"id", "m2"}, {"subject", "تبریک عید"}, {"content", "نوروز مبارک! [agentName] - [agentPhone]"}, {"type", 10}}});
  const Json config = Json::array({{{"provider", 1}, {"sender", "30001234"}, {"updatedAt", 5}}});
  app::SmsProviderPage& p = openPage(panelRecord(config, templates));
  save(QStringLiteral("default_tab"));
  QTest::mouseClick(p.view()->tabs(), Qt::LeftButton, {}, p.view()->tabs()->tabRect(1).center().toPoint());
  save(QStringLiteral("personal_tab"));

  p.view()->selectSmsProviderDialog();
  save(QStringLiteral("provider_list"));
  auto rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  ASSERT_EQ(rows.size(), 3);
  press(rows[0]);
  part<app::FInputView>(SmsProviderView::kTokenName)->setText(QStringLiteral("a-secret-key"));
  save(QStringLiteral("provider_key_form"));
  // Saved without a sender: refused over the dialog, the key kept.
  part<app::FInputView>(SmsProviderView::kSenderName)->setText(QString());
  press(part(SmsProviderView::kSaveConfigName));
  ASSERT_TRUE(top()) << "the dialog stays open";
  // The toast starts after a delay and then slides in; without waiting for both, the picture could
  // miss the message or catch it halfway.
  QTest::qWait(app::Toast::startDelayMs + app::Toast::slideMs + 100);
  save(QStringLiteral("provider_key_refused"));
  next();
  p.view()->selectSmsProviderDialog();
  // The rows are looked up again because the earlier pointers belonged to the dialog that next()
  // closed.
  rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  press(rows[1]);
  save(QStringLiteral("provider_user_form"));
  next();

  p.view()->createSmsTemplateDialog();
  save(QStringLiteral("new_template"));
  next();
  // The first template is a default one, so the picture shows the dialog with its placeholder
  // buttons; a personal template has none.
  p.view()->editSmsTemplateDialog(p.bloc().state().templates[0]);
  save(QStringLiteral("edit_template"));
  next();
  p.view()->deleteSmsTemplateDialog(QStringLiteral("m1"));
  save(QStringLiteral("delete_template"));
  next();

  p.view()->sendSmsDialog(p.bloc().state().personalTemplates()[0]);
  press(part("smsGroup1"));
  save(QStringLiteral("bulk"));
  // There is no next() before this press: the button sits in the bulk dialog, and the number list
  // opens from there.
  press(part(SmsProviderView::kShowNumbersName));
  save(QStringLiteral("number_list"));
}

INSTANTIATE_TEST_SUITE_P(DayNight, SmsProviderShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace sms_shots_test
