#pragma once
// The date as the status bar clock and the printed header show it: the user's locale's short
// date. The Russian interface never mixes in a month or weekday name of another language: a
// locale whose short date names them in another language (the bare "C" locale: "12 Dec
// 2026") gives way to the Russian short date ("12.12.2026").
#include <QDate>
#include <QString>

QString ShortDateText(const QDate& date);
