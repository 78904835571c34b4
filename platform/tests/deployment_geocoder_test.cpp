#include "platform/deployment.h"

#include <gtest/gtest.h>

using platform::Deployment;

// The place search's endpoint: the public service unless the environment or the command line
// names another; its contact address only from the environment.
TEST(DeploymentGeocoder, OptionOverEnvironmentOverDefault) {
  qunsetenv("FOLVAN_GEOCODER");
  qunsetenv("FOLVAN_GEOCODER_CONTACT");
  Deployment d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.geocoder, QUrl("https://nominatim.openstreetmap.org/"));
  EXPECT_TRUE(d.geocoderContact.isEmpty());

  qputenv("FOLVAN_GEOCODER", "http://127.0.0.1:7/geocoder/");
  qputenv("FOLVAN_GEOCODER_CONTACT", " ops@example.org ");
  d = Deployment::fromArguments({"folvan"});
  EXPECT_EQ(d.geocoder, QUrl("http://127.0.0.1:7/geocoder/"));
  EXPECT_EQ(d.geocoderContact, "ops@example.org");

  d = Deployment::fromArguments({"folvan", "--geocoder", "http://127.0.0.1:9/g/"});
  EXPECT_EQ(d.geocoder, QUrl("http://127.0.0.1:9/g/"));
  qunsetenv("FOLVAN_GEOCODER");
  qunsetenv("FOLVAN_GEOCODER_CONTACT");
}

// The map's tile server: none unless named, so no outside tile service is called by default.
TEST(DeploymentTileServer, EmptyUnlessNamedOptionOverEnvironment) {
  qunsetenv("FOLVAN_TILE_SERVER");
  EXPECT_TRUE(Deployment::fromArguments({"folvan"}).tileServer.isEmpty());
  qputenv("FOLVAN_TILE_SERVER", "http://127.0.0.1:7/tiles");
  EXPECT_EQ(Deployment::fromArguments({"folvan"}).tileServer, QUrl("http://127.0.0.1:7/tiles"));
  EXPECT_EQ(Deployment::fromArguments({"folvan", "--tile-server", "http://127.0.0.1:9/t"}).tileServer,
            QUrl("http://127.0.0.1:9/t"));
  qunsetenv("FOLVAN_TILE_SERVER");
}
