// Taps on the kit's controls and on the pages' icons: a single press and release acts once, at
// once, and the press stays with the control. A press passed on reached the sheet, pager or card
// behind, which took it for the start of a drag or a long press of its own: the sheet followed
// the hand's jitter and then took the next click on its barrier for the end of that drag, so a
// first click went unanswered.

#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "app/chat/chat_list_page.h"
#include "app/colleague/colleague_page.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/badged_view.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/main/main_view.h"
#include "app/my_agency/list/my_agency_view.h"
#include "app/note/note_page.h"
#include "app/profile/profile_page.h"
#include "app/report/report_view.h"
#include "app/settings/design/design_page.h"
#include "app/settings/lock/lock_page.h"
#include "app/settings/main/settings_page.h"
#include "app/shelves/shelves_page.h"
#include "app/sms_provider/sms_provider_view.h"
#include "frame_test_bed.h"
#include "main_shelves_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::ModalRoute;

// Where a control answers a tap, in its own coordinates.
using TapPoint = std::function<QPoint(QWidget*)>;
QPoint middleOf(QWidget* w) { return w->rect().center(); }

struct TapCase {
  const char* name;
  std::function<QWidget*(int& taps)> make;
  TapPoint at = middleOf;
};

std::vector<TapCase> tapCases() {
  return {
      {"menu row",
       [](int& taps) {
         auto* row = new app::SimpleMenuWidget(app::MenuModel(QStringLiteral("ویرایش")));
         row->setTapAction([&taps] { ++taps; });
         return row;
       }},
      {"list check box", [](int& taps) { return new app::ListCheckBox(QStringLiteral("پارکینگ"), false, [&taps](bool) { ++taps; }); }},
      {"check box item",
       [](int& taps) {
         return new app::SimpleCheckBoxItem(QStringLiteral("انباری"), Qt::black, false, [&taps](bool) { ++taps; }, 300);
       }},
      {"check box", [](int& taps) { return new app::FCheckBox(false, [&taps](bool) { ++taps; }); }},
      {"switch",
       [](int& taps) {
         auto* sw = new app::FSwitch(false, true);
         sw->setChangeAction([&taps](bool) { ++taps; });
         return sw;
       }},
      {"setting switch",
       [](int& taps) { return new app::SettingSwitch(QStringLiteral("قفل برنامه"), false, [&taps](bool) { ++taps; }); },
       [](QWidget* w) { return static_cast<app::SettingSwitch*>(w)->switchRect().center(); }},
      {"tabs",
       [](int& taps) {
         auto* tabs = new app::FTabView(300, {QStringLiteral("فروش"), QStringLiteral("اجاره")}, 0);
         tabs->setChangeAction([&taps](int) { ++taps; });
         return tabs;
       },
       // The tab not chosen yet: the first lies at the right.
       [](QWidget* w) { return QPoint(w->width() / 4, w->height() / 2); }},
      {"form option",
       [](int& taps) {
         localdb::FormToggle option;
         option.key = 4;
         option.parentKey = "feature";
         option.title = "استخر";
         return new app::FormToggleView(false, false, option, [&taps] { ++taps; });
       }},
      {"badged icon",
       [](int& taps) {
         auto* icon = new app::BadgedIcon([&taps] { ++taps; }, 3, QStringLiteral("bell"));
         icon->setFixedSize(60, 56);  // a slot of the main screen's bar
         return icon;
       }},
  };
}

