// The identity check, the public district picker, the publishing wizard and the public info
// editor against the small world of the server double.

#include <QStackedWidget>

#include "app/channel/dialog/identity_verification_dialog.h"
#include "app/channel/dialog/public_district_dialog.h"
#include "app/channel/dialog/publish_wizard.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/util/statics.h"
#include "app/common/widget/simple_menu_widget.h"
#include "channel_test_bed.h"

#include <gtest/gtest.h>

namespace {

using namespace channeltest;
using app::IdentityVerificationDialog;
using app::LatLng;
using app::ModalRoute;
using app::PublicDistrictDialog;
using app::PublishWizard;
using repotest::waitFor;

// Checks the identity dialog, the district picker, the publishing wizard and the public info
// editor by using them as a user would and then comparing three things: what the dialog shows,
// which requests the server double received, and what the local store holds. Each fixture builds
// on ChannelWorld, which signs in and clears the recorded requests, so the counts in a test cover
// its own traffic. Assertions placed right after a click see the dialog while its request is still
// open; results of an answer are awaited with waitFor. Callbacks count or collect their calls,
// which shows that an ending ran once or not at all.
bool toastShown(const QStringList& toasts, const QString& text) {
  // The separator is part of the match, so a longer toast that merely ends in the wanted words
  // does not count; what stands before the separator is ignored.
  for (const QString& t : toasts)
    if (t.endsWith(QLatin1Char('|') + text)) return true;
  return false;
}

// --- identity ---

class IdentityTest : public ChannelWorld {
 protected:
  // Gives -1 when no dialog or no visible stack is there, so a wait for page 1 simply goes on
  // instead of reading a missing widget.
  int stackPage() const {
    auto* pages = find<QStackedWidget>(IdentityVerificationDialog::pagesName);
    return pages ? pages->currentIndex() : -1;
  }
};

TEST_F(IdentityTest, AMatchingCodeVerifiesTheUserAndOkRunsTheOpenersAction) {
  int done = 0;
  IdentityVerificationDialog(*app, [&] { ++done; }, user()).show(window.get());
  EXPECT_EQ(text(IdentityVerificationDialog::buttonName), QStringLiteral("بررسی"));
  type(IdentityVerificationDialog::codeName, QStringLiteral("0012345678"));
  click(IdentityVerificationDialog::buttonName);
  // The answer has not been handled yet at this point, because click does not wait for it; the
  // button shows the waiting text and is disabled against a second press.
  EXPECT_EQ(text(IdentityVerificationDialog::buttonName), QStringLiteral("لطفا منتظر بمانید ..."));
  EXPECT_FALSE(find(IdentityVerificationDialog::buttonName)->isEnabled());
  ASSERT_TRUE(waitFor([&] { return stackPage() == 1; }));
  EXPECT_TRUE(user().user.identityVerified.value_or(false));
  const auto put = sent("PUT", QStringLiteral("jibit/set_national_code"));
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body"), (Json{{"national_code", "0012345678"}, {"mobile", "09120000001"}}));
  EXPECT_EQ(text(IdentityVerificationDialog::buttonName), QStringLiteral("خُب!"));
  // Verification alone does not run the opener's action. The same button now serves as OK, and the
  // next press runs the action and closes the dialog.
  EXPECT_EQ(done, 0);
  click(IdentityVerificationDialog::buttonName);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(ModalRoute::top(), nullptr);
}

TEST_F(IdentityTest, ARefusedCodeStaysOnTheFirstPageWithItsText) {
  int done = 0;
  IdentityVerificationDialog(*app, [&] { ++done; }, user()).show(window.get());
  type(IdentityVerificationDialog::codeName, QStringLiteral("0099887766"));
  // Applies to one request, so the second press further down is judged by the double's own rules.
  answerOnce("PUT", "jibit/set_national_code", {{"match", false}});
  click(IdentityVerificationDialog::buttonName);
  ASSERT_TRUE(waitFor([&] { return toastShown(shownToasts(), IdentityVerificationDialog::noMatchMessage()); }));
  // A code that is not ten digits: the server refuses it and the connection reports that.
  type(IdentityVerificationDialog::codeName, QStringLiteral("1"));
  click(IdentityVerificationDialog::buttonName);
  // The button is disabled while a request is open, so its being enabled again means that the
  // second answer has been handled.
  ASSERT_TRUE(waitFor([&] { return find(IdentityVerificationDialog::buttonName)->isEnabled(); }));
  EXPECT_EQ(stackPage(), 0);
  // Typing appends to what the refused attempt left in the field: 0099887766 and 1 give the eleven
  // digits 00998877661. This also shows that a refusal does not clear the input.
  EXPECT_EQ(text(IdentityVerificationDialog::codeName), QStringLiteral("00998877661"));
  EXPECT_EQ(text(IdentityVerificationDialog::buttonName), QStringLiteral("بررسی"));
  EXPECT_FALSE(user().user.identityVerified.value_or(false));
  EXPECT_EQ(done, 0);
}

TEST_F(IdentityTest, ClosingTheSuccessPageRunsNothingButTheUserStaysVerified) {
  int done = 0;
  IdentityVerificationDialog(*app, [&] { ++done; }, user()).show(window.get());
  type(IdentityVerificationDialog::codeName, QStringLiteral("0012345678"));
  click(IdentityVerificationDialog::buttonName);
  ASSERT_TRUE(waitFor([&] { return stackPage() == 1; }));
  // Closing by the dialog's close control differs from pressing OK: the opener's action is
  // skipped, while the verified mark was already stored when the answer came.
  click(app::BaseDialog::closeName);
  settle();
  EXPECT_EQ(ModalRoute::top(), nullptr);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(user().user.identityVerified.value_or(false));
}

// --- public district picker ---

class DistrictPickerTest : public ChannelWorld {
 protected:
  // Titles of the visible rows in the top dialog. settle first deletes widgets that were waiting
  // for deletion, so rows replaced by a narrowing are not counted, and the visibility check leaves
  // out hidden ones.
  QStringList rows() const {
    QStringList titles;
    settle();
    if (ModalRoute* route = ModalRoute::top())
      for (auto* row : route->findChildren<app::SimpleMenuWidget*>(QLatin1String(PublicDistrictDialog::rowName)))
        if (row->isVisibleTo(route)) titles << row->model().title;
    return titles;
  }
  // The two callbacks fill separate lists, so a test can tell a district that was newly created
  // from one that was picked out of the list.
  void open(const QString& city) {
    PublicDistrictDialog(*app, city, {}, [this](const api::PublicDistrict& d) { created.push_back(d); },
                         [this](const api::PublicDistrict& d) { picked.push_back(d); })
        .show(window.get());
  }
  std::vector<api::PublicDistrict> picked, created;
};

TEST_F(DistrictPickerTest, ListsTheCitysDistrictsNarrowsThemAtEveryChangeAndHandsThePickedOneBack) {
  open(QString::fromStdString(kFirstCity));
  ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));
  EXPECT_EQ(sent("GET", QString::fromStdString("public_district/" + kFirstCity)).size(), 1u);
  type(PublicDistrictDialog::searchName, QStringLiteral("و"));
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("ونک"), QStringLiteral("پونک")}));
  // type appends, so the field has to be emptied first; otherwise the search would be for both
  // letters together and would find nothing.
  find<app::FTextField>(PublicDistrictDialog::searchName)->setText(QString());
  type(PublicDistrictDialog::searchName, QStringLiteral("پ"));
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("پونک")}));
  // One row is left after the narrowing, so a click by name is unambiguous; with several rows find
  // would take the last one.
  click(PublicDistrictDialog::rowName);
  settle();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].title, "پونک");
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(ModalRoute::top(), nullptr);
}

