#pragma once

#include <QColor>
#include <QRect>

#include <optional>

#include "app/common/common_export.h"
#include "local_database/enums/match_tag_type.h"

class QPainter;

namespace app {

// The colours, text sizes and corner radius of the file card and the file row. They read the
// night-mode flag, the current settings' item template and its `fileColor` flag at every call,
// so a change of any of them shows at the next paint. Without settings or template the default
// template's values stand in; a template colour that cannot be read takes the default too.
namespace fileitem {

FOLVAN_APP_EXPORT double itemRadius();
FOLVAN_APP_EXPORT int itemTitleSize();
FOLVAN_APP_EXPORT int itemValueSize();
FOLVAN_APP_EXPORT QColor itemTitleColor();
FOLVAN_APP_EXPORT QColor itemValueColor();
// A customer name the user may not see is drawn (smeared) in this colour.
FOLVAN_APP_EXPORT QColor itemSecretTextColor();

// The card's background.
FOLVAN_APP_EXPORT QColor itemBackColor(bool recycled, bool selected, std::optional<localdb::MatchTagType> tag,
                                       int label);
// The card's dividers and the picture placeholder's icon.
FOLVAN_APP_EXPORT QColor itemDividerColor(bool recycled, bool selected, int label);
// The two alternating cell colours of a row.
FOLVAN_APP_EXPORT QColor itemRowBackColorLight(bool recycled, bool selected, int label);
FOLVAN_APP_EXPORT QColor itemRowBackColorDark(bool recycled, bool selected, int label);

// Fills `rect` with rounded corners of `radius` as an antialiased QPainter::drawPath of
// QPainterPath::addRoundedRect draws it, pixel for pixel, but only the four corners go through
// the path rasteriser: the rest is filled as plain rectangles. A card covers a good part of the
// screen, and a path that tall is blended span by span (handed to Qt's painting threads once it
// has more than a few dozen spans), which cost more than the rest of a new card's paint.
// Given a `ground`, the corners' squares are filled with it first, so that `rect` is painted
// whole (as the ground and then the rounded fill over it would paint it).
FOLVAN_APP_EXPORT void fillRoundedRect(QPainter& painter, const QRect& rect, double radius, const QColor& color,
                                       const std::optional<QColor>& ground = std::nullopt);

}  // namespace fileitem
}  // namespace app
