#pragma once

// The two bounds every answer read from the network is held to, whatever its pace: a total
// deadline (the transfer time-out only notices a stall, so a drip of one byte at a time would
// hold a request for ever) and a size (an answer is read into memory whole).

#include <QObject>

#include <chrono>

class QNetworkReply;
class QTimer;

namespace api {

class ReplyBounds : public QObject {
  Q_OBJECT
 public:
  enum class Breach { none, deadline, size };

  // Aborts `reply` once it outlives `deadline` or its answer passes `maxBytes` (announced by
  // its length or received). Owned by the reply.
  static ReplyBounds* attach(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes);

  // What ended the reply, if one of the bounds did.
  Breach breach() const { return breach_; }

 private:
  ReplyBounds(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes);
  void check();
  void end(Breach breach);

  QNetworkReply* reply_;
  qint64 maxBytes_;
  QTimer* timer_;
  Breach breach_ = Breach::none;
};

}  // namespace api
