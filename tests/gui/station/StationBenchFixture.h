/*
 * CBench starts the simulators first, maps the device path of each in the settings, and then names
 * the same COM numbers on the command line. A test therefore creates it before the window and
 * keeps it alive while the window runs. The window writes its records to the log, and tests follow
 * progress by polling RecordCount, which reads the file afresh through ReadRecords.
 */
#pragma once
// Simulated benches for the station window's tests: one simulated receiver process per port,
// mapped as COM1 ... COMn in a Ports group of the test's own settings, a log in a temporary
// folder, and the window's command line for them.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "sim/SimProcess.h"
#include "stationapp/StationWindowArguments.h"

// A log that cannot be opened counts as having no records, so polling may begin before it exists.
// Lines that are no JSON object are skipped with a warning.
inline std::vector<QJsonObject> ReadRecords(const QString& path) {
    std::vector<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning("a record that is no JSON object: %s", line.constData());
            continue;
        }
        records.push_back(document.object());
    }
    return records;
}

class CBench {
public:
    explicit CBench(const std::vector<std::vector<std::string>>& sims) {
        std::map<int, QString> ports;
        for (const std::vector<std::string>& arguments : sims) {
            sims_.push_back(std::make_unique<CSimProcess>(arguments));
            // The size after push_back is the COM number: the first simulator becomes COM1.
            ports[static_cast<int>(sims_.size())] =
                QString::fromStdString(sims_.back()->DevicePath());
        }
        ClearAllSettings();
        WritePorts(ports);
    }

    QString LogPath() const { return folder_.filePath("station.jsonl"); }

    StationWindowArguments Arguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> line{"--log", LogPath().toStdString(), "--reply-timeout", "0.5"};
        line.insert(line.end(), extra.begin(), extra.end());
        for (std::size_t port = 1; port <= sims_.size(); ++port) {
            line.push_back("COM" + std::to_string(port));
        }
        return ParseStationWindowArguments(line);
    }

    std::size_t RecordCount() const { return ReadRecords(LogPath()).size(); }
    // Ports count from 1; 0 wraps around and makes at() throw.
    CSimProcess& Sim(std::size_t port) { return *sims_.at(port - 1); }

private:
    QTemporaryDir folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
};
