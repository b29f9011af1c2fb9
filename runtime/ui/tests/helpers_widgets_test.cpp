#include "runtime/ui/helpers_widgets.h"

#include <QLineEdit>
#include <gtest/gtest.h>

TEST(CheckRange, ClampsAndColoursWithoutChangingTheText)
{
    struct {
        QString text;
        double value;
        bool red;
    } cases[] = {
        {"12", 10, true}, {"", 1, true}, {"abc", 1, true}, {"5", 5, false},
        {"1", 1, false}, {"10", 10, false}, {"0.5", 1, true}, {"2,5", 2.5, false},
    };
    QLineEdit box;
    for (const auto& c : cases) {
        box.setText(c.text);
        EXPECT_DOUBLE_EQ(CheckRange(1, 10, &box), c.value) << c.text.toStdString();
        EXPECT_EQ(box.palette().color(QPalette::Text), c.red ? QColor(255, 0, 0) : QColor(0, 0, 0))
            << c.text.toStdString();
        EXPECT_EQ(box.text(), c.text);
    }
}

TEST(TextBoxes, SelectAllTextAndConverterTarget)
{
    QLineEdit box;
    SelectAllText(QStringLiteral("  42.5 "), &box);
    EXPECT_EQ(box.text(), QStringLiteral("42.5"));
    EXPECT_EQ(box.selectedText(), QStringLiteral("42.5"));
    QLineEdit* shown = nullptr;
    ShowUnitConverterHook = [&](QLineEdit* b) { shown = b; };
    ShowUnitConverter(&box);
    EXPECT_EQ(ConverterTarget.data(), &box);
    EXPECT_EQ(shown, &box);
    ShowUnitConverterHook = nullptr;
}
