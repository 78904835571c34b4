// The profile's state holder over a signed-in world of the server double: the submit's refusals
// and body, the e-mail verification with its live update, the picture upload and removal, the
// chosen location and city.

#include <QTest>

#include "app/profile/profile_bloc.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace profile_bloc_test {

using app::EmailVerifyStatus;
using app::ProfileBloc;
using app::ProfileStatus;
using repotest::Json;

// Tests drive one bloc through events and read its state directly. The bloc exists only after
// open(), and TearDown destroys it before the signed-in world underneath it goes away.
class ProfileBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // This is a static member, so the value outlasts the test; TearDown puts 500 back.
    ProfileBloc::mapMoveDelayMs = 0;
  }
  void TearDown() override {
    // The QPointer turns null once the object is really destroyed, which may come later than
    // reset(), hence the wait before the base teardown. If open() was never called it is null from
    // the start and the wait passes at once.
    QPointer<ProfileBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    ProfileBloc::mapMoveDelayMs = 500;
    SignedInScreen::TearDown();
  }
  // Replaces any earlier bloc, so a loop can call it once per case. The status is read straight
  // after add(), so the initial event must be handled within that call. Requests made until then
  // are dropped, so puts() sees only what the test itself causes.
  ProfileBloc& open() {
    bloc = app::makeBloc<ProfileBloc>(*app);
    bloc->add(app::ProfileInitialEvent{});
    EXPECT_EQ(bloc->state().status, ProfileStatus::normal);
    clearRequests();
    return *bloc;
  }
  // Hands out a mutable reference into the current state, which lets tests set typed values
  // without an event. It needs a loaded userModel, so call it after open(), and call it again
  // after events rather than keeping the reference.
  localdb::User& user() const { return bloc->state().userModel->user; }
  // Keeps only the writes to the path; an entry without a method counts as no PUT.
  std::vector<Json> puts(const QString& path) const {
    std::vector<Json> out;
    for (const Json& r : requests(path))
      if (r.value("method", "") == "PUT") out.push_back(r);
    return out;
  }
  localdb::City city() const {
    localdb::City c;
    c.serverId = "city-1";
    c.title = "تهران";
    return c;
  }

  app::BlocPtr<ProfileBloc> bloc;
};

TEST_F(ProfileBlocTest, SubmitRefusesAMissingNameOrAManagersMissingCity) {
  struct Case {
    const char* name;
    std::optional<std::string> fullName;
    bool withCity;
    QString toast;
  };
  // The first two cases do choose a city, so only the name can cause their refusal. The blanks
  // show that a name of spaces counts as missing.
  const std::vector<Case> cases = {
      {"no name", std::nullopt, true, ProfileBloc::nameMissingMessage()},
      {"a name of blanks", std::string("   "), true, ProfileBloc::nameMissingMessage()},
      {"a manager without a city", std::string("مدیر"), false, ProfileBloc::cityMissingMessage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    user().fullName = c.fullName;
    if (c.withCity) bloc->add(app::ProfileCitySelectedEvent{city()});
    // Toasts pile up over the cases, so a new one is recognised by the count growing, not by the
    // list being non-empty.
    const int before = shownToasts().size();
    bloc->add(app::ProfileSubmitEvent{});
    ASSERT_TRUE(repotest::waitFor([&] { return shownToasts().size() > before; }));
    EXPECT_EQ(shownToasts().last(), QStringLiteral("ToastStatus.message|") + c.toast);
    EXPECT_EQ(ProfileBloc::refusal(bloc->state().userModel.get()), c.toast);
    // The absence of a PUT means something only once no handler is running; checked earlier, a
    // request still to be sent would be missed.
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
    EXPECT_TRUE(puts(QStringLiteral("/v2/account")).empty());
    EXPECT_NE(bloc->state().status, ProfileStatus::close);
  }
}

TEST_F(ProfileBlocTest, ManagerSubmitSendsCityLocationAndInfoThenCloses) {
  open();
  ASSERT_TRUE(bloc->state().userModel->isManager());
  // The surrounding blanks must be gone both from the request body and from the stored user
  // checked at the end.
  user().fullName = "  مدیر تازه  ";
  ProfileBloc::writeField(user(), QStringLiteral("business_name"), QStringLiteral("املاک نمونه"));
  ProfileBloc::writeField(user(), QStringLiteral("telegram"), QStringLiteral("@sample"));
  bloc->add(app::ProfileCitySelectedEvent{city()});
  bloc->add(app::ProfileLocationSelectedEvent{{35.75, 51.4}});
  EXPECT_EQ(bloc->state().mapController->center(), (app::LatLng{35.75, 51.4}));
  EXPECT_EQ(bloc->state().mapController->zoom(), 14);
  bloc->add(app::ProfileSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == ProfileStatus::close; }));
  const auto sent = puts(QStringLiteral("/v2/account"));
  ASSERT_EQ(sent.size(), 1u);
  const Json body = sent[0].at("body");
  EXPECT_EQ(body.at("name_family"), "مدیر تازه");
  EXPECT_EQ(body.at("city_id"), "city-1");
  EXPECT_EQ(body.at("business_name"), "املاک نمونه");
  EXPECT_DOUBLE_EQ(body.at("map").at("lat").get<double>(), 35.75);
  EXPECT_DOUBLE_EQ(body.at("map").at("lng").get<double>(), 51.4);
  EXPECT_EQ(body.at("info").at("telegram"), "@sample");
  // The test never sets an address: it belongs to the account already, so a submit has to send
  // untouched info fields along with the edited ones.
  EXPECT_EQ(body.at("info").at("address"), "تهران، خیابان آزادی");
  // The key must be absent altogether, not merely null.
  EXPECT_FALSE(body.contains("email"));
  EXPECT_EQ(app->accountRepository().getCurrentUser()->fullName, "مدیر تازه");
}

