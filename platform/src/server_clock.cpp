#include "platform/server_clock.h"

#include <QDateTime>
#include <QString>

#include <atomic>

namespace platform::server_clock {

namespace {

// Server time minus local time, valid once `seen` is set.
std::atomic<std::int64_t> offset{0};
std::atomic<bool> seen{false};

}  // namespace

std::optional<std::int64_t> parseHttpDate(const QByteArray& text) {
  // Qt reads the RFC 2822 form with a numeric zone; HTTP writes the same time as "GMT".
  QString date = QString::fromLatin1(text.trimmed());
  if (!date.endsWith(QLatin1String(" GMT"))) return std::nullopt;
  date.chop(4);
  const QDateTime time = QDateTime::fromString(date + QLatin1String(" +0000"), Qt::RFC2822Date);
  if (!time.isValid()) return std::nullopt;
  return time.toMSecsSinceEpoch();
}

void observe(std::int64_t serverTimeMs) {
  offset.store(serverTimeMs - QDateTime::currentMSecsSinceEpoch());
  seen.store(true);
}

void forget() {
  seen.store(false);
  offset.store(0);
}

std::int64_t nowMs() {
  const std::int64_t local = QDateTime::currentMSecsSinceEpoch();
  return seen.load() ? local + offset.load() : local;
}

bool plausible(std::int64_t timestamp) {
  const std::int64_t now = nowMs();
  // Compared without overflow whatever the time given.
  return timestamp <= now || timestamp - now <= kToleranceMs;
}

}  // namespace platform::server_clock
