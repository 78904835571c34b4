/*
 * Runs the app's link, reachability and clipboard helpers against Qt's own services. Links are
 * caught by URL handlers that record the address, so each case can compare what the helper
 * returned with what was really handed on. The reachability test swaps the process-wide deployment
 * for one with a chosen host and puts the old one back. The clipboard test reads the application's
 * clipboard after each call.
 */
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QGuiApplication>
#include <qcoro/qcorotask.h>

#include "app/common/util/utility.h"
#include "platform/deployment.h"

#include <gtest/gtest.h>

// Catches what would go to the system, so that the test opens nothing.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  OpenedUrls() {
    // The refused schemes are registered as well: one let through by mistake is then counted in
    // urls and not opened on the machine.
    for (const char* scheme : {"http", "https", "tel", "mailto", "file", "javascript", "ftp"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  // Qt keeps URL handlers in one table for the whole process, so they are taken out again before
  // this object goes.
  ~OpenedUrls() override {
    for (const char* scheme : {"http", "https", "tel", "mailto", "file", "javascript", "ftp"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList urls;
 public slots:
  void open(const QUrl& url) { urls << url.toString(); }
};

TEST(Utility, OnlyWebAddressesNumbersAndPlainMailAreHandedToTheSystem) {
  OpenedUrls opened;
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"https://example.org/a?b=1", true},
      {"http://example.org", true},
      {"tel:09123456789", true},
      {"tel:+989123456789", true},
      {"mailto:a@b.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://x.org/f", false},
      {"/tmp/local", false},
      {"", false},
      {"http://", false},
      {"tel:0912;x", false},
      {"tel:۰۹۱۲۳۴۵۶۷۸۹", false},
      {"mailto:a@b.org?attach=/etc/passwd", false},
      {"mailto:a@b.org,c@d.org", false},
      {"mailto:a", false},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the size below counts this address alone: 1 when accepted, 0 when
    // refused.
    opened.urls.clear();
    EXPECT_EQ(app::Utility::openLink(QString::fromUtf8(c.address)), c.accepted) << c.address;
    EXPECT_EQ(opened.urls.size(), c.accepted ? 1 : 0) << c.address;
  }
}

TEST(Utility, OnlineMeansTheSiteHostResolves) {
  const platform::Deployment saved = platform::Deployment::current();
  platform::Deployment d = saved;
  d.siteHost = QStringLiteral("localhost");
  platform::Deployment::setCurrent(d);
  EXPECT_TRUE(QCoro::waitFor(app::Utility::isOnline()));
  // The .invalid top-level domain is reserved and never resolves, so this needs no outside
  // network.
  d.siteHost = QStringLiteral("no-such-host.invalid");
  platform::Deployment::setCurrent(d);
  EXPECT_FALSE(QCoro::waitFor(app::Utility::isOnline()));
  platform::Deployment::setCurrent(saved);
}

TEST(Utility, ShareWithoutCopyLeavesTheClipboardAlone) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  app::Utility::shareText(QStringLiteral("shared"), nullptr, false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  bool then = false;
  app::Utility::copyToClipboard(QStringLiteral("copied"), nullptr, app::Utility::copiedMessage(), [&] { then = true; });
  // Checked with no event loop run in between: the callback has to run inside copyToClipboard.
  EXPECT_TRUE(then);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");
}

#include "app_utility_test.moc"
