// Colleagues nearby against the small world: the start point, paging until an empty page, a new
// point restarting at page 1, a stale next page dropped; the channel address and the distance
// text; day and night pictures.

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>

#include "app/colleague/colleague_page.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "main_shelves_test_bed.h"
#include "platform/deployment.h"
#include "testsupport/paths.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::ColleagueBloc;
using app::ColleagueStatus;
using repotest::Json;
using repotest::waitFor;

// Fixture that drives a ColleagueBloc directly, without a page. A test calls open() first, since
// settle() dereferences the bloc that open() creates; asked() then reads the colleague requests
// logged since the last clearRequests().
class ColleagueWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal assertion only leaves the function it is in, so this wrapper also stops here when
    // the base set-up fails.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    clearRequests();
  }
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    if (bloc) {
      // The QPointer turns null once the bloc object is really destroyed. Waiting for that keeps
      // the base tear-down from running under a bloc that is still alive.
      QPointer<ColleagueBloc> gone = bloc.get();
      bloc.reset();
      EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    }
    // Night mode is static, so a night run would leak into the next test. The flag is set before
    // setColors(), as in the page test.
    app::FColors::nightMode = false;
    app::FColors::setColors();
    SignedInScreen::TearDown();
  }
  ColleagueBloc& open() {
    bloc = app::makeBloc<ColleagueBloc>(*app);
    bloc->add(app::ColleagueInitialEvent{});
    // Status alone is not enough: a handler may still be running after it turns normal and could
    // log a request during the next step.
    EXPECT_TRUE(waitFor([&] { return bloc->state().status == ColleagueStatus::normal && bloc->runningHandlers() == 0; }));
    return *bloc;
  }
  // On a timeout the assertion leaves only settle(); the calling test goes on.
  void settle() { ASSERT_TRUE(waitFor([&] { return bloc->runningHandlers() == 0; })); }
  std::vector<Json> asked() const {
    std::vector<Json> out;
    for (const Json& entry : requests(QStringLiteral("colleague"))) out.push_back(entry.at("query"));
    return out;
  }
  app::BlocPtr<ColleagueBloc> bloc;
};

TEST_F(ColleagueWorld, PagesUntilAnEmptyPageAndANewPointRestartsAtPageOne) {
  ColleagueBloc& b = open();
  auto first = asked();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].value("page", ""), "1");
  ASSERT_TRUE(b.state().latLng);
  EXPECT_NE(b.state().latLng->latitude, 0);
  ASSERT_TRUE(b.state().scrollController);
  ASSERT_FALSE(b.state().colleagues.empty());
  const std::size_t firstPage = b.state().colleagues.size();

  // Far from the end of the list: nothing is asked.
  clearRequests();
  b.state().scrollController->report(1000);
  settle();
  EXPECT_TRUE(asked().empty());

  // Near it: page 2, empty in the small world, stops the paging.
  b.state().scrollController->report(100);
  settle();
  // Fatal, because the next line indexes the first entry.
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].value("page", ""), "2");
  EXPECT_FALSE(b.state().loadMore);
  EXPECT_EQ(b.state().colleagues.size(), firstPage);
  b.state().scrollController->report(0);
  settle();
  // The log was not cleared after page 2, so a count still at 1 means that even distance 0 asked
  // for nothing.
  EXPECT_EQ(asked().size(), 1u) << "no paging after an empty page";

  // A new point: page 1 there, and paging is on again.
  clearRequests();
  b.add(app::ColleagueLocationEvent{{35.70, 51.30}});
  settle();
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].value("page", ""), "1");
  // Query values are compared as text, and 35.70 is sent without its trailing zero.
  EXPECT_EQ(asked()[0].value("lat", ""), "35.7");
  EXPECT_TRUE(b.state().loadMore);
  EXPECT_EQ(b.state().page, 1);
  b.state().scrollController->report(0);
  settle();
  // Two entries: page 1 for the new point, then the request this scroll caused.
  EXPECT_EQ(asked().size(), 2u);
}

TEST_F(ColleagueWorld, ANextPageOfAnOldPointIsDropped) {
  ColleagueBloc& b = open();
  // The next page is asked, then a new point is picked before it comes back.
  b.state().scrollController->report(0);
  // There is no settle() between the scroll and this event; waiting there would let the next page
  // finish first and the overlap would be lost.
  b.add(app::ColleagueLocationEvent{{0, 0}});
  settle();
  EXPECT_TRUE(b.state().colleagues.empty()) << "nothing lies near 0, 0";
  EXPECT_EQ(b.state().page, 1);
  ASSERT_TRUE(b.state().latLng);
  EXPECT_EQ(b.state().latLng->latitude, 0);
}

