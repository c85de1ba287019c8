#include <QApplication>
#include <QLabel>

// Until the main window stands, the application opens a plain window that says so.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Vistrel Duru\n\nThe main window is not built yet."));
    window.setAlignment(Qt::AlignCenter);
    window.setWindowTitle(QStringLiteral("Vistrel Duru"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
