// The words of a set's save and of its recovery that the callers share: what
// a folder that cannot be locked, another save met, files kept or met on the
// way, and a record refused are told as.
#include "saving/saving.h"
#include "saving/shared.h"

// Builds the sentences a user reads about a set's save or recovery; nothing here touches the disk.
// Each function puts the caller's findings (reasons, hosts, names, pairs of a place and the name
// its file is kept under) into fixed text and returns it, leaving the telling to the caller. The
// functions do not call one another, and the only state kept between calls is the list of folders
// already told about weaker renames. Those that may have nothing to tell return an empty string.
QString FilesTogetherUnlockedText(const QString& reason)
{
    return QStringLiteral("Теку набору не вдається заблокувати (%1): інший примірник програми може зберегти набір "
                          "у той самий час.")
        .arg(reason);
}

QString FilesTogetherNotLockedText(const QString& reason)
{
    return QStringLiteral("Набір не збережено: теку набору не вдається заблокувати від інших примірників програми (%1). "
                          "Жоден файл набору не змінено.")
        .arg(reason);
}

QString FilesTogetherUnseenSaveText(const QString& hosts)
{
    // Whole minutes, rounded down: 150 s would be told as 2.
    const QString minutes = QString::number(kUnlockedLeftoverAgeS / 60);
    // The hosts bring their own space and brackets, so an empty list leaves no gap after the word
    // before %1. Both values go in by one arg call, which fills both places of %2 and leaves a
    // "%2" inside a host's name as it is.
    return QStringLiteral("Поруч із набором є файли іншого збереження, а теку не вдалося заблокувати, тож звідси не "
                          "видно, чи воно ще триває: це або збереження з іншого комп’ютера%1, або збереження, перерване "
                          "менш ніж %2 хв тому. Це збереження нічого не змінило. Якщо набір більше ніде не зберігають, "
                          "збережіть його ще раз за %2 хв: файли перерваного збереження тоді буде прибрано.")
        .arg(hosts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(hosts), minutes);
}

QString FilesTogetherBusyText()
{
    return QStringLiteral("Набір зараз зберігає або відновлює інший примірник програми; спробуйте ще раз за хвилину.");
}

// In each pair the first name is the member's place, the second the name its file is kept under.
// The sentences come out as copied, displaced, kept, which is not the order of the parameters;
// three empty lists give an empty string.
QString FilesTogetherKeptText(const QList<QPair<QString, QString>>& kept,
                              const QList<QPair<QString, QString>>& displaced,
                              const QList<QPair<QString, QString>>& copied)
{
    QStringList said;
    for (const auto& [place, as] : copied)
        said << QStringLiteral("На місці %1 опинився файл, що не є ні попереднім, ні новим файлом набору, а "
                               "попереднього файлу вже немає: цей файл залишено на місці, а його копію збережено як %2.")
                    .arg(place, as);
    for (const auto& [place, as] : displaced)
        said << QStringLiteral("Файл, що стояв на місці %1, збережено як %2, а попередній файл повернуто.").arg(place, as);
    for (const auto& [place, as] : kept)
        said << QStringLiteral("Файл %1, якого до перерваного збереження не було, прибрано з набору і збережено як %2.")
                    .arg(place, as);
    return said.join(QLatin1Char(' '));
}

QString FilesTogetherWeakerText(const QString& folder, bool plainRenames, bool placeEmptied)
{
    // Tested before the folder is marked, so a save with nothing to tell does not use up the
    // folder's one notice.
    if (!plainRenames && !placeEmptied)
        return {};
    // Said once for each folder while the program runs: it is the folder's file
    // system, the same at every save.
    static together::ToldFolders told;
    // First also marks the folder, so the text returned here must be shown: a second call gets an
    // empty string, even if it brings the other flag.
    if (!told.First(folder))
        return {};
    QStringList unpromised;
    if (plainRenames)
        unpromised << QStringLiteral("що файл, який інша програма поклала на місце файлу набору саме в ту мить, коли "
                                     "його переносять, не буде замінено");
    if (placeEmptied)
        unpromised << QStringLiteral("що файл набору жодної миті не зникає зі свого місця (програма, що відкриває його "
                                     "саме тоді, може його не знайти)");
    // With both flags set, the two clauses are joined by ", ані " into one sentence; with one
    // flag, the clause stands alone.
    return QStringLiteral("Файлова система теки %1 не переносить файли без заміни одним кроком (так буває на флешках "
                          "exFAT чи FAT і на мережевих теках). Набір збережено цілим, але тут не можна обіцяти, %2.")
        .arg(folder, unpromised.join(QStringLiteral(", ані ")));
}

QString FilesTogetherMetText(const QList<QPair<QString, QString>>& displaced)
{
    QStringList said;
    for (const auto& [place, as] : displaced)
        said << QStringLiteral("Файл, що опинився на місці %1 під час заміни, збережено як %2.").arg(place, as);
    return said.join(QLatin1Char(' '));
}

// The number of fields in detail, parted by CR LF, chooses the text: "a\r\nb\r\nc" has three and
// tells that the record was set aside as c; a fourth field is the reason that this failed. A field
// must not hold CR LF itself, or the count shifts.
QString FilesTogetherRefusedText(const QString& detail)
{
    const QStringList parts = detail.split(QStringLiteral("\r\n"));
    if (parts.size() >= 4)
        return QStringLiteral("На місці запису збереження поруч із набором знайдено те, чого не можна виконати як запис (%1: %2), "
                              "і його не вдалося відкласти як %3: %4. Жоден файл не змінено. Приберіть те, що стоїть "
                              "на місці %3, або сам запис.")
            .arg(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
    // value() gives an empty string for a field that is absent, so a shorter detail leaves blanks
    // in the text rather than reading past the list.
    return QStringLiteral("На місці запису збереження поруч із набором знайдено те, чого не можна виконати як запис (%1: %2). "
                          "Жоден файл не змінено: запис відкладено як %3. Перевірте файли набору; якщо запис не ваш, "
                          "видаліть його.")
        .arg(parts.value(0), parts.value(1), parts.value(2));
}
