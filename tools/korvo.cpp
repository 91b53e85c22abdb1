// korvo [FILE...] [--screenshot PICTURE.png] [--script STEPS.txt]
//
// The Korvo workbench: a window with the documents, menus, toolbars and the output window.
// Each FILE (an image, or an engine model file ending in .txt) opens as a document with
// navigation through its image set. The profile is $XDG_CONFIG_HOME/Tarrowmere/Korvo.ini
// (or $KORVO_CONFIG_DIR/Korvo.ini).
//
// With --screenshot nobody is there to answer: every message goes to standard error as it
// comes and every question is dismissed; the picture is taken once the files are open, and
// the program ends.
//
// Exit status: 0 after the window was closed (or the picture was written); 2 for a wrong
// command line; 3 with --screenshot when a FILE could not be opened, a message told of a
// fault while the files opened, or the picture could not be written; 4 when a step of the
// --script file could not be done or one of its checks failed, or the script or picture named is
// no regular file (a folder, a named pipe, a device); 5 when every step was done but an
// error message that no "expect message" or "wait message" step of the script looked for was
// shown (work that failed, such as files that could not be written), or an output file of the
// engine could not be written.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/KorvoApplication.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);   // takes Qt's own options out of the arguments
    QApplication::setApplicationName("Korvo");
    QApplication::setOrganizationName("Tarrowmere");

    std::vector<std::string> arguments;
    const QStringList all = QApplication::arguments();
    for (qsizetype k = 1; k < all.size(); ++k) arguments.push_back(all[k].toStdString());

    KorvoApplication::CommandLine line = KorvoApplication::ParseCommandLine(arguments);
    // Opening a file makes its folder current: the picture's and the script's names are taken
    // against the folder korvo was started in, before that.
    if (!line.screenshot.empty()) line.screenshot = korvo::AbsolutePath(line.screenshot);
    if (!line.script.empty()) line.script = korvo::AbsolutePath(line.script);
    if (line.help) {
        std::fputs(KorvoApplication::Usage(), stdout);
        return 0;
    }
    // A script or picture name that is no regular file is refused before anything opens: a
    // named pipe would hold the window until another program came, /dev/zero would be read
    // without end, and a folder would play nothing.
    for (const auto& [what, name] : {std::pair<const char*, const std::string&>{"the script", line.script},
                                     std::pair<const char*, const std::string&>{"the picture", line.screenshot}})
        if (const std::string why = KorvoApplication::NoRegularFile(what, name); !why.empty()) {
            std::fprintf(stderr, "korvo: %s; nothing was done\n", why.c_str());
            return 4;
        }
    korvo::StandardErrorPrompts unattended;
    KorvoApplication korvo(korvo::Profile::Application(), line.screenshot.empty() ? nullptr : &unattended);
    // A message raised while the command line's files open is answered as the script's are.
    if (!line.script.empty()) korvo.StartScriptAnswers();
    if (!korvo.InitInstance(arguments)) {
        std::fprintf(stderr, "korvo: %s\n%s", korvo.StartupError().c_str(), KorvoApplication::Usage());
        return 2;
    }
    if (!line.script.empty()) {
        int status = 0;
        QTimer::singleShot(300, [&] {
            std::string error;
            if (!korvo.PlayScript(line.script, error)) {
                std::fprintf(stderr, "korvo: %s\n", error.c_str());
                status = 4;
            } else if (const std::vector<std::string> faults = korvo.UnexpectedScriptFaults(); !faults.empty()) {
                // Every step was done, but the work of one failed (files not written, say):
                // a caller of the script must not take the run for a success.
                std::fprintf(stderr, "korvo: the script's steps were done, but %zu fault%s that no step expected:\n",
                             faults.size(), faults.size() == 1 ? " was told" : "s were told");
                for (const std::string& fault : faults) std::fprintf(stderr, "  %s\n", fault.c_str());
                status = 5;
            }
            if (!line.screenshot.empty() && !korvo.SaveScreenshot(line.screenshot)) {
                std::fprintf(stderr, "korvo: the picture %s could not be written\n", line.screenshot.c_str());
                status = status ? status : 3;
            }
            QApplication::quit();
        });
        QApplication::exec();
        return status;
    }
    if (!line.screenshot.empty()) {
        int status = 0;
        // Once the windows have been laid out and drawn.
        QTimer::singleShot(300, [&] {
            if (!korvo.SaveScreenshot(line.screenshot)) {
                std::fprintf(stderr, "korvo: the picture %s could not be written\n", line.screenshot.c_str());
                status = 3;
            }
            QApplication::quit();
        });
        QApplication::exec();
        if (korvo.FailedFiles() > 0) {
            std::fprintf(stderr, "korvo: %d of the files named could not be opened\n", korvo.FailedFiles());
            status = 3;
        } else if (unattended.Problems() > 0) {
            std::fprintf(stderr, "korvo: %d message%s above told of a fault while the files opened\n",
                         unattended.Problems(), unattended.Problems() == 1 ? "" : "s");
            status = 3;
        }
        return status;
    }
    return QApplication::exec();
}
