#pragma once

#include <QString>

#include "ProgramReference.h"

// A program's manual page in roff (man(7)), made from the reference that
// --help is made from: the same options, defaults and texts.
namespace ManPage {

// `date` is the release's, as YYYY-MM-DD.
QString render(const ProgramReference &reference, const QString &version, const QString &date);

// Text as roff reads it literally: dashes, backslashes and a leading dot or quote.
QString escaped(const QString &text);

} // namespace ManPage
