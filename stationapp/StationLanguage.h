#pragma once
// The station window's language, through Qt's own translation system: English is written in
// the code, Chinese comes from the translation compiled into the program
// (translations/velnor_station_zh_CN.ts). The language is the one asked for (--language, else
// the Station group's Language setting), else the locale's: Chinese for a Chinese locale,
// English otherwise.

#include <QCoreApplication>
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

// "en" or "zh" for the request ("en", "zh" or empty) and the locale's name ("zh_CN", "de_DE").
std::string ChooseStationLanguage(const std::string& requested, const std::string& localeName);

class CStationLanguage {
public:
    // Installs the translators of `language` ("en": none) into the application.
    explicit CStationLanguage(const std::string& language);
    ~CStationLanguage();
    CStationLanguage(const CStationLanguage&) = delete;
    CStationLanguage& operator=(const CStationLanguage&) = delete;

    // False when the Chinese translation was asked for and could not be loaded.
    bool Loaded() const { return loaded_; }

private:
    std::vector<std::unique_ptr<QTranslator>> translators_;
    bool loaded_ = true;
};
