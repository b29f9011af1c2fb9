// A tiny window showing its argument as a large label; used to check the
// screenshot script on a real X screen.
#include <QApplication>
#include <QFont>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Готовий"));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(48);
    label.setFont(f);
    label.setAlignment(Qt::AlignCenter);
    label.resize(480, 160);
    label.move(100, 100);
    label.setStyleSheet(QStringLiteral("background: white; color: black;"));
    label.show();
    return app.exec();
}
