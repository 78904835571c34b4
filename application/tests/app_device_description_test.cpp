/*
 * Compares the exact JSON text built from a set of device facts, so the order of the keys counts
 * as much as their values.
 */
#include "app/app/bootstrap.h"

#include <gtest/gtest.h>

TEST(DeviceDescription, KeysInOrderWithAndWithoutAMachineId) {
  platform::DeviceInfo::Facts facts{QStringLiteral("X1 - host"), QStringLiteral("Debian GNU/Linux 12"),
                                    QStringLiteral("ab12")};
  EXPECT_EQ(app::deviceDescription(facts).dump(),
            R"({"app":"Folvan Linux 7.2.9","model":"X1 - host","os":"Debian GNU/Linux 12","version":233,)"
            R"("platform":64,"deviceId":"ab12"})");
  // Without an id the key stays in place and its value becomes null.
  facts.deviceId.reset();
  EXPECT_EQ(app::deviceDescription(facts).dump(),
            R"({"app":"Folvan Linux 7.2.9","model":"X1 - host","os":"Debian GNU/Linux 12","version":233,)"
            R"("platform":64,"deviceId":null})");
}
