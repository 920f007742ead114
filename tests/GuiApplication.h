#pragma once
// The test program's one QGuiApplication, made on first use: fonts and
// painters need one, plain images do not.
#include <QGuiApplication>

inline QGuiApplication& App()
{
    static int argc = 1;
    static char arg0[] = "chart_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}
