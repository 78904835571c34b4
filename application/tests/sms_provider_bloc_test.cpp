// The SMS panel's state holder over a signed-in world of the server double: the active panel
// read from the configurations, saving a provider, the templates and sending, the refusals that
// send nothing, and a page that refuses users below the manager level.

#include <QPointer>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/sms_provider/sms_provider_bloc.h"
#include "app/sms_provider/sms_provider_view.h"
#include "main_shelves_test_bed.h"

#include <gtest/gtest.h>

namespace sms_bloc_test {

using app::SendSMSEvent;
using app::SmsProviderBloc;
using app::SmsProviderState;
using app::SmsProviderStatus;
using repotest::Json;


// The names as the double's provider list gives them, spelled out so that the tests can check
// which name is shown for which id.
const QString kFast = QStringLiteral("پیامک سریع");        // provider 1, token kind
const QString kIran = QStringLiteral("پنل پیامک ایران");   // provider 2, user-name kind
const QString kNational = QStringLiteral("پیام رسان ملی");  // provider 3

// Opens state holders for the SMS panel and drives them with events, each time waiting until no
// handler is running, so that state and requests can be read at once. It keeps every holder a test
// opens, since the case tables open a fresh one per row. Teardown releases them all and waits for
// their end before the base fixture goes.
class SmsProviderBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // Drops the requests made while signing in, so that a test's log starts with its own.
    clearRequests();
  }
  void TearDown() override {
    // The watchers are collected before the handles are cleared, because afterwards there is no
    // way left to reach the holders.
    std::vector<QPointer<SmsProviderBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    // The holders work on the app, so each must be gone before the base teardown runs.
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  // The returned reference stays valid when the vector grows, since only the handles move and not
  // the holders. The status must be normal after loading even if the double failed one of the
  // requests.
  SmsProviderBloc& open() {
    blocs.push_back(app::makeBloc<SmsProviderBloc>(*app));
    SmsProviderBloc& bloc = *blocs.back();
    bloc.add(app::SmsProviderInitialEvent{});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    EXPECT_EQ(bloc.state().status, SmsProviderStatus::normal);
    return bloc;
  }
  // Returns only when the holder is idle, which holds for refused and failed events too, so the
  // tests need no waits of their own.
  template <class Event>
  void run(SmsProviderBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // What the panel's routes were sent, in order.
  std::vector<Json> panelRequests() const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("path").get<std::string>().find("/sms-provider") != std::string::npos) out.push_back(entry);
    return out;
  }
  // Asks the double what it took as sent, so a send is proved on the server's side and not just by
  // the holder's request.
  Json sentLog() const { return repotest::toJson(world.get(QStringLiteral("sms-provider/sent"))); }
  // Builds the record the configuration route answers with. The templates are an empty array
  // unless given, and the two ids are fillers.
  static Json panel(const Json& config, const Json& templates = Json::array()) {
    return Json{{"_id", "p1"}, {"user_ref", "u1"}, {"config", config}, {"template", templates}};
  }

  std::vector<app::BlocPtr<SmsProviderBloc>> blocs;
};

TEST_F(SmsProviderBlocTest, NoPanelRecordStillListsTheProviders) {
  // A null answer stands for a user who has never set up a panel.
  answerOnce("GET", "sms-provider/config", nullptr);
  SmsProviderBloc& bloc = open();
  const SmsProviderState& s = bloc.state();
  EXPECT_EQ(s.activeProviderName, SmsProviderBloc::noPanelText());
  // The id -1 means that no provider is active, and a send with it is refused.
  EXPECT_EQ(s.activeProviderId, -1);
  ASSERT_EQ(s.providers.size(), 3u);
  EXPECT_EQ(QString::fromStdString(s.providers[0].name.value_or("")), kFast);
  EXPECT_TRUE(s.config.empty());
  // The configuration first, then the list.
  const auto sent = panelRequests();
  // Opening costs exactly these two requests, and the list is fetched although the configuration
  // came back empty.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].at("path"), "/v1/sms-provider/config");
  EXPECT_EQ(sent[1].at("path"), "/v1/sms-provider");
}

