// The channel page's state holder against the small world: loading with and without a cached
// channel, the link check as it is typed, creating, editing and deleting the channel.

#include <QTimer>

#include "app/channel/bloc/channel_bloc.h"
#include "app/channel/view/channel_page.h"
#include "app/channel/view/channel_settings_page.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "channel_test_bed.h"
#include "local_database/folvan_database.h"

#include <gtest/gtest.h>

namespace {

using namespace channeltest;
using app::ChannelBloc;
using app::ChannelStatus;
using repotest::waitFor;

// Works on the state holder alone, without the page's widgets. Each test opens a bloc, feeds it
// events and waits for its handlers to finish; the outcome is then read from the state, the
// requests the small world recorded and the cached channel.
class ChannelBlocTest : public ChannelWorld {
 protected:
  void TearDown() override {
    // The callback is global and may refer to a test's local variables, so it is cleared before
    // anything else can call it.
    app::pageResultCallback() = nullptr;
    if (bloc) {
      // Giving up the pointer need not destroy the bloc at once. The QPointer shows when it is
      // really gone, and only then may the base class take the app down.
      QPointer<ChannelBloc> gone = bloc.get();
      bloc.reset();
      EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    }
    ChannelWorld::TearDown();
  }
  ChannelBloc& open() {
    bloc = app::makeBloc<ChannelBloc>(*app);
    bloc->add(app::ChannelInitialEvent{});
    EXPECT_TRUE(waitFor([&] { return bloc->state().status == ChannelStatus::normal; }));
    return *bloc;
  }
  // Waits until no handler of the bloc is running, including those started by earlier events. A
  // test that needs two events under way together adds the first with add and only the last with
  // run.
  template <class Event>
  void run(Event event) {
    bloc->add(std::move(event));
    EXPECT_TRUE(waitFor([&] { return bloc->runningHandlers() == 0; }));
  }
  // Does what typing does in two steps: the controller gets the text and the event reports it.
  // Both are needed, since the event alone would leave the controller with the old text.
  void typeLink(const QString& link) {
    bloc->state().linkController->text = link;
    run(app::ChannelLinkEvent{link});
  }
  // Counts requests of any method whose path contains the part, while sent picks them by method
  // and path.
  std::size_t pathCount(const char* part) const {
    std::size_t n = 0;
    for (const Json& entry : requests())
      if (entry.at("path").get<std::string>().find(part) != std::string::npos) ++n;
    return n;
  }
  app::BlocPtr<ChannelBloc> bloc;
};

TEST_F(ChannelBlocTest, WithoutAChannelOneRequestOpensAnEmptyFormWithAnInvalidLink) {
  ChannelBloc& b = open();
  EXPECT_EQ(sent("GET", QStringLiteral("channel/")).size(), 1u);
  EXPECT_FALSE(b.state().channel);
  EXPECT_FALSE(b.state().linkValidity);
  EXPECT_EQ(b.state().titleController->text, QString());
  EXPECT_EQ(b.state().image->uploadState, -2);
  // Submitting with an invalid link refuses whatever the title.
  b.state().titleController->text = QStringLiteral("کانال");
  run(app::ChannelSubmitEvent{});
  EXPECT_TRUE(sent("POST", QStringLiteral("channel")).empty());
  EXPECT_EQ(b.state().status, ChannelStatus::normal);
}

TEST_F(ChannelBlocTest, TheLinkIsCheckedOnlyAboveThreeCharactersAndWithoutASlash) {
  open();
  struct Case {
    const char* link;
    std::size_t checks;
    bool valid;
  };
  // abc has three characters and is refused without a request; abcd has four and is asked about
  // once. ab/cd is long enough, but its slash rules it out before any request.
  for (const Case c : {Case{"abc", 0, false}, Case{"abcd", 1, true}, Case{"ab/cd", 0, false}}) {
    SCOPED_TRACE(c.link);
    clearRequests();
    typeLink(QString::fromUtf8(c.link));
    EXPECT_EQ(pathCount("channel/link_validator/"), c.checks);
    EXPECT_EQ(bloc->state().linkValidity, c.valid);
  }
}

TEST_F(ChannelBlocTest, ALateAnswerForAnOlderTextDoesNotDecide) {
  open();
  // The older text's check answers last: its "taken" must not stand for the newer text.
  fault({{"path", "channel/link_validator/neighbour_estate"}, {"delay", 400}, {"times", 1}});
  // Added without waiting, so the check that is held back by 400 ms is still open when the newer
  // text is typed.
  bloc->state().linkController->text = QStringLiteral("neighbour_estate");
  bloc->add(app::ChannelLinkEvent{QStringLiteral("neighbour_estate")});
  typeLink(QStringLiteral("fresh_name"));
  // The late answer has to be in before the result is read, or the test would pass without the
  // race having happened.
  EXPECT_TRUE(waitFor([&] { return bloc->runningHandlers() == 0; }));
  // Both checks went out: the older one is not held back, its answer just does not count.
  EXPECT_EQ(pathCount("channel/link_validator/"), 2u);
  EXPECT_TRUE(bloc->state().linkValidity);
}

TEST_F(ChannelBlocTest, CreatingPostsTheFormAndEditingPutsItThenThePageCloses) {
  open();
  bloc->state().titleController->text = QStringLiteral("املاک من");
  bloc->state().descController->text = QStringLiteral("شعار");
  typeLink(QStringLiteral("my_estate"));
  // A double press: the second comes while the first is on its way and sends nothing.
  bloc->add(app::ChannelSubmitEvent{});
  // Read right after add, with no event loop in between: the flag has to be up before the first
  // wait in the handler, as it is what stops the second press.
  EXPECT_TRUE(bloc->state().saving);
  // Waits for both submits, so the single POST counted below covers the second press too.
  run(app::ChannelSubmitEvent{});
  ASSERT_EQ(bloc->state().status, ChannelStatus::close);
  const auto post = sent("POST", QStringLiteral("channel"));
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].at("body"),
            (Json{{"title", "املاک من"}, {"description", "شعار"}, {"image", ""}, {"link", "my_estate"}}));
  ASSERT_TRUE(app->channelModel());
  // The page closes with a word, not silently.
  const auto said = [&](const QString& text) {
    return waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(text); });
  };
  EXPECT_TRUE(said(ChannelBloc::createdMessage())) << shownToasts().join(QLatin1Char('\n')).toStdString();

  // Opened again: the cached channel, no request, a valid link; editing puts to its id.
  clearRequests();
  // A fresh bloc has to get the channel from the app's cache. The request list was emptied just
  // before, so a request for it would show.
  bloc.reset();
  ChannelBloc& again = open();
  EXPECT_TRUE(requests(QStringLiteral("channel/")).empty());
  EXPECT_TRUE(again.state().linkValidity);
  // An empty title stops the submit even though the link is valid: no edit request goes out and
  // the form stays usable for the next try.
  again.state().titleController->text = QString();
  run(app::ChannelSubmitEvent{});
  EXPECT_EQ(pathCount("channel/edit/"), 0u);
  again.state().titleController->text = QStringLiteral("نام تازه");
  run(app::ChannelSubmitEvent{});
  const auto put = sent("PUT", QString::fromStdString("channel/edit/" + app->channelModel()->serverId));
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body").at("title"), "نام تازه");
  EXPECT_EQ(again.state().status, ChannelStatus::close);
  EXPECT_TRUE(said(ChannelBloc::editedMessage()));
}

