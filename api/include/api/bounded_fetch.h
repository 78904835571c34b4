#pragma once

// The one bounded fetch of every download that is not a REST answer (pictures, voice, map tiles,
// video, archives): a size cap, a total deadline and a stall time-out that a drip of bytes does
// not reset, each kind's numbers coming from `platform::Deployment`.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "platform/deployment.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace api {

using DownloadBounds = platform::Deployment::DownloadBounds;

// Holds one reply to a kind's bounds and aborts it at the first it breaks. Owned by the reply.
// REST answers are held by it too, to their size and deadline (see reply_bounds.h).
class DownloadGuard : public QObject {
  Q_OBJECT
 public:
  enum class Breach { none, size, deadline, stall };

  static DownloadGuard* attach(QNetworkReply* reply, const DownloadBounds& bounds);

  // What ended the reply, if one of the bounds did.
  Breach breach() const { return breach_; }
  // Body bytes received so far (after any decompression).
  qint64 received() const { return received_; }
  // Counts bytes the caller read out of the reply itself, where the reply's own count may lag.
  void count(qint64 total);
  static QString describe(Breach breach);

 private:
  DownloadGuard(QNetworkReply* reply, const DownloadBounds& bounds);
  void check();
  void stallTick();
  void end(Breach breach);

  QNetworkReply* reply_;
  DownloadBounds bounds_;
  QTimer* deadline_;
  QTimer* stall_;
  qint64 received_ = 0;
  qint64 receivedAtTick_ = 0;
  Breach breach_ = Breach::none;
};

// The outcome of one `fetchBounded`.
struct FetchedAnswer {
  QByteArray body;  // the whole body of a 200 answer; empty on any failure
  int status = 0;
  QUrl url;  // the address that answered, after any redirect
  QList<QPair<QByteArray, QByteArray>> headers;  // of the answer, as received
  DownloadGuard::Breach breach = DownloadGuard::Breach::none;
  bool canceled = false;  // the caller aborted the reply
  QString error;          // empty when the answer came whole
  bool ok() const { return error.isEmpty(); }
};

// GETs `request` through `network` into memory within `bounds` (never more than the cap is
// held) and calls `done` once, on the manager's thread. Only a 200 answer counts. The reply is
// handed back so that the caller may abort it (`done` then reports `canceled`); it deletes itself.
QNetworkReply* fetchBounded(QNetworkAccessManager* network, const QNetworkRequest& request,
                            const DownloadBounds& bounds, std::function<void(const FetchedAnswer&)> done);

}  // namespace api
