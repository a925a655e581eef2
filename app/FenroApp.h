#pragma once
// CFenroApp: the program's application object. It runs the start-up sequence — settings store,
// port map, language number, resource module (the Chinese language library unless the number is
// 1), then the document, the main frame and the update view — and the exit, which releases the
// language library once the windows are gone. It handles the commands no window handles: the
// two language commands (which only store the number for the next start) and About.
//
// It lives beside the QApplication (which main() creates first) rather than being it, so that
// tests can run the whole start-up more than once in one process.
//
// User-interface thread only.

#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "app/CommandTable.h"
#include "serial/transport/TransportFactory.h"
#include "update/images/ImageSource.h"

class CFenroDoc;
class CLanguageLibrary;
class CMainFrame;
class CResourceModule;

class CFenroApp final : public ICommandTarget {
public:
    static constexpr int kLanguageEnglish = 1;
    static constexpr int kLanguageChinese = 0;

    struct Options {
        // Absolute folders searched for the language library, in order: by default the
        // program's own folder and ../lib beside it. Relative folders are skipped.
        std::vector<QString> libraryFolders;
        // The program's own resources; tests point this at a copy with a resource taken out.
        QString builtInResourceRoot;
        // Makes each connection's transport; empty: the real ports of the Ports settings. Tests put
        // a port in its place whose faults no pseudo-terminal can show.
        TransportMaker transports;
        // How long start-up waits for the session's connect before the window shows.
        std::chrono::milliseconds sessionStartLimit{5000};
    };
    // The default options; needs the QApplication.
    static Options DefaultOptions();

    CFenroApp();
    explicit CFenroApp(Options options);
    ~CFenroApp() override;  // ExitInstance, if it has not run

    CFenroApp(const CFenroApp&) = delete;
    CFenroApp& operator=(const CFenroApp&) = delete;

    // Start-up. False when the document, main frame or view cannot be created: the operator has
    // been shown "Failed to create empty document." and the program must end.
    bool InitInstance();
    // Exit: the windows go, then the language library. Returns `exitCode`.
    int ExitInstance(int exitCode);

    // Language commands: store the number for the next start and say so; nothing when the
    // language asked for is the one in force.
    void OnEnglish();
    void OnChinese();
    bool OnUpdateEnglish() const { return languageChoice == kLanguageEnglish; }
    bool OnUpdateChinese() const { return languageChoice == kLanguageChinese; }
    // The About box, modal over the main window.
    void OnAbout();

    const CommandHandler* FindCommand(int id) const override;

    // The source of every resource since start-up.
    const CResourceModule& Resources() const { return *resources_; }
    CMainFrame* MainFrame() const { return mainFrame_.get(); }
    // The images the window's updates send.
    const CImageSource& Images() const { return images_; }
    CFenroDoc* Document() const { return document_.get(); }

    // 1 English, 0 Chinese (any other number: Chinese resources, neither language checked).
    // Fixed at start-up.
    int languageChoice = kLanguageChinese;
    // The loaded language library, or none.
    std::unique_ptr<CLanguageLibrary> resourceLibrary;

private:
    // Stores the language for the next start and says so (the restart message); nothing when it
    // is the language chosen already.
    void ChooseLanguage(int language, int restartMessageId, const char* fallback);
    void ShowLanguageMessage(int stringId, const char* fallback);
    void ShowLanguageNotSaved();

    Options options_;
    std::map<int, CommandHandler> handlers_;
    std::unique_ptr<CResourceModule> builtIn_;
    const CResourceModule* resources_ = nullptr;
    // The images the window's updates send: the built-in ones, the language library's resource
    // images, or the settings' firmware folder.
    CImageSource images_;
    std::unique_ptr<CFenroDoc> document_;
    std::unique_ptr<CMainFrame> mainFrame_;
    bool exited_ = false;
};
