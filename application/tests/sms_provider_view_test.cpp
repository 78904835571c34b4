// The SMS panel's screen: placeholders between their keys and labels, the edit dialog's line
// breaks, the recipients list, the provider dialog, the template dialogs and the bulk send with
// its number list, against a world of the server double.

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "sms_provider_test_bed.h"

#include <gtest/gtest.h>

namespace sms_view_test {

using app::SmsNumbers;
using app::SmsProviderView;
using smstest::Json;


// Checks the SMS panel from its text helpers up to its whole dialogs. The SmsText tests call the
// placeholder, line-break, number and search functions directly, without a page. The
// SmsProviderViewTest ones open the page on the server double, work the dialogs with mouse and
// keys, and compare widgets, state, toasts and the recorded requests. They call clearRequests()
// just before an action where the count of requests matters, and settle() after it, so that the
// handlers have finished before anything is read.
TEST(SmsText, PlaceholdersConvertBetweenKeysAndLabels) {
  struct Case {
    QString stored, shown;
  };
  // Each row is read in both directions, so stored and shown must be exact inverses. A key that is
  // unknown or written in another case stays as it is, and so do words outside brackets, even when
  // they spell a label or a key.
  const std::vector<Case> cases = {
      {QStringLiteral("[ownerName] عزیز"), QStringLiteral("[نام مالک] عزیز")},
      {QStringLiteral("[gender] [agentPhone][agentPhone]"), QStringLiteral("[آقا/خانم] [شماره همراه مشاور][شماره همراه مشاور]")},
      {QStringLiteral("[foo] و نام مالک"), QStringLiteral("[foo] و نام مالک")},
      {QStringLiteral("[OwnerName] ownerName"), QStringLiteral("[OwnerName] ownerName")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::convertPlaceholderKeyToLabel(c.stored), c.shown) << c.stored.toStdString();
    EXPECT_EQ(app::convertPlaceholderLabelToKey(c.shown), c.stored) << c.shown.toStdString();
  }
}

TEST(SmsText, EnterRewritesLineBreaksAndKeepsTheCursorAfterTheTypedOne) {
  struct Case {
    const char* what;
    QString text;
    int cursor;
    QString out;
    int outCursor;
  };
  // A lone feed becomes CR LF, and a blank goes between two breaks that touch. In the second row
  // "abc\r\n\n" becomes "abc\r\n \r\n", and the cursor moves from 6 to 8, the end. In the third
  // row it stops at 4, right after the typed break and before the blank. In the fourth both feeds
  // grow by one, so 4 becomes 6.
  const std::vector<Case> cases = {
      {"first enter", QStringLiteral("abc\n"), 4, QStringLiteral("abc\r\n"), 5},
      {"second enter", QStringLiteral("abc\r\n\n"), 6, QStringLiteral("abc\r\n \r\n"), 8},
      {"enter before a break", QStringLiteral("ab\n\r\ncd"), 3, QStringLiteral("ab\r\n \r\ncd"), 4},
      {"an earlier lone feed moves the cursor on", QStringLiteral("a\nb\n"), 4, QStringLiteral("a\r\nb\r\n"), 6},
      {"a break already in form", QStringLiteral("a\r\nb"), 3, QStringLiteral("a\r\nb"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const app::SmsEnterRewrite r = app::handleEnterKey(c.text, c.cursor);
    EXPECT_EQ(r.text, c.out);
    EXPECT_EQ(r.cursor, c.outCursor);
  }
}

TEST(SmsText, NumbersAreListedOnceInTheirAsciiForm) {
  SmsNumbers numbers;
  numbers.addGathered(QStringLiteral("09351234567"));
  // Persian digits are stored as ASCII ones, so the same number typed on either keyboard counts as
  // one. The blank entry further down adds nothing.
  numbers.addGathered(QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
  numbers.addGathered(QStringLiteral("09351234567"));
  numbers.addGathered(QStringLiteral("  "));
  EXPECT_EQ(numbers.all(), (QStringList{QStringLiteral("09351234567"), QStringLiteral("09123456789")}));
  // Typed: to the front, once, after the digits and blanks are mended.
  EXPECT_FALSE(numbers.addTyped(QStringLiteral(" ۰۹۳۵۱۲۳۴۵۶۷ ")));
  // These are Arabic digits, a different set from the Persian ones above. addTyped hands back a
  // message on refusal, so a false result means the number was taken, or was known already.
  EXPECT_FALSE(numbers.addTyped(QStringLiteral("٠٩١٩٠٠٠٠٠٠٠")));
  EXPECT_EQ(numbers.all(), (QStringList{QStringLiteral("09190000000"), QStringLiteral("09351234567"),
                                        QStringLiteral("09123456789")}));
  // A mobile is eleven digits beginning with 09. These have ten digits, twelve digits, no leading
  // zero, blanks inside, and letters; blanks are trimmed at the ends but not removed from the
  // middle.
  for (const char* bad : {"0935123456", "093512345678", "9351234567", "0935 123 4567", "abc"})
    EXPECT_EQ(numbers.addTyped(QString::fromUtf8(bad)), SmsNumbers::invalidMessage()) << bad;
  EXPECT_EQ(numbers.size(), 3);
}

TEST(SmsText, ProviderSearchTrimsAndIgnoresCase) {
  std::vector<api::Providers> list(3);
  list[0].id = 1;
  list[0].name = "Fast SMS";
  // This provider has no name. It must survive a search without matching it, and still appear when
  // the search text is blank.
  list[1].id = 2;
  list[2].id = 3;
  list[2].name = "پیامک سریع";
  // Joins the ids found into one string, so that a single comparison checks both which providers
  // matched and their order: "123" is the whole list unchanged.
  auto ids = [](const std::vector<api::Providers>& found) {
    std::string out;
    for (const auto& p : found) out += std::to_string(p.id.value_or(0));
    return out;
  };
  EXPECT_EQ(ids(SmsProviderView::searchProviders(list, QStringLiteral("  sMs "))), "1");
  EXPECT_EQ(ids(SmsProviderView::searchProviders(list, QStringLiteral("  "))), "123");
  EXPECT_EQ(ids(SmsProviderView::searchProviders(list, QStringLiteral("سریع"))), "3");
  EXPECT_EQ(ids(SmsProviderView::searchProviders(list, QStringLiteral("x"))), "");
}

// An empty subclass gives the page tests a suite name of their own. GoogleTest builds a new
// fixture for each of them, so the page and open dialogs do not carry over.
class SmsProviderViewTest : public smstest::SmsPanelFixture {};

TEST_F(SmsProviderViewTest, TheProviderDialogSavesAKeyAndTheActiveLineNamesIt) {
  app::SmsProviderPage& p = openPage();
  auto* active = p.view()->findChild<QLabel*>(QLatin1String(SmsProviderView::kActiveName));
  ASSERT_TRUE(active);
  // The blank at the end belongs to the label's text, so the comparison needs it too.
  EXPECT_EQ(active->text(), QStringLiteral("پنل فعال : ") + p.bloc().state().activeProviderName + QLatin1Char(' '));

  p.view()->selectSmsProviderDialog();
  ASSERT_TRUE(top());
  auto rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  ASSERT_EQ(rows.size(), 3);
  auto* search = part<app::FSearchBar>(SmsProviderView::kProviderSearchName);
  ASSERT_TRUE(search);
  typeText(search->lineEdit(), QStringLiteral("ملی"));
  // Widgets released with deleteLater remain children until this event is delivered; without it
  // findChildren could still count rows of the unfiltered list.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  ASSERT_EQ(rows.size(), 1);
  search->clear();
  typeText(search->lineEdit(), QStringLiteral("zz"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top()->findChild<QLabel*>(QStringLiteral("smsProviderNone")));
  search->clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  ASSERT_EQ(rows.size(), 3);
  press(rows[0]);  // "پیامک سریع", the token kind
  EXPECT_EQ(p.view()->selectedProviderId(), 1);
  auto* key = part<app::FInputView>(SmsProviderView::kTokenName);
  auto* sender = part<app::FInputView>(SmsProviderView::kSenderName);
  ASSERT_TRUE(key && sender);
  // part() gives null when the open dialog has no such widget, which is how the token form is told
  // from the user-name form.
  EXPECT_FALSE(part(SmsProviderView::kUserName));
  EXPECT_EQ(key->lineEdit()->echoMode(), QLineEdit::Password);
  key->setText(QStringLiteral("secret-key"));
  // The sender is typed in Persian digits and must go out in ASCII, as "30001" in the request
  // below.
  sender->setText(QStringLiteral("۳۰۰۰۱"));
  press(part(SmsProviderView::kSaveConfigName));
  // The dialog is gone right after the press, before settle() waits for the save to finish.
  EXPECT_FALSE(top());
  settle();
  EXPECT_EQ(p.bloc().state().activeProviderId, 1);
  EXPECT_EQ(active->text(), QStringLiteral("پنل فعال : پیامک سریع "));
  const auto sent = panelRequests();
  ASSERT_FALSE(sent.empty());
  // The save is the last request but one, as one more panel request follows it. The body is
  // compared as text, so the order of its fields counts as well.
  EXPECT_EQ(sent[sent.size() - 2].at("body").dump(), R"({"provider":1,"token":"secret-key","sender":"30001"})");

  // Opened again: on the list, the saved provider marked; its form opens without the key (the
  // server never gives it back) and with the sender.
  p.view()->selectSmsProviderDialog();
  // The mark is set as soon as the list opens, from the configuration saved above, with no row
  // pressed yet.
  EXPECT_EQ(p.view()->markedProviderId(), 1);
  rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->model().icon, QStringLiteral("check-circle"));
  EXPECT_TRUE(rows[1]->model().icon.isEmpty());
  press(rows[0]);
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kTokenName)->text(), QString());
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kSenderName)->text(), QStringLiteral("30001"));
  closeRoutes();

