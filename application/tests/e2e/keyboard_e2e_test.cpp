// The keyboard road, with no mouse: the drawer opened from the main screen and closed by Escape; a
// new file from the taskbar, its kind chosen, the city picked from the city picker by typing,
// arrows and Enter, the owner's name and mobile typed, a hashtag taken by typing and Enter, and the
// file saved; the server double then holds the file with that city, owner, mobile and hashtag.
// Every key goes to the widget that has the focus, as a keyboard sends it.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/focus_ring.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/main/main_view.h"
#include "../contrast_check.h"
#include "e2e_harness.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString describe(QWidget* w) {
  if (!w) return QStringLiteral("nothing");
  QString name = w->objectName();
  for (QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget()) name = p->objectName();
  return QStringLiteral("%1 (%2 %3)").arg(name, QString::fromLatin1(w->metaObject()->className()), w->accessibleName());
}

// A key pressed and released on the focused widget.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = focused();
  ASSERT_TRUE(target) << "no widget has the keyboard for " << QTest::toString(key);
  QTest::keyClick(target, key, modifiers);
}

// Text typed on the focused widget, one key a character (QTest::keyClicks knows ASCII only).
void type(const QString& text) {
  for (const QChar c : text) {
    QWidget* target = focused();
    ASSERT_TRUE(target) << "no widget has the keyboard for " << text.toStdString();
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Tab until the focus reaches what `wanted` accepts, each stop shown with the ring (a text field
// shows its own frame instead); answers it, or nullptr with the stops passed.
// Tab never stops under the window in front (the main screen under the editor), nor on the form's
// buttons before the form is done (`passed` answers the stops).
QPointer<QWidget> under;
QWidget* tabTo(const std::function<bool(QWidget*)>& wanted, const char* what, int most = 150, QStringList* stops = nullptr) {
  QStringList passed;
  const auto answer = [&](QWidget* w) {
    if (stops) *stops = passed;
    return w;
  };
  for (int i = 0; i <= most; ++i) {
    QWidget* now = focused();
    if (now && wanted(now)) return answer(now);
    if (i == most) break;
    if (!now) {
      ADD_FAILURE() << "the keyboard is nowhere on the way to " << what << " after " << passed.join(", ").toStdString();
      return answer(nullptr);
    }
    QTest::keyClick(now, Qt::Key_Tab);
    QWidget* next = focused();
    passed << describe(next);
    const bool ownFrame = qobject_cast<QLineEdit*>(next) || next->inherits("QPlainTextEdit");
    if (next && !ownFrame && app::FocusRing::ringed() != next)
      ADD_FAILURE() << "Tab reached " << describe(next).toStdString() << " with no ring shown";
    if (next && !next->isVisible()) ADD_FAILURE() << "Tab reached the hidden " << describe(next).toStdString();
    if (next && under && under->isAncestorOf(next))
      ADD_FAILURE() << "Tab went under the window in front to " << describe(next).toStdString();
  }
  ADD_FAILURE() << "Tab never reached " << what << ": " << passed.join(", ").toStdString();
  return answer(nullptr);
}

QWidget* tabToNamed(const QString& name) {
  return tabTo([&](QWidget* w) { return w->objectName() == name; }, qPrintable(name));
}

app::FormInputView* inputOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* input = qobject_cast<app::FormInputView*>(w)) return input;
  return nullptr;
}

// Tab to the field of the form input with that object name.
QWidget* tabToInput(const QString& name, QStringList* stops = nullptr) {
  return tabTo([&](QWidget* w) { return qobject_cast<QLineEdit*>(w) && inputOf(w) && inputOf(w)->objectName() == name; },
               qPrintable(name), 150, stops);
}

app::ModalRoute* topRoute() {
  app::ModalRoute* route = app::ModalRoute::top();
  return route && !route->isClosing() ? route : nullptr;
}

void walkTheRoad(bool night) {
  app::FocusRing::install();
  under = nullptr;
  e2e::E2eApp app;
  app.preferences([night](localdb::Config& c) { c.setNightMode(night); });
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));

  // The drawer: the avatar by Tab, Enter opens it with the keyboard inside, Escape closes it.
  app::FScaffold* frame = main->body()->frame();
  ASSERT_TRUE(tabToNamed(QStringLiteral("mainAvatar")));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([&] { return frame->isDrawerOpen(); }));
  ASSERT_TRUE(focused() && frame->drawer()->isAncestorOf(focused())) << describe(focused()).toStdString();
  press(Qt::Key_Escape);
  ASSERT_TRUE(app.waitFor([&] { return !frame->isDrawerOpen(); })) << "Escape left the drawer open";

  // A new file from the taskbar: the keyboard goes into its window.
  ASSERT_TRUE(tabToNamed(QStringLiteral("taskbarNewFile")));
  press(Qt::Key_Return);
  app::FilePage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (page = app.find<app::FilePage>(QStringLiteral("page_file"))) != nullptr; }, 10000));
  ASSERT_TRUE(app.waitFor([&] { return focused() && page->isAncestorOf(focused()); }))
      << "the new file's window left the keyboard at " << describe(focused()).toStdString();
  under = main;

  // Its kind: a sale of an apartment, each chip reached by Tab and taken by Space or Enter.
  const auto chip = [&](const char* group, const QString& title) {
    return [group, title](QWidget* w) {
      auto* c = qobject_cast<app::FormToggleView*>(w);
      return c && c->option().parentKey == group && c->title() == title;
    };
  };
  ASSERT_TRUE(app.waitFor([&] { return !app.window().findChildren<app::FormToggleView*>().isEmpty(); }));
  ASSERT_TRUE(tabTo(chip("trade", QStringLiteral("فروش")), "the sale chip"));
  press(Qt::Key_Space);
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().tradeType == 1; })) << page->bloc().state().tradeType;
  // The form is made anew for the trade; the keyboard stays on its chip.
  ASSERT_TRUE(app.waitFor([&] { return focused() && chip("trade", QStringLiteral("فروش"))(focused()) && focused()->isVisible(); }))
      << "the chosen trade left the keyboard at " << describe(focused()).toStdString();
  ASSERT_TRUE(tabTo(chip("property", QStringLiteral("آپارتمان")), "the apartment chip"));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([&] { return page->submitButton()->isVisible(); })) << "the chosen kind showed no form";
  ASSERT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("formInput_customer_mobile_1")) != nullptr; }));
  ASSERT_TRUE(app.waitFor([&] { return focused() && chip("property", QStringLiteral("آپارتمان"))(focused()) && focused()->isVisible(); }))
      << "the chosen property left the keyboard at " << describe(focused()).toStdString();
  app.shot(QStringLiteral("keyboard_file_kind"));

  // The city: Enter opens the picker, typing filters it, Down goes to its rows and Enter takes one.
  QStringList stops;
  ASSERT_TRUE(tabToInput(QStringLiteral("formInput_info_city"), &stops));
  EXPECT_FALSE(stops.join(' ').contains(QStringLiteral("fileSubmit"))) << "the form's buttons come before it: "
                                                                      << stops.join(", ").toStdString();
  app.shot(QStringLiteral("keyboard_city_field"));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([] { return topRoute() != nullptr; })) << "Enter opened no city picker";
  ASSERT_TRUE(app.waitFor([] { return focused() && qobject_cast<QLineEdit*>(focused()) && topRoute()->isAncestorOf(focused()); }))
      << "the picker's search field has not the keyboard: " << describe(focused()).toStdString();
  type(QStringLiteral("شهر"));
  QStringList rows;
  ASSERT_TRUE(app.waitFor([&] {
    rows.clear();
    for (auto* row : topRoute()->findChildren<app::SimpleMenuWidget*>())
      if (row->isVisible()) rows << row->accessibleName();
    return rows.size() == 3;
  })) << rows.join(", ").toStdString();
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  auto* row = qobject_cast<app::SimpleMenuWidget*>(focused());
  ASSERT_TRUE(row) << describe(focused()).toStdString();
  EXPECT_EQ(app::FocusRing::ringed(), row) << "the row the arrows reached shows no ring";
  app.shot(QStringLiteral("keyboard_city_picker"));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([] { return topRoute() == nullptr; })) << "Enter left the city picker open";
  const auto cityOf = [&] {
    const auto city = page->bloc().state().fileModel->file()->city.target();
    return city ? QString::fromStdString(city->title.value_or("")) : QString();
  };
  ASSERT_TRUE(app.waitFor([&] { return cityOf() == QStringLiteral("اسلامشهر"); })) << cityOf().toStdString();

  // The owner: the name, then Tab straight to the mobile.
  const QString owner = QStringLiteral("مالک صفحه کلید");
  const QString mobile = QStringLiteral("09121234567");
  ASSERT_TRUE(focused()) << "the picker closed leaving the keyboard nowhere";
  ASSERT_TRUE(tabToInput(QStringLiteral("formInput_customer_name_family")));
  type(owner);
  press(Qt::Key_Tab);
  ASSERT_TRUE(inputOf(focused()) && inputOf(focused())->objectName() == QStringLiteral("formInput_customer_mobile_1"))
      << "Tab from the owner's name went to " << describe(focused()).toStdString();
  type(mobile);
  app.shot(QStringLiteral("keyboard_owner"));

  // A hashtag: its chooser by Enter, the name typed, Enter takes it.
  ASSERT_TRUE(tabToNamed(QStringLiteral("fileSelectHashtag")));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([] { return topRoute() != nullptr; })) << "Enter opened no hashtag chooser";
  ASSERT_TRUE(app.waitFor([] { return focused() && qobject_cast<QLineEdit*>(focused()) && topRoute()->isAncestorOf(focused()); }))
      << "the chooser's search field has not the keyboard: " << describe(focused()).toStdString();
  type(QStringLiteral("فوری"));
  app.shot(QStringLiteral("keyboard_hashtag_chooser"));
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([] { return topRoute() == nullptr; })) << "Enter left the hashtag chooser open";
  EXPECT_EQ(focused(), app.find(QStringLiteral("fileSelectHashtag"))) << describe(focused()).toStdString();
  EXPECT_EQ(app::FocusRing::ringed(), focused()) << "the keyboard came back with no ring shown";
  ASSERT_EQ(page->bloc().state().selectedHashtags.size(), 1u);
  EXPECT_EQ(page->bloc().state().selectedHashtags[0].title.value_or(""), "فوری");

  // Saved by "ثبت", the last stop of the form.
  ASSERT_TRUE(focused()) << "the chooser closed leaving the keyboard nowhere";
  QWidget* submit = tabTo([](QWidget* w) { return w->objectName() == QStringLiteral("fileSubmit"); }, "ثبت", 150, &stops);
  ASSERT_TRUE(submit);
  EXPECT_FALSE(stops.join(' ').contains(QStringLiteral("taskbar"))) << "the form's buttons do not follow it: "
                                                                   << stops.join(", ").toStdString();
  app.shot(QStringLiteral("keyboard_submit"));
  {
    // The ring reads on the button's own blue: along its edge a colour stands out 3:1 from its fill.
    const QImage shown = submit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor fill = contrastcheck::measure(shown, shown.rect()).ground;
    const int dpr = qRound(shown.devicePixelRatio());
    double best = 1;
    for (int x = 0; x < 5 * dpr; ++x) best = std::max(best, contrastcheck::ratio(shown.pixelColor(x, shown.height() / 2), fill));
    EXPECT_GE(best, 3) << "the ring on " << fill.name().toStdString() << " does not show";
  }
  press(Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([&] { return app.find(app::ConfirmBottomSheet::sheetName) != nullptr; }, 15000))
      << "the file was not saved";
  const auto code = page->bloc().state().insertedAutoCode;
  ASSERT_TRUE(code.has_value());

  // What the server double holds: the file, and the owner and hashtag it names.
  repository::ApplicationRepository* root = app::rootRepository();
  const auto token = QByteArray::fromStdString(root->folvanDatabase().currentUser()->accessToken.value_or(""));
  const auto held = [&](const QString& kind, const std::function<bool(const QJsonObject&)>& wanted) {
    const auto reply = app.world().call("GET", QStringLiteral("v1/initial/%1?page=1").arg(kind), {}, token);
    EXPECT_EQ(reply.status, 200) << kind.toStdString();
    for (const QJsonValue& record : reply.json().toObject().value("data").toArray())
      if (wanted(record.toObject())) return record.toObject();
    return QJsonObject();
  };
  const QJsonObject saved = held(QStringLiteral("property"), [&](const QJsonObject& f) {
    return f.value("code").toObject().value("auto").toInteger() == *code;
  });
  ASSERT_FALSE(saved.isEmpty()) << "the server holds no file of code " << *code;
  const std::string json = QJsonDocument(saved).toJson(QJsonDocument::Compact).toStdString();
  const auto byId = [](const QJsonValue& id) { return [id](const QJsonObject& r) { return r.value("_id") == id; }; };
  EXPECT_EQ(saved.value("city_ref").toString(), QStringLiteral("5d0600000000000000000003")) << "اسلامشهر: " << json;
  const QJsonObject customer = held(QStringLiteral("contact"), byId(saved.value("customer_ref")));
  EXPECT_EQ(customer.value("name_family").toString(), owner) << json;
  EXPECT_EQ(customer.value("mobile_1").toString(), mobile) << json;
  const QJsonArray hashtags = saved.value("hashtag").toArray();
  ASSERT_EQ(hashtags.size(), 1) << json;
  EXPECT_EQ(held(QStringLiteral("hashtag"), byId(hashtags[0])).value("title").toString(), QStringLiteral("فوری")) << json;
  app.stop();
}

}  // namespace

// By day and by night: the ring and the fields' frames show on the grounds of both.
TEST(KeyboardE2e, ANewFileIsWrittenAndSavedWithTheKeyboardAlone) {
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    walkTheRoad(night);
    if (HasFatalFailure()) return;
  }
}
