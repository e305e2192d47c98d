/*
 * Formats a date in the system locale's short form, but for a non-English interface it switches to
 * the Russian short form whenever the locale's short pattern spells out month ("MMM") or weekday
 * ("ddd") names.
 */
#include "shell/ShortDate.h"

#include <QLocale>

#include "model/ITranslation.h"
#include "model/Services.h"

QString ShortDateText(const QDate& date) {
  const QLocale locale;
  const ITranslation* lang = Services().LangModule;
  if (lang != nullptr && !lang->IsEnglish() && locale.language() != QLocale::Russian) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd"))) {
      return QLocale(QLocale::Russian, QLocale::Russia).toString(date, QLocale::ShortFormat);
    }
  }
  return locale.toString(date, QLocale::ShortFormat);
}
