// Every picture and icon the pages name is compiled into the library: a name that is not there
// draws nothing (a picker without its tick, a button without its mark) and no other test sees it.
// The sources are read as written: resource paths (":/..."), and the icon names given to the
// icon painter or to an icon field, parameter or list.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "app/common/values/f_icons.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>

namespace resourcesnamed {

struct Named {
  QString name;
  QString where;  // file:line
};

// The application's own sources, with their text.
std::vector<std::pair<QString, QString>> sources() {
  std::vector<std::pair<QString, QString>> out;
  const QString root = QString::fromStdString(testsupport::sourceDir()) + QStringLiteral("/application/");
  for (const char* folder : {"src", "include"}) {
    QDirIterator it(root + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      out.emplace_back(file.fileName().mid(root.size()), QString::fromUtf8(file.readAll()));
    }
  }
  return out;
}

QString where(const QString& file, const QString& text, qsizetype at) {
  return file + QLatin1Char(':') + QString::number(text.left(at).count(QLatin1Char('\n')) + 1);
}

// A literal resource path; templates ("%1") are filled by code that names its parts elsewhere.
std::vector<Named> resourcePaths(const std::vector<std::pair<QString, QString>>& files) {
  static const QRegularExpression path(QStringLiteral("\"(:/[^\"%]+)\""));
  std::vector<Named> out;
  for (const auto& [file, text] : files)
    for (auto it = path.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      out.push_back({m.captured(1), where(file, text, m.capturedStart())});
    }
  return out;
}

// An icon name written as an argument of the icon painter, or given to something named after an
// icon (`icon = "..."`, `placeholderIcon = ...`, `new IconLabel("...", ...)`, `icons[] = {...}`):
// a lower-case word or words joined by hyphens, standing alone as an argument or a value.
std::vector<Named> iconNames(const std::vector<std::pair<QString, QString>>& files) {
  static const QRegularExpression context(
      QStringLiteral("FIcons::(?:paint|pixmap)\\(|\\b\\w*[iI]cons?\\w*(?:\\[\\])?\\s*(?:=|\\(|\\{)"));
  // Alone: after "(", "," "{" or an assignment's "=", before ")", ",", "}" or ";" (not a
  // comparison's or a condition's operand, nor the key of a {key, value} pair).
  static const QRegularExpression literal(QStringLiteral(
      "(?:(?<!QStringLiteral|QLatin1String|fromLatin1)[(,{]|(?<![=!<>])=)\\s*(?:QStringLiteral\\(|QLatin1String\\(|QString::fromLatin1\\()?"
      "\"([a-z][a-z0-9]*(?:-[a-z0-9]+)*)\"\\)?+\\s*(?:[)};]|,(?!\\s*(?:QStringLiteral\\()?\"[^\"]*\"\\)?\\s*\\}))"));
  std::vector<Named> out;
  for (const auto& [file, text] : files)
    for (auto it = context.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      // The statement the context starts.
      const qsizetype end = text.indexOf(QLatin1Char(';'), m.capturedEnd());
      const qsizetype from = m.capturedEnd() - 1;
      const QString statement = text.mid(from, (end < 0 ? text.size() : end + 1) - from);
      for (auto lit = literal.globalMatch(statement); lit.hasNext();) {
        const auto l = lit.next();
        out.push_back({l.captured(1), where(file, text, from + l.capturedStart(1))});
      }
    }
  return out;
}

}  // namespace resourcesnamed

namespace {

using namespace resourcesnamed;

TEST(ResourcesNamed, EveryPictureAndIconThePagesNameIsInTheResources) {
  const auto files = sources();
  ASSERT_GT(files.size(), 100u) << "the application's sources were not found";

  const std::vector<Named> paths = resourcePaths(files);
  EXPECT_FALSE(paths.empty());
  for (const Named& p : paths) EXPECT_TRUE(QFile::exists(p.name)) << p.name.toStdString() << " named at " << p.where.toStdString();

  const std::vector<Named> icons = iconNames(files);
  QSet<QString> distinct;
  for (const Named& i : icons) {
    distinct.insert(i.name);
    EXPECT_TRUE(app::FIcons::exists(i.name)) << "icon \"" << i.name.toStdString() << "\" named at "
                                             << i.where.toStdString();
  }
  // The reading finds the names the pages give, not a handful.
  EXPECT_GT(distinct.size(), 80);
}

}  // namespace