TEST(PublicDistrictNarrow, DigitsAreMadeAsciiAndLatinLettersCaseless) {
  auto district = [](const char* title) {
    api::PublicDistrict d;
    d.title = title;
    return d;
  };
  const std::vector<api::PublicDistrict> all{district("فاز 2"), district("Park"), district("فاز ۲")};
  struct Case {
    const char* search;
    std::vector<std::string> expected;
  };
  // The digits of the search are made ASCII, those of the titles are not: a search for the Persian
  // two becomes 2 and finds the first title but not the third, which holds the Persian digit. An
  // empty search keeps the whole list in its order.
  const std::vector<Case> cases{
      {"", {"فاز 2", "Park", "فاز ۲"}}, {"۲", {"فاز 2"}}, {"PAR", {"Park"}}, {"فاز", {"فاز 2", "فاز ۲"}}};
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& d : PublicDistrictDialog::narrow(all, QString::fromUtf8(c.search))) got.push_back(d.title);
    EXPECT_EQ(got, c.expected) << c.search;
  }
}

TEST_F(DistrictPickerTest, AddingSendsTheTrimmedTitleAndARefusalKeepsTheAddingModeAndText) {
  open(QString::fromStdString(kFirstCity));
  ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));
  // The add button has two roles: the first press turns the search field into the input for a new
  // title and brings up cancel, a press in that mode sends the title.
  click(PublicDistrictDialog::addName);
  ASSERT_TRUE(find(PublicDistrictDialog::cancelName));
  type(PublicDistrictDialog::searchName, QStringLiteral("  شهرک غرب "));
  // Fails the next POST once, so the retry below reaches the double's normal handling.
  fault({{"path", "public_district"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  click(PublicDistrictDialog::addName);
  ASSERT_TRUE(waitFor([&] { return find(PublicDistrictDialog::loadingName) == nullptr; }));
  EXPECT_TRUE(find(PublicDistrictDialog::cancelName));
  EXPECT_EQ(text(PublicDistrictDialog::searchName), QStringLiteral("  شهرک غرب "));
  EXPECT_TRUE(created.empty());
  click(PublicDistrictDialog::addName);
  ASSERT_TRUE(waitFor([&] { return !created.empty(); }));
  const auto post = sent("POST", QStringLiteral("public_district"));
  // The refused attempt is recorded too, so there are two requests and index 1 is the retry. Its
  // body shows that the spaces are cut off for sending, although the field keeps them.
  ASSERT_EQ(post.size(), 2u);
  EXPECT_EQ(post[1].at("body"), (Json{{"title", "شهرک غرب"}, {"city_ref", kFirstCity}}));
  EXPECT_EQ(created[0].title, "شهرک غرب");
  EXPECT_EQ(ModalRoute::top(), nullptr);
  EXPECT_TRUE(picked.empty());
}

TEST_F(DistrictPickerTest, WithoutACityNothingIsAskedForOrSent) {
  open(QString());
  settle();
  click(PublicDistrictDialog::addName);
  type(PublicDistrictDialog::searchName, QStringLiteral("محله"));
  // A title is there but no city to attach it to, so this press sends nothing and the dialog stays
  // in the adding mode.
  click(PublicDistrictDialog::addName);
  settle();
  EXPECT_TRUE(requests(QStringLiteral("public_district")).empty());
  EXPECT_TRUE(find(PublicDistrictDialog::cancelName));
  EXPECT_TRUE(created.empty());
}

// --- publishing wizard ---

class WizardTest : public ChannelWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChannelWorld::SetUp());
    ASSERT_NO_FATAL_FAILURE(makeChannel());
  }
  void TearDown() override {
    // The callback is global and is set when a point is asked for. A test that stops before
    // answering would leave it behind, pointing at a wizard that no longer exists.
    app::pageResultCallback() = nullptr;
    ChannelWorld::TearDown();
  }
  // Shows the wizard and waits until the file's public data were read.
  void open(PublishWizard& wizard) {
    wizard.show(window.get());
    ASSERT_TRUE(waitFor([&] { return find(PublishWizard::mainButtonName) != nullptr; }));
  }
  int bodyHeight() const {
    auto* body = find("publishWizardBody");
    return body ? body->height() : -1;
  }
  // Puts the district straight into the state without the picker. No rebuild is needed for moving
  // on, since the main button checks the state when it is pressed.
  void giveDistrict(PublishWizard& wizard) {
    api::PublicDistrict vanak;
    vanak.serverId = kVanak;
    vanak.title = "ونک";
    wizard.state().publicDistrict = vanak;
  }
  // Presses the main button until the wizard shows `page`.
  void forwardTo(PublishWizard& wizard, int page) {
    // Each press must advance exactly one page at once, so going from 0 to 3 takes three clicks.
    // The assertion also ends the loop when a step refuses, which would otherwise repeat forever.
    // Page 4 cannot be reached this way, because it comes only after the server has answered.
    while (wizard.state().currentPage < page) {
      const int before = wizard.state().currentPage;
      click(PublishWizard::mainButtonName);
      ASSERT_EQ(wizard.state().currentPage, before + 1);
    }
  }
  // Toggles the badge of the visible tile with that index. The click goes directly to the tile's
  // last direct child, the overlay, 26 pixels from the right and top edges: on a tile 120 wide
  // that is the point (94, 26). A change to the badge's place or to the order of the tile's
  // children breaks this helper.
  void clickBadge(int index = 0) {
    settle();
    QList<QWidget*> tiles;
    for (QWidget* w : ModalRoute::top()->findChildren<QWidget*>(QLatin1String(PublishWizard::tileName)))
      if (w->isVisibleTo(ModalRoute::top())) tiles << w;
    ASSERT_GT(tiles.size(), index);
    QWidget* tile = tiles.at(index);
    QWidget* overlay = tile->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).last();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(tile->width() - 26, 26));
  }
  // Keys in the order in which the body holds them. The list expected by the publishing test is
  // not alphabetical, so the comparison covers the order of sending as well as the set of keys.
  static std::vector<std::string> keys(const Json& body) {
    std::vector<std::string> out;
    for (const auto& item : body.items()) out.push_back(item.key());
    return out;
  }
  // The completion callbacks count here by reference; each test gets a fresh fixture and so starts
  // from zero.
  int completed = 0;
};