  // The user-name kind: an unconfigured provider opens an empty form.
  p.view()->selectSmsProviderDialog();
  rows = top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName));
  press(rows[1]);
  auto* user = part<app::FInputView>(SmsProviderView::kUserName);
  auto* password = part<app::FInputView>(SmsProviderView::kPasswordName);
  ASSERT_TRUE(user && password);
  EXPECT_FALSE(part(SmsProviderView::kTokenName));
  EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kSenderName)->text(), QString());
  // An empty password is the state holder's to refuse: nothing goes out.
  clearRequests();
  user->setText(QStringLiteral("agency"));
  part<app::FInputView>(SmsProviderView::kSenderName)->setText(QStringLiteral("1000"));
  press(part(SmsProviderView::kSaveConfigName));
  settle();
  // The sender and user name are filled in, so the missing password alone stops the save, and the
  // provider saved earlier stays active.
  EXPECT_TRUE(panelRequests().empty());
  EXPECT_EQ(p.bloc().state().activeProviderId, 1);
}

// A field left empty in the panel's settings or a new template is refused with a message read
// over the dialog, which stays open with what was typed; nothing goes out.
TEST_F(SmsProviderViewTest, AnEmptyFieldIsRefusedOverItsDialogWhichKeepsWhatWasTyped) {
  app::SmsProviderPage& p = openPage();
  struct Case {
    const char* what;
    int row;  // 0: the token kind, 1: the user-name kind, -1: a new template
    QString first, second, sender;
    QString refusal;
  };
  // The rows also fix the order of the checks: with key and sender both empty, the message is
  // about the key. The sender's message has its full stop at the front, and it must match as
  // written, because the whole toast is compared.
  const std::vector<Case> cases = {
      {"nothing typed", 0, {}, {}, {}, QStringLiteral("لطفا توکن را وارد کنید.")},
      {"a key without a sender", 0, QStringLiteral("secret-key"), {}, {}, QStringLiteral(".لطفا شماره پیامکی را وارد کنید")},
      {"a user without a password", 1, QStringLiteral("agency"), {}, QStringLiteral("1000"), QStringLiteral("لطفا رمز عبور را وارد کنید.")},
      {"a template without a subject", -1, {}, {}, {}, QStringLiteral("لطفا عنوان قالب را وارد کنید.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one page, so the request log is emptied for each, and closeRoutes() at the
    // end of the loop gives the next case a clear screen.
    clearRequests();
    app::FInputView* first = nullptr;
    const char* save = SmsProviderView::kSaveTemplateName;
    if (c.row < 0) {
      p.view()->createSmsTemplateDialog();
      first = part<app::FInputView>(SmsProviderView::kSubjectName);
    } else {
      p.view()->selectSmsProviderDialog();
      press(top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName))[c.row]);
      first = part<app::FInputView>(c.row == 0 ? SmsProviderView::kTokenName : SmsProviderView::kUserName);
      part<app::FInputView>(SmsProviderView::kSenderName)->setText(c.sender);
      save = SmsProviderView::kSaveConfigName;
    }
    ASSERT_TRUE(first);
    first->setText(c.first);
    press(part(save));
    settle();
    EXPECT_TRUE(top()) << "the dialog stays open";
    // The four messages differ, so a toast left from an earlier case cannot satisfy a later one.
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.error|") + c.refusal)) << shownToasts().join(',').toStdString();
    EXPECT_EQ(first->text(), c.first) << "what was typed stays";
    EXPECT_TRUE(panelRequests().empty());
    closeRoutes();
  }
}

