#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Widgets need a QApplication; the tests of the windows make sure one exists (one per
// process, whoever makes it first). They run on the offscreen platform. The application is
// never destroyed: torn down among the exit handlers it would outlive parts of Qt it uses.
inline void EnsureWidgetApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Processes events until `done` holds or `ms` milliseconds have passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
