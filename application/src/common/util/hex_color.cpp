/*
 * Converts between QColor and hex text with the alpha digits first, and keeps one shared pattern
 * for decimal numbers.
 */
#include "app/common/util/hex_color.h"

namespace app {

std::optional<QColor> HexColor::fromHex(const QString& text) {
  QString s = text;
  // Six digits, with or without '#', get full alpha in front: "#112233" becomes "ff#112233", and
  // dropping the '#' below leaves "ff112233".
  if (s.size() == 6 || s.size() == 7) s.prepend(QStringLiteral("ff"));
  const qsizetype hash = s.indexOf(QLatin1Char('#'));
  if (hash >= 0) s.remove(hash, 1);
  if (s.isEmpty() || s.size() > 8) return std::nullopt;
  bool ok = false;
  const uint value = s.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgba(value);
}

QString HexColor::toHex(const QColor& color, bool hasAlpha) {
  const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); };
  QString out = QStringLiteral("#");
  if (hasAlpha) out += two(color.alpha());
  return out + two(color.red()) + two(color.green()) + two(color.blue());
}

const QRegularExpression& decimalRgx() {
  static const QRegularExpression rx(QStringLiteral(R"([+-]?((\d+(\.\d*)?)|(\.\d+)))"));
  return rx;
}

}  // namespace app
