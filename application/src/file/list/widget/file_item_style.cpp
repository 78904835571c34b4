#include "app/file/list/widget/file_item_style.h"

#include <QString>

#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "local_database/entities/file_item_template.h"

namespace app::fileitem {

namespace {

const QColor kGrey100(0xF5, 0xF5, 0xF5);
const QColor kGrey200(0xEE, 0xEE, 0xEE);
const QColor kBlueGrey50(0xEC, 0xEF, 0xF1);
const QColor kBlueGrey100(0xCF, 0xD8, 0xDC);
const QColor kBlueGrey200(0xB0, 0xBE, 0xC5);
const QColor kBlueGrey800(0x37, 0x47, 0x4F);
const QColor kBlueGrey900(0x26, 0x32, 0x38);
const QColor kNightCard(0x22, 0x2E, 0x3A);
const QColor kNightDividerHalf(0x0E, 0x16, 0x23, 0x80);

std::shared_ptr<localdb::FileItemTemplate> currentTemplate() {
  if (!Statics::currentSettings) return nullptr;
  return Statics::currentSettings->fileItemTemplate.target();
}

// A missing settings record counts as a new one, whose flag is set.
bool fileColor() { return !Statics::currentSettings || Statics::currentSettings->fileColor; }

// The template's colour text for one field, or the default template's when it is missing or
// cannot be read.
QString templateText(std::string localdb::FileItemTemplate::*field) {
  static const localdb::FileItemTemplate defaults;
  const QString fallback = QString::fromStdString(defaults.*field);
  const auto chosen = currentTemplate();
  if (!chosen) return fallback;
  const QString text = QString::fromStdString((*chosen).*field);
  const auto parsed = HexColor::fromHex(text);
  return parsed && (text.size() == 6 || text.size() == 7) ? text : fallback;
}

QColor templateColor(std::string localdb::FileItemTemplate::*field) {
  return HexColor::fromHex(templateText(field)).value_or(QColor(Qt::black));
}

QColor scaled(const QString& text, double factor) { return UtilityLookups::manipulateColor(text, factor); }

bool night() { return FColors::nightMode; }

}  // namespace

double itemRadius() {
  const auto chosen = currentTemplate();
  return chosen ? double(chosen->cornerRadius) : 10.0;
}

int itemTitleSize() {
  const auto chosen = currentTemplate();
  return chosen ? int(chosen->titleTextSize) : 18;
}

int itemValueSize() {
  const auto chosen = currentTemplate();
  return chosen ? int(chosen->valueTextSize) : 20;
}

QColor itemTitleColor() { return night() ? kBlueGrey200 : templateColor(&localdb::FileItemTemplate::titleColor); }

QColor itemValueColor() { return night() ? QColor(Qt::white) : templateColor(&localdb::FileItemTemplate::textColor); }

QColor itemSecretTextColor() {
  return night() ? scaled(QStringLiteral("#e1e1e1"), 0.4)
                 : scaled(templateText(&localdb::FileItemTemplate::shade100), 0.9);
}

QColor itemBackColor(bool recycled, bool selected, std::optional<localdb::MatchTagType> tag, int label) {
  if (tag == localdb::MatchTagType::notSuitable) return night() ? kBlueGrey800 : kGrey100;
  if (selected)
    return night() ? scaled(QStringLiteral("#222e3a"), 0.2) : scaled(templateText(&localdb::FileItemTemplate::shade50), 0.8);
  if (recycled) return night() ? kBlueGrey800 : kGrey100;
  if (night()) return kNightCard;
  return fileColor() ? UtilityLookups::getBackColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

QColor itemDividerColor(bool recycled, bool selected, int label) {
  if (selected)
    return night() ? scaled(QStringLiteral("#0e1623"), 0.2)
                   : scaled(templateText(&localdb::FileItemTemplate::shade100), 0.8);
  if (recycled) return night() ? kBlueGrey900 : kGrey200;
  if (night()) return kNightDividerHalf;
  if (fileColor()) return UtilityLookups::getDividerColorRelativeLabel(label);
  QColor half = templateColor(&localdb::FileItemTemplate::shade100);
  half.setAlpha(0x80);
  return half;
}

QColor itemRowBackColorLight(bool recycled, bool selected, int label) {
  if (selected) return night() ? scaled(QStringLiteral("#222e3a"), 0.4) : kBlueGrey100;
  if (recycled) return night() ? scaled(QStringLiteral("#37474f"), 1.2) : kBlueGrey50;
  if (night()) return scaled(QStringLiteral("#222e3a"), 1.2);
  return fileColor() ? UtilityLookups::getBackColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

QColor itemRowBackColorDark(bool recycled, bool selected, int label) {
  if (selected) return night() ? scaled(QStringLiteral("#222e3a"), 0.2) : kBlueGrey200;
  if (recycled) return night() ? kBlueGrey800 : kBlueGrey100;
  if (night()) return kNightCard;
  return fileColor() ? UtilityLookups::getDividerColorRelativeLabel(label)
                     : templateColor(&localdb::FileItemTemplate::shade50);
}

}  // namespace app::fileitem
