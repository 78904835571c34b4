/*
 * Gathers the program's addresses, data directory and limits into one Deployment. fromArguments()
 * starts from built-in defaults, lets environment variables replace them and lets command line
 * options replace those; addresses still empty are then derived from the server or the site host.
 * The result takes effect for the process only through setCurrent(); until then current() gives
 * the built-in defaults, which look at neither the environment nor the arguments.
 */
#include "platform/deployment.h"
#include "platform/deployment_options.h"

#include <QCommandLineParser>
#include <QStandardPaths>

#include <limits>
#include <optional>

namespace platform {

namespace {
// Takes a bare host, so a port of the server is not carried over. An empty host gives an empty URL
// instead of one with a scheme and path but no host.
QUrl defaultTermsUrl(const QString& siteHost) {
  if (siteHost.isEmpty()) return {};
  return QUrl(QStringLiteral("https://") + siteHost + QStringLiteral("/terms"));
}

// A positive whole number of the command line or the environment; nothing otherwise.
std::optional<qint64> positive(const QString& text) {
  // Surrounding blanks are accepted: " 250 " gives 250. Empty text, "0", "-5", "10s" and a number
  // too large for 64 bits all give nothing.
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

QUrl defaultHomePage(const QString& siteHost) {
  if (siteHost.isEmpty()) return {};
  return QUrl(QStringLiteral("https://") + siteHost + QStringLiteral("/"));
}

// The one process-wide value, made on first use; both current() and setCurrent() go through it.
// Fields not set in the initialiser keep the defaults of Deployment itself.
Deployment& currentDeployment() {
  static Deployment value = [] {
    Deployment d;
    d.server = Deployment::defaultServer();
    d.dataDir = Deployment::defaultDataDir();
    d.siteHost = d.server.host();
    // Takes the whole server URL, port included, where siteHost above takes the host name alone.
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

// The generic location carries no application name, so the folder stays the same whatever names
// the application object is given.
QString Deployment::defaultDataDir() {
  const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return location + QStringLiteral("/folvan");
}

namespace {

// The options of the command line, with what --help says of them.
struct DeploymentOptions {
  QCommandLineOption server{QStringLiteral("server"), QStringLiteral("Server endpoint (FOLVAN_SERVER)."),
                            QStringLiteral("url")};
  QCommandLineOption dataDir{QStringLiteral("data-dir"), QStringLiteral("Data directory (FOLVAN_DATA_DIR)."),
                             QStringLiteral("dir")};
  QCommandLineOption exitAfter{QStringLiteral("exit-after"), QStringLiteral("Quit on its own after that many ms."),
                               QStringLiteral("ms")};
  QCommandLineOption geocoder{QStringLiteral("geocoder"),
                              QStringLiteral("Base of the place search (FOLVAN_GEOCODER)."), QStringLiteral("url")};
  QCommandLineOption grab{QStringLiteral("grab"),
                          QStringLiteral("Save the window as this PNG just before --exit-after quits."),
                          QStringLiteral("png")};
  QCommandLineOption siteHost{QStringLiteral("site-host"),
                              QStringLiteral("The public web site's host (FOLVAN_SITE_HOST)."), QStringLiteral("host")};
  QCommandLineOption fileHost{QStringLiteral("file-host"),
                              QStringLiteral("Host of shared pictures (FOLVAN_FILE_HOST)."), QStringLiteral("url")};
  QCommandLineOption termsUrl{QStringLiteral("terms-url"),
                              QStringLiteral("Terms of service page (FOLVAN_TERMS_URL)."), QStringLiteral("url")};
  QCommandLineOption archivePassword{QStringLiteral("archive-password"),
                                     QStringLiteral("Password of the downloaded archives (FOLVAN_ARCHIVE_PASSWORD)."),
                                     QStringLiteral("password")};
  QCommandLineOption homePage{QStringLiteral("home-page"),
                              QStringLiteral("The product's home page (FOLVAN_HOME_PAGE)."), QStringLiteral("url")};
  QCommandLineOption publicSite{QStringLiteral("public-site"),
                                QStringLiteral("Base of the public pages of channels and files (FOLVAN_PUBLIC_SITE)."),
                                QStringLiteral("url")};
  QCommandLineOption requestDeadline{QStringLiteral("request-deadline"),
                                     QStringLiteral("Longest time of one REST exchange (FOLVAN_REQUEST_DEADLINE_MS)."),
                                     QStringLiteral("ms")};
  QCommandLineOption maxAnswerBytes{QStringLiteral("max-answer-bytes"),
                                    QStringLiteral("Largest REST answer read (FOLVAN_MAX_ANSWER_BYTES)."),
                                    QStringLiteral("bytes")};
  QCommandLineOption tileServer{QStringLiteral("tile-server"),
                                QStringLiteral("Base of the map tiles (FOLVAN_TILE_SERVER)."), QStringLiteral("url")};

  // An option must be in this list as well as a member above: the parser knows only what is added
  // here, and isSet() or value() on another finds nothing.
  void addTo(QCommandLineParser& parser) const {
    parser.addOptions({server, dataDir, exitAfter, grab, geocoder, tileServer, siteHost, fileHost, termsUrl, homePage,
                       publicSite, archivePassword, requestDeadline, maxAnswerBytes});
  }
};

}  // namespace

// Lets a parser of the caller accept the same options, for instance to print the help. The
// temporary may go at once, because the parser keeps copies and finds options by name.
void addDeploymentOptions(QCommandLineParser& parser) { DeploymentOptions().addTo(parser); }

// Each setting is read from the environment first and the command line second, so the command line
// wins; an empty variable counts as unset. The order between settings matters too: the server must
// be final before siteHost and fileHost fall back on it, and siteHost before the three page
// addresses do. With only a server given, at host example.org and port 8443, siteHost becomes
// example.org, fileHost the full server URL, and the terms page /terms on example.org without the
// port.
Deployment Deployment::fromArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  const DeploymentOptions o;
  o.addTo(parser);
  const QCommandLineOption& server = o.server;
  const QCommandLineOption& dataDir = o.dataDir;
  const QCommandLineOption& exitAfter = o.exitAfter;
  const QCommandLineOption& geocoder = o.geocoder;
  const QCommandLineOption& grab = o.grab;
  const QCommandLineOption& siteHost = o.siteHost;
  const QCommandLineOption& fileHost = o.fileHost;
  const QCommandLineOption& termsUrl = o.termsUrl;
  const QCommandLineOption& archivePassword = o.archivePassword;
  const QCommandLineOption& homePage = o.homePage;
  const QCommandLineOption& publicSite = o.publicSite;
  const QCommandLineOption& requestDeadline = o.requestDeadline;
  const QCommandLineOption& maxAnswerBytes = o.maxAnswerBytes;
  const QCommandLineOption& tileServer = o.tileServer;
  // parse() neither exits nor prints on an unknown option, unlike process(). Its result is not
  // used, so options that belong to another parser do no harm here.
  parser.parse(arguments);

  Deployment d;
  d.server = defaultServer();
  d.dataDir = defaultDataDir();
  if (const QString env = qEnvironmentVariable("FOLVAN_SERVER"); !env.isEmpty()) d.server = QUrl(env);
  if (const QString env = qEnvironmentVariable("FOLVAN_DATA_DIR"); !env.isEmpty()) d.dataDir = env;
  // Like the geocoder contact and the Android package below, the relay comes from the environment
  // alone and has no option.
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
  // Tested after both sources, so an option given with an empty value also ends at the server's
  // host. The page addresses below are built from this final value.
  if (d.siteHost.isEmpty()) d.siteHost = d.server.host();
  if (const QString env = qEnvironmentVariable("FOLVAN_FILE_HOST"); !env.isEmpty()) d.fileHost = QUrl(env);
  if (parser.isSet(fileHost)) d.fileHost = QUrl(parser.value(fileHost));
  // Has to follow the last change to d.server; set any earlier, it would keep the default server
  // although another was asked for.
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
    // The later text wins, so the option beats the variable. An option not given yields empty
    // text, which positive() refuses, so no isSet() is needed. With the variable at 5000 and the
    // option at "abc", 5000 stays. A value above 2147483647, such as 3000000000, is skipped, as
    // the cast to int could not hold it.
    if (const auto ms = positive(text); ms && *ms <= std::numeric_limits<int>::max()) d.requestDeadlineMs = int(*ms);
  }
  for (const QString& text : {qEnvironmentVariable("FOLVAN_MAX_ANSWER_BYTES"), parser.value(maxAnswerBytes)}) {
    if (const auto bytes = positive(text)) d.maxAnswerBytes = *bytes;
  }
  if (parser.isSet(exitAfter)) {
    bool ok = false;
    const int ms = parser.value(exitAfter).toInt(&ok);
    // Zero is accepted here, unlike in the limits above. Negative, unreadable or overflowing
    // values leave the default in place.
    if (ok && ms >= 0) d.exitAfterMs = ms;
  }
  return d;
}

QString Deployment::defaultAvatar() const {
  // Trailing slashes are cut so that the join has exactly one: a base ending in "/files//" gives
  // "/files/profile.webp".
  QString base = fileHost.toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/profile.webp");
}

// Gives a reference to the shared value, not a copy: one kept across setCurrent() shows the new
// settings afterwards.
const Deployment& Deployment::current() { return currentDeployment(); }

void Deployment::setCurrent(const Deployment& deployment) { currentDeployment() = deployment; }

}  // namespace platform
