// The leading number of a text, as settings, files and sentences write numbers.
#pragma once
#include <QString>

// The leading decimal number of a text ("." decimal point, blanks before it
// skipped, an exponent taken when digits follow it, as far as it goes; 0 when
// there is none).
double LeadingNumber(const QString& text);
// The same, except that digits too large for a number (1e400) answer NaN instead
// of 0, for a reader that ends at a line it cannot read.
double LeadingNumberOrNaN(const QString& text);