TEST(KitTaps, ATapInASheetActsOnceAndTheNextClickBesideItClosesTheSheet) {
  for (const TapCase& c : tapCases()) {
    SCOPED_TRACE(c.name);
    frametest::FrameBed bed;
    int taps = 0;
    QPointer<QWidget> control;
    app::BottomSheetInfo info;
    info.title = QStringLiteral("برگه");
    info.builder = [&](QWidget* parent, const std::function<void()>&) {
      auto* body = new QWidget(parent);
      auto* column = new QVBoxLayout(body);
      control = c.make(taps);
      control->setObjectName(QStringLiteral("tapped"));
      column->addWidget(control, 0, Qt::AlignCenter);
      body->setMinimumHeight(160);
      return body;
    };
    QPointer<ModalRoute> route = app::BaseBottomSheet(info).show(bed.window());
    ASSERT_TRUE(route);
    ASSERT_TRUE(control);
    frametest::settle();

    // A hand's press, a tremble of three pixels, and the release.
    const QPoint at = c.at(control);
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(control, at + QPoint(1, 3));
    EXPECT_EQ(route->dragOffset(), 0) << "the sheet moved under the tap";
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 3));
    EXPECT_EQ(taps, 1);

    // One click beside the sheet closes it.
    QTest::mouseClick(route, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    frametest::settle();
    EXPECT_FALSE(route) << "the first click beside the sheet was taken for the end of a drag";
    EXPECT_EQ(taps, 1);
  }
}

// Records which widgets a press reached, in the order it reached them.
class PressTrail : public QObject {
 public:
  PressTrail() { qApp->installEventFilter(this); }
  ~PressTrail() override { qApp->removeEventFilter(this); }
  QList<QPointer<QWidget>> reached;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) reached << static_cast<QWidget*>(watched);
    return false;
  }
};

QString pathOf(const QWidget* w) {
  QString path = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    path += QStringLiteral(" < ") + QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('#') + p->objectName();
  return path;
}

class PageTaps : public mainshelves::SignedInScreen {};

// Every control of these pages that shows the hand keeps its press: what lies behind it (a list
// that scrolls, a pager, a card with a long press, a sheet) never sees it.
TEST_F(PageTaps, EveryControlWithAHandCursorKeepsItsPress) {
  using Build = std::function<QWidget*()>;
  const std::vector<std::pair<const char*, Build>> pages = {
      {"main", [&] { return new app::Main(*app, false); }},
      {"profile", [&] { return new app::Profile(*app); }},
      {"settings", [&] { return new app::SettingsPage(*app); }},
      {"lock", [&] { return new app::LockPage(*app); }},
      {"design", [&] { return new app::DesignPage(*app); }},
      {"notes", [&] { return new app::NotePage(*app); }},
      {"report", [&] { return new app::ReportPage(*app, QString()); }},
      {"shelves", [&] { return new app::ShelvesPage(*app, QStringLiteral("null")); }},
      {"my agency", [&] { return new app::MyAgencyPage(*app); }},
      {"sms", [&] { return new app::SmsProviderPage(*app); }},
      {"chats", [&] { return new app::ChatListPage(*app); }},
      {"colleagues", [&] { return new app::ColleaguePage(*app); }},
  };
  for (const auto& [name, build] : pages) {
    SCOPED_TRACE(name);
    QPointer<QWidget> page = build();
    page->setParent(window.get());
    page->resize(window->size());
    page->show();
    QApplication::processEvents();
    QList<QPointer<QWidget>> controls;
    for (QWidget* w : page->findChildren<QWidget*>())
      if (w->isVisible() && w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor &&
          !w->testAttribute(Qt::WA_TransparentForMouseEvents) && !w->size().isEmpty())
        controls << w;
    EXPECT_FALSE(controls.isEmpty());
    for (const QPointer<QWidget>& control : controls) {
      if (!control || !control->isVisible()) continue;
      const QString path = pathOf(control);
      QStringList behind;
      {
        PressTrail trail;
        QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        for (const QPointer<QWidget>& w : trail.reached)
          if (w && control && w != control && w->isAncestorOf(control)) behind << pathOf(w);
      }
      EXPECT_TRUE(behind.isEmpty()) << path.toStdString() << " passed its press to " << behind.join(QStringLiteral(", ")).toStdString();
      // Let go away from it: nothing is chosen, nothing opens.
      if (control) QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -40));
      while (ModalRoute* top = ModalRoute::top()) top->pop();
      QApplication::processEvents();
    }
    delete page;
  }
}

}  // namespace
