#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// A postal address; cards carry two but none is written out.
struct MailingAddress {
  QString label;
  QString street, city, stateProvince, postalCode, countryRegion;
  explicit MailingAddress(QString label = {}) : label(std::move(label)) {}
};

// A picture of the contact; not written out.
struct Photo {
  QString url;
  QString fileType;
};

// One contact card of the phone-book export.
struct FOLVAN_APP_EXPORT VCard {
  using SocialUrls = QList<QPair<QString, QString>>;  // network name, profile address; in order

  QString version = QStringLiteral("3.0");
  QString firstName;
  QString lastName;
  std::optional<QString> formattedName;
  QStringList cellPhones;
  QStringList homePhones;
  MailingAddress homeAddress{QStringLiteral("HOME")};
  MailingAddress workAddress{QStringLiteral("WORK")};
  Photo photo;
  Photo logo;
  SocialUrls socialUrls = getSocialUrls();

  // facebook, linkedin, twitter, flickr, instagram and youtube, each without an address.
  static SocialUrls getSocialUrls();
  // The number before the first "." of the version, or 4 when there is none.
  int getMajorVersion() const;
};

// Writes a card as vCard text (RFC 2426 forms for version 3), every line ended by CR LF and
// folded at 75 octets.
class FOLVAN_APP_EXPORT VCardFormatter {
 public:
  QString getFormattedString(const VCard& card);
  // The same, with REV set to the given local time.
  QString getFormattedString(const VCard& card, const QDateTime& revision);

  // A value with its backslashes, line breaks, commas and semicolons escaped.
  static QString escape(const QString& value);
  // A content line cut into lines of at most 75 octets; continuations start with a space.
  static QByteArray fold(const QByteArray& line);

  int majorVersion = 3;
};

}  // namespace app