TEST_F(SmsProviderBlocTest, TheNewestConfigurationIsTheActivePanel) {
  // Each row gives a configuration list and the id and name that must result. The last two rows
  // both end at -1 but differ in name: an empty list gives the text for no panel, an entry without
  // a provider gives an empty name.
  struct Case {
    const char* what;
    Json config;
    std::int64_t id;
    QString name;
  };
  // With times 5 and 5 the later entry wins, so provider 3 is active. With 4 and null the later
  // entry loses and provider 2 stays. Provider 9 keeps its id although the list has no name for
  // it.
  const std::vector<Case> cases = {
      {"a tie goes to the later entry",
       Json::array({{{"provider", 2}, {"updatedAt", 5}}, {{"provider", 3}, {"updatedAt", 5}}}), 3, kNational},
      {"null loses to a positive time",
       Json::array({{{"provider", 2}, {"updatedAt", 4}}, {{"provider", 1}, {"updatedAt", nullptr}}}), 2, kIran},
      {"the largest time wins whatever its place",
       Json::array({{{"provider", 1}, {"updatedAt", 9.7}}, {{"provider", 2}, {"updatedAt", 4}}}), 1, kFast},
      {"a provider missing from the list", Json::array({{{"provider", 9}, {"updatedAt", 1}}}), 9, QString()},
      {"an empty list is no panel", Json::array(), -1, SmsProviderBloc::noPanelText()},
      {"a configuration without a provider", Json::array({{{"updatedAt", 1}}}), -1, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prepared answer serves one request, so every row sets its own and opens a new holder.
    answerOnce("GET", "sms-provider/config", panel(c.config));
    SmsProviderBloc& bloc = open();
    EXPECT_EQ(bloc.state().activeProviderId, c.id);
    EXPECT_EQ(bloc.state().activeProviderName, c.name);
    EXPECT_EQ(bloc.state().config.size(), c.config.size());
  }
}

TEST_F(SmsProviderBlocTest, AFailedProviderListEmptiesTheListAndTheName) {
  answerOnce("GET", "sms-provider/config", panel(Json::array({{{"provider", 1}, {"updatedAt", 3}}})));
  // The configuration still arrives and gives id 1. Only the list fails, which leaves nothing to
  // look the name up in.
  fault({{"path", "sms-provider"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  SmsProviderBloc& bloc = open();
  EXPECT_TRUE(bloc.state().providers.empty());
  EXPECT_EQ(bloc.state().activeProviderName, QString());
  EXPECT_EQ(bloc.state().activeProviderId, 1);
}

TEST_F(SmsProviderBlocTest, SavingAProviderMakesItActiveAndASendCarriesIt) {
  SmsProviderBloc& bloc = open();
  EXPECT_EQ(bloc.state().activeProviderName, SmsProviderBloc::noPanelText());
  run(bloc, app::SmsProviderSaveUserNameEvent{2, QStringLiteral("agency"), QStringLiteral("pass-1"), QStringLiteral("1000")});
  EXPECT_EQ(bloc.state().activeProviderId, 2);
  EXPECT_EQ(bloc.state().activeProviderName, kIran);
  // The sender is typed in Persian digits and must go out in Latin ones, as "3000" in the body
  // below.
  run(bloc, app::SmsProviderSaveTokenEvent{1, QStringLiteral("key-1"), QStringLiteral("۳۰۰۰")});
  EXPECT_EQ(bloc.state().activeProviderId, 1);
  EXPECT_EQ(bloc.state().activeProviderName, kFast);
  // The second save adds its configuration beside the first and becomes active as the newer one.
  ASSERT_EQ(bloc.state().config.size(), 2u);
  // The double answers no secret, so none is held.
  for (const auto& c : bloc.state().config) {
    EXPECT_FALSE(c.token.has_value());
    EXPECT_FALSE(c.password.has_value());
  }
  auto sent = panelRequests();
  ASSERT_GE(sent.size(), 2u);
  // The save is followed by one more panel request, so its body is the last but one. The text is
  // compared, which fixes the key order as well.
  EXPECT_EQ(sent[sent.size() - 2].at("body").dump(), R"({"provider":1,"token":"key-1","sender":"3000"})");

  clearRequests();
  // Persian digits in the numbers and in the message are turned into Latin ones: the first number
  // arrives as 09121111111 and "۱" in the text as 1.
  run(bloc, SendSMSEvent{bloc.state().activeProviderId, {QStringLiteral("۰۹۱۲۱۱۱۱۱۱۱"), QStringLiteral("09122222222")},
                         QStringLiteral("بازدید ۱ فردا")});
  sent = panelRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("path"), "/v1/sms-provider/send");
  EXPECT_EQ(sent[0].at("body").dump(),
            Json({{"provider", 1}, {"to", {"09121111111", "09122222222"}}, {"message", "بازدید 1 فردا"}}).dump());
  const Json log = sentLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("provider"), 1);
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|پیامک با موفقیت ارسال شد")))
      << shownToasts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SmsProviderBlocTest, RefusedInputShowsItsToastAndSendsNothing) {
  SmsProviderBloc& bloc = open();
  clearRequests();
  struct Case {
    const char* what;
    std::function<void(SmsProviderBloc&)> add;
    QString toast;
  };
  // Short names for an empty and a filled field, which keep the rows below readable.
  const QString e;
  const QString x = QStringLiteral("x");
  const QStringList one = {QStringLiteral("09121111111")};
  // Where several fields are empty, the row also fixes the order of the checks: with everything
  // empty the user name is reported first, and an empty subject comes before an empty content.
  const std::vector<Case> cases = {
      {"empty token", [&](auto& b) { b.add(app::SmsProviderSaveTokenEvent{1, e, x}); },
       QStringLiteral("لطفا توکن را وارد کنید.")},
      {"empty sender, token kind", [&](auto& b) { b.add(app::SmsProviderSaveTokenEvent{1, x, e}); },
       QStringLiteral(".لطفا شماره پیامکی را وارد کنید")},
      {"empty user name", [&](auto& b) { b.add(app::SmsProviderSaveUserNameEvent{2, e, e, e}); },
       QStringLiteral("لطفا نام کاربری را وارد کنید.")},
      {"empty password", [&](auto& b) { b.add(app::SmsProviderSaveUserNameEvent{2, x, e, x}); },
       QStringLiteral("لطفا رمز عبور را وارد کنید.")},
      {"empty sender, user-name kind", [&](auto& b) { b.add(app::SmsProviderSaveUserNameEvent{2, x, x, e}); },
       QStringLiteral(".لطفا شماره پیامکی را وارد کنید")},
      {"empty subject and content", [&](auto& b) { b.add(app::SmsProviderSaveTemplateEvent{e, e}); },
       QStringLiteral("لطفا عنوان قالب را وارد کنید.")},
      {"empty content", [&](auto& b) { b.add(app::SmsProviderSaveTemplateEvent{x, e}); },
       QStringLiteral("لطفا متن پیامک را وارد کنید.")},
      {"edit, empty subject", [&](auto& b) { b.add(app::SmsProviderEditTemplateEvent{x, e, x, 10}); },
       QStringLiteral("لطفا عنوان قالب را وارد کنید.")},
      {"edit, empty content", [&](auto& b) { b.add(app::SmsProviderEditTemplateEvent{x, x, e, 3}); },
       QStringLiteral("لطفا متن پیامک را وارد کنید.")},
      {"send without a panel", [&](auto& b) { b.add(SendSMSEvent{-1, one, x}); },
       QStringLiteral("ابتدا پنل پیامکی را تنظیم کنید")},
      {"send without numbers", [&](auto& b) { b.add(SendSMSEvent{1, {}, x}); },
       QStringLiteral("لطفا حداقل یک شماره وارد کنید")},
      {"send without text", [&](auto& b) { b.add(SendSMSEvent{1, one, e}); },
       QStringLiteral("لطفا متن پیامک را وارد کنید.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList before = shownToasts();
    c.add(bloc);
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    QStringList added = shownToasts();
    // Removes one occurrence per earlier toast instead of all equal ones. Several rows show the
    // same text, so with one such toast before and two after, one must remain.
    for (const QString& t : before) added.removeOne(t);
    ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(added[0], QStringLiteral("ToastStatus.error|") + c.toast);
  }
  // Checked after all the rows, so a single request from any refusal fails the test.
  EXPECT_TRUE(panelRequests().empty());

  // Blanks are content: the request goes.
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral(" "), QStringLiteral(" ")});
  // The log was last cleared before the refusals, so this one request is the blank template's.
  EXPECT_EQ(panelRequests().size(), 1u);
}

TEST_F(SmsProviderBlocTest, TemplatesAreSavedEditedWithTheirTypeAndDeleted) {
  SmsProviderBloc& bloc = open();
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral("خوش آمد"), QStringLiteral("[ownerName] عزیز")});
  // A second template is needed to see the order of the personal list.
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral("دوم"), QStringLiteral("متن")});
  ASSERT_EQ(bloc.state().templates.size(), 2u);
  auto sent = panelRequests();
  EXPECT_EQ(sent.back().at("method"), "POST");
  EXPECT_EQ(sent.back().at("path"), "/v1/sms-provider/config/template");
  // The event carries no type; the holder adds 10, which marks a new template as a personal one.
  EXPECT_EQ(sent.back().at("body").dump(), Json({{"subject", "دوم"}, {"content", "متن"}, {"type", 10}}).dump());
  // The last one first in its list.
  const auto personal = bloc.state().personalTemplates();
  // The list comes in reverse order of the stored templates, so the one saved last stands first.
  ASSERT_EQ(personal.size(), 2u);
  EXPECT_EQ(personal[0].subject, "دوم");

  // A default template (as the server keeps them) is edited with its own type.
  const std::string id = bloc.state().templates[0].id.value_or("");
  // The type is taken from the event and sent as it is. Here it turns the first template from 10
  // into 3, which moves it from the personal list to the default one.
  run(bloc, app::SmsProviderEditTemplateEvent{QString::fromStdString(id), QStringLiteral("نو"), QStringLiteral("متن نو"), 3});
  sent = panelRequests();
  EXPECT_EQ(sent.back().at("method"), "PUT");
  EXPECT_EQ(sent.back().at("path"), "/v1/sms-provider/config/template/" + id);
  EXPECT_EQ(sent.back().at("body").at("type"), 3);
  // One template in each list: type 3 counts as default, and the untouched one still has 10.
  EXPECT_EQ(bloc.state().defaultTemplates().size(), 1u);
  EXPECT_EQ(bloc.state().personalTemplates().size(), 1u);

  run(bloc, app::SmsProviderDeleteTemplateEvent{QString::fromStdString(id)});
  sent = panelRequests();
  EXPECT_EQ(sent.back().at("method"), "DELETE");
  EXPECT_EQ(sent.back().at("path"), "/v1/sms-provider/config/template/" + id);
  // The holder drops the deleted template from its state; the remaining one is personal, so the
  // default list ends up empty.
  EXPECT_EQ(bloc.state().templates.size(), 1u);
  EXPECT_TRUE(bloc.state().defaultTemplates().empty());
}

