#include "platform/deployment.h"

#include <QCommandLineParser>
#include <QStandardPaths>

#include <limits>
#include <optional>

namespace platform {

namespace {
QUrl defaultTermsUrl(const QString& siteHost) {
  if (siteHost.isEmpty()) return {};
  return QUrl(QStringLiteral("https://") + siteHost + QStringLiteral("/terms"));
}

// A positive whole number of the command line or the environment; nothing otherwise.
std::optional<qint64> positive(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

QUrl defaultHomePage(const QString& siteHost) {
  if (siteHost.isEmpty()) return {};
  return QUrl(QStringLiteral("https://") + siteHost + QStringLiteral("/"));
}

Deployment& currentDeployment() {
  static Deployment value = [] {
    Deployment d;
    d.server = Deployment::defaultServer();
    d.dataDir = Deployment::defaultDataDir();
    d.siteHost = d.server.host();
    d.fileHost = d.server;
    d.termsUrl = defaultTermsUrl(d.siteHost);
    d.homePage = defaultHomePage(d.siteHost);
    d.publicSite = defaultHomePage(d.siteHost);
    return d;
  }();
  return value;
}
}  // namespace

QUrl Deployment::defaultServer() { return QUrl(QStringLiteral("http://127.0.0.1:8765")); }

QUrl Deployment::defaultGeocoder() { return QUrl(QStringLiteral("https://nominatim.openstreetmap.org/")); }

QString Deployment::defaultDataDir() {
  const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return location + QStringLiteral("/folvan");
}

Deployment Deployment::fromArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("server endpoint"),
                                  QStringLiteral("url"));
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("data directory"),
                                   QStringLiteral("dir"));
  const QCommandLineOption exitAfter(QStringLiteral("exit-after"), QStringLiteral("quit after ms"),
                                     QStringLiteral("ms"));
  const QCommandLineOption geocoder(QStringLiteral("geocoder"), QStringLiteral("geocoder endpoint"),
                                    QStringLiteral("url"));
  const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("save the window as PNG"),
                                QStringLiteral("png"));
  const QCommandLineOption siteHost(QStringLiteral("site-host"), QStringLiteral("web site host"),
                                    QStringLiteral("host"));
  const QCommandLineOption fileHost(QStringLiteral("file-host"), QStringLiteral("host of shared pictures"),
                                   QStringLiteral("url"));
  const QCommandLineOption termsUrl(QStringLiteral("terms-url"), QStringLiteral("terms of service page"),
                                   QStringLiteral("url"));
  const QCommandLineOption archivePassword(QStringLiteral("archive-password"),
                                           QStringLiteral("password of the downloaded archives"),
                                           QStringLiteral("password"));
  parser.addOption(archivePassword);
  const QCommandLineOption homePage(QStringLiteral("home-page"), QStringLiteral("the product's home page"),
                                    QStringLiteral("url"));
  parser.addOption(homePage);
  const QCommandLineOption publicSite(QStringLiteral("public-site"),
                                     QStringLiteral("base of the public pages of channels and files"),
                                     QStringLiteral("url"));
  parser.addOption(publicSite);
  const QCommandLineOption requestDeadline(QStringLiteral("request-deadline"),
                                           QStringLiteral("longest time of one REST exchange"), QStringLiteral("ms"));
  const QCommandLineOption maxAnswerBytes(QStringLiteral("max-answer-bytes"),
                                          QStringLiteral("largest REST answer read"), QStringLiteral("bytes"));
  parser.addOptions({requestDeadline, maxAnswerBytes});
  const QCommandLineOption tileServer(QStringLiteral("tile-server"), QStringLiteral("base of the map tiles"),
                                      QStringLiteral("url"));
  parser.addOption(tileServer);
  parser.addOptions({server, dataDir, exitAfter, geocoder, grab, siteHost, fileHost, termsUrl});
  parser.parse(arguments);

  Deployment d;
  d.server = defaultServer();
  d.dataDir = defaultDataDir();
  if (const QString env = qEnvironmentVariable("FOLVAN_SERVER"); !env.isEmpty()) d.server = QUrl(env);
  if (const QString env = qEnvironmentVariable("FOLVAN_DATA_DIR"); !env.isEmpty()) d.dataDir = env;
  if (const QString env = qEnvironmentVariable("FOLVAN_RELAY_URL"); !env.isEmpty()) d.relay = QUrl(env);
  if (const QString env = qEnvironmentVariable("FOLVAN_GEOCODER"); !env.isEmpty()) d.geocoder = QUrl(env);
  d.geocoderContact = qEnvironmentVariable("FOLVAN_GEOCODER_CONTACT").trimmed();
  d.androidPackage = qEnvironmentVariable("FOLVAN_ANDROID_PACKAGE").trimmed();
  if (parser.isSet(server)) d.server = QUrl(parser.value(server));
  if (parser.isSet(geocoder)) d.geocoder = QUrl(parser.value(geocoder));
  if (const QString env = qEnvironmentVariable("FOLVAN_TILE_SERVER"); !env.isEmpty()) d.tileServer = QUrl(env);
  if (parser.isSet(tileServer)) d.tileServer = QUrl(parser.value(tileServer));
  if (parser.isSet(dataDir)) d.dataDir = parser.value(dataDir);
  if (const QString env = qEnvironmentVariable("FOLVAN_SITE_HOST"); !env.isEmpty()) d.siteHost = env;
  if (parser.isSet(siteHost)) d.siteHost = parser.value(siteHost);
  if (d.siteHost.isEmpty()) d.siteHost = d.server.host();
  if (const QString env = qEnvironmentVariable("FOLVAN_FILE_HOST"); !env.isEmpty()) d.fileHost = QUrl(env);
  if (parser.isSet(fileHost)) d.fileHost = QUrl(parser.value(fileHost));
  if (d.fileHost.isEmpty()) d.fileHost = d.server;
  if (const QString env = qEnvironmentVariable("FOLVAN_TERMS_URL"); !env.isEmpty()) d.termsUrl = QUrl(env);
  if (parser.isSet(termsUrl)) d.termsUrl = QUrl(parser.value(termsUrl));
  if (d.termsUrl.isEmpty()) d.termsUrl = defaultTermsUrl(d.siteHost);
  if (const QString env = qEnvironmentVariable("FOLVAN_HOME_PAGE"); !env.isEmpty()) d.homePage = QUrl(env);
  if (parser.isSet(homePage)) d.homePage = QUrl(parser.value(homePage));
  if (d.homePage.isEmpty()) d.homePage = defaultHomePage(d.siteHost);
  if (const QString env = qEnvironmentVariable("FOLVAN_PUBLIC_SITE"); !env.isEmpty()) d.publicSite = QUrl(env);
  if (parser.isSet(publicSite)) d.publicSite = QUrl(parser.value(publicSite));
  if (d.publicSite.isEmpty()) d.publicSite = defaultHomePage(d.siteHost);
  if (const QString env = qEnvironmentVariable("FOLVAN_ARCHIVE_PASSWORD"); !env.isEmpty()) d.archivePassword = env;
  if (parser.isSet(archivePassword)) d.archivePassword = parser.value(archivePassword);
  if (parser.isSet(grab)) d.grabPath = parser.value(grab);
  // A value that is no positive number keeps the default rather than switching a bound off.
  for (const QString& text : {qEnvironmentVariable("FOLVAN_REQUEST_DEADLINE_MS"), parser.value(requestDeadline)}) {
    if (const auto ms = positive(text); ms && *ms <= std::numeric_limits<int>::max()) d.requestDeadlineMs = int(*ms);
  }
  for (const QString& text : {qEnvironmentVariable("FOLVAN_MAX_ANSWER_BYTES"), parser.value(maxAnswerBytes)}) {
    if (const auto bytes = positive(text)) d.maxAnswerBytes = *bytes;
  }
  if (parser.isSet(exitAfter)) {
    bool ok = false;
    const int ms = parser.value(exitAfter).toInt(&ok);
    if (ok && ms >= 0) d.exitAfterMs = ms;
  }
  return d;
}

QString Deployment::defaultAvatar() const {
  QString base = fileHost.toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/profile.webp");
}

const Deployment& Deployment::current() { return currentDeployment(); }

void Deployment::setCurrent(const Deployment& deployment) { currentDeployment() = deployment; }

}  // namespace platform
