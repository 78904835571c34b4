#pragma once

// Reads an XLSX workbook back from its XML, as a spreadsheet program would: each sheet's name,
// its right-to-left flag and its cells with their types. Shared by the export tests and their
// end-to-end road.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <map>
#include <vector>

namespace wbtest {

// A workbook as a reader sees it: each sheet's name, right-to-left flag and cells with their types.
struct ReadCell {
  QString text;
  QString type;  // the cell's t attribute: "s" for a shared string, "inlineStr", "" for a number
};
struct ReadSheet {
  QString name;
  bool rightToLeft = false;
  std::map<std::pair<int, int>, ReadCell> cells;  // (row, column) from 0
  int rows() const {
    int last = -1;
    for (const auto& [at, cell] : cells) last = std::max(last, at.first);
    return last + 1;
  }
  QStringList row(int r) const {
    QStringList out;
    for (const auto& [at, cell] : cells) {
      if (at.first != r) continue;
      while (out.size() < at.second) out << QString();
      out << cell.text;
    }
    return out;
  }
};

inline QByteArray zipEntry(zip_t* archive, const char* name) {
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (!file) return {};
  QByteArray out;
  char buffer[8192];
  for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) out.append(buffer, int(n));
  zip_fclose(file);
  return out;
}

inline std::pair<int, int> cellRef(const QString& ref) {
  int column = 0, i = 0;
  for (; i < ref.size() && ref[i].isLetter(); ++i) column = column * 26 + (ref[i].unicode() - 'A' + 1);
  return {ref.mid(i).toInt() - 1, column - 1};
}

// A shared string's text as a spreadsheet program shows it: "_xHHHH_" is the escape of that
// UTF-16 unit, "_x005F_" of the underscore that starts an escape-like text.
inline QString unescapeXstring(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size();) {
    bool hex = false;
    const ushort unit = i + 7 <= text.size() && text.mid(i, 2) == QLatin1String("_x") && text[i + 6] == QLatin1Char('_')
                            ? text.mid(i + 2, 4).toUShort(&hex, 16)
                            : 0;
    if (hex) {
      out += QChar(unit);
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

inline std::vector<ReadSheet> readWorkbook(const QString& path) {
  std::vector<ReadSheet> sheets;
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return sheets;
  QStringList shared;
  QXmlStreamReader strings(zipEntry(archive, "xl/sharedStrings.xml"));
  while (!strings.atEnd()) {
    if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == QLatin1String("si")) shared << QString();
    if (strings.isStartElement() && strings.name() == QLatin1String("t")) shared.last() += unescapeXstring(strings.readElementText());
  }
  QXmlStreamReader book(zipEntry(archive, "xl/workbook.xml"));
  while (!book.atEnd())
    if (book.readNext() == QXmlStreamReader::StartElement && book.name() == QLatin1String("sheet"))
      sheets.push_back({book.attributes().value(QLatin1String("name")).toString(), false, {}});
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    QXmlStreamReader sheet(zipEntry(archive, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1).toUtf8().constData()));
    std::pair<int, int> at;
    QString type;
    while (!sheet.atEnd()) {
      if (sheet.readNext() != QXmlStreamReader::StartElement) continue;
      if (sheet.name() == QLatin1String("sheetView"))
        sheets[i].rightToLeft = sheet.attributes().value(QLatin1String("rightToLeft")) == QLatin1String("1");
      if (sheet.name() == QLatin1String("c")) {
        at = cellRef(sheet.attributes().value(QLatin1String("r")).toString());
        type = sheet.attributes().value(QLatin1String("t")).toString();
      }
      if (sheet.name() == QLatin1String("v")) {
        const QString v = sheet.readElementText();
        sheets[i].cells[at] = {type == QLatin1String("s") ? shared.value(v.toInt()) : v, type};
      }
      if (sheet.name() == QLatin1String("f")) sheets[i].cells[at] = {sheet.readElementText(), QStringLiteral("formula")};
    }
  }
  zip_close(archive);
  return sheets;
}

}  // namespace wbtest
