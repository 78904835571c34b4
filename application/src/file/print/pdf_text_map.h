#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QPainter;

namespace app {

// Makes the text of a PDF that QPdfWriter wrote readable back. Qt's ToUnicode map of an embedded
// font only knows glyphs that the font's character map reaches, and maps those to presentation
// forms: the contextual glyphs of Persian letters that shaping picks (an initial ت before ا, a
// ی after ر) come out of the PDF as nothing, the others as presentation forms, so that copied
// text loses letters and a search for a word finds nothing.
//
// The sheet is first painted into a recorder that shapes every text item with HarfBuzz and keeps,
// for each glyph, the text of its cluster. The PDF painter then draws those glyphs once, off the
// page, before the sheet, so that they are the first glyphs of the font's subset; the ToUnicode
// map is then rewritten with the texts of those glyphs, and with Qt's own entries, brought back to
// their letters, for any other glyph. A glyph of several letters (لا) stands for its first letter;
// its further letters are drawn after it, invisibly, each by a glyph of its own, as readers do not
// agree on the order of the letters of one glyph.
class PdfTextMap {
 public:
  // Shapes the texts `paint` draws in `font`'s family and weight.
  PdfTextMap(const QFont& font, const std::function<void(QPainter&)>& paint);

  // The glyphs the texts shaped to, in the order of first use, and the text of each.
  const QList<quint32>& glyphs() const { return _glyphs; }
  QString textOf(quint32 glyph) const { return _texts.value(glyph); }

  // Draws the glyphs once, far outside the page; the first thing drawn with the font.
  void prime(QPainter& painter) const;

  // The PDF with the ToUnicode map of the primed font rewritten; the bytes unchanged when the
  // PDF is not laid out as expected.
  QByteArray apply(const QByteArray& pdf) const;

 private:
  QFont _font;
  QList<quint32> _glyphs;
  QHash<quint32, QString> _texts;
  // A glyph of several right-to-left letters: the glyphs of its letters after the first, drawn
  // invisibly after it so that each letter is read from a glyph of its own.
  QHash<quint32, QList<quint32>> _extras;
};

}  // namespace app
