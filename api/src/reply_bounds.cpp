#include "reply_bounds.h"

#include <QNetworkReply>
#include <QTimer>

namespace api {

ReplyBounds* ReplyBounds::attach(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes) {
  return new ReplyBounds(reply, deadline, maxBytes);
}

ReplyBounds::ReplyBounds(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes)
    : QObject(reply), reply_(reply), maxBytes_(maxBytes), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { end(Breach::deadline); });
  timer_->start(deadline);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBounds::check);
  QObject::connect(reply, &QNetworkReply::readyRead, this, &ReplyBounds::check);
  QObject::connect(reply, &QNetworkReply::downloadProgress, this, &ReplyBounds::check);
  QObject::connect(reply, &QNetworkReply::finished, timer_, &QTimer::stop);
}

void ReplyBounds::check() {
  if (breach_ != Breach::none || reply_->isFinished()) return;
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  // What is buffered counts after decompression, which a compressed answer may multiply.
  if ((length.isValid() && length.toLongLong() > maxBytes_) || reply_->bytesAvailable() > maxBytes_) {
    end(Breach::size);
  }
}

void ReplyBounds::end(Breach breach) {
  if (breach_ != Breach::none || reply_->isFinished()) return;
  breach_ = breach;
  timer_->stop();
  reply_->abort();
}

}  // namespace api
