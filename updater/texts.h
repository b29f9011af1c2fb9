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

// The updater's own checks: each leaves the program folder as it was.
inline const QString kDigestMissing = QStringLiteral("Файл контрольної суми відсутній: нічого не змінено.");
inline const QString kDigestMismatch = QStringLiteral("Контрольна сума SHA-256 не збігається: нічого не змінено.");
inline const QString kReplaceFailed = QStringLiteral("Не вдалося замінити файли програми: нічого не змінено.");
// %1: the files not back in their place.
inline const QString kReplaceIncomplete =
    QStringLiteral("Не вдалося замінити файли програми, і не вдалося повернути всі попередні: не на своєму місці %1. "
                   "Наступний запуск програми або програми оновлення завершить оновлення або поверне попередні файли.");

// The unzip password prompt, under kAppTitle.
inline const QString kPasswordPrompt = QStringLiteral("Please Enter The Password!");

} // namespace updatertext
