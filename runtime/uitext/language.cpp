// Language and code-page set-up of this single-language (Ukrainian, cp1251) build.
#include "runtime/uitext/uitext.h"

#include "platform/helpers.h"

namespace {
// The build's code-page and character-set words. A multi-language build ("mul")
// reads its texts from a language table; this build has its texts built in.
const char* const kCodePageWord = "codepage=1251";
const char* const kCharsetWord = "charset=204";

// The number after "name=" in a build word; a word that is no number gives 0.
qint32 WordNumber(const char* word)
{
    const QString w = QString::fromLatin1(word);
    const qsizetype eq = w.indexOf(u'=');
    bool ok = false;
    const qint32 v = w.mid(eq + 1).toInt(&ok);
    return ok ? v : 0;
}
} // namespace

void SetProgramNameTexts()
{
    if (IsMainProgram) {
        AppTitle = QStringLiteral("Orvanta");
        AboutTexts[3] = QStringLiteral("Orvanta для Windows");
    } else {
        AppTitle = QStringLiteral("Ovx Prof");
        AboutTexts[3] = QStringLiteral("Переглядач шляху радіосигналу в Orvanta");
    }
}

void SetMainProgram()
{
    IsMainProgram = true;
    SetProgramNameTexts();
}

qint32 ProgramCodePage = 0;
qint32 ProgramCharset = 0;
bool UnicodeUi = false;
QString AppTitle;
bool IsMainProgram = false;
qint16 LanguageIndex = 0;
QStringList LanguageNames;
QStringList LanguageTexts;
QString AboutTexts[4];
QString DegreeSign;
QString MicrovoltUnit;
UiFontRecord SmallFont;
QString TempDir;

void InitLanguage()
{
    if (ProgramCodePage != 0)
        return;
    ProgramCodePage = WordNumber(kCodePageWord);
    ProgramCharset = WordNumber(kCharsetWord);
    if (ProgramCodePage == 936 || ProgramCodePage == 950)
        SmallFont = {QStringLiteral("Arial"), 10};
    else
        SmallFont = {QStringLiteral("Small Fonts"), 7};
    LanguageIndex = 0;
    LanguageNames.clear();
    LanguageTexts.clear();

    UnicodeUi = ProgramCodePage != kSystemCodePage ? true : IsWine();

    SetProgramNameTexts();
    // The credits: the author after the About window's "Автор програми: ", and
    // the splash's credit line.
    AboutTexts[0] = QStringLiteral("команда Orvanta");
    AboutTexts[1] = QStringLiteral("Автор програми: команда Orvanta");
    AboutTexts[2] = QStringLiteral("Вільна програма для розрахунку поширення радіохвиль і побудови карт");

    DegreeSign = HexText(QStringLiteral("00B0"));
    MicrovoltUnit = HexText(QStringLiteral("043C043A0412"));
}

QString LanguageText(int n)
{
    if (n < 1 || n >= LanguageTexts.size())
        return {};
    return LanguageTexts.at(n);
}
