#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "app/common/common_export.h"

class QLabel;
class QWidget;

namespace app {

// A label in the application font at `size` and `weight`, its text in `color` (one of FColors'
// mode colours follows the mode).
FOLVAN_APP_EXPORT QLabel* textLabel(const QString& text, int size, const QColor& color, QWidget* parent = nullptr,
                                    QFont::Weight weight = QFont::Normal);

// What an empty list says in its place: centred, wrapped, in the secondary text colour, as the
// conversations list says it; it lets clicks through to the list.
FOLVAN_APP_EXPORT QLabel* emptyListLabel(const QString& text, QWidget* parent = nullptr);

// Why a dialog refused what it was given: centred, wrapped, in the error colour, hidden until
// shown; its line is kept while hidden, so that a card sized as it opens holds it when it shows.
FOLVAN_APP_EXPORT QLabel* refusalLabel(const QString& text, QWidget* parent = nullptr);

}  // namespace app
