#pragma once

// A file's amounts and metres as a user must find them outside the details page too, and the
// readers that take them back out of the program's two documents: the printed sheet through
// pdftotext, the files workbook through its XML (workbook_reader.h). Shared by the test of each
// trade's values and the working day's road.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "local_database/models/file_model.h"
#include "local_database/util/util.h"
#include "testsupport/scoped_home.h"
#include "workbook_reader.h"

#include <gtest/gtest.h>

namespace e2e {

// A value of a file under the title the form gives it.
struct ShownValue {
  QString title;
  std::string value;
  bool money = false;
};

// The two amounts of the file's trade and the metres of its property, as the form titles them.
inline std::vector<ShownValue> amountsAndMetres(const localdb::FileModel& file) {
  const std::int64_t trade = file.tradeType();
  std::vector<ShownValue> out;
  if (trade == 2) {
    out = {{QStringLiteral("مبلغ رهن"), file.getPartPrice(), true}, {QStringLiteral("مبلغ اجاره"), file.getWholePrice(), true}};
  } else if (trade == 3) {
    out = {{QStringLiteral("مبلغ بلاعوض"), file.getPartPrice(), true}, {QStringLiteral("مبلغ مشارکت"), file.getWholePrice(), true}};
  } else {
    out = {{QStringLiteral("قیمت هر متر"), file.getPartPrice(), true}, {QStringLiteral("قیمت کل"), file.getWholePrice(), true}};
  }
  const std::int64_t property = file.file()->propertyType;
  // Flats, offices and suites are measured by what is built, every other kind by its land.
  if (property == 50 || property == 54 || property == 68) out.push_back({QStringLiteral("متراژ بنا"), file.getBuildingLength()});
  else out.push_back({QStringLiteral("متراژ زمین"), file.getArea()});
  return out;
}

// Whether every amount and the metres are set (not empty, not zero).
inline bool hasAmountsAndMetres(const localdb::FileModel& file) {
  for (const ShownValue& s : amountsAndMetres(file))
    if (s.value.empty() || s.value == "0") return false;
  return true;
}

// The value as the details page and the printed sheet write it: amounts in groups of three.
inline QString groupedValue(const ShownValue& s) {
  const std::string text = s.money ? localdb::Util::putComma(std::nullopt, s.value) : s.value;
  return QString::fromStdString(text);
}

// Whether `text` holds `value` as a whole number: not as a piece of a longer one (an area of 61
// inside a mobile number or a price).
inline bool holdsNumber(const QString& text, const QString& value) {
  const QRegularExpression whole(QStringLiteral("(?<![\\d,.])") + QRegularExpression::escape(value) +
                                 QStringLiteral("(?![\\d,.])"));
  return text.contains(whole);
}

// The text of a PDF as pdftotext reads it; empty when it could not be read.
inline QString pdfText(const QString& pdf) {
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  if (!text.waitForFinished(60000) || text.exitStatus() != QProcess::NormalExit || text.exitCode() != 0) {
    ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString() << ": " << text.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(text.readAllStandardOutput());
}

// A home folder of the test's own while it lives, with its Documents made.
using testsupport::ScopedHome;

// With the spreadsheet dialog open: its "خروجی اکسل فایلها" pressed, the export waited for, and
// the one workbook it wrote under `documents`/files; empty after a test failure.
inline QString exportFilesWorkbook(E2eApp& app, const QString& documents) {
  if (!app.waitFor([&] { return app.find<QWidget>(QStringLiteral("excelFiles")) != nullptr; }) ||
      !app.click(QStringLiteral("excelFiles"))) {
    ADD_FAILURE() << "the spreadsheet dialog shows no files export";
    return {};
  }
  if (!app.waitFor([&] { return app.find<QWidget>(QStringLiteral("excelOpen")) != nullptr; }, 60000)) {
    ADD_FAILURE() << "the files export did not finish";
    return {};
  }
  const QDir written(documents + QStringLiteral("/files"));
  const QStringList books = written.entryList({QStringLiteral("files_*.xlsx")}, QDir::Files);
  if (books.size() != 1) {
    ADD_FAILURE() << "workbooks written: " << books.join(QLatin1Char(' ')).toStdString();
    return {};
  }
  return written.filePath(books.front());
}

// The row of the file with `code` in any sheet of the workbook, by its column titles; empty
// when no sheet lists it.
inline std::map<QString, QString> workbookRow(const std::vector<wbtest::ReadSheet>& sheets, const QString& code) {
  std::map<QString, QString> row;
  for (const auto& sheet : sheets) {
    const QStringList header = sheet.row(0);
    for (int r = 1; r < sheet.rows(); ++r) {
      const QStringList cells = sheet.row(r);
      if (cells.value(0) != code) continue;
      for (int c = 0; c < header.size(); ++c) row[header[c]] = cells.value(c);
    }
  }
  return row;
}

// What the workbook's row of a file must hold: its amounts and metres as stored (no grouping),
// its address, its city and its owner.
inline std::vector<ShownValue> workbookValues(const localdb::FileModel& file) {
  std::vector<ShownValue> wanted = amountsAndMetres(file);
  for (ShownValue& s : wanted) s.money = false;
  wanted.push_back({QStringLiteral("آدرس"), file.getAddress()});
  wanted.push_back({QStringLiteral("شهر"), file.getCityName()});
  wanted.push_back({QStringLiteral("نام مالک"), file.getCustomerName()});
  return wanted;
}

}  // namespace e2e