TEST_F(SmsProviderViewTest, TemplatesListWithLabelsAndEditBackToKeys) {
  // Type 0 belongs to the default list and type 10 to the personal one. Type 12 is in neither, yet
  // it keeps its place in the state's templates, which is why m2 is templates[3] further down.
  const Json templates = Json::array({{{"id", "d1"}, {"subject", "پیش فرض"}, {"content", "[ownerName] عزیز"}, {"type", 0}},
                                      {{"id", "x"}, {"subject", "پنهان"}, {"content", "c"}, {"type", 12}},
                                      {{"id", "m1"}, {"subject", "اول"}, {"content", "[ownerName] عزیز"}, {"type", 10}},
                                      {{"id", "m2"}, {"subject", "دوم"}, {"content", "متن"}, {"type", 10}}});
  // The edits go to the double's own panel: give it the same templates.
  app::SmsProviderPage& p = openPage(panelRecord(Json::array(), templates));
  QListView* defaults = p.view()->templateList(false);
  QListView* personal = p.view()->templateList(true);
  ASSERT_TRUE(defaults && personal);
  EXPECT_EQ(defaults->objectName(), QLatin1String(SmsProviderView::kDefaultListName));
  EXPECT_EQ(personal->objectName(), QLatin1String(SmsProviderView::kPersonalListName));
  auto column = [](QListView* list, int role) {
    QStringList out;
    for (int row = 0; row < list->model()->rowCount(); ++row) out << list->model()->index(row, 0).data(role).toString();
    return out;
  };
  EXPECT_EQ(column(defaults, Qt::DisplayRole), QStringList{QStringLiteral("پیش فرض")});
  // Personal templates are listed last first: m2 stands above m1.
  EXPECT_EQ(column(personal, Qt::DisplayRole), (QStringList{QStringLiteral("دوم"), QStringLiteral("اول")}));
  EXPECT_EQ(column(defaults, SmsProviderView::kContentRole), QStringList{QStringLiteral("[نام مالک] عزیز")});
  // Labels replace keys in the default list only; a personal template shows its keys as stored.
  EXPECT_EQ(column(personal, SmsProviderView::kContentRole),
            (QStringList{QStringLiteral("متن"), QStringLiteral("[ownerName] عزیز")}));
  // Only personal rows have delete and send; every row has edit.
  using Button = SmsProviderView::TemplateButton;
  EXPECT_FALSE(p.view()->templateButtonRect(false, 0, Button::edit).isEmpty());
  // An empty rectangle means that the row has no such button.
  EXPECT_TRUE(p.view()->templateButtonRect(false, 0, Button::send).isEmpty());
  EXPECT_TRUE(p.view()->templateButtonRect(false, 0, Button::remove).isEmpty());
  for (int row : {0, 1})
    for (Button b : {Button::edit, Button::remove, Button::send})
      EXPECT_FALSE(p.view()->templateButtonRect(true, row, b).isEmpty()) << row << ' ' << int(b);

  // Edit the default template unchanged: its keys and its type go back.
  answerOnce("PUT", "sms-provider/config/template/d1", panelRecord(Json::array(), templates));
  clearRequests();
  // Rows are drawn by the list and are not widgets of their own, so the click goes to the viewport
  // at the place the button is drawn.
  QTest::mouseClick(defaults->viewport(), Qt::LeftButton, {},
                    p.view()->templateButtonRect(false, 0, Button::edit).center());
  ASSERT_TRUE(top());
  auto* text = part<app::FInputView>(SmsProviderView::kTextName);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), QStringLiteral("[نام مالک] عزیز"));
  EXPECT_EQ(top()->findChildren<QWidget*>(QLatin1String(SmsProviderView::kPlaceholderName)).size(), 10);
  press(part(SmsProviderView::kSaveTemplateName));
  settle();
  auto sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  // The dialog showed the label, yet the key is what goes out, so an edit that changes nothing
  // leaves the stored content as it was.
  EXPECT_EQ(sent[0].at("body").dump(), Json({{"subject", "پیش فرض"}, {"content", "[ownerName] عزیز"}, {"type", 0}}).dump());

  // A personal template has no placeholder buttons; a label typed in brackets is saved as its key.
  answerOnce("PUT", "sms-provider/config/template/m2", panelRecord(Json::array(), templates));
  clearRequests();
  // This is m2, of type 10; the edit must send the same type back, or the template would leave the
  // personal list.
  p.view()->editSmsTemplateDialog(p.bloc().state().templates[3]);
  EXPECT_TRUE(top()->findChildren<QWidget*>(QLatin1String(SmsProviderView::kPlaceholderName)).isEmpty());
  part<app::FInputView>(SmsProviderView::kTextName)->setText(QStringLiteral("[قیمت] تومان"));
  press(part(SmsProviderView::kSaveTemplateName));
  settle();
  sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("body").at("content"), "[price] تومان");
  EXPECT_EQ(sent[0].at("body").at("type"), 10);

  // The new-template dialog sends its text as typed.
  clearRequests();
  p.view()->createSmsTemplateDialog();
  part<app::FInputView>(SmsProviderView::kSubjectName)->setText(QStringLiteral("نو"));
  part<app::FInputView>(SmsProviderView::kTextName)->setText(QStringLiteral("[قیمت] تومان"));
  press(part(SmsProviderView::kSaveTemplateName));
  settle();
  sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  // Unlike the edit above, the label in brackets is not turned into its key here. A new template
  // gets type 10, which makes it a personal one.
  EXPECT_EQ(sent[0].at("body").dump(), Json({{"subject", "نو"}, {"content", "[قیمت] تومان"}, {"type", 10}}).dump());

  // Delete asks first; "لغو" sends nothing.
  clearRequests();
  p.view()->deleteSmsTemplateDialog(QStringLiteral("m1"));
  press(part(SmsProviderView::kCancelDeleteName));
  EXPECT_FALSE(top());
  EXPECT_TRUE(panelRequests().empty());
}

