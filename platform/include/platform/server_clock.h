#pragma once

// The server's clock as the program last saw it: the Date of the server's last answer, kept as
// an offset from the local clock so that it goes on running between answers. Before any answer
// it is the local clock. Read by whatever stores a time the server gave as the point the next
// synchronisation starts from, so that a time far in the future (a fault, or anyone answering in
// the server's place) cannot become that point and hide every later change. Thread-safe: the
// first download's connection runs on its own thread.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace platform::server_clock {

// How far a stored server time may run ahead of the clock: the Date is whole seconds, and the
// server's clocks (the Date and the times in its answers) may drift apart a little.
inline constexpr std::int64_t kToleranceMs = 60 * 60 * 1000;

// An HTTP Date ("Sun, 06 Nov 1994 08:49:37 GMT") in milliseconds since the epoch; nothing when
// it is no such date.
std::optional<std::int64_t> parseHttpDate(const QByteArray& text);

// The server's answer carried this Date (milliseconds since the epoch).
void observe(std::int64_t serverTimeMs);
// Back to the local clock (tests).
void forget();

// The server's time now, as far as the program knows it.
std::int64_t nowMs();
// Whether `timestamp` (milliseconds since the epoch) is not far ahead of the server's time now.
bool plausible(std::int64_t timestamp);

}  // namespace platform::server_clock
