#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

#include "app/common/common_export.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

// Stored note and task colours: a "#" and six hex digits, saved as the variant of the palette that
// was active then, or a colour of the older palette.

// None becomes "#274255"; older palette colours become their current ones; lower case.
FOLVAN_APP_EXPORT QString getColor(const std::optional<QString>& stored);
FOLVAN_APP_EXPORT QString getColor(const std::optional<std::string>& stored);
// The card background: a note colour in the active palette's variant of its number, any other
// colour as it stands; a text that is no colour at all shows as colour 7.
FOLVAN_APP_EXPORT QColor getBackColor(const QString& color);
// Dark titles on light cards and light ones on dark cards: the other variant of a note colour;
// white on any other colour.
FOLVAN_APP_EXPORT QColor getTitleColor(const QString& color);

// A piece of a note text: plain, or a file-code link ("#" and its digits).
struct FOLVAN_APP_EXPORT TextRun {
  QString text;
  bool isLink = false;
  bool operator==(const TextRun&) const = default;
};
// The text's digits made ASCII, then cut into plain runs and file-code links in text order; an
// empty text gives one empty plain run.
FOLVAN_APP_EXPORT std::vector<TextRun> linkText(const QString& text);
// The runs as rich text for a label: plain runs in `plain`, links in `link` (blue unless given)
// and underlined-free, each link's address its own text, size 18.
FOLVAN_APP_EXPORT QString linkHtml(const std::vector<TextRun>& runs, const QColor& plain,
                                   const QColor& link = QColor(0x21, 0x96, 0xF3));
// Opens the details page of the visible file with that code ("#" signs removed); nothing when
// there is none.
FOLVAN_APP_EXPORT void showFileByLink(QWidget* context, repository::ApplicationRepository& repository,
                                      const QString& link);

}  // namespace app
