#pragma once
// A fresh, empty settings store for one test: a temporary folder that QSettings takes as the
// user's configuration folder (what $XDG_CONFIG_HOME names for the program), and another, empty,
// as the system-wide one, so nothing of the machine's own settings leaks in.
//
// QSettings reads $XDG_CONFIG_HOME once per process and keeps the files it has read, so each case
// gets folders of its own through QSettings::setPath: no case can see what another wrote.
// XDG_CONFIG_HOME itself points at a temporary folder for the whole program from the first case
// on, so that nothing a test does reaches the real ~/.config.

#include <filesystem>
#include <string>

class CSettingsFolder {
public:
    CSettingsFolder();
    ~CSettingsFolder();
    CSettingsFolder(const CSettingsFolder&) = delete;
    CSettingsFolder& operator=(const CSettingsFolder&) = delete;

    // The folder Dovrel.conf lives in.
    const std::filesystem::path& Path() const { return user_; }
    // Dovrel.conf with exactly this text, as an operator writes it.
    void WriteCompanyFile(const std::string& text) const;
    // The text of a file in the folder; "(missing)" when there is none.
    std::string ReadFile(const std::string& name) const;

private:
    std::filesystem::path root_;
    std::filesystem::path user_;
    std::filesystem::path system_;
};