TEST_F(SmsProviderBlocTest, TheListsSplitByTypeAndLeaveOthersOut) {
  answerOnce("GET", "sms-provider/config",
             panel(Json::array(), Json::array({{{"id", "a"}, {"subject", "a"}, {"type", 10}},
                                               {{"id", "b"}, {"subject", "b"}, {"type", nullptr}},
                                               {{"id", "c"}, {"subject", "c"}, {"type", 12}},
                                               {{"id", "d"}, {"subject", "d"}, {"type", 2}},
                                               {{"id", "e"}, {"subject", "e"}, {"type", 10}}})));
  SmsProviderBloc& bloc = open();
  // Joins the ids into one string, so that a single comparison checks both content and order.
  auto ids = [](const std::vector<api::Template>& list) {
    std::string out;
    for (const auto& t : list) out += t.id.value_or("?");
    return out;
  };
  EXPECT_EQ(bloc.state().templates.size(), 5u);
  // Reversed from the answer's order: d has type 2, and b has no type and counts as default. Type
  // 12 belongs to neither list, so c is held in the state but shown in none.
  EXPECT_EQ(ids(bloc.state().defaultTemplates()), "db");
  EXPECT_EQ(ids(bloc.state().personalTemplates()), "ea");
}

TEST_F(SmsProviderBlocTest, AnAnswerWithoutAPanelChangesNothing) {
  SmsProviderBloc& bloc = open();
  // Gives the state one template, so that a wrongly accepted answer would have something to
  // overwrite.
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral("s"), QStringLiteral("c")});
  ASSERT_EQ(bloc.state().templates.size(), 1u);
  int emitted = 0;
  QObject receiver;
  // Counts emissions instead of comparing states, so even an unchanged state sent out again would
  // be noticed.
  bloc.subscribe(&receiver, [&](const SmsProviderState&) { ++emitted; });
  answerOnce("POST", "sms-provider/config/template", nullptr);
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral("s2"), QStringLiteral("c2")});
  // This answer is an object but has neither "_id" nor "config", and its empty template list must
  // not replace the one held.
  answerOnce("POST", "sms-provider/config/template", Json{{"user_ref", "u1"}, {"template", Json::array()}});
  run(bloc, app::SmsProviderSaveTemplateEvent{QStringLiteral("s3"), QStringLiteral("c3")});
  // The third way to get no panel is a failed request: the provider must not become active just
  // because it was submitted.
  fault({{"path", "sms-provider/config"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  run(bloc, app::SmsProviderSaveTokenEvent{1, QStringLiteral("k"), QStringLiteral("3000")});
  EXPECT_EQ(emitted, 0);
  EXPECT_EQ(bloc.state().templates.size(), 1u);
  EXPECT_EQ(bloc.state().activeProviderId, -1);
}

// The same fixture with an agent signed in, who ranks below the manager level whatever rights the
// role has.
class SmsProviderAgentTest : public SmsProviderBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(SmsProviderAgentTest, ThePageRefusesAUserBelowTheManagerLevel) {
  auto* page = new app::SmsProviderPage(*app, window.get());
  QPointer<app::SmsProviderPage> guard(page);
  EXPECT_FALSE(page->allowed());
  // The refusal must be shown exactly once, so the toasts are filtered by its text and counted.
  EXPECT_TRUE(repotest::waitFor([&] {
    return shownToasts().filter(app::SmsProviderPage::deniedMessage()).size() == 1;
  }));
  // The status is still the one from before the initial event, so the page's holder has loaded
  // nothing.
  EXPECT_EQ(page->bloc().state().status, SmsProviderStatus::open);
  EXPECT_TRUE(panelRequests().empty());
  // Deletes the page, and the holder it owns, ahead of the teardown. If the page is already gone
  // the guard is null and the delete does nothing.
  delete guard.data();
}

}  // namespace sms_bloc_test
