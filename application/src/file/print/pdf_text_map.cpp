#include "pdf_text_map.h"

#include "pdf_to_unicode.h"

#include <QGlyphRun>
#include <QLoggingCategory>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextItem>

#include <harfbuzz/hb.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <vector>

Q_LOGGING_CATEGORY(lcPdfText, "folvan.app.print.text")

namespace app {

namespace {

// A device whose engine draws nothing and hands every text item to a sink.
class TextItemEngine final : public QPaintEngine {
 public:
  explicit TextItemEngine(std::function<void(const QTextItem&)> sink)
      : QPaintEngine(QPaintEngine::AllFeatures), _sink(std::move(sink)) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawLines(const QLineF*, int) override {}
  void drawRects(const QRectF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { _sink(item); }
  Type type() const override { return QPaintEngine::User; }

 private:
  std::function<void(const QTextItem&)> _sink;
};

class TextItemDevice final : public QPaintDevice {
 public:
  explicit TextItemDevice(std::function<void(const QTextItem&)> sink) : _engine(std::move(sink)) {}
  ~TextItemDevice() override = default;
  QPaintEngine* paintEngine() const override { return &_engine; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
      case PdmHeight:
        return 100000;
      case PdmWidthMM:
      case PdmHeightMM:
        return 35278;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 72;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  mutable TextItemEngine _engine;
};

struct HbFaceDeleter {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct HbFontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// HarfBuzz reads the font's tables from the very font Qt draws with.
hb_blob_t* rawFontTable(hb_face_t*, hb_tag_t tag, void* data) {
  const auto* raw = static_cast<const QRawFont*>(data);
  const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
  const QByteArray table = raw->fontTable(name);
  if (table.isEmpty()) return nullptr;
  return hb_blob_create(table.constData(), unsigned(table.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
}

// "0628" or "D83DDE00" as UTF-16 text.
QString utf16FromHex(const QString& hex) {
  QString text;
  for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) text += QChar(char16_t(hex.mid(i, 4).toUShort(nullptr, 16)));
  return text;
}

QByteArray hexOf(const QString& text) {
  QByteArray hex;
  for (const QChar c : text) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return hex;
}

// Qt's ToUnicode map: ranges "<a> <b> [<u> ...]" and "<a> <b> <u>", single entries "<a> <u>".
QMap<int, QString> readCMap(const QString& cmap) {
  QMap<int, QString> map;
  static const QRegularExpression section(QStringLiteral("begin(bfrange|bfchar)(.*?)end\\1"),
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression rangeArray(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*\\[([^\\]]*)\\]"));
  static const QRegularExpression rangeStart(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
  static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
  static const QRegularExpression hexString(QStringLiteral("<([0-9A-Fa-f]+)>"));
  for (auto part = section.globalMatch(cmap); part.hasNext();) {
    const auto match = part.next();
    QString body = match.captured(2);
    if (match.captured(1) == QLatin1String("bfchar")) {
      for (auto entry = single.globalMatch(body); entry.hasNext();) {
        const auto m = entry.next();
        map.insert(m.captured(1).toInt(nullptr, 16), utf16FromHex(m.captured(2)));
      }
      continue;
    }
    for (auto entry = rangeArray.globalMatch(body); entry.hasNext();) {
      const auto m = entry.next();
      int code = m.captured(1).toInt(nullptr, 16);
      for (auto value = hexString.globalMatch(m.captured(3)); value.hasNext();) map.insert(code++, utf16FromHex(value.next().captured(1)));
    }
    body.remove(rangeArray);
    for (auto entry = rangeStart.globalMatch(body); entry.hasNext();) {
      const auto m = entry.next();
      const int first = m.captured(1).toInt(nullptr, 16);
      const int last = m.captured(2).toInt(nullptr, 16);
      QString value = utf16FromHex(m.captured(3));
      for (int code = first; code <= last && !value.isEmpty(); ++code) {
        map.insert(code, value);
        value.back() = QChar(char16_t(value.back().unicode() + 1));
      }
    }
  }
  return map;
}

QByteArray writeCMap(const QMap<int, QString>& map) {
  QByteArray cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A block holds at most 100 entries.
  std::vector<std::pair<int, QString>> entries(map.keyValueBegin(), map.keyValueEnd());
  for (std::size_t at = 0; at < entries.size(); at += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - at);
    cmap += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
    for (std::size_t i = at; i < at + n; ++i)
      cmap += '<' + QByteArray::number(entries[i].first, 16).rightJustified(4, '0').toUpper() + "> <" +
              hexOf(entries[i].second) + ">\n";
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace

PdfTextMap::PdfTextMap(const QFont& font, const std::function<void(QPainter&)>& paint) : _font(font) {
  QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return;
  std::unique_ptr<hb_face_t, HbFaceDeleter> face(hb_face_create_for_tables(rawFontTable, &raw, nullptr));
  std::unique_ptr<hb_font_t, HbFontDeleter> hbFont(hb_font_create(face.get()));
  const QString family = raw.familyName();
  const auto shape = [&](const QString& text, bool rightToLeft) {
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(hbFont.get(), buffer.get(), nullptr, 0);
    // The glyphs in reading order, so that a cluster's glyphs meet its characters in order.
    if (HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer.get()))) hb_buffer_reverse(buffer.get());
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    std::set<unsigned> starts;
    for (unsigned i = 0; i < count; ++i) starts.insert(info[i].cluster);
    for (unsigned i = 0; i < count;) {
      // The glyphs of one cluster and the characters it covers.
      unsigned j = i;
      while (j < count && info[j].cluster == info[i].cluster) ++j;
      const auto next = starts.upper_bound(info[i].cluster);
      const qsizetype end = next == starts.end() ? text.size() : qsizetype(*next);
      const QString chars = text.mid(info[i].cluster, end - info[i].cluster);
      // A glyph the character map gives for one of the characters stands for it; the other glyphs
      // (contextual forms, ligatures, a letter drawn in parts) take the rest, one character each
      // when there are as many, otherwise all of them on the first.
      QList<uint> rest = chars.toUcs4();
      std::vector<std::pair<quint32, QString>> found;
      for (unsigned k = i; k < j; ++k) {
        QString own;
        for (qsizetype c = 0; c < rest.size(); ++c) {
          hb_codepoint_t nominal = 0;
          if (hb_font_get_nominal_glyph(hbFont.get(), rest[c], &nominal) && nominal == info[k].codepoint) {
            own = QString::fromUcs4(reinterpret_cast<const char32_t*>(&rest[c]), 1);
            rest.removeAt(c);
            break;
          }
        }
        found.emplace_back(info[k].codepoint, own);
      }
      const auto others = std::count_if(found.begin(), found.end(), [](const auto& g) { return g.second.isEmpty(); });
      const bool oneEach = others == rest.size();
      for (auto& [glyph, own] : found) {
        if (own.isEmpty() && !rest.isEmpty()) {
          const qsizetype take = oneEach ? 1 : rest.size();
          own = QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData()), take);
          rest.remove(0, take);
        }
        if (glyph == 0 || own.isEmpty() || _texts.contains(glyph)) continue;
        _texts.insert(glyph, own);
        _glyphs << glyph;
      }
      i = j;
    }
  };
  TextItemDevice device([&](const QTextItem& item) {
    if (QRawFont::fromFont(item.font()).familyName() != family) return;
    shape(item.text(), item.renderFlags().testFlag(QTextItem::RightToLeft));
  });
  QPainter painter(&device);
  paint(painter);
  painter.end();

  // A glyph of several right-to-left letters (لا): readers disagree on the order in which they
  // put such a glyph's letters (poppler turns them around, mupdf does not), so the glyph stands
  // for its first letter alone and each further letter is drawn after it, invisibly, at the same
  // place, by its own glyph: every reader then meets the letters one glyph each, in order.
  const QList<quint32> shaped = _glyphs;
  for (const quint32 glyph : shaped) {
    const QList<uint> letters = _texts.value(glyph).toUcs4();
    const bool rightToLeft = letters.size() > 1 && std::all_of(letters.begin(), letters.end(), [](uint c) {
                               return QChar::direction(char32_t(c)) == QChar::DirR ||
                                      QChar::direction(char32_t(c)) == QChar::DirAL;
                             });
    if (!rightToLeft) continue;
    QList<quint32> extras;
    for (qsizetype i = 1; i < letters.size(); ++i) {
      hb_codepoint_t nominal = 0;
      const QString letter = QString::fromUcs4(reinterpret_cast<const char32_t*>(&letters[i]), 1);
      if (!hb_font_get_nominal_glyph(hbFont.get(), letters[i], &nominal) || nominal == 0 ||
          (_texts.contains(nominal) && _texts.value(nominal) != letter)) {
        extras.clear();
        break;
      }
      extras << nominal;
    }
    if (extras.isEmpty()) continue;
    for (qsizetype i = 0; i < extras.size(); ++i) {
      if (_texts.contains(extras[i])) continue;
      _texts.insert(extras[i], QString::fromUcs4(reinterpret_cast<const char32_t*>(&letters[i + 1]), 1));
      _glyphs << extras[i];
    }
    _extras.insert(glyph, extras);
  }
}

void PdfTextMap::prime(QPainter& painter) const {
  if (_glyphs.isEmpty()) return;
  QGlyphRun run;
  run.setRawFont(QRawFont::fromFont(_font));
  run.setGlyphIndexes(QList<quint32>(_glyphs));
  QList<QPointF> positions;
  for (qsizetype i = 0; i < _glyphs.size(); ++i) positions << QPointF(qreal(i) * 10, 0);
  run.setPositions(positions);
  // Far above the page: no reader shows or extracts it.
  painter.drawGlyphRun(QPointF(-100000, -100000), run);
}

QByteArray PdfTextMap::apply(const QByteArray& bytes) const {
  if (_glyphs.isEmpty()) return bytes;
  // The primed run is the page's first text: its font, then the glyphs 1, 2, ... in order.
  const auto fontOf = [this](const std::string& stream) -> std::optional<std::string> {
    const QString content = QString::fromLatin1(QByteArray::fromStdString(stream));
    static const QRegularExpression fontSet(QStringLiteral("/(\\S+)\\s+[-0-9.]+\\s+Tf"));
    static const QRegularExpression shown(QStringLiteral("<([0-9A-Fa-f]{4})>\\s*Tj"));
    const auto font = fontSet.match(content);
    if (!font.hasMatch()) return std::nullopt;
    auto glyph = shown.globalMatch(content, font.capturedEnd());
    for (int cid = 1; cid <= int(_glyphs.size()); ++cid) {
      if (!glyph.hasNext() || glyph.next().captured(1).toInt(nullptr, 16) != cid) {
        qCWarning(lcPdfText) << "the PDF's first glyphs are not the primed ones; its text map is left as it is";
        return std::nullopt;
      }
    }
    return font.captured(1).toStdString();
  };
  // Qt's entries, presentation forms taken back to their letters; then the shaped glyphs' texts.
  const auto rewrite = [this](const std::string& toUnicode) -> std::optional<std::string> {
    QMap<int, QString> map;
    const QMap<int, QString> qt = readCMap(QString::fromLatin1(QByteArray::fromStdString(toUnicode)));
    for (auto it = qt.begin(); it != qt.end(); ++it) {
      if (it.key() == 0) continue;
      QString text = it.value().normalized(QString::NormalizationForm_KC);
      if (text == QLatin1String("\t")) text = QStringLiteral(" ");
      if (!text.isEmpty() && !text.contains(QChar(0))) map.insert(it.key(), text);
    }
    for (int cid = 1; cid <= int(_glyphs.size()); ++cid) {
      const quint32 glyph = _glyphs[cid - 1];
      QString text = _texts.value(glyph);
      // Its further letters come with the invisible glyphs drawn after it.
      if (_extras.contains(glyph)) {
        const QList<uint> letters = text.toUcs4();
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), 1);
      }
      map.insert(cid, text);
    }
    return writeCMap(map).toStdString();
  };
  // After each glyph of several letters, in the primed font only: the glyphs of its further
  // letters, invisible (render mode 3) and squeezed to a hundredth of their width (1 Tz), just
  // beyond the glyph's left edge, where a right-to-left reader takes them next. A Td moves the
  // start of the line, from which the next glyph's move is counted: it is moved back after.
  const auto rewriteContent = [this](const std::string& stream, const std::string& font) -> std::string {
    if (_extras.isEmpty()) return stream;
    const auto cidOf = [this](quint32 glyph) { return int(_glyphs.indexOf(glyph)) + 1; };
    QHash<int, QByteArray> after;
    for (auto it = _extras.begin(); it != _extras.end(); ++it) {
      QByteArray extra = " 3 Tr 1 Tz -0.05 0 Td";
      for (const quint32 glyph : it.value())
        extra += " 0 0 Td <" + QByteArray::number(cidOf(glyph), 16).rightJustified(4, '0').toUpper() + "> Tj";
      extra += " 0.05 0 Td 100 Tz 0 Tr";
      after.insert(cidOf(it.key()), extra);
    }
    const QByteArray in = QByteArray::fromStdString(stream);
    const QString text = QString::fromLatin1(in);  // one character a byte: the offsets are the bytes'
    static const QRegularExpression token(QStringLiteral("/(\\S+)\\s+[-0-9.]+\\s+Tf|<([0-9A-Fa-f]{4})>\\s*Tj"));
    QByteArray out;
    qsizetype at = 0;
    bool ours = false;
    for (auto match = token.globalMatch(text); match.hasNext();) {
      const auto t = match.next();
      if (t.capturedLength(1) > 0) {
        ours = t.captured(1).toStdString() == font;
        continue;
      }
      const auto extra = after.constFind(t.captured(2).toInt(nullptr, 16));
      if (!ours || extra == after.constEnd()) continue;
      out += in.mid(at, t.capturedEnd() - at);
      out += *extra;
      at = t.capturedEnd();
    }
    out += in.mid(at);
    return out.toStdString();
  };
  std::string error;
  const std::optional<std::string> rewritten =
      pdfdoc::rewriteFirstPageToUnicode(bytes.toStdString(), fontOf, rewrite, &error, rewriteContent);
  if (!rewritten) {
    if (!error.empty()) qCWarning(lcPdfText) << "the PDF's text map could not be rewritten:" << error.c_str();
    return bytes;
  }
  return QByteArray::fromStdString(*rewritten);
}

}  // namespace app