// A panel answer of tens of thousands of templates: the page lists them all without a widget
// per template, and a row far down opens its own dialogs.
TEST_F(SmsProviderViewTest, ManyTemplatesListWithoutAWidgetEach) {
  constexpr int kEach = 10000;
  Json templates = Json::array();
  // Default and personal templates alternate, 20000 in all. The remainder of ten runs through
  // types 0 to 9, all of which belong in the default list.
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    templates.push_back({{"id", "d" + n}, {"subject", "پیش فرض " + n}, {"content", "[ownerName] عزیز " + n}, {"type", i % 10}});
    templates.push_back({{"id", "m" + n}, {"subject", "شخصی " + n}, {"content", "متن شخصی " + n}, {"type", 10}});
  }
  app::SmsProviderPage& p = openPage(panelRecord(Json::array(), templates));
  QListView* defaults = p.view()->templateList(false);
  QListView* personal = p.view()->templateList(true);
  ASSERT_EQ(defaults->model()->rowCount(), kEach);
  ASSERT_EQ(personal->model()->rowCount(), kEach);
  // Pending layout and paint work is done first, so that widgets made while the page is shown are
  // in the count.
  QCoreApplication::processEvents();
  // The whole page stands on a few hundred widgets at most, however many templates there are.
  EXPECT_LT(p.findChildren<QWidget*>().size(), 300);

  // The last template first; its texts as the list shows them.
  const QModelIndex first = defaults->model()->index(0, 0);
  // With the last template first, row r holds number 9999 - r: row 0 is 9999, row 7000 is 2999 and
  // row 5000 is 4999.
  EXPECT_EQ(first.data().toString(), QStringLiteral("پیش فرض 9999"));
  EXPECT_EQ(first.data(SmsProviderView::kContentRole).toString(), QStringLiteral("[نام مالک] عزیز 9999"));
  // Going from index to rectangle and back shows that the rows are really laid out, and that a
  // click on a row finds that row.
  EXPECT_EQ(defaults->indexAt(defaults->visualRect(first).center()), first);

  using Button = SmsProviderView::TemplateButton;
  // The rectangle is asked for after scrolling, because it depends on where the list stands. A
  // failed ASSERT leaves just the lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  auto click = [&](bool isPersonal, int row, Button button) {
    QListView* list = p.view()->templateList(isPersonal);
    list->scrollTo(list->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    const QRect box = p.view()->templateButtonRect(isPersonal, row, button);
    ASSERT_TRUE(list->viewport()->rect().contains(box)) << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  };
  // A default row far down: its edit dialog holds its own subject and text.
  ASSERT_NO_FATAL_FAILURE(click(false, 7000, Button::edit));
  ASSERT_TRUE(top());
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kSubjectName)->text(), QStringLiteral("پیش فرض 2999"));
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kTextName)->text(), QStringLiteral("[نام مالک] عزیز 2999"));
  closeRoutes();

  // The personal tab: send opens the bulk dialog with the row's text, delete asks for the row.
  app::FTabView* tabs = p.view()->tabs();
  // The personal list has to be on screen before its rows can be clicked, so its tab is opened
  // first.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
  ASSERT_TRUE(personal->isVisible());
  ASSERT_NO_FATAL_FAILURE(click(true, 5000, Button::send));
  ASSERT_TRUE(part(SmsProviderView::kSendSmsName));
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kTextName)->text(), QStringLiteral("متن شخصی 4999"));
  closeRoutes();
  // A click beside the buttons opens nothing.
  const QRect row = personal->visualRect(personal->model()->index(5000, 0));
  ASSERT_FALSE(row.isEmpty());
  // The point is in the middle of the row's width and 12 pixels above its lower edge: inside the
  // row, but on none of its buttons.
  QTest::mouseClick(personal->viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), row.bottom() - 12));
  EXPECT_FALSE(top());
  ASSERT_NO_FATAL_FAILURE(click(true, 5000, Button::remove));
  ASSERT_TRUE(part(SmsProviderView::kConfirmDeleteName));
  // The double's own panel does not hold these templates, so the deletion gets a prepared answer.
  // Row 5000 is m4999, and the id in the path proves that the right row was asked for.
  answerOnce("DELETE", "sms-provider/config/template/m4999", panelRecord(Json::array(), Json::array()));
  clearRequests();
  press(part(SmsProviderView::kConfirmDeleteName));
  settle();
  const auto sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].at("path").get<std::string>().find("/sms-provider/config/template/m4999"), std::string::npos);
}

