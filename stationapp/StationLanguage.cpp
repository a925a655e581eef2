/*
 * Picks the window's language and, for Chinese, installs translators that stay in the application
 * for as long as the object lives.
 */
#include "stationapp/StationLanguage.h"

#include <QLibraryInfo>

std::string ChooseStationLanguage(const std::string& requested, const std::string& localeName) {
    if (requested == "en" || requested == "zh") {
        return requested;
    }
    // Only the start of the name counts: "zh_CN" and "zh_TW" give "zh", "de_DE" and an empty name
    // give "en".
    return localeName.rfind("zh", 0) == 0 ? "zh" : "en";
}

CStationLanguage::CStationLanguage(const std::string& language) {
    if (language != "zh") {
        return;
    }
    auto own = std::make_unique<QTranslator>();
    loaded_ = own->load(QStringLiteral(":/i18n/velnor_station_zh_CN.qm"));
    if (loaded_) {
        QCoreApplication::installTranslator(own.get());
        translators_.push_back(std::move(own));
    }
    // Qt's own words (the file dialogs' buttons), where the system has them.
    auto qt = std::make_unique<QTranslator>();
    // A miss here leaves loaded_ alone: it speaks only for the window's own translation.
    if (qt->load(QStringLiteral("qtbase_zh_CN"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        translators_.push_back(std::move(qt));
    }
}

CStationLanguage::~CStationLanguage() {
    for (const auto& translator : translators_) {
        QCoreApplication::removeTranslator(translator.get());
    }
}
