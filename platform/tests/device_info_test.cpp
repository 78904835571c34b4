/*
 * Checks the device facts against small files the test writes itself: getDeviceInfo takes the
 * paths of the machine id and product name as arguments, so the results do not hang on the real
 * machine's files.
 */
#include "platform/device_info.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostInfo>
#include <QSysInfo>

#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

using platform::DeviceInfo;

namespace {
// ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but not
// the test that called it.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

TEST(DeviceInfo, HashesTheMachineIdWithOurPrefixAndNamesTheProduct) {
  testsupport::TempDir dir;
  write(dir.file("machine-id"), "0123456789abcdef0123456789abcdef\n");
  write(dir.file("product"), "ThinkPad X1\n");
  const DeviceInfo::Facts facts = DeviceInfo::getDeviceInfo(dir.file("machine-id"), dir.file("product"));
  ASSERT_TRUE(facts.deviceId.has_value());
  // The hashed text has the prefix but not the newline that ends the file.
  const QByteArray expected =
      QCryptographicHash::hash("folvan:0123456789abcdef0123456789abcdef", QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(*facts.deviceId, QString::fromLatin1(expected));
  EXPECT_EQ(facts.model, "ThinkPad X1 - " + QSysInfo::machineHostName());
  EXPECT_EQ(facts.os, QSysInfo::prettyProductName());
  EXPECT_EQ(DeviceInfo::getOsName(), "Linux");
  EXPECT_EQ(DeviceInfo::getPlatform(), 64);
}

TEST(DeviceInfo, NoMachineIdGivesNoDeviceIdAndAnUnknownModel) {
  testsupport::TempDir dir;
  // A file with nothing but a newline must count as no id, just like a missing one; otherwise the
  // bare prefix would be hashed.
  write(dir.file("empty"), "\n");
  for (const QString& path : {dir.file("missing"), dir.file("empty")}) {
    const DeviceInfo::Facts facts = DeviceInfo::getDeviceInfo(path, dir.file("missing"));
    EXPECT_FALSE(facts.deviceId.has_value()) << path.toStdString();
    EXPECT_TRUE(facts.model.startsWith("unknown - "));
  }
}