TEST_F(WizardTest, TheDistrictStepRefusesWithoutCityOrDistrict) {
  struct Case {
    const char* name;
    bool city;
    bool district;
  };
  for (const Case c : {Case{"city, no district", true, false}, Case{"district, no city", false, true}}) {
    SCOPED_TRACE(c.name);
    app::SendToChannelDialog wizard(*app, file(), [&] { ++completed; }, user());
    ASSERT_NO_FATAL_FAILURE(open(wizard));
    EXPECT_EQ(wizard.state().city.has_value(), true);  // the manager's city
    if (!c.city) wizard.state().city.reset();
    if (c.district) giveDistrict(wizard);
    EXPECT_EQ(bodyHeight(), 550);
    click(PublishWizard::mainButtonName);
    EXPECT_EQ(text(PublishWizard::errorName), PublishWizard::districtRequired());
    // The error line makes the body 50 higher, from 550 to 600, and the height has to return when
    // the line goes.
    EXPECT_EQ(bodyHeight(), 600);
    EXPECT_EQ(wizard.state().currentPage, 0);
    // Only the first case waits the line out, so waitFor must allow more than three seconds. The
    // second case closes the wizard while the line is still showing.
    if (c.city) {
      // The line goes after three seconds.
      ASSERT_TRUE(waitFor([&] { return find(PublishWizard::errorName) == nullptr; }));
      EXPECT_EQ(bodyHeight(), 550);
    }
    ModalRoute::top()->pop();
    settle();
  }
  // Closing a wizard that has published nothing does not run the completion.
  EXPECT_EQ(completed, 0);
}