TEST_F(ChannelBlocTest, DeletingUnpublishesTheUsersFilesAndHandsTheOpenerTrue) {
  ASSERT_NO_FATAL_FAILURE(makeChannel());
  // Publishes a file first, so that the removal has something to undo. The stored status goes from
  // 1 to 0.
  ASSERT_TRUE(repotest::await(app->channelRepository().sendToChannel(app->channelModel()->serverId, kFile, "", kVanak,
                                                                     std::nullopt, {})));
  ASSERT_EQ(storedAdStatus(), 1);
  QVariant handed;
  // Stands for the page that opened this one. The bloc reports through this global callback, and
  // TearDown clears it because it refers to the local variable handed.
  app::pageResultCallback() = [&](const QVariant& result) { handed = result; };
  open();
  run(app::ChannelRemoveEvent{});
  EXPECT_EQ(bloc->state().status, ChannelStatus::close);
  EXPECT_EQ(pathCount("channel/remove/"), 1u);
  EXPECT_EQ(storedAdStatus(), 0);
  // The cached channel has to go as well, or the next opening would show the deleted one without
  // asking the server.
  EXPECT_FALSE(app->channelModel());
  EXPECT_TRUE(waitFor([&] { return handed.isValid(); }));
  EXPECT_EQ(handed, QVariant(true));
}

}  // namespace

