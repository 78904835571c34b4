/*
 * Checks the text VCardFormatter writes for a VCard: line order, name handling, escaping, folding
 * and the revision stamp. Most tests fill a card, format it with the fixed kRevision and split the
 * result with linesOf, then address lines by index: 2 is FN, 3 is N. The folding test joins the
 * pieces with unfold first, since a folded line would shift those indexes. The escape and fold
 * steps are also called directly, for exact edge cases.
 */
#include <QRegularExpression>

#include "app/settings/dialog/vcard_formatter.h"

#include <gtest/gtest.h>

namespace {

using app::VCard;
using app::VCardFormatter;

// The closing CR LF leaves an empty last element after the split, which is dropped: "A\r\nB\r\n"
// gives A and B. If that break were missing, the expectation would fail but the function would go
// on and drop a real line.
QStringList linesOf(const QString& text) {
  EXPECT_TRUE(text.endsWith("\r\n"));
  QStringList lines = text.split("\r\n");
  lines.removeLast();
  return lines;
}

// Undoes the folding: a line break followed by one space joins the lines.
QString unfold(const QString& text) { return QString(text).replace(QStringLiteral("\r\n "), QString()); }

// Single-digit month, hour, minute and second and a two-digit millisecond count make the zero
// padding visible: 03, 09:05:07.042.
const QDateTime kRevision(QDate(2026, 3, 21), QTime(9, 5, 7, 42));

TEST(VCardFormatter, WritesTheCardLinesInOrder) {
  VCard card;
  card.firstName = QStringLiteral("علی");
  card.lastName = QStringLiteral("رضایی");
  card.cellPhones = {"09121234567", "09351234567"};
  card.homePhones = {"02122334455"};
  VCardFormatter formatter;
  const QString text = formatter.getFormattedString(card, kRevision);
  EXPECT_EQ(formatter.majorVersion, 3);
  EXPECT_EQ(linesOf(text), (QStringList{
                               "BEGIN:VCARD",
                               "VERSION:3.0",
                               "FN;CHARSET=UTF-8:علی رضایی",
                               "N;CHARSET=UTF-8:رضایی;علی;;;",
                               "TEL;TYPE=CELL:09121234567",
                               "TEL;TYPE=CELL:09351234567",
                               "TEL;TYPE=HOME,VOICE:02122334455",
                               "REV:2026-03-21T09:05:07.042",
                               "END:VCARD",
                           }));
  // No line break other than CR LF.
  EXPECT_EQ(text.count('\n'), text.count("\r\n"));
  EXPECT_EQ(text.count('\r'), text.count("\r\n"));
}

TEST(VCardFormatter, NamesAndSocialProfiles) {
  const struct {
    const char* name;
    QString first, last;
    // With nullopt the expected FN is built from the two names; a given value replaces FN alone,
    // and N still comes from the names.
    std::optional<QString> formatted;
    const char* fn;
    const char* n;
  } cases[] = {
      {"first and last", "F", "L", std::nullopt, "FN;CHARSET=UTF-8:F L", "N;CHARSET=UTF-8:L;F;;;"},
      {"first only", "F", "", std::nullopt, "FN;CHARSET=UTF-8:F", "N;CHARSET=UTF-8:;F;;;"},
      {"last only", "", "L", std::nullopt, "FN;CHARSET=UTF-8:L", "N;CHARSET=UTF-8:L;;;;"},
      {"no names", "", "", std::nullopt, "FN;CHARSET=UTF-8:", "N;CHARSET=UTF-8:;;;;"},
      {"formatted name given", "F", "L", QStringLiteral("Dr. F"), "FN;CHARSET=UTF-8:Dr. F", "N;CHARSET=UTF-8:L;F;;;"},
  };
  // The six lines left in each case are BEGIN, VERSION, FN, N, REV and END.
  for (const auto& c : cases) {
    VCard card;
    card.firstName = c.first;
    card.lastName = c.last;
    card.formattedName = c.formatted;
    const QStringList lines = linesOf(VCardFormatter().getFormattedString(card, kRevision));
    // value() gives an empty string past the end, so output that is too short fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(lines.value(2), c.fn) << c.name;
    EXPECT_EQ(lines.value(3), c.n) << c.name;
    // The default social map writes nothing; no phones, no phone lines.
    EXPECT_EQ(lines.size(), 6) << c.name;
  }

  VCard card;
  card.socialUrls = VCard::getSocialUrls();
  ASSERT_EQ(card.socialUrls.size(), 6);
  EXPECT_EQ(card.socialUrls[4].first, "instagram");
  // Filled in reverse, entry 4 before entry 0, yet the lines are expected in the list's order.
  card.socialUrls[4].second = QStringLiteral("https://instagram.com/a,b");
  card.socialUrls[0].second = QStringLiteral("https://facebook.com/x");
  const QStringList lines = linesOf(VCardFormatter().getFormattedString(card, kRevision));
  EXPECT_EQ(lines.filter("X-SOCIALPROFILE"),
            (QStringList{"X-SOCIALPROFILE;CHARSET=UTF-8;TYPE=facebook:https://facebook.com/x",
                         "X-SOCIALPROFILE;CHARSET=UTF-8;TYPE=instagram:https://instagram.com/a\\,b"}));
}

TEST(VCardFormatter, EscapesBackslashesBreaksCommasAndSemicolons) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\\b,c", "a\\\\b\\,c"},
      {"x;y", "x\\;y"},
      {"one\ntwo", "one\\ntwo"},
      {"one\r\ntwo\rthree", "one\\ntwo\\nthree"},
      {"\\n", "\\\\n"},  // a written backslash-n stays apart from a real line break
  };
  for (const auto& c : cases) EXPECT_EQ(VCardFormatter::escape(c.in), c.out) << c.in.toStdString();

  // The same rules through a whole card: the comma inside the last name is escaped, while the
  // semicolons that separate the parts of N stay bare.
  VCard card;
  card.lastName = QStringLiteral("a\\b,c");
  card.formattedName = QStringLiteral("line one\nline two");
  const QStringList lines = linesOf(VCardFormatter().getFormattedString(card, kRevision));
  EXPECT_EQ(lines[2], "FN;CHARSET=UTF-8:line one\\nline two");
  EXPECT_EQ(lines[3], "N;CHARSET=UTF-8:a\\\\b\\,c;;;;");
}

