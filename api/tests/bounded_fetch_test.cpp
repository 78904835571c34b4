// The bounded fetch of downloads that are no REST answer, against the server double's hostile
// answers: each is refused by the bound it breaks, and an answer within them comes whole.

#include "api/bounded_fetch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "testsupport/dev_server_world.h"
#include "testsupport/time_scale.h"

#include <memory>

namespace {

using Breach = api::DownloadGuard::Breach;

// Small bounds, so that every refusal comes at once; each case widens the one it does not test.
constexpr api::DownloadBounds kSmall{256 * 1024, 60000, 60000, 1024, 0};

bool until(const std::function<bool()>& condition, int ms = 30000) {
  QDeadlineTimer deadline(qint64(ms) * testsupport::timeScale());
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class BoundedFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.ok()) << world.error().toStdString(); }

  api::FetchedAnswer fetch(const QUrl& url, const api::DownloadBounds& bounds) {
    // Shared: an answer later than the wait must not land in a frame that is gone.
    auto answer = std::make_shared<std::optional<api::FetchedAnswer>>();
    api::fetchBounded(&network, QNetworkRequest(url), bounds, [answer](const api::FetchedAnswer& a) { *answer = a; });
    EXPECT_TRUE(until([&] { return answer->has_value(); })) << url.toString().toStdString();
    return answer->value_or(api::FetchedAnswer{});
  }

  QUrl hostile(const QString& route) const { return world.url(QStringLiteral("__test/hostile/") + route); }

  testsupport::DevServerWorld world;
  QNetworkAccessManager network;
};

TEST_F(BoundedFetchTest, EachHostileAnswerIsRefusedByTheBoundItBreaks) {
  world.post(QStringLiteral("media/blobs"), QJsonObject{{"name", "within.bin"}, {"size", 200 * 1024}});
  world.post(QStringLiteral("media/blobs"), QJsonObject{{"name", "over.bin"}, {"size", 300 * 1024}});
  api::DownloadBounds quickStall = kSmall;
  quickStall.stallMs = 200;
  api::DownloadBounds quickDeadline = kSmall;
  quickDeadline.deadlineMs = 300;
  const struct Case {
    const char* what;
    QUrl url;
    api::DownloadBounds bounds;
    Breach breach;
    bool ok;
  } cases[] = {
      {"within every bound", world.url("files/within.bin"), kSmall, Breach::none, true},
      {"announced past the cap", world.url("files/over.bin"), kSmall, Breach::size, false},
      {"past the cap without a length", world.url("stream/over.bin"), kSmall, Breach::size, false},
      {"endless", hostile("endless/a.png"), kSmall, Breach::size, false},
      {"a drip, stalled", hostile("drip/a.png?ms=10"), quickStall, Breach::stall, false},
      {"a drip, past the deadline", hostile("drip/a.png?ms=10"), quickDeadline, Breach::deadline, false},
      {"not there", world.url("files/none.bin"), kSmall, Breach::none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const api::FetchedAnswer answer = fetch(c.url, c.bounds);
    EXPECT_EQ(answer.breach, c.breach);
    EXPECT_EQ(answer.ok(), c.ok) << answer.error.toStdString();
    EXPECT_FALSE(answer.canceled);
    EXPECT_EQ(answer.body.size(), c.ok ? 200 * 1024 : 0);
  }
  // The endless answer was given up near the cap: its host saw the connection close after no
  // more than the cap and what the sockets' buffers hold, so memory never held more either.
  QJsonObject endless;
  EXPECT_TRUE(until([&] {
    for (const QJsonValue& entry : world.get(QStringLiteral("hostile/sent")).toArray())
      if (entry[QStringLiteral("path")].toString().contains(QStringLiteral("endless"))) endless = entry.toObject();
    return endless.value(QStringLiteral("closed")).toBool();
  }));
  EXPECT_LT(endless.value(QStringLiteral("bytes")).toDouble(), 32.0 * 1024 * 1024);
}

// A steady answer that keeps above the stall's rate is not taken for a drip.
TEST_F(BoundedFetchTest, SteadyProgressKeepsADownloadAliveAndACallerMayAbortIt) {
  world.post(QStringLiteral("media/blobs"), QJsonObject{{"name", "slow.bin"}, {"size", 1024}});
  // A byte about every millisecond: far above 64 bytes in each 2 s.
  world.post(QStringLiteral("faults"), QJsonObject{{"path", "files/slow.bin"}, {"drip", 1}, {"times", 1}});
  api::DownloadBounds bounds = kSmall;
  bounds.stallMs = 2000;
  bounds.stallBytes = 64;
  const api::FetchedAnswer steady = fetch(world.url("files/slow.bin"), bounds);
  EXPECT_TRUE(steady.ok()) << steady.error.toStdString();
  EXPECT_EQ(steady.body.size(), 1024);

  std::optional<api::FetchedAnswer> aborted;
  QNetworkReply* reply = api::fetchBounded(&network, QNetworkRequest(hostile("drip/a.png")), kSmall,
                                           [&](const api::FetchedAnswer& a) { aborted = a; });
  reply->abort();
  ASSERT_TRUE(until([&] { return aborted.has_value(); }));
  EXPECT_TRUE(aborted->canceled);
  EXPECT_EQ(aborted->breach, Breach::none);
  EXPECT_FALSE(aborted->ok());
}

}  // namespace