TEST_F(WizardTest, PublishingSendsTheChosenDataInOrderAndMarksTheFilePublished) {
  app::SendToChannelDialog wizard(*app, file({"http://x/a.jpg", "http://x/b.mp4", "http://x/c.pdf"}),
                                  [&] { ++completed; }, user());
  ASSERT_NO_FATAL_FAILURE(open(wizard));
  EXPECT_EQ(text(PublishWizard::titleName), QStringLiteral("محله آگهی"));
  // The district through the picker.
  click(PublishWizard::districtName);
  ASSERT_TRUE(waitFor([&] { return find(PublicDistrictDialog::rowName) != nullptr; }));
  // The row is chosen by its title, as click by name would press whichever visible row find meets
  // first.
  for (auto* row : ModalRoute::top()->findChildren<app::SimpleMenuWidget*>(QLatin1String(PublicDistrictDialog::rowName)))
    if (row->model().title == QStringLiteral("ونک")) QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  settle();
  EXPECT_EQ(text(PublishWizard::districtName), QStringLiteral("محله : ونک"));
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 1));
  EXPECT_EQ(wizard.state().mediaTab, 0);
  clickBadge();
  EXPECT_EQ(wizard.state().selectedMedia, QStringList{QStringLiteral("http://x/a.jpg")});
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 2));
  // The button for choosing a point exists only while the map switch is on.
  EXPECT_FALSE(find(PublishWizard::selectPointName));
  click(PublishWizard::mapSwitchName);
  ASSERT_TRUE(wizard.state().showOnMap);
  // The map selection is asked where the wizard's slot says (by default the map dialog).
  std::optional<LatLng> asked;
  const PublishWizard::MapSelect kept = PublishWizard::mapSelect();
  PublishWizard::mapSelect() = [&](QWidget*, const LatLng& start) { asked = start; };
  click(PublishWizard::selectPointName);
  PublishWizard::mapSelect() = kept;
  ASSERT_TRUE(asked);
  ASSERT_TRUE(app::pageResultCallback());
  // Plays the part of the map handing back its result. The wizard takes the point from the
  // variant, and the callback is emptied after one use, as the next line checks.
  app::pageResultCallback()(QVariant::fromValue(LatLng{35.75, 51.41}));
  EXPECT_FALSE(app::pageResultCallback());
  EXPECT_EQ(wizard.state().location, (LatLng{35.75, 51.41}));
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 3));
  type(PublishWizard::descriptionName, QStringLiteral("آگهی ویژه"));
  EXPECT_EQ(text(PublishWizard::mainButtonName), QStringLiteral("آگهی عمومی"));
  click(PublishWizard::mainButtonName);
  // The press is handled at once but the request is still open, so the button shows the publishing
  // text and is disabled.
  EXPECT_EQ(text(PublishWizard::mainButtonName), QStringLiteral("در حال انتشار"));
  EXPECT_FALSE(find(PublishWizard::mainButtonName)->isEnabled());
  ASSERT_TRUE(waitFor([&] { return wizard.state().currentPage == 4; }));
  EXPECT_EQ(text(PublishWizard::mainButtonName), QStringLiteral("خُب!"));
  const auto put = sent("PUT", QStringLiteral("channel/property_add"));
  ASSERT_EQ(put.size(), 1u);
  const Json& body = put[0].at("body");
  EXPECT_EQ(keys(body), (std::vector<std::string>{"channel_id", "property_id", "public_media", "public_description",
                                                  "public_district", "public_map"}));
  EXPECT_EQ(body.at("channel_id"), app->channelModel()->serverId);
  EXPECT_EQ(body.at("property_id"), kFile);
  EXPECT_EQ(body.at("public_media"), Json::array({"http://x/a.jpg"}));
  EXPECT_EQ(body.at("public_description"), "آگهی ویژه");
  // The district goes out as its server id, not as its title.
  EXPECT_EQ(body.at("public_district"), kVanak);
  EXPECT_EQ(body.at("public_map"), (Json{{"lat", 35.75}, {"lng", 51.41}}));
  // The stored file changes from 0 to 1 through the publication itself; the test runs no new
  // download in between.
  EXPECT_EQ(storedAdStatus(), 1);
  // A tap outside after the publication runs the completion once.
  EXPECT_EQ(completed, 0);
  ModalRoute::top()->pop(ModalRoute::Ending::barrier);
  settle();
  EXPECT_EQ(completed, 1);
}

