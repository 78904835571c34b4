// Day and night pictures of the phone book into <build>/application/widget-shots/: the six
// columns, a hovered entry with its copy button, an entry's menu at the pointer, the removal
// sheet, and the create and edit dialogs.

#include <QDir>
#include <QEnterEvent>
#include <QTest>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/contact/contact_list_view.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "contact_test_bed.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::FColors;

namespace {

using namespace contacttest;

using testshots::shotsDir;

// Runs the one walkthrough below twice, the bool parameter choosing night or day. Colours, the
// assets root and the two animate switches are process-wide, so SetUp changes them after the base
// fixture is up and TearDown puts them back before the base goes down.
class ContactListShots : public ContactListFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; the wrapper makes this
    // one stop too.
    ASSERT_NO_FATAL_FAILURE(ContactListFixture::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    // Without animations a dialog or menu is not caught halfway through opening.
    app::ModalRoute::animate = false;
    app::FileItemOverlay::animate = false;
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    while (app::ModalRoute* route = app::ModalRoute::top()) {
      route->pop();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // If pop() leaves the same route on top, the loop gives up instead of spinning forever.
      if (app::ModalRoute::top() == route) break;
    }
    // The QPointer is null when the test stopped before making the page, and deleting null does
    // nothing.
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::UtilityLookups::setAssetsRoot(assets);
    FColors::nightMode = false;
    FColors::setColors();
    app::ModalRoute::animate = true;
    app::FileItemOverlay::animate = true;
    ContactListFixture::TearDown();
  }
  // Lets the event loop run for 120 ms so pending layout and painting finish, then grabs the whole
  // window. "hover" by night becomes contact_list_hover_night.png. A failed save is recorded
  // without ending the test, so the later pictures are still taken.
  void save(const QString& name) {
    QTest::qWait(120);
    const QString path = shotsDir() + QStringLiteral("/contact_list_%1_%2.png")
                                          .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }

  QString assets;
  QPointer<app::ContactListPage> page;
};

TEST_P(ContactListShots, ColumnsHoverMenuSheetAndDialogs) {
  const char* first[] = {"علی", "محمد", "رضا", "مریم", "فاطمه", "زهرا", "سارا", "امیر", "نرگس", "مهدی"};
  const char* last[] = {"احمدی", "محمدی", "کریمی", "رضایی", "حسینی", "موسوی", "جعفری"};
  const int roles[] = {1, 2, 6, 5, 17, 18, 3, 7};
  // 10 and 7 share no factor, so the 70 pairs of first and last name are all different. The 8
  // roles take turns: the first six get 9 contacts each, the last two 8.
  for (int i = 0; i < 70; ++i) {
    const std::string name = std::string(first[i % 10]) + " " + last[i % 7];
    // The number stays at seven digits after "0912": i = 69 gives 3546411. Every third contact,
    // from i = 0, has a job.
    const Contact c = store(name, {roles[i % 8]}, "0912" + std::to_string(3000000 + i * 7919),
                            "", i % 3 ? "" : "مهندس");
    static_cast<void>(c);
  }
  page = new app::ContactListPage(*app, window.get());
  page->setGeometry(window->rect());
  page->show();
  ASSERT_FALSE(page->bloc().state().others.empty());
  save(QStringLiteral("columns"));

  app::ContactItem* item = page->view()->list(5)->shownItems().at(1);
  // The event is sent by hand, so the hover doesn't depend on where the real pointer is.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QCoreApplication::sendEvent(item, &enter);
  ASSERT_TRUE(item->isHovered());
  save(QStringLiteral("hover"));

  const Contact seller = page->bloc().state().owners.front();
  // Asked for by a right click on the middle of a seller: the menu stands at the pointer.
  app::ContactItem* sellerItem = page->view()->list(0)->shownItems().at(0);
  app::FileItemOverlay* menu =
      page->view()->showMenu(*sellerItem, sellerItem->mapToGlobal(QPoint(sellerItem->width() / 2, 20)));
  ASSERT_TRUE(menu);
  save(QStringLiteral("menu"));
  menu->dismiss();
  // Runs the pending deletions now, so the dismissed menu can't linger into the next picture.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  page->view()->confirmRemove(seller, 0, 1);
  save(QStringLiteral("remove"));
  app::ModalRoute::top()->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  page->view()->create();
  save(QStringLiteral("create"));
  app::ModalRoute::top()->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // This dialog stays open at the end; TearDown pops it.
  page->view()->edit(page->bloc().state().others.front(), 0, 18);
  save(QStringLiteral("edit"));
}

INSTANTIATE_TEST_SUITE_P(DayNight, ContactListShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
