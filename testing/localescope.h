// A stretch of a test under another locale, for the number texts that must read
// the same in every locale.
#pragma once
#include <QLocale>
#include <QString>

#include <clocale>
#include <string>

namespace testsupport {

// The locales the number texts are checked under: the C locale (decimal point), the
// users' (decimal comma) and one whose own minus sign is not "-" (U+2212 under
// sv_SE). scripts/install-deps generates the last two.
inline const char* const kNumberLocales[] = {"C.UTF-8", "uk_UA.UTF-8", "sv_SE.UTF-8"};

// The C library's locale (LC_ALL) and the toolkit's default locale for the scope,
// both put back when it ends. available() is false, and nothing changed, when the
// system has not generated the locale.
class LocaleScope {
public:
    explicit LocaleScope(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        savedC_ = current ? current : "C";
        savedDefault_ = QLocale();
        if (!std::setlocale(LC_ALL, name))
            return;
        available_ = true;
        // "uk_UA.UTF-8" is the toolkit's "uk_UA", "C.UTF-8" its "C".
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
    }
    ~LocaleScope()
    {
        if (!available_)
            return;
        std::setlocale(LC_ALL, savedC_.c_str());
        QLocale::setDefault(savedDefault_);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool available() const { return available_; }

private:
    std::string savedC_;
    QLocale savedDefault_;
    bool available_ = false;
};

}  // namespace testsupport
