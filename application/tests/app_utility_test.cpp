#include <QClipboard>
#include <QGuiApplication>
#include <qcoro/qcorotask.h>

#include "app/common/util/utility.h"
#include "platform/deployment.h"

#include <gtest/gtest.h>

TEST(Utility, OnlyWebAddressesAreHandedToTheSystem) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://x.org/f",
                              "/tmp/local", "", "http://"}) {
    EXPECT_FALSE(app::Utility::openLink(QString::fromUtf8(address))) << address;
  }
}

TEST(Utility, OnlineMeansTheSiteHostResolves) {
  const platform::Deployment saved = platform::Deployment::current();
  platform::Deployment d = saved;
  d.siteHost = QStringLiteral("localhost");
  platform::Deployment::setCurrent(d);
  EXPECT_TRUE(QCoro::waitFor(app::Utility::isOnline()));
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
  EXPECT_TRUE(then);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied");
}
