// Every text the updater shows, in one place: the wizard's step texts and results,
// and the three results of the checks the updater adds before it replaces files.
#pragma once
#include <QString>

namespace updatertext {

inline const QString kFormCaption = QStringLiteral("Оновлення Orvanta");
inline const QString kAppTitle = QStringLiteral("OvxFresh");

inline const QString kCancel = QStringLiteral("Скасувати");
inline const QString kFinish = QStringLiteral("Закінчити");
inline const QString kBack = QStringLiteral("< Попереднє");
inline const QString kNext = QStringLiteral("Далі >");

inline const QString kStep0Line1 = QStringLiteral("Будь ласка, закрийте всі екземпляри");
inline const QString kStep0Line2 = QStringLiteral("додатку Orvanta на цьому комп’ютері");
inline const QString kStep0Line3 = QStringLiteral("або підключені через локальну мережу!");

inline const QString kUseSite = QStringLiteral("Використати");
inline const QString kOrPrefix = QStringLiteral(" або в");
inline const QString kNoSitePrefix = QStringLiteral("В");
inline const QString kChooseSite = QStringLiteral("виберіть сайт нижче");
inline const QString kForYourUpdate = QStringLiteral("для вашого оновлення:");

inline const QString kSuccess = QStringLiteral("Оновлення пройшло успішно!");
inline const QString kVersion = QStringLiteral("Версія ");
inline const QString kUnzipFailed = QStringLiteral("Розпакована DLL відсутня або неповне завантаження!");
inline const QString kConnectFailed = QStringLiteral("Не вдалося підключитися до Інтернету...");

// "Закінчити" with no main program in the program folder (%1: its path), after an
// update was installed there, and when none was (a failed connection, a refused
// archive, no update tried).
inline const QString kMainProgramMissing =
    QStringLiteral("У теці програми немає головної програми %1: її не запущено. Перевірте, куди встановлено оновлення.");
inline const QString kMainProgramMissingNothingInstalled =
    QStringLiteral("У теці програми немає головної програми %1: її не запущено. Оновлення не встановлено, "
                   "теку програми не змінено.");

// The updater's own checks: each leaves the program folder as it was.
inline const QString kDigestMissing = QStringLiteral("Файл контрольної суми відсутній: нічого не змінено.");
inline const QString kDigestMismatch = QStringLiteral("Контрольна сума SHA-256 не збігається: нічого не змінено.");
inline const QString kReplaceFailed = QStringLiteral("Не вдалося замінити файли програми: нічого не змінено.");
// %1: the files not back in their place.
inline const QString kReplaceIncomplete =
    QStringLiteral("Не вдалося замінити файли програми, і не вдалося повернути всі попередні: не на своєму місці %1. "
                   "Наступний запуск програми або програми оновлення завершить оновлення або поверне попередні файли.");

// The install waits while another process holds the program folder's lock. Who
// holds it is not known: the lock says only that someone does.
inline const QString kFolderBusy =
    QStringLiteral("Теку програми зараз тримає інший процес (її блокування зайняте: можливо, інша програма "
                   "оновлення або запуск програми, що завершує перерване оновлення). "
                   "Оновлення чекає, доки він її відпустить; «Скасувати» зупиняє очікування.");

// %1: the list of files earlier updates installed, and why it cannot be read.
inline const QString kInstalledListUnreadable =
    QStringLiteral("Не вдається прочитати список файлів, установлених попередніми оновленнями (%1): оновлення не "
                   "встановлено, нічого не змінено. Список не переписано; відновіть його або, якщо він не "
                   "потрібен, приберіть і запустіть оновлення знову.");

// %1: the files kept beside the program files ("ovxukr → ovxukr.ovx-undone", ...).
inline const QString kKeptBeside =
    QStringLiteral("Файли, що опинилися на місці файлів програми під час оновлення, не видалено, а збережено поруч: "
                   "%1. Перевірте їх і видаліть непотрібні.");

// The wait for that process ended with "Скасувати".
inline const QString kFolderWaitCancelled =
    QStringLiteral("Очікування скасовано: оновлення не встановлено, нічого не змінено.");

// %1: why the program folder cannot be locked.
inline const QString kFolderCannotLock =
    QStringLiteral("Теку програми не вдається захистити від інших процесів на час заміни файлів (%1): "
                   "оновлення не встановлено, нічого не змінено.");
// Above step 0 when the program folder is held at the updater's start.
inline const QString kFolderBusyAtStart =
    QStringLiteral("Теку програми зараз тримає інший процес (її блокування зайняте: можливо, інша програма "
                   "оновлення або запуск програми, що завершує перерване оновлення). "
                   "Оновлення дочекається, доки він її відпустить.");

// A start that does not run for its single-instance lock (standard error, and a
// message box for a refused lock).
inline const QString kAlreadyRunning =
    QStringLiteral("Програма оновлення вже працює: скористайтеся її вікном або дочекайтеся, доки вона закінчить.");
// %1: why the lock cannot be taken, as a sentence that names its place once and
// says what to do where there is something to do (UpdaterInstanceLock::reason).
inline const QString kLockRefused =
    QStringLiteral("Програма оновлення не запущена: не вдалося перевірити, чи вона вже працює. %1.");

// The unzip password prompt, under kAppTitle.
inline const QString kPasswordPrompt = QStringLiteral("Please Enter The Password!");

} // namespace updatertext