namespace {

// The same frame as for the channel's bloc, here for the settings: opened, fed events until idle,
// and let go before the app.
class ChannelSettingsTest : public ChannelWorld {
 protected:
  void TearDown() override {
    if (bloc) {
      // Waits for the real end of the bloc, which may come after reset, before the app it uses is
      // taken down.
      QPointer<app::ChannelSettingsBloc> gone = bloc.get();
      bloc.reset();
      EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    }
    ChannelWorld::TearDown();
  }
  app::ChannelSettingsBloc& open() {
    bloc = app::makeBloc<app::ChannelSettingsBloc>(*app);
    bloc->add(app::ChannelSettingsInitialEvent{});
    EXPECT_TRUE(waitFor([&] { return bloc->state().status == app::ChannelSettingsStatus::normal; }));
    return *bloc;
  }
  template <class Event>
  void run(Event event) {
    bloc->add(std::move(event));
    EXPECT_TRUE(waitFor([&] { return bloc->runningHandlers() == 0; }));
  }
  app::BlocPtr<app::ChannelSettingsBloc> bloc;
};

TEST_F(ChannelSettingsTest, TickingTheNearbyBoxSendsBitTwoWithTheChannelsAgentsAndCloses) {
  ASSERT_NO_FATAL_FAILURE(makeChannel());
  // Starts from permission 1 with one agent, so the test can tell whether the first bit and the
  // agents survive a change of the second bit.
  ASSERT_TRUE(repotest::await(
      app->channelRepository().settings({repotest::kAgentAll}, app->channelModel()->serverId, 1)));
  clearRequests();
  open();
  EXPECT_EQ(bloc->state().permission, 1);
  ASSERT_EQ(bloc->state().selectedAgents.size(), 1u);
  // Ticking sets the bit and unticking clears it, and the other bit stays: from 1 to 3, back to 1,
  // then 3 again.
  run(app::ChannelSettingsPermissionEvent{true, 2});
  run(app::ChannelSettingsPermissionEvent{false, 2});
  run(app::ChannelSettingsPermissionEvent{true, 2});
  run(app::ChannelSettingsSubmitEvent{});
  const auto put = sent("PUT", QString::fromStdString("channel/setting/" + app->channelModel()->serverId));
  ASSERT_EQ(put.size(), 1u);
  // The whole setting is sent, not just the change, so the untouched agent has to be in the body
  // too.
  EXPECT_EQ(put[0].at("body"), (Json{{"permission", 3}, {"agents", {repotest::kAgentAll}}}));
  EXPECT_EQ(bloc->state().status, app::ChannelSettingsStatus::close);
  // The cached channel takes the new permission, so the settings opened again start from 3.
  EXPECT_EQ(app->channelModel()->permission, 3);
}

TEST_F(ChannelSettingsTest, WithoutAChannelNothingIsSent) {
  open();
  // With no channel to read from, the permission starts at 0 and the page still opens normally.
  EXPECT_EQ(bloc->state().permission, 0);
  run(app::ChannelSettingsPermissionEvent{true, 2});
  run(app::ChannelSettingsSubmitEvent{});
  // The user is told why nothing was saved, and the page stays open in its normal state.
  EXPECT_TRUE(waitFor([&] {
    for (const QString& t : shownToasts())
      if (t.endsWith(app::ChannelSettingsBloc::noChannelMessage())) return true;
    return false;
  }));
  EXPECT_EQ(bloc->state().status, app::ChannelSettingsStatus::normal);
  // Looks through the requests of every method, so a setting sent in another way than PUT would be
  // found too.
  for (const Json& entry : requests())
    EXPECT_EQ(entry.at("path").get<std::string>().find("channel/setting"), std::string::npos);
}

}  // namespace

