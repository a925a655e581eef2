// The window with a firmware folder in its settings and a trusted key: a folder signed by
// another key is refused in a box when Update is given, before anything is sent; a folder signed
// by the trusted key is what goes into the receiver. Folders are signed with the real minisign
// program; the receiver is the simulated one on a pseudo-terminal.

#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GuiTestSupport.h"
#include "MinisignTool.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "sim/SimProcess.h"

namespace {

constexpr std::chrono::milliseconds kUpdateTimeout{180000};

std::filesystem::path BuiltFirmware() {
    return std::filesystem::path(qEnvironmentVariable("VELNOR_BIN_DIR").toStdString())
               .parent_path() /
           "firmware";
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFirmwareSettings(const std::filesystem::path& folder, const std::filesystem::path& key) {
    QSettings company(QStringLiteral("Dovrel"));
    company.setValue(QStringLiteral("Firmware/Folder"), QString::fromStdString(folder.string()));
    company.setValue(QStringLiteral("Firmware/TrustedKey"), QString::fromStdString(key.string()));
    company.sync();
}

}  // namespace

class SignedFirmwareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ClearAllSettings();
        WriteLanguage(QStringLiteral("1"));
        QVERIFY(work_.isValid());
        root_ = work_.path().toStdString();
        std::filesystem::remove_all(root_ / "firmware");
        std::filesystem::copy(BuiltFirmware(), root_ / "firmware");
    }

    // Update with a folder the trusted key did not sign: a box names the file and the check,
    // the receiver is never probed, and the list shows no update starting.
    void aFolderSignedByAnotherKeyIsRefusedBeforeUpdate() {
        const CMinisignKeys trusted(root_ / "keys", "trusted");
        const CMinisignKeys other(root_ / "keys", "other");
        other.SignFolder(root_ / "firmware", "Velnor firmware 6.5.2");
        CSimProcess sim({"--board", "1903"});
        WritePorts({{1, QString::fromStdString(sim.DevicePath())}});
        WriteFirmwareSettings(root_ / "firmware", trusted.PublicKey());
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        CModalCatcher catcher;
        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(WaitFor([&] { return !catcher.Caught().empty(); }, std::chrono::seconds(10)));
        const CaughtWindow& box = catcher.Caught().front();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(QString::fromStdString(
                     (root_ / "firmware" / "SHA256SUMS.minisig").string() + ": signed by key " +
                     other.KeyId() + ", not by the trusted key " + trusted.KeyId())),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QStringLiteral("nothing was sent")));
        QVERIFY(Settle(frame));
        QTest::qWait(700);  // two probe periods: a probe would have gone by now
        app->ExitInstance(0);
        const auto summary = CSimProcess::ParseSummary(sim.Stop());
        QCOMPARE(summary.at("probes"), std::string("0"));
        QCOMPARE(summary.at("frames"), std::string("0"));
    }

    // Update with a folder the trusted key signed: its images, not the built-in ones, go out.
    void aFolderSignedByTheTrustedKeyIsSent() {
        const std::filesystem::path firmware = root_ / "firmware";
        std::vector<std::uint8_t> image = ReadBytes(firmware / "image_H.bin");
        for (std::size_t record = 0; record < image.size() / 129; ++record) {
            image[record * 129 + 1] ^= 0x5A;  // data, not the record id
        }
        std::ofstream(firmware / "image_H.bin", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        const CMinisignKeys trusted(root_ / "keys", "trusted");
        trusted.SignFolder(firmware, "Velnor firmware 6.5.2");
        const std::string save = (root_ / "received").string();
        CSimProcess sim({"--board", "1903", "--save", save});
        WritePorts({{1, QString::fromStdString(sim.DevicePath())}});
        WriteFirmwareSettings(firmware, trusted.PublicKey());
        const auto app = StartApp({});
        QVERIFY(app);
        CMainFrame& frame = *app->MainFrame();
        CModalCatcher catcher;
        QVERIFY(frame.Commands().Run(kCmdFirmwareUpdate));
        QVERIFY(WaitFor([&] { return !catcher.Caught().empty(); }, kUpdateTimeout));
        QCOMPARE(catcher.Caught().front().text,
                 QStringLiteral("Firmware update complete.\r\nPlease turn off the receiver."));
        app->ExitInstance(0);
        sim.Stop();
        QVERIFY(ReadBytes(save + ".bin") ==
                std::vector<std::uint8_t>(image.begin(), image.begin() + 615 * 129));
    }

private:
    QTemporaryDir work_;
    std::filesystem::path root_;
};

VELNOR_GUI_TEST_MAIN(SignedFirmwareWindowTest)
#include "SignedFirmwareWindowTest.moc"
