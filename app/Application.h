#pragma once
// The application's own services: its title and the standard exception
// display, through which every failure that a handler lets go reaches the
// user.
#include <QIcon>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QWidget;

// The name desktops know the program by: its entry, icon and metadata
// files are called after it.
inline constexpr char ApplicationId[] = "org.example.Quorvel";

// The program's icon: the installed icon theme's, else the one built in.
QIcon ApplicationIcon();

// Runs work once the shown window has been exposed for the first time, after
// the toolkit has painted and flushed that first frame: for work the first
// frame does not need. Queued at once for a window exposed already; run at
// once for a window not shown.
void AfterFirstFrame(QWidget& window, std::function<void()> work);

// Whether a hicolor folder on these icon theme search paths holds the
// program's icon, as installing the program puts it there; only then can a
// theme have it.
bool IconThemesMayHoldTheIcon(const QStringList& themeSearchPaths);

// The title from the program file's name: what follows the last "/", cut at
// its first ".", every character but the first lower-cased.
QString ApplicationTitleFromPath(const QString& programPath);

// The application's title, taken from the running program's file name.
QString ApplicationTitle();

// The text shown for a failure's message: "." appended when the message is
// not empty and its last character sorts after ".".
QString ExceptionMessageText(const QString& message);

// Shows a failure in a modal, application-owned message box with the
// application title as caption, the error icon and one OK button.
void ShowException(const std::exception& e);

// Runs a handler; a failure that leaves it goes to the exception display.
template <class F> void RunHandler(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
