/*
 * Turns a table of setting rows into start-up reads, the closing write list and a self-check. The
 * row makers bind a variable by reference inside the row's closures, so the variable must outlive
 * the table. Reading takes the rows of one step, sorts them, applies the stored texts and then
 * runs the follow-ups; closing takes the rows with a write order and asks each for its text.
 * Lookups hand out pointers into the table, which hold only while the vector is not changed.
 */
#include "runtime/settingstable.h"

#include "runtime/programfolder.h"

#include <QSet>
#include <algorithm>

SettingRow TextSetting(const char* key, const QString& def, QString& var)
{
    SettingRow r{QString::fromLatin1(key), def, ReadAs::Text};
    // Text has no conversion that could fail, so this rule answers true for any input, the empty
    // text included.
    r.apply = [&var](const QString& s) { var = s; return true; };
    r.text = [&var] { return var; };
    return r;
}

SettingRow BoolSetting(const char* key, const QString& def, bool& var)
{
    SettingRow r{QString::fromLatin1(key), def, ReadAs::Boolean};
    r.apply = [&var](const QString& s) { return ReadSettingBoolean(s, var); };
    r.text = [&var] { return SettingText(var); };
    return r;
}

SettingRow WriteOnlySetting(const QString& key, std::function<QString()> text)
{
    SettingRow r{key, {}, ReadAs::None};
    r.text = std::move(text);
    return r;
}

QString ResolveSettingDefault(const QString& def)
{
    // The mark is the character with code 1; followed by "maps" it gives the program folder with
    // "maps" directly behind it, as no separator is put between.
    if (def.startsWith(QChar(1)))
        return ProgramFolder() + def.mid(1);
    return def;
}

const SettingRow* FindSettingRow(const SettingRows& rows, const QString& key)
{
    for (const SettingRow& r : rows)
        if (r.key.compare(key, Qt::CaseInsensitive) == 0 ||
            (!r.writeKey.isEmpty() && r.writeKey.compare(key, Qt::CaseInsensitive) == 0))
            return &r;
    return nullptr;
}

std::vector<const SettingRow*> RowsInReadOrder(const SettingRows& rows, int step)
{
    std::vector<const SettingRow*> out;
    for (const SettingRow& r : rows)
        if (r.step != StartupStep::None && (step == StartupStep::None || r.step == step))
            out.push_back(&r);
    // Comparing the step first keeps start-up order when several steps are asked for at once; the
    // stable sort leaves rows of equal place in table order.
    std::stable_sort(out.begin(), out.end(), [](const SettingRow* a, const SettingRow* b) {
        return a->step != b->step ? a->step < b->step : a->readOrder < b->readOrder;
    });
    return out;
}

void ReadSettingRows(const SettingRows& rows, int step)
{
    const auto ordered = RowsInReadOrder(rows, step);
    for (const SettingRow* r : ordered)
        if (r->apply)
            r->apply(GetIniSetting(r->key, ResolveSettingDefault(r->def)));
    // Follow-ups wait for a second pass, so a limit or derived value can use any variable of the
    // same step whatever the read order.
    for (const SettingRow* r : ordered)
        if (r->after)
            r->after();
}

QList<QPair<QString, QString>> ClosingSettingPairs(const SettingRows& rows)
{
    std::vector<const SettingRow*> w;
    for (const SettingRow& r : rows)
        if (r.writeOrder > 0)
            w.push_back(&r);
    std::stable_sort(w.begin(), w.end(),
                     [](const SettingRow* a, const SettingRow* b) { return a->writeOrder < b->writeOrder; });
    QList<QPair<QString, QString>> pairs;
    for (const SettingRow* r : w)
        pairs.append({r->WrittenKey(), r->text ? r->text() : QString()});
    return pairs;
}

QStringList SettingTableProblems(const SettingRows& rows)
{
    QStringList problems;
    QSet<QString> keys;
    QSet<int> writes;
    QSet<QPair<int, int>> places;
    for (const SettingRow& r : rows) {
        QStringList names{r.key.toLower()};
        // A write spelling that differs from the key only in case, as DrawFontBold from
        // DrawFontbold, is the same name and must not count as declared twice.
        if (!r.writeKey.isEmpty() && r.writeKey.compare(r.key, Qt::CaseInsensitive) != 0)
            names << r.writeKey.toLower();
        for (const QString& n : names) {
            if (keys.contains(n))
                problems << QStringLiteral("key declared twice: %1").arg(n);
            keys.insert(n);
        }
        if (r.writeOrder > 0) {
            if (writes.contains(r.writeOrder))
                problems << QStringLiteral("write order %1 taken twice (%2)").arg(r.writeOrder).arg(r.key);
            writes.insert(r.writeOrder);
            if (!r.text)
                problems << QStringLiteral("written without a write form: %1").arg(r.key);
        }
        if (r.step != StartupStep::None) {
            const QPair<int, int> place{r.step, r.readOrder};
            if (places.contains(place))
                problems << QStringLiteral("read place %1/%2 taken twice (%3)").arg(r.step).arg(r.readOrder).arg(r.key);
            places.insert(place);
            if (!r.apply)
                problems << QStringLiteral("read without a rule: %1").arg(r.key);
        }
        if (r.step == StartupStep::None && r.writeOrder == 0)
            problems << QStringLiteral("neither read nor written: %1").arg(r.key);
    }
    return problems;
}