TEST_F(WizardTest, OnlyTheDistrictIsSentWhenNothingElseWasChosenAndOkCompletesOnce) {
  app::SendToChannelDialog wizard(*app, file(), [&] { ++completed; }, user());
  ASSERT_NO_FATAL_FAILURE(open(wizard));
  giveDistrict(wizard);
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 1));
  EXPECT_EQ(text(PublishWizard::noteName), QStringLiteral("مدیایی برای نمایش در این بخش وجود ندارد."));
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 2));
  // A point chosen but the switch off: no point goes out.
  wizard.state().location = LatLng{35.7, 51.4};
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 3));
  click(PublishWizard::mainButtonName);
  ASSERT_TRUE(waitFor([&] { return wizard.state().currentPage == 4; }));
  const auto put = sent("PUT", QStringLiteral("channel/property_add"));
  ASSERT_EQ(put.size(), 1u);
  // Media, description and point are left out of the body altogether when they are not chosen,
  // rather than sent as empty values.
  EXPECT_EQ(keys(put[0].at("body")), (std::vector<std::string>{"channel_id", "property_id", "public_district"}));
  click(PublishWizard::mainButtonName);
  settle();
  EXPECT_EQ(ModalRoute::top(), nullptr);
  EXPECT_EQ(completed, 1);
}