namespace {

// The channel page's ways out while a page of its own stands over it: a page that is done leaves
// once it is on top again, never taking the page above (a cropper) with it; the cropper's answer
// slot holds the page's routine only while the cropper is open.
class ChannelLeavingTest : public ChannelWorld {
 protected:
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    ChannelWorld::TearDown();
  }
  // Returns the page just pushed, which is the router's current one at this moment.
  QWidget* push(const QString& name) {
    EXPECT_TRUE(router->pushNamed(name));
    return router->currentPage();
  }
};

TEST_F(ChannelLeavingTest, APageDoneUnderAnotherLeavesOnceItIsOnTopAgain) {
  QWidget* channel = push(QStringLiteral("channel"));
  QPointer<QWidget> cropper = push(QStringLiteral("image_cropper"));
  // The save's answer comes while the cropper is open.
  app::Utility::leavePage(channel);
  // Whatever the leave queued has run once a marker queued after it has.
  bool marker = false;
  // Zero timers run from the event loop, not inside this call. Without the marker, the checks
  // below could pass simply because the queued leave had not had its turn.
  QTimer::singleShot(0, router, [&marker] { marker = true; });
  ASSERT_TRUE(waitFor([&] { return marker; }));
  EXPECT_EQ(router->currentPage(), cropper.data()) << "the page over it was closed in its place";
  // Home, channel and cropper: nothing has left yet.
  EXPECT_EQ(router->depth(), 3);
  // Takes away only the cropper, from depth 3 to 2. The step from 2 to 1 has to be made by the
  // waiting channel page itself.
  router->pop();
  EXPECT_TRUE(waitFor([&] { return router->depth() == 1; })) << "the page did not leave once uncovered";
  EXPECT_EQ(router->path(), QStringLiteral("/home"));

  // On top, it leaves at once.
  QWidget* again = push(QStringLiteral("channel"));
  app::Utility::leavePage(again);
  // Checked without a wait: a page on top goes inside the call.
  EXPECT_EQ(router->depth(), 1);
}

TEST_F(ChannelLeavingTest, TheCroppersAnswerSlotIsGivenBackHoweverTheCropperGoes) {
  QWidget* channel = push(QStringLiteral("channel"));
  // A list and not a single value, so that an answer given twice, or one meant for the cropper,
  // shows up.
  QVariantList opener;
  app::pageResultCallback() = [&](const QVariant& result) { opener << result; };
  // Answered, refused (it closes without an answer) and left with the back action.
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    QByteArrayList cropped;
    // Uses the page's real cropper hook, which pushes the cropper route and puts its own routine
    // into the global answer slot in place of the opener's.
    app::ChannelPage::cropper()(channel, QStringLiteral("/nowhere/a.png"),
                                [&](QByteArray bytes) { cropped << bytes; });
    ASSERT_EQ(router->current()->name, QStringLiteral("image_cropper"));
    // Plays the cropper page's part: it answers through the slot and then closes. In the second
    // round it just closes, and no bytes may arrive.
    if (answers) app::pageResultCallback()(QVariant(QByteArray("picture")));
    router->pop();
    EXPECT_EQ(cropped, answers ? QByteArrayList{"picture"} : QByteArrayList{});
    // The channel's removal then answers its own opener.
    opener.clear();
    ASSERT_TRUE(app::pageResultCallback());
    // Once the cropper is closed, the slot has to hold the opener's callback again. If it still
    // held the cropper's routine, the true sent here would miss the opener and the list would stay
    // empty.
    app::pageResultCallback()(QVariant(true));
    EXPECT_EQ(opener, QVariantList{QVariant(true)}) << "the cropper's routine stayed in the opener's place";
  }
}

}  // namespace
