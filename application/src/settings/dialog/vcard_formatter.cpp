/*
 * Turns a VCard into vCard text, line by line from BEGIN to END. getFormattedString builds each
 * line, with names, phone numbers and profile addresses passed through escape, and hands it to
 * fold as UTF-8, because the length limit counts octets, not characters. The card's version string
 * decides whether a charset parameter is added.
 */
#include "app/settings/dialog/vcard_formatter.h"

namespace app {

namespace {
constexpr int kMaxOctets = 75;
const QByteArray kEol = QByteArrayLiteral("\r\n");
}  // namespace

// The addresses start empty, and getFormattedString writes no line for a network whose address is
// still empty.
VCard::SocialUrls VCard::getSocialUrls() {
  SocialUrls urls;
  for (const char* network : {"facebook", "linkedin", "twitter", "flickr", "instagram", "youtube"}) {
    urls.append({QString::fromLatin1(network), QString()});
  }
  return urls;
}

int VCard::getMajorVersion() const {
  bool ok = false;
  // "3.0" gives 3; an empty or non-numeric part before the first dot falls back to 4.
  const int major = version.section(QLatin1Char('.'), 0, 0).toInt(&ok);
  return ok ? major : 4;
}

QString VCardFormatter::escape(const QString& value) {
  if (value.isEmpty()) return value;
  QString text = value;
  // The backslash first, so that the ones added below stay single.
  text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  // The pair goes before the single characters, or one CRLF would become two escaped breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  text.replace(QLatin1Char('\r'), QLatin1String("\\n"));
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  text.replace(QLatin1Char(','), QLatin1String("\\,"));
  text.replace(QLatin1Char(';'), QLatin1String("\\;"));
  return text;
}

// 200 ASCII bytes become pieces of 75, 74 and 51, the last two behind a space. The input must be
// valid UTF-8: with at most three continuation bytes in a row, each cut lands past start and the
// loop moves on.
QByteArray VCardFormatter::fold(const QByteArray& line) {
  if (line.size() <= kMaxOctets) return line;
  QByteArray out;
  int start = 0;
  int room = kMaxOctets;
  while (line.size() - start > room) {
    int cut = start + room;
    // Never between the bytes of one UTF-8 character: continuation bytes are 10xxxxxx.
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.mid(start, cut - start);
    out += kEol;
    out += ' ';
    start = cut;
    room = kMaxOctets - 1;  // the leading space counts
  }
  out += line.mid(start);
  return out;
}

QString VCardFormatter::getFormattedString(const VCard& card) {
  return getFormattedString(card, QDateTime::currentDateTime());
}

QString VCardFormatter::getFormattedString(const VCard& card, const QDateTime& revision) {
  majorVersion = card.getMajorVersion();
  const QString charset = majorVersion == 3 ? QStringLiteral(";CHARSET=UTF-8") : QString();
  QByteArray out;
  const auto line = [&out](const QString& text) {
    out += fold(text.toUtf8());
    out += kEol;
  };

  line(QStringLiteral("BEGIN:VCARD"));
  line(QStringLiteral("VERSION:") + card.version);
  QString formatted;
  // A formatted name that is set wins even when empty; the joined names are only the fallback.
  if (card.formattedName) {
    formatted = *card.formattedName;
  } else {
    QStringList parts;
    for (const QString& part : {card.firstName, card.lastName}) {
      if (!part.isEmpty()) parts.append(part);
    }
    formatted = parts.join(QLatin1Char(' '));
  }
  line(QStringLiteral("FN") + charset + QLatin1Char(':') + escape(formatted));
  // Five fields, last name first; the final three stay empty.
  line(QStringLiteral("N") + charset + QLatin1Char(':') + escape(card.lastName) + QLatin1Char(';') +
       escape(card.firstName) + QStringLiteral(";;;"));
  for (const QString& phone : card.cellPhones) line(QStringLiteral("TEL;TYPE=CELL:") + escape(phone));
  for (const QString& phone : card.homePhones) line(QStringLiteral("TEL;TYPE=HOME,VOICE:") + escape(phone));
  for (const auto& [network, address] : card.socialUrls) {
    if (address.isEmpty()) continue;
    line(QStringLiteral("X-SOCIALPROFILE") + charset + QStringLiteral(";TYPE=") + network + QLatin1Char(':') +
         escape(address));
  }
  line(QStringLiteral("REV:") + revision.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  line(QStringLiteral("END:VCARD"));
  return QString::fromUtf8(out);
}

}  // namespace app