TEST(ColleagueTexts, DistanceAndChannelAddress) {
  const struct {
    std::optional<double> metres;
    // Metres are rounded to whole numbers, 12.5 to 13 and 12.4 to 12. A distance of 0 still gives
    // a text; only a missing one gives an empty string.
    QString text;
  } distances[] = {{12.5, QStringLiteral(" (13 متر)")}, {12.4, QStringLiteral(" (12 متر)")},
                   {0, QStringLiteral(" (0 متر)")}, {std::nullopt, QString()}};
  for (const auto& d : distances) EXPECT_EQ(app::ColleaguePage::distanceText(d.metres), d.text);

  // The deployment is shared by the whole process, so it is put back at the end. The checks
  // between are non-fatal, so a failed one still reaches that restore.
  const platform::Deployment saved = platform::Deployment::current();
  platform::Deployment d = saved;
  d.publicSite = QUrl(QStringLiteral("https://site.example/"));
  platform::Deployment::setCurrent(d);
  EXPECT_EQ(app::ColleaguePage::channelAddress("my_estate"), QStringLiteral("https://site.example/my_estate"));
  // The name is encoded as a single path segment: each slash becomes %2F, the space %20 and the
  // question mark %3F, so it adds no path level or query.
  EXPECT_EQ(app::ColleaguePage::channelAddress("../a b/?x"), QStringLiteral("https://site.example/..%2Fa%20b%2F%3Fx"));
  d.publicSite = QUrl(QStringLiteral("file:///etc/"));
  platform::Deployment::setCurrent(d);
  // With a file base the result is an empty string, not a file address.
  EXPECT_EQ(app::ColleaguePage::channelAddress("passwd"), QString());
  platform::Deployment::setCurrent(saved);
}

class ColleaguePageTest : public ColleagueWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    // The page goes before the base tear-down, and deleting a null pointer is harmless if the test
    // never made one. Posted deferred deletes are then flushed by hand, as no event loop is sure
    // to do it here.
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ColleagueWorld::TearDown();
  }
  void save(const QString& name) {
    // Widgets waiting for deletion would otherwise still show in the picture; the short wait then
    // lets layout and painting catch up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(60);
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    // The parameter is part of the name, so the two runs write separate files, such as
    // colleagues_list_night.png.
    const QString path = testshots::shotsDir() + QStringLiteral("/colleagues_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  QPointer<app::ColleaguePage> page;
};

TEST_P(ColleaguePageTest, CardsWithAndWithoutChannels) {
  // Colours are set before the page is built, so its widgets start with the right ones.
  app::FColors::nightMode = GetParam();
  app::FColors::setColors();
  // One colleague with a channel, one without.
  api::ColleagueModel with;
  with.serverId = "c1";
  with.businessName = "املاک نمونه";
  with.nameFamily = "علی رضایی";
  with.address = "تهران، ونک";
  with.distance = 812.5;
  api::ColleagueChannel channel;
  channel.link = "nemoone";
  with.channel = channel;
  api::ColleagueModel without = with;
  without.serverId = "c2";
  without.businessName = "املاک دیگر";
  without.channel.reset();
  without.distance.reset();
  // Queued before the page exists, because the page loads without any event from the test.
  answerOnce("GET", "colleague", Json::array({with.toJson(), without.toJson()}));

  page = new app::ColleaguePage(*app, window.get());
  page->setGeometry(window->rect());
  page->show();
  ASSERT_TRUE(waitFor([&] { return page->bloc().state().status == ColleagueStatus::normal; }));
  auto cards = page->findChildren<QWidget*>(QLatin1String(app::ColleaguePage::cardName));
  // The cards come in answer order: index 0 is c1 with the channel, index 1 is c2 without.
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->findChildren<QWidget*>(QStringLiteral("colleagueChannel")).size(), 1);
  EXPECT_TRUE(cards[1]->findChildren<QWidget*>(QStringLiteral("colleagueChannel")).isEmpty());
  save(QStringLiteral("list"));

  // Only the card with a channel answers a tap.
  EXPECT_EQ(cards[0]->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_NE(cards[1]->cursor().shape(), Qt::PointingHandCursor);
}

// Bool() runs the test with false for day and true for night.
INSTANTIATE_TEST_SUITE_P(DayAndNight, ColleaguePageTest, ::testing::Bool());

}  // namespace

