#include "platform/leadingnumber.h"

#include <cmath>
#include <limits>

double LeadingNumberOrNaN(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const int start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i, digits = true;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i, digits = true;
    }
    if (!digits)
        return 0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && text[j].isDigit()) {
            while (j < n && text[j].isDigit())
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    if (ok && std::isfinite(v))
        return v;
    // Digits that make no number (1e400): not readable, never 0. One too small
    // to hold (1e-400) is 0 indeed.
    return std::isinf(v) || v != 0 ? std::numeric_limits<double>::quiet_NaN() : 0;
}

double LeadingNumber(const QString& text)
{
    const double v = LeadingNumberOrNaN(text);
    return std::isfinite(v) ? v : 0;
}
