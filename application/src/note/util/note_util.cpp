/*
 * Turns a note's stored colour and text into what a card shows, and opens a file from a code
 * linked in the text. A stored colour passes through getColor, which replaces retired shades, and
 * the result suits getBackColor and getTitleColor, which consult one shared table of day and night
 * pairs under FColors::nightMode. Text is cut into plain and link runs by linkText, linkHtml
 * renders those runs, and a link's text in the form "#12" is what showFileByLink accepts.
 */
#include "app/note/util/note_util.h"

#include <array>

#include "app/common/util/hex_color.h"
#include "app/common/util/utility.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/file/details/model/file_details_open_model.h"
#include "local_database/util/util.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

// The palette member points at the FColors value instead of copying it, so the static table yields
// whatever that colour holds at the moment of the call.
struct NoteVariant {
  const char* day;
  const char* night;
  QColor* palette;
};

const std::array<NoteVariant, 11>& noteVariants() {
  static const std::array<NoteVariant, 11> table = {{
      {"#f9afa8", "#76172d", &FColors::noteColor1},
      {"#f29f75", "#692a18", &FColors::noteColor2},
      {"#fff8b9", "#7c4a03", &FColors::noteColor3},
      {"#e2f6d3", "#264d3b", &FColors::noteColor4},
      {"#b4ded4", "#0c635d", &FColors::noteColor5},
      {"#d3e4ec", "#256476", &FColors::noteColor6},
      {"#afccdc", "#274255", &FColors::noteColor7},
      {"#d3bfdb", "#482e5b", &FColors::noteColor8},
      {"#f5e2dc", "#6d394f", &FColors::noteColor9},
      {"#e9e3d3", "#4b443a", &FColors::noteColor10},
      {"#efeff1", "#232428", &FColors::noteColor11},
  }};
  return table;
}

bool noteSameText(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

// An absent colour becomes "#274255", the night shade of the seventh pair, which getBackColor
// turns into noteColor7 by day. Either of the first two shades in a row of older is replaced by
// the third, a day shade of noteVariants: "#80DEEA" gives "#b4ded4". Other values come back in
// lower case.
QString getColor(const std::optional<QString>& stored) {
  if (!stored) return QStringLiteral("#274255");
  const QString color = stored->toLower();
  static const std::array<std::array<const char*, 3>, 6> older = {{
      {"#b2ebf2", "#80deea", "#b4ded4"},
      {"#bbdefb", "#90caf9", "#afccdc"},
      {"#e1bee7", "#ce93d8", "#d3bfdb"},
      {"#c8e6c9", "#a5d6a7", "#e2f6d3"},
      {"#ffcdd2", "#ef9a9a", "#f9afa8"},
      {"#fff9c4", "#fff59d", "#fff8b9"},
  }};
  for (const auto& row : older)
    if (noteSameText(color, row[0]) || noteSameText(color, row[1])) return QLatin1String(row[2]);
  return color;
}

QString getColor(const std::optional<std::string>& stored) {
  return getColor(stored ? std::optional<QString>(QString::fromStdString(*stored)) : std::nullopt);
}

QColor getBackColor(const QString& color) {
  for (const NoteVariant& v : noteVariants()) {
    // The variant of the palette not shown stands for the same number in the shown one.
    if (noteSameText(color, FColors::nightMode ? v.day : v.night)) return *v.palette;
  }
  // A shade already belonging to the shown palette matches no row above and is parsed as it
  // stands: by day "#f9afa8" is used directly, by night it becomes noteColor1. Text that doesn't
  // parse falls back to noteColor7.
  if (const auto parsed = HexColor::fromHex(color)) return *parsed;
  return FColors::noteColor7;
}

// The title takes the shade opposite to the card's: by day both "#f9afa8" and "#76172d" give
// "#76172d".
QColor getTitleColor(const QString& color) {
  for (const NoteVariant& v : noteVariants()) {
    if (noteSameText(color, v.day) || noteSameText(color, v.night))
      return QColor(QLatin1String(FColors::nightMode ? v.day : v.night));
  }
  // A colour of no palette (an older client's, a light one by night): white or black, whichever
  // reads on the card.
  const QColor ground = getBackColor(color);
  const QColor white(Qt::white), black(Qt::black);
  // Equal contrast goes to white.
  return UtilityLookups::contrastRatio(white, ground) >= UtilityLookups::contrastRatio(black, ground) ? white : black;
}

// A link is '#' followed directly by at least one ASCII digit: "a #12b" gives "a ", the link "#12"
// and "b". In "##5" the first '#' stays plain.
std::vector<TextRun> linkText(const QString& text) {
  const QString fixed = QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
  std::vector<TextRun> runs;
  QString plain;
  const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  qsizetype i = 0;
  while (i < fixed.size()) {
    if (fixed[i] == QLatin1Char('#') && i + 1 < fixed.size() && isDigit(fixed[i + 1])) {
      qsizetype end = i + 1;
      while (end < fixed.size() && isDigit(fixed[end])) ++end;
      if (!plain.isEmpty()) runs.push_back({plain, false});
      plain.clear();
      runs.push_back({fixed.mid(i, end - i), true});
      i = end;
    } else {
      plain += fixed[i];
      ++i;
    }
  }
  // Empty text still yields one empty plain run, so the result has at least one element.
  if (!plain.isEmpty() || runs.empty()) runs.push_back({plain, false});
  return runs;
}

QString linkHtml(const std::vector<TextRun>& runs, const QColor& plain, const QColor& link) {
  QString html = QStringLiteral("<span style=\"font-size:18px;color:%1\">").arg(plain.name());
  for (const TextRun& run : runs) {
    // Escaping must come before the line breaks are replaced, or the inserted <br> would be
    // escaped too. "\r\n" is replaced ahead of "\n" so that no stray "\r" is left.
    QString escaped = run.text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
    if (run.isLink)
      html += QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none\">%3</a>").arg(escaped, link.name(), escaped);
    else
      html += escaped;
  }
  return html + QStringLiteral("</span>");
}

void showFileByLink(QWidget* context, repository::ApplicationRepository& repository, const QString& link) {
  QString code = link;
  // The lookup takes the code without its '#'. A code that matches no file ends quietly, with no
  // page pushed.
  code.remove(QLatin1Char('#'));
  const auto file = repository.fileRepository().findByCode(code.toStdString());
  if (!file) return;
  const QString params = FileDetailsOpenModel::forFile(file->id).toJsonText();
  Utility::pushPage(context, QStringLiteral("file_details"), {{QStringLiteral("params"), params}});
}

}  // namespace app