TEST_F(WizardTest, AFailedPublicationShowsTheErrorOnStepThreeAndOneRequestRunsAtATime) {
  app::SendToChannelDialog wizard(*app, file(), [&] { ++completed; }, user());
  ASSERT_NO_FATAL_FAILURE(open(wizard));
  giveDistrict(wizard);
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 3));
  // One failure is enough: the press after it is the retry and meets the normal answer.
  fault({{"path", "channel/property_add"}, {"status", 500}, {"times", 1}});
  click(PublishWizard::mainButtonName);
  ASSERT_TRUE(waitFor([&] { return text(PublishWizard::errorName) == PublishWizard::publishFailed(); }));
  EXPECT_EQ(wizard.state().currentPage, 3);
  // The stored status must not change before the server has accepted the file.
  EXPECT_EQ(storedAdStatus(), 0);
  EXPECT_TRUE(find(PublishWizard::mainButtonName)->isEnabled());

  // Back and forward again while the next request is on its way: nothing more is sent, and
  // the answer moves the wizard on.
  clearRequests();
  click(PublishWizard::mainButtonName);
  click(PublishWizard::backName);
  // Back works while the request is open, but it neither cancels the request nor frees the button,
  // as the checks after returning to page 3 show.
  EXPECT_EQ(wizard.state().currentPage, 2);
  click(PublishWizard::mainButtonName);
  EXPECT_EQ(wizard.state().currentPage, 3);
  EXPECT_FALSE(find(PublishWizard::mainButtonName)->isEnabled());
  // Qt drops mouse clicks on a disabled button, so this press starts no second request.
  click(PublishWizard::mainButtonName);
  ASSERT_TRUE(waitFor([&] { return wizard.state().currentPage == 4; }));
  EXPECT_EQ(sent("PUT", QStringLiteral("channel/property_add")).size(), 1u);
  EXPECT_EQ(storedAdStatus(), 1);
  // On the last page back closes the wizard and counts as completion, unlike on page 3, where it
  // went one page back.
  click(PublishWizard::backName);
  settle();
  EXPECT_EQ(completed, 1);
}

TEST_F(WizardTest, TheFilesPublicDataFillTheSteps) {
  // Stores a point and a doubled address but no district, which is why the wizard opens with the
  // map switch on and still has to be given a district.
  ASSERT_TRUE(repotest::await(app->fileRepository().setPublicInfo(
      kFile, "", "", api::Location{35.71, 51.42}, {"http://x/a.jpg", "http://x/a.jpg"})));
  {
    app::SendToChannelDialog wizard(*app, file({"http://x/a.jpg"}), [] {}, user());
    ASSERT_NO_FATAL_FAILURE(open(wizard));
    EXPECT_TRUE(wizard.state().showOnMap);
    EXPECT_EQ(wizard.state().location, (LatLng{35.71, 51.42}));
    giveDistrict(wizard);
    ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 1));
    // An address listed twice stays chosen after one toggle.
    clickBadge();
    // The selection starts with two equal entries and the toggle takes out one, so 2 - 1 leaves
    // one.
    EXPECT_EQ(wizard.state().selectedMedia, QStringList{QStringLiteral("http://x/a.jpg")});
    ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 2));
    EXPECT_TRUE(find(PublishWizard::selectPointName));
    ModalRoute::top()->pop();
    settle();
  }
  // Only sound: the media step opens on that tab, which offers nothing yet.
  app::SendToChannelDialog wizard(*app, file({"http://x/v.mp3"}), [] {}, user());
  ASSERT_NO_FATAL_FAILURE(open(wizard));
  giveDistrict(wizard);
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 1));
  EXPECT_EQ(wizard.state().mediaTab, 2);
  EXPECT_EQ(text(PublishWizard::noteName), QStringLiteral("به زودی این بخش فعال می شود."));
}

