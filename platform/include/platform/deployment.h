#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// Settings of the deployment: where the server is and where the data lives.
// Read once at start from the command line, then the environment, then defaults.
struct Deployment {
  QUrl server;        // --server / FOLVAN_SERVER
  QString dataDir;    // --data-dir / FOLVAN_DATA_DIR
  int exitAfterMs = -1;  // --exit-after: quit on its own after that many ms (smoke runs)
  QString grabPath;      // --grab: the window saved as this PNG just before --exit-after quits
  // --site-host / FOLVAN_SITE_HOST: the public web site's host, looked up to tell whether the
  // network is up; the server's host when not given.
  QString siteHost;
  QUrl geocoder = defaultGeocoder();  // --geocoder / FOLVAN_GEOCODER: base of the place search
  QString geocoderContact;            // FOLVAN_GEOCODER_CONTACT: who runs this installation, sent to the geocoder
  // --tile-server / FOLVAN_TILE_SERVER: base of the map's raster tiles (<base>/vt/lyrs=...).
  // Empty by default: the map then asks for no tile, so no outside service is called unless a
  // deployment names one.
  QUrl tileServer;
  // FOLVAN_RELAY_URL only: the Telegram relay's base address, whose last segment is its access
  // token. A secret: never taken from the command line, never logged or shown; empty: no relay.
  QUrl relay;
  // --archive-password / FOLVAN_ARCHIVE_PASSWORD: opens the downloaded form structure and assets
  // archives. A secret: never logged or shown; empty: the archives cannot be opened.
  QString archivePassword;
  // --file-host / FOLVAN_FILE_HOST: the host of shared pictures such as the default avatar
  // (<file host>/profile.webp); the server endpoint when not given.
  QUrl fileHost;
  // --terms-url / FOLVAN_TERMS_URL: the terms-of-service page that the sign-in page links to;
  // https://<site host>/terms when not given.
  QUrl termsUrl;
  // --home-page / FOLVAN_HOME_PAGE: the product's home page, opened by some server
  // announcements; https://<site host>/ when not given.
  QUrl homePage;
  // --public-site / FOLVAN_PUBLIC_SITE: the base of the public pages of channels and files
  // (public and private links, previews); https://<site host>/ when not given.
  QUrl publicSite;

  // --request-deadline / FOLVAN_REQUEST_DEADLINE_MS: the longest a REST exchange may take from
  // sending to the answer's last byte, however steadily bytes arrive (a stall alone ends it
  // sooner). Five minutes: a large synchronisation answer on a slow line still fits.
  int requestDeadlineMs = kDefaultRequestDeadlineMs;
  // --max-answer-bytes / FOLVAN_MAX_ANSWER_BYTES: the largest REST answer read; a larger one
  // fails like a lost connection. 64 MiB: far above a page or a delta of any real agency.
  qint64 maxAnswerBytes = kDefaultMaxAnswerBytes;

  static constexpr int kDefaultRequestDeadlineMs = 5 * 60 * 1000;
  static constexpr qint64 kDefaultMaxAnswerBytes = qint64(64) * 1024 * 1024;

  // Bounds of every download that is not a REST answer: what a hostile or broken host may send
  // is refused past them, and nothing of it reaches a cache. Tests set them small.
  struct DownloadBounds {
    qint64 maxBytes;   // the largest answer taken (announced or received)
    int deadlineMs;    // the longest the whole download may take, however steadily bytes arrive
    int stallMs;       // every such span must bring at least `stallBytes`, so a drip does not
    qint64 stallBytes; //   keep a download alive the way a byte resets Qt's transfer time-out;
                       //   a span of 0: no such bound
    qint64 maxPixels;  // pictures: the most pixels (width times height) decoded; 0: no picture
  };
  DownloadBounds pictureDownload{qint64(20) << 20, 2 * 60 * 1000, 30000, 4096, 40'000'000};
  DownloadBounds voiceDownload{qint64(50) << 20, 5 * 60 * 1000, 30000, 4096, 0};
  // A tile is 256 or 512 pixels square; its short deadline keeps six slow hosts from holding
  // every request slot of the map.
  DownloadBounds tileDownload{qint64(2) << 20, 20000, 10000, 4096, 4096 * 4096};
  DownloadBounds videoDownload{qint64(1) << 30, 60 * 60 * 1000, 30000, 4096, 0};
  // The form structure, assets and wallpaper archives of the start.
  DownloadBounds archiveDownload{qint64(256) << 20, 30 * 60 * 1000, 30000, 4096, 0};

  // FOLVAN_ANDROID_PACKAGE: the package of the phone build, whose home-screen provider the
  // desktop names when it asks for a redraw; empty here by default.
  QString androidPackage;

  // <file host>/profile.webp: the picture of a user without one of their own.
  QString defaultAvatar() const;

  static QUrl defaultServer();
  static QString defaultDataDir();
  static QUrl defaultGeocoder();

  // Parses the arguments (the program name first) over the environment; unknown options are ignored.
  static Deployment fromArguments(const QStringList& arguments);

  // The process-wide value the program set at start.
  static const Deployment& current();
  static void setCurrent(const Deployment& deployment);
};

}  // namespace platform