// Runs the same fixture under a role that isManager() denies, so the city requirement no longer
// applies.
class AgentProfileTest : public ProfileBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(AgentProfileTest, AgentWithoutCityOrInfoSendsNulls) {
  open();
  ASSERT_FALSE(bloc->state().userModel->isManager());
  // With no info record linked, the submit must still build the whole info object instead of
  // reading through an empty relation.
  ASSERT_FALSE(user().info.hasTarget());
  bloc->add(app::ProfileSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == ProfileStatus::close; }));
  const auto sent = puts(QStringLiteral("/v2/account"));
  ASSERT_EQ(sent.size(), 1u);
  const Json body = sent[0].at("body");
  // at() throws on a missing key, so these checks demand an explicit null for each field rather
  // than its omission.
  EXPECT_TRUE(body.at("city_id").is_null());
  EXPECT_TRUE(body.at("map").at("lat").is_null());
  EXPECT_TRUE(body.at("map").at("lng").is_null());
  for (const char* key : {"site", "address", "phone_1", "phone_2", "mobile_1", "mobile_2", "telegram", "instagram"})
    EXPECT_TRUE(body.at("info").at(key).is_null()) << key;
}

TEST_F(ProfileBlocTest, EmailVerificationWaitsForTheLinkAndKeepsTypedValues) {
  open();
  bloc->add(app::ProfileRequestEmailVerification{QStringLiteral("me@example.com")});
  ASSERT_TRUE(repotest::waitFor(
      [&] { return app::getEmailVerifyStatus(user().email_verified) == EmailVerifyStatus::pending; }));
  EXPECT_EQ(user().info.target()->email, "me@example.com");
  // Typed but not submitted, so the reload that follows the verification must not overwrite it
  // with the account's stored name.
  user().fullName = "نام تایپ شده";

  // The link opened for another account changes nothing here: its notice, if it came, came before
  // the next one, which alone is taken.
  const int refreshed = log->count("ProfileAccountRefreshedEvent");
  world.post(QStringLiteral("verify-email"), QJsonObject{{"account_id", QString::fromStdString(repotest::kOtherManager)}});
  // This alone could pass before a notice arrives; the count of refresh events below is what
  // proves the other account's link was ignored.
  EXPECT_EQ(app::getEmailVerifyStatus(user().email_verified), EmailVerifyStatus::pending);

  world.post(QStringLiteral("verify-email"), QJsonObject{{"account_id", QString::fromStdString(repotest::kManager)}});
  ASSERT_TRUE(repotest::waitFor(
      [&] { return app::getEmailVerifyStatus(user().email_verified) == EmailVerifyStatus::verified; }));
  // Drains the bus before counting, so that a second refresh still on its way would show up as 2
  // instead of 1.
  busDelivered();
  EXPECT_EQ(log->count("ProfileAccountRefreshedEvent") - refreshed, 1) << "another account's link was taken";
  EXPECT_EQ(user().fullName, "نام تایپ شده");
  EXPECT_EQ(user().info.target()->email, "me@example.com");
}