TEST(VCardFormatter, LongLinesFoldWithinSeventyFiveOctetsAndUnfoldBack) {
  VCard card;
  card.firstName = QString(60, QChar(0x0628));  // 60 Persian letters, two octets each
  card.lastName = QStringLiteral("Smith");
  const QString text = VCardFormatter().getFormattedString(card, kRevision);
  // Splitting without unfolding measures each physical piece, with the leading space of a
  // continuation counted. The limit is in UTF-8 octets, not characters.
  for (const QString& physical : text.split("\r\n")) {
    EXPECT_LE(physical.toUtf8().size(), 75) << physical.toStdString();
    // Every piece is whole UTF-8: nothing was cut inside a letter.
    EXPECT_FALSE(physical.contains(QChar::ReplacementCharacter));
  }
  const QStringList logical = linesOf(unfold(text));
  EXPECT_EQ(logical[2], "FN;CHARSET=UTF-8:" + card.firstName + " Smith");
  EXPECT_EQ(logical[3], "N;CHARSET=UTF-8:Smith;" + card.firstName + ";;;");
  // FN takes 17 + 120 + 6 = 143 octets and N takes 145, so both must fold.
  EXPECT_GT(text.count("\r\n "), 1);

  // Octet-exact edges: 75 stays whole, 76 folds once; a three-octet letter straddling the
  // limit moves whole to the next line.
  EXPECT_EQ(VCardFormatter::fold(QByteArray(75, 'a')), QByteArray(75, 'a'));
  EXPECT_EQ(VCardFormatter::fold(QByteArray(76, 'a')), QByteArray(75, 'a') + "\r\n a");
  const QByteArray euro = QStringLiteral("€").toUtf8();
  // 74 + 3 = 77 octets: one octet still fits on the first line, but filling it would split the
  // letter.
  const QByteArray folded = VCardFormatter::fold(QByteArray(74, 'a') + euro);
  EXPECT_EQ(folded, QByteArray(74, 'a') + "\r\n " + euro);
}

TEST(VCardFormatter, MajorVersionAndRevisionOfNow) {
  VCard card;
  EXPECT_EQ(card.getMajorVersion(), 3);
  // A version that is not a number counts as 4.
  card.version = "x";
  EXPECT_EQ(card.getMajorVersion(), 4);
  card.version = "3.0";
  const QString text = VCardFormatter().getFormattedString(card);
  const QRegularExpression rev("\r\nREV:(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\r\nEND:VCARD\r\n$");
  const auto match = rev.match(text);
  ASSERT_TRUE(match.hasMatch()) << text.toStdString();
  // The stamp carries no zone, so it is parsed as local time; one written in UTC would miss the
  // five-second window wherever the local offset is not zero.
  const QDateTime written = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
  EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTime())), 5);
}

}  // namespace