TEST_F(SmsProviderViewTest, PlaceholderButtonsAndEnterInTheEditDialog) {
  const Json templates = Json::array({{{"id", "d1"}, {"subject", "s"}, {"content", "abc"}, {"type", 1}}});
  app::SmsProviderPage& p = openPage(panelRecord(Json::array(), templates));
  p.view()->editSmsTemplateDialog(p.bloc().state().templates[0]);
  auto* text = part<app::FInputView>(SmsProviderView::kTextName);
  ASSERT_TRUE(text && text->textEdit());
  // The input view sits inside the SmsTextField, which has the placeholder and Enter handling, so
  // the test reaches it through the parent.
  auto* field = qobject_cast<app::SmsTextField*>(text->parentWidget());
  ASSERT_TRUE(field);
  QPlainTextEdit* edit = text->textEdit();
  // Never focused: the label goes to the end.
  edit->moveCursor(QTextCursor::Start);
  field->insertPlaceholder(QStringLiteral("قیمت"));
  EXPECT_EQ(field->text(), QStringLiteral("abc[قیمت]"));
  // A selection is replaced, the cursor after the label.
  QTextCursor selection = edit->textCursor();
  selection.setPosition(0);
  // Moving to 3 with the anchor kept at 0 selects "abc", which the next placeholder must replace.
  selection.setPosition(3, QTextCursor::KeepAnchor);
  edit->setTextCursor(selection);
  const auto buttons = top()->findChildren<QWidget*>(QLatin1String(SmsProviderView::kPlaceholderName));
  ASSERT_EQ(buttons.size(), 10);
  press(buttons[1]);  // "[نام مالک]"
  EXPECT_EQ(field->text(), QStringLiteral("[نام مالک][قیمت]"));
  // The label is eight characters and its brackets two, so the cursor stands at 10, between the
  // two placeholders.
  EXPECT_EQ(field->cursorPosition(), 10);

  // Enter: CR LF, then a blank between two breaks; the cursor at the end each time.
  edit->setPlainText(QStringLiteral("abc"));
  edit->moveCursor(QTextCursor::End);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(field->text(), QStringLiteral("abc\r\n"));
  // The position is measured on the editor's own text, not on field->text(): the editor counts a
  // line break as one character, while the field writes it out as CR LF.
  EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(field->text(), QStringLiteral("abc\r\n \r\n"));
  EXPECT_EQ(edit->textCursor().position(), edit->toPlainText().size());
  clearRequests();
  press(part(SmsProviderView::kSaveTemplateName));
  settle();
  const auto sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  // The CR LF breaks and the blank between them reach the server unchanged.
  EXPECT_EQ(sent[0].at("body").at("content"), "abc\r\n \r\n");
}

