#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

// Fonts need a QGuiApplication; tests that draw text make sure one exists (one per process,
// whoever makes it first).
inline void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "draw_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}
