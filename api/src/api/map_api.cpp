/*
 * Looks up places by text at a geocoder and returns them as address models. The constructor
 * settles the endpoint and the user agent, falling back to the deployment settings; searchPlaces
 * then copies these into a coroutine that sends one GET request with time and size limits. The
 * result separates failure, given as nullopt, from a search that found nothing, given as an empty
 * list. This code uses its own network manager instead of the API connection.
 */
#include "api/map_api.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <exception>

#include "platform/deployment.h"
#include "platform/json_input.h"
#include "reply_bounds.h"

Q_LOGGING_CATEGORY(lcMap, "folvan.api.map")

namespace api {

namespace {

// The coroutine resumes while the reply is still delivering its finished signal, so deleting the
// reply on the spot could destroy an object in use. deleteLater waits for the event loop.
struct DeleteReplyLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Encodes the UTF-8 bytes, so "a+b" becomes a%2Bb and "a&b" becomes a%26b. Left raw, the ampersand
// would start a new parameter.
QByteArray queryEncoded(const std::string& text) { return QByteArray::fromStdString(text).toPercentEncoding(); }

QUrl searchUrl(QUrl base, const std::string& query) {
  QString path = base.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  base.setPath(path + QStringLiteral("search.php"));
  // Built by hand so that every reserved character of the text ("+" and "&" above all) is
  // percent-encoded, in the order the geocoder documents.
  const QByteArray parameters =
      "format=json&accept-language=fa&addressdetails=1&limit=" + QByteArray::number(MapApi::kLimit) +
      "&countrycodes=ir&q=" + queryEncoded(query);
  // Replaces a query the base address may have had. The string is pure ASCII after encoding, so
  // the Latin-1 conversion loses nothing.
  base.setQuery(QString::fromLatin1(parameters), QUrl::StrictMode);
  return base;
}

QCoro::Task<std::optional<std::vector<AddressModel>>> search(std::shared_ptr<QNetworkAccessManager> client, QUrl base,
                                                             std::string query, QByteArray userAgent,
                                                             std::chrono::milliseconds timeout) {
  if (!base.isValid() || (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https"))) {
    qCDebug(lcMap) << "no usable geocoder endpoint";
    co_return std::nullopt;
  }
  QNetworkRequest request(searchUrl(std::move(base), query));
  request.setRawHeader("User-Agent", userAgent);
  request.setRawHeader("Accept", "application/json");
  // This timeout runs out when no data moves for that long, so a slow trickle keeps resetting it.
  // The bounds attached below are given an overall deadline and a size limit as well, and must be
  // in place before the wait.
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  std::unique_ptr<QNetworkReply, DeleteReplyLater> reply(client->get(request));
  const platform::Deployment& deployment = platform::Deployment::current();
  attachReplyBounds(reply.get(), std::chrono::milliseconds(deployment.requestDeadlineMs), deployment.maxAnswerBytes);
  co_await reply.get();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Qt numbers network and proxy errors below 200 and errors derived from the HTTP answer from 201
  // up. A 404 is error 203, so it passes here and is rejected by the status check below; a
  // transfer cut off after its headers is stopped here despite a valid status.
  if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 200)) {
    qCDebug(lcMap) << "place search failed in transport:" << reply->error();
    co_return std::nullopt;
  }
  if (status.toInt() < 200 || status.toInt() > 299) {
    qCDebug(lcMap) << "place search answered" << status.toInt();
    co_return std::nullopt;
  }
  const QByteArray body = reply->readAll();
  // A successful but blank answer counts as no matches, not as a failure.
  if (body.trimmed().isEmpty()) co_return std::vector<AddressModel>{};

  const Json json = platform::parseJsonInput(std::string_view(body.constData(), body.size()));
  if (!json.is_array()) {
    qCDebug(lcMap) << "place search answered no list";
    co_return std::nullopt;
  }
  std::vector<AddressModel> places;
  try {
    const JsonPath root;
    // Stops at kLimit even if the geocoder returns more than was asked for. One entry that makes
    // fromJson throw discards the entire result, including places already read.
    for (std::size_t i = 0; i < json.size() && places.size() < static_cast<std::size_t>(MapApi::kLimit); ++i) {
      places.push_back(AddressModel::fromJson(json[i], JsonPath(root, i)));
    }
  } catch (const std::exception& e) {
    qCDebug(lcMap) << "place search answer unreadable:" << e.what();
    co_return std::nullopt;
  }
  co_return places;
}

}  // namespace

// Empty arguments fall back to the deployment's values. Control characters are removed after that
// fallback, so both sources are covered: "a\r\nb" becomes "ab". If nothing is left, the user agent
// has no parentheses. The network manager belongs to the constructing thread, so searches must
// start there.
MapApi::MapApi(QUrl baseUrl, QString contact) : client_(std::make_shared<QNetworkAccessManager>()) {
  const platform::Deployment& deployment = platform::Deployment::current();
  baseUrl_ = baseUrl.isEmpty() ? deployment.geocoder : std::move(baseUrl);
  if (contact.isEmpty()) contact = deployment.geocoderContact;
  // A header value must stay on one line, whatever the setting holds.
  contact.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  userAgent_ = "FolvanApp/1.0";
  if (!contact.isEmpty()) userAgent_ += " (" + contact.toUtf8() + ")";
}

MapApi::~MapApi() = default;
MapApi::MapApi(MapApi&&) noexcept = default;
MapApi& MapApi::operator=(MapApi&&) noexcept = default;

QCoro::Task<std::optional<std::vector<AddressModel>>> MapApi::searchPlaces(std::string query) const {
  return search(client_, baseUrl_, std::move(query), userAgent_, timeout_);
}

}  // namespace api