TEST_F(SmsProviderViewTest, TheBulkDialogGathersNumbersAndSends) {
  // The contacts cover the ways in and out of the seller group: a plain seller, Persian digits, a
  // second role beside a matching one, no number at all, and two whose roles 2 and 5 do not
  // belong.
  store("فروشنده", {1}, "09351234567");
  store("مالک مشارکت", {3}, "۰۹۱۲۰۰۰۰۰۰۳");
  store("دو نقش", {12, 2}, "09120000012");
  store("بی شماره", {4}, "");
  store("موجر", {2}, "09120000002");
  store("خریدار", {5}, "09120000005");
  app::SmsProviderPage& p = openPage();
  // A send is refused while no provider is set up, so one is saved before the dialog opens.
  // settle() follows because the state changes only when the handler has run.
  p.bloc().add(app::SmsProviderSaveTokenEvent{1, QStringLiteral("k"), QStringLiteral("3000")});
  settle();
  ASSERT_EQ(p.bloc().state().activeProviderId, 1);
  p.bloc().add(app::SmsProviderSaveTemplateEvent{QStringLiteral("s"), QStringLiteral("سلام [ownerName]")});
  settle();
  ASSERT_EQ(p.bloc().state().personalTemplates().size(), 1u);

  p.view()->sendSmsDialog(p.bloc().state().personalTemplates()[0]);
  auto* count = part<QLabel>(SmsProviderView::kCountName);
  auto* show = part(SmsProviderView::kShowNumbersName);
  ASSERT_TRUE(count && show);
  // The blank before the digit matters: without it a count of 10 would pass as well. With no
  // numbers the button to the list stays hidden.
  EXPECT_TRUE(count->text().endsWith(QStringLiteral(" 0")));
  EXPECT_FALSE(show->isVisible());
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kTextName)->text(), QStringLiteral("سلام [ownerName]"));

  press(part("smsGroup1"));
  // Gathered on a worker: listed once it is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.view()->groupsGathered() == 1; }, 10000));
  // Sellers are contacts holding 1, 3, 4, 9, 11 or 12; one without a mobile adds nothing.
  QStringList got = p.view()->numbers()->all();
  // Sorted, as this test is about which numbers are gathered and not about their order.
  got.sort();
  // One matching role is enough: the contact with 12 and 2 is in, while the one with 2 alone is
  // not.
  EXPECT_EQ(got, (QStringList{QStringLiteral("09120000003"), QStringLiteral("09120000012"), QStringLiteral("09351234567")}));
  EXPECT_EQ(p.view()->numbers()->size(), 3);
  press(part("smsGroup1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.view()->groupsGathered() == 2; }, 10000));
  EXPECT_EQ(p.view()->numbers()->size(), 3);
  EXPECT_TRUE(count->text().endsWith(QStringLiteral(" 3")));
  EXPECT_TRUE(show->isVisible());

  // Typed: Enter adds to the front; a known number in other digits adds nothing; a bad one stays.
  auto* entry = part<app::FInputView>(SmsProviderView::kNumberEntryName);
  ASSERT_TRUE(entry);
  typeText(entry->lineEdit(), QStringLiteral("09190000001"));
  QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(p.view()->numbers()->all().front(), QStringLiteral("09190000001"));
  EXPECT_EQ(entry->text(), QString());
  typeText(entry->lineEdit(), QStringLiteral(" ۰۹۳۵۱۲۳۴۵۶۷ "));
  QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
  // Three gathered and one typed make four; the repeat changes nothing, yet the field is emptied
  // as for an accepted number.
  EXPECT_EQ(p.view()->numbers()->size(), 4);
  EXPECT_EQ(entry->text(), QString());
  typeText(entry->lineEdit(), QStringLiteral("12345"));
  QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(p.view()->numbers()->size(), 4);
  EXPECT_EQ(entry->text(), QStringLiteral("12345"));
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.error|") + SmsNumbers::invalidMessage()));
  // The refused text is still in the field, so the test takes it out itself.
  entry->lineEdit()->clear();

  // The number list: filter, delete, and the dialog's count follows.
  press(show);
  auto* screen = app::ModalRoute::top()->findChild<app::MobileListScreen*>(QLatin1String(app::MobileListScreen::kName));
  ASSERT_TRUE(screen);
  screen->filter(QStringLiteral("0935"));
  ASSERT_EQ(screen->filteredMobiles(), QStringList{QStringLiteral("09351234567")});
  // Row 0 counts within the filtered rows, so this deletes the 0935 number and not the first of
  // the whole list.
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, screen->deleteRect(0).center());
  EXPECT_TRUE(screen->filteredMobiles().isEmpty());
  screen->filter(QString());
  // Four numbers less the deleted one. The screen and the dialog work on the same numbers, so the
  // count behind it changes without the dialog being opened again.
  EXPECT_EQ(screen->filteredMobiles().size(), 3);
  EXPECT_TRUE(count->text().endsWith(QStringLiteral(" 3")));
  // Only the number list is popped. closeRoutes() would take the bulk dialog with it, and that is
  // still needed for the send.
  app::ModalRoute::top()->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  clearRequests();
  // The numbers are copied before the press, because the send closes the dialog they belong to.
  const QStringList numbers = p.view()->numbers()->all();
  press(part(SmsProviderView::kSendSmsName));
  EXPECT_FALSE(top());
  settle();
  const auto sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  Json to = Json::array();
  for (const QString& n : numbers) to.push_back(n.toStdString());
  // One request carries all the numbers in list order, and the message goes out with its
  // placeholder key still in the text.
  EXPECT_EQ(sent[0].at("body").dump(), Json({{"provider", 1}, {"to", to}, {"message", "سلام [ownerName]"}}).dump());
  // The double's own log is read as well, to show that the message arrived as a single send with
  // the same numbers.
  const Json log = repotest::toJson(world.get(QStringLiteral("sms-provider/sent")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("to"), to);
}

// Whatever the phone book holds, only mobiles in their ASCII form reach the list and the send;
// the rest is left out with a message saying how many.
TEST_F(SmsProviderViewTest, PhoneBookNumbersThatAreNoMobileAreLeftOut) {
  // A run of 100000 digits stands for a number far too long to be a mobile; it must be refused
  // like the others.
  const std::string longRun(100000, '9');
  const char* const junk[] = {"abc", "09120000001\r\nX-Header: 1", "javascript:alert(1)", "+989120000002",
                              "0912 000 0003", "09120000004\n"};
  store("یک", {1}, longRun);
  for (const char* number : junk) store("ناجور", {1}, number);
  store("درست", {1}, "۰۹۱۲۰۰۰۰۰۰۵");
  app::SmsProviderPage& p = openPage();
  // Just a template is needed here: gathering works with no provider set up, and nothing is sent.
  p.bloc().add(app::SmsProviderSaveTemplateEvent{QStringLiteral("s"), QStringLiteral("متن")});
  settle();
  p.view()->sendSmsDialog(p.bloc().state().personalTemplates()[0]);
  press(part("smsGroup1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.view()->groupsGathered() == 1; }, 10000));
  // A trailing break is blank space, trimmed as a typed number's is.
  QStringList got = p.view()->numbers()->all();
  got.sort();
  EXPECT_EQ(got, (QStringList{QStringLiteral("09120000004"), QStringLiteral("09120000005")}));
  // The six are the long run and the first five of the junk list. The sixth junk entry ends in a
  // line break, is trimmed to a mobile and is listed.
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.error|") + SmsNumbers::refusedMessage(6)));
}

TEST(SmsText, GatheringKeepsMobilesOnceInTheirOrder) {
  // Mixed digits count too: the entry ending in an Arabic 1 becomes 09120000001, which the Persian
  // entry has already given.
  const std::vector<std::string> book = {"09120000002", "abc", "", "  ", "۰۹۱۲۰۰۰۰۰۰۱", "09120000002",
                                         std::string(100000, '0'), "0912000000١", "09120000001\nHost: x"};
  const SmsNumbers::Gathered g = SmsNumbers::gather(book);
  EXPECT_EQ(g.numbers, (QStringList{QStringLiteral("09120000002"), QStringLiteral("09120000001")}));
  // Refused are "abc", the long run of zeros and the entry with text after a line break. Blanks
  // and repeats are dropped without being counted.
  EXPECT_EQ(g.refused, 3);
  SmsNumbers numbers;
  EXPECT_FALSE(numbers.addTyped(QStringLiteral("09120000001")));
  // 09120000001 is known and keeps its place at the front; the other is added behind it, although
  // it came first in the gathered list.
  numbers.addAll(g.numbers);
  EXPECT_EQ(numbers.all(), (QStringList{QStringLiteral("09120000001"), QStringLiteral("09120000002")}));
  EXPECT_FALSE(numbers.addGathered(QStringLiteral("javascript:alert(1)")));
  numbers.remove(QStringLiteral("09120000002"));
  // Removing a number does not bar it: gathering the group again brings it back, at the end.
  numbers.addAll(g.numbers);
  EXPECT_EQ(numbers.all(), (QStringList{QStringLiteral("09120000001"), QStringLiteral("09120000002")}));
}

TEST_F(SmsProviderViewTest, ARefusedSendKeepsTheDialogOpen) {
  app::SmsProviderPage& p = openPage();
  // No provider is saved in this test, which is the reason the send below is refused.
  p.bloc().add(app::SmsProviderSaveTemplateEvent{QStringLiteral("s"), QStringLiteral("متن")});
  settle();
  p.view()->sendSmsDialog(p.bloc().state().personalTemplates()[0]);
  auto* entry = part<app::FInputView>(SmsProviderView::kNumberEntryName);
  typeText(entry->lineEdit(), QStringLiteral("09190000001"));
  QTest::keyClick(entry->lineEdit(), Qt::Key_Return);
  clearRequests();
  press(part(SmsProviderView::kSendSmsName));
  EXPECT_TRUE(top());
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.error|ابتدا پنل پیامکی را تنظیم کنید")));
  EXPECT_TRUE(panelRequests().empty());
  // Typed but not entered: the text waits in the field for the next opening, the numbers do not.
  typeText(entry->lineEdit(), QStringLiteral("0912"));
  closeRoutes();
  p.view()->sendSmsDialog(p.bloc().state().personalTemplates()[0]);
  EXPECT_EQ(part<app::FInputView>(SmsProviderView::kNumberEntryName)->text(), QStringLiteral("0912"));
  // The half-typed text outlives the dialog, but the list of recipients starts empty at each
  // opening, so the number entered before is gone.
  EXPECT_EQ(p.view()->numbers()->size(), 0);
}

TEST_F(SmsProviderViewTest, TheContentStaysInAColumnAtMost700Wide) {
  app::SmsProviderPage& p = openPage();
  // One width on either side of the limit: at 1000 the spare 300 is split into margins of 150, and
  // at 600 the content takes the full width with none.
  for (const int width : {1000, 600}) {
    p.resize(width, 600);
    QCoreApplication::processEvents();
    ASSERT_EQ(p.view()->width(), width);
    const int side = width > 700 ? (width - 700) / 2 : 0;
    EXPECT_EQ(p.view()->layout()->contentsMargins(), QMargins(side, 0, side, 0)) << width;
  }
}

}  // namespace sms_view_test
