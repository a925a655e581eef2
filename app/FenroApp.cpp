/*
 * Brings the program up and down in a fixed order and answers the language and About commands.
 * InitInstance settles the resource module first, because the document, the frame and the failure
 * message take their texts from it. ExitInstance lets go in the opposite order. A language command
 * writes the setting and leaves languageChoice and the loaded resources alone, so the running
 * windows do not change.
 */
#include "app/FenroApp.h"

#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <iostream>

#include "app/AboutDlg.h"
#include "app/AppTexts.h"
#include "app/FenroDoc.h"
#include "app/LanguageLibrary.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "app/Settings.h"
#include "app/UpdateView.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"
#include "update/images/ImageSource.h"

CFenroApp::Options CFenroApp::DefaultOptions() {
    Options options;
    options.libraryFolders = CLanguageLibrary::DefaultFolders();
    options.builtInResourceRoot = QString::fromLatin1(kBuiltInResourceRoot);
    return options;
}

CFenroApp::CFenroApp() : CFenroApp(DefaultOptions()) {}

// Each entry lists run, enabled and checked in that order. The empty enable rules leave these
// commands always available, and About has no check mark.
CFenroApp::CFenroApp(Options options) : options_(std::move(options)) {
    handlers_[kCmdEnglish] = {[this] { OnEnglish(); }, {}, [this] { return OnUpdateEnglish(); }};
    handlers_[kCmdChinese] = {[this] { OnChinese(); }, {}, [this] { return OnUpdateChinese(); }};
    handlers_[kCmdAbout] = {[this] { OnAbout(); }, {}, {}};
}

CFenroApp::~CFenroApp() {
    if (!exited_) {
        ExitInstance(0);
    }
}

bool CFenroApp::InitInstance() {
    builtIn_ = std::make_unique<CResourceModule>(options_.builtInResourceRoot, nullptr);
    // The built-in module serves until a library replaces it below, and remains in use if none
    // loads.
    resources_ = builtIn_.get();

    // The settings store: Dovrel.conf and Dovrel/Velnor Update.conf.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsOrganisation));
    // The application title comes from the program's own string table, whatever the language.
    const QString title = builtIn_->StringOr(kIdApplicationTitle, kFallbackApplicationTitle);
    // Both names must be set before the settings are read below, because the store's file names
    // are made from them.
    QCoreApplication::setApplicationName(title);

    CPortMap ports;
    ApplyPortSettings(ReadPortSettings(), ports, std::cerr);

    languageChoice = ReadProfileInt(kProfileSection, kLanguageEntry, kLanguageChinese);
    // When no library loads, languageChoice keeps its number: the texts are then the built-in
    // ones, though with 0 the Chinese command still shows its check mark.
    if (languageChoice != kLanguageEnglish) {
        resourceLibrary = CLanguageLibrary::Load(options_.libraryFolders);
        if (resourceLibrary) {
            resources_ = &resourceLibrary->Module();
            images_.SetResourceModule(&resourceLibrary->Firmware());
        }
    }

    document_ = std::make_unique<CFenroDoc>(*resources_);
    document_->OnNewDocument();
    mainFrame_ = std::make_unique<CMainFrame>(
        *resources_, *this, document_->GetDocString(CFenroDoc::DocStringField::WindowTitle),
        std::move(ports), images_, options_.transports);
    if (!mainFrame_->Create()) {
        // The frame goes before the document, as in ExitInstance, and before the box opens, which
        // therefore has no parent window.
        mainFrame_.reset();
        document_.reset();
        QMessageBox box(
            QMessageBox::Warning, title,
            resources_->StringOr(kIdFailedToCreateDocument, kFallbackFailedToCreateDocument),
            QMessageBox::Ok);
        box.exec();
        return false;
    }
    mainFrame_->View()->OnInitialUpdate();
    // The window shows what the session found, not a state it has yet to report. Should the
    // session take longer, the window shows with its commands disabled until it reports.
    mainFrame_->WaitForSessionStart(options_.sessionStartLimit);
    mainFrame_->show();
    // Paints at once instead of waiting for the event loop, which may not be running yet.
    mainFrame_->repaint();
    return true;
}

// Also works after a failed start-up, when the windows are already gone: resetting an empty
// pointer does nothing. Setting exited_ keeps the destructor from doing the exit a second time.
int CFenroApp::ExitInstance(int exitCode) {
    exited_ = true;
    mainFrame_.reset();
    document_.reset();
    // Nothing may use the library's resources once it is gone.
    if (resourceLibrary) {
        images_.SetResourceModule(nullptr);
        resources_ = builtIn_.get();
        resourceLibrary.reset();
    }
    return exitCode;
}

void CFenroApp::OnEnglish() {
    ChooseLanguage(kLanguageEnglish, kIdEnglishRestartMessage, kFallbackEnglishRestartMessage);
}

void CFenroApp::OnChinese() {
    ChooseLanguage(kLanguageChinese, kIdChineseRestartMessage, kFallbackChineseRestartMessage);
}

// Shared by both language commands. The number is written before any message appears, so the
// restart text is shown only for a choice that was stored.
void CFenroApp::ChooseLanguage(int language, int restartMessageId, const char* fallback) {
    if (languageChoice == language) {
        return;
    }
    if (!WriteProfileInt(kProfileSection, kLanguageEntry, language)) {
        ShowLanguageNotSaved();
        return;
    }
    ShowLanguageMessage(restartMessageId, fallback);
}

// The title comes from the built-in module and the text from the module in force, each with a
// fallback in case its string is missing.
void CFenroApp::ShowLanguageMessage(int stringId, const char* fallback) {
    QMessageBox box(QMessageBox::Information,
                    builtIn_->StringOr(kIdApplicationTitle, kFallbackApplicationTitle),
                    resources_->StringOr(stringId, fallback), QMessageBox::Ok, mainFrame_.get());
    box.exec();
}

void CFenroApp::ShowLanguageNotSaved() {
    // Saying "re-start" when nothing was stored would promise a change that never comes.
    QMessageBox box(QMessageBox::Warning,
                    builtIn_->StringOr(kIdApplicationTitle, kFallbackApplicationTitle),
                    QString::fromUtf8(kLanguageNotSavedFormat).arg(ProfileFileName()),
                    QMessageBox::Ok, mainFrame_.get());
    box.exec();
}

void CFenroApp::OnAbout() {
    CAboutDlg about(*resources_, mainFrame_.get());
    // If the module lacks the template, exec returns at once and the command shows nothing.
    about.exec();
}

// The pointer leads into handlers_, which is filled only in the constructor, so it stays valid as
// long as this object.
const CommandHandler* CFenroApp::FindCommand(int id) const {
    const auto found = handlers_.find(id);
    return found == handlers_.end() ? nullptr : &found->second;
}
