#include "app/common/values/f_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLoggingCategory>

#include "app/common/values/font_size.h"

Q_LOGGING_CATEGORY(lcFonts, "folvan.app.fonts")

namespace app {

namespace {
const QString kFamily = QStringLiteral("Vazirmatn");
// Emoji a user types (a chat, a note's or channel's title, an owner's name) have no glyph in
// Vazirmatn; Qt's own fallback would pick a monochrome symbol face or none. Tried right after
// the text font, the colour emoji face draws them, modifiers and joined sequences included.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");
}

bool loadFonts() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  bool ok = true;
  for (const char* face : {"Regular", "Medium", "Bold"}) {
    const QString path = QStringLiteral(":/folvan/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(face));
    if (QFontDatabase::addApplicationFont(path) < 0) {
      qCWarning(lcFonts) << "could not register" << path;
      ok = false;
    }
  }
  if (QFontDatabase::families().contains(kEmojiFamily)) {
    QFont::insertSubstitution(kFamily, kEmojiFamily);
  } else {
    qCWarning(lcFonts) << "no colour emoji font installed:" << kEmojiFamily;
  }
  loaded = ok ? 1 : 0;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setFont(appFont(FontSize::small));
  }
  return ok;
}

QFont appFont(int pixelSize, QFont::Weight weight) {
  QFont font(kFamily);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace app