TEST_F(WizardTest, ChoosingACityClearsTheDistrictAndCopyingAMissingDescriptionEmptiesTheInput) {
  app::SendToChannelDialog wizard(*app, file({}, false), [] {}, user());
  ASSERT_NO_FATAL_FAILURE(open(wizard));
  giveDistrict(wizard);
  click(PublishWizard::cityName);
  auto* rows = find("menuDialogRows");
  ASSERT_TRUE(rows);
  // The city menu is now the top dialog, above the wizard, so its rows are looked up there and the
  // first city is taken.
  auto* first = rows->findChildren<app::SimpleMenuWidget*>().first();
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  settle();
  EXPECT_FALSE(wizard.state().publicDistrict);
  EXPECT_EQ(text(PublishWizard::districtName), QStringLiteral("انتخاب محله"));
  // Choosing the city emptied the district, and the first step would refuse to go on without one.
  giveDistrict(wizard);
  ASSERT_NO_FATAL_FAILURE(forwardTo(wizard, 3));
  type(PublishWizard::descriptionName, QStringLiteral("متن"));
  // Copying replaces what was typed even when the file has no description, so the typed word must
  // not survive in the input or in the state.
  click(PublishWizard::copyName);
  EXPECT_EQ(text(PublishWizard::descriptionName), QString());
  EXPECT_EQ(wizard.state().description, QString());
}

TEST_F(WizardTest, TheEditorSavesThePublicDataWithoutTouchingTheStore) {
  int closed = 0, done = 0;
  app::PublicInfoDialog editor(*app, file(), user(), [&] { ++closed; }, [&] { ++done; });
  ASSERT_NO_FATAL_FAILURE(open(editor));
  giveDistrict(editor);
  ASSERT_NO_FATAL_FAILURE(forwardTo(editor, 3));
  EXPECT_EQ(text(PublishWizard::mainButtonName), QStringLiteral("ویرایش اطلاعات"));
  click(PublishWizard::mainButtonName);
  ASSERT_TRUE(waitFor([&] { return editor.state().currentPage == 4; }));
  QWidget* donePage = find(PublishWizard::doneName);
  ASSERT_TRUE(donePage);
  QStringList notes;
  for (auto* label : donePage->findChildren<QLabel*>()) notes << label->text();
  EXPECT_TRUE(notes.contains(QStringLiteral("مشخصات آگهی با موفقیت ویرایش شد.")));
  const auto put = sent("PUT", QString::fromStdString("property/public_info/" + kFile));
  ASSERT_EQ(put.size(), 1u);
  // The file is named in the path, so the body carries just the changed data, without the channel
  // and property ids that publishing sends.
  EXPECT_EQ(put[0].at("body"), (Json{{"public_district", kVanak}}));
  EXPECT_EQ(storedAdStatus(), 0);
  click(PublishWizard::mainButtonName);
  settle();
  // Exactly one of the two callbacks runs for an ending: done after a save, closed when the editor
  // is left without one.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(closed, 0);

  app::PublicInfoDialog again(*app, file(), user(), [&] { ++closed; }, [&] { ++done; });
  ASSERT_NO_FATAL_FAILURE(open(again));
  // On the first page back has no step to return to, so it closes the editor, and done stays at
  // the one call from before.
  click(PublishWizard::backName);
  settle();
  EXPECT_EQ(ModalRoute::top(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(done, 1);
}

}  // namespace