TEST_F(ProfileBlocTest, PictureIsUploadedSavedAndRemoved) {
  open();
  const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, 'x');
  std::vector<ProfileStatus> seen;
  // Progress is a passing state that may be over when the wait ends, so a subscriber records it as
  // it happens.
  bool progressed = false;
  bloc->subscribe(bloc.get(), [&](const app::ProfileState& s) {
    seen.push_back(s.status);
    if (s.imageUploadMax && *s.imageUploadMax > 0) progressed = true;
  });
  bloc->add(app::ProfileImageSelectedEvent{jpeg});
  EXPECT_EQ(bloc->state().status, ProfileStatus::imageUploading);
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == ProfileStatus::imageUploaded; }));
  EXPECT_TRUE(progressed);
  ASSERT_TRUE(user().image.has_value());
  const auto saved = puts(QStringLiteral("account/profile"));
  ASSERT_EQ(saved.size(), 1u);
  // Two values are kept apart: the user's image is what gets saved to the account, while the
  // state's image holds the picked bytes themselves.
  EXPECT_EQ(saved[0].at("body").at("image"), *user().image);
  EXPECT_EQ(bloc->state().image, jpeg);
  EXPECT_EQ(app->accountRepository().getCurrentUser()->image, user().image);

  bloc->add(app::ProfileImageDeletedEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return !user().image.has_value(); }));
  EXPECT_FALSE(bloc->state().image.has_value());
  // The status stays imageUploaded after a removal too, so it does not tell whether a picture
  // exists; the two image fields do.
  EXPECT_EQ(bloc->state().status, ProfileStatus::imageUploaded);
}

TEST_F(ProfileBlocTest, FailedUploadGivesThePictureButtonBack) {
  open();
  // Only the first upload/start request fails, with a 500.
  fault({{"path", "upload/start"}, {"status", 500}, {"times", 1}});
  bloc->add(app::ProfileImageSelectedEvent{QByteArray(2000, 'y')});
  // The upload status is set within add(), as the previous test checks, so this wait cannot be met
  // by the normal status from before the event.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == ProfileStatus::normal; }));
  EXPECT_FALSE(bloc->state().image.has_value());
  EXPECT_FALSE(user().image.has_value());
  EXPECT_TRUE(puts(QStringLiteral("account/profile")).empty());
}

TEST_F(ProfileBlocTest, LiveUpdatesReloadOnlyAPendingEmailOfThisUser) {
  open();
  user().email_verified = 1;
  struct Case {
    const char* name;
    Json value;
    bool reloads;
  };
  const std::string me = *user().serverId;
  // A reload needs both this user's id and a type of edit or account. The setting case carries the
  // right id and is still ignored, and the array checks that a value without keys is tolerated.
  const std::vector<Case> cases = {
      {"another user", {{"type", "edit"}, {"id", "someone-else"}}, false},
      {"a setting", {{"type", "setting"}, {"id", me}}, false},
      {"no id", {{"type", "edit"}, {"id", ""}}, false},
      {"not a map", Json::array({1, 2}), false},
      {"an edit", {{"type", "edit"}, {"id", me}}, true},
      {"an account change", {{"type", "account"}, {"id", me}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because a reload may replace the user's values and the next case
    // must start from pending.
    user().email_verified = 1;
    const int before = log->count("ProfileAccountRefreshedEvent");
    app->bus().post("account_notify", c.value);
    busDelivered();
    EXPECT_EQ(log->count("ProfileAccountRefreshedEvent") - before, c.reloads ? 1 : 0);
  }
  // Not pending: nothing is reloaded.
  user().email_verified = 2;
  // The same edit message that reloaded in the table must now leave the count unchanged, since
  // code 2 means verified.
  const int before = log->count("ProfileAccountRefreshedEvent");
  app->bus().post("account_notify", Json{{"type", "edit"}, {"id", me}});
  busDelivered();
  EXPECT_EQ(log->count("ProfileAccountRefreshedEvent"), before);
}

TEST(ProfileEmail, StatusCodesAndAddresses) {
  EXPECT_EQ(app::getEmailVerifyStatus(0), EmailVerifyStatus::notRequested);
  EXPECT_EQ(app::getEmailVerifyStatus(1), EmailVerifyStatus::pending);
  EXPECT_EQ(app::getEmailVerifyStatus(2), EmailVerifyStatus::verified);
  // An unknown code gives an empty result, just like a missing one, rather than falling back to
  // notRequested.
  EXPECT_FALSE(app::getEmailVerifyStatus(5).has_value());
  EXPECT_FALSE(app::getEmailVerifyStatus(std::nullopt).has_value());
  // The ending decides several cases: two letters (io) and four (info) pass, one (c) and five
  // (abcde) do not. A plus sign and non-Latin letters before the at sign are refused as well.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a.b-c_d@mail.example.com", true}, {"x@y.io", true},      {"x@y.info", true},
      {"x@y.c", false},                   {"x@y.abcde", false},  {"x y@z.com", false},
      {"x@ycom", false},                  {"ایمیل@x.com", false}, {"x+y@z.com", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(app::isValidEmail(QString::fromUtf8(text)), valid) << text;
}

}  // namespace profile_bloc_test
