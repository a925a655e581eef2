// The two resource modules and the language library loader: both modules hold the full set of
// resources by id, the Chinese one loads only by absolute path from the folders it is given, and
// its firmware resources come from the library itself.

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "app/LanguageLibrary.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "update/images/ImageSource.h"

namespace {

// Flattens the menu tree depth first, putting a popup's commands where the popup itself stands. A
// popup holding Link, a separator and Exit, followed by a plain Update, gives link, exit, update.
// Separators and the nesting leave no trace, so two equal lists prove equal commands in equal
// order, not equal layout.
std::vector<int> CommandsInOrder(const std::vector<MenuItem>& items) {
    std::vector<int> commands;
    for (const MenuItem& item : items) {
        if (item.kind == MenuItem::Kind::Command) {
            commands.push_back(item.command);
        } else if (item.kind == MenuItem::Kind::Popup) {
            const std::vector<int> inner = CommandsInOrder(item.items);
            commands.insert(commands.end(), inner.begin(), inner.end());
        }
    }
    return commands;
}

// Runs `body` with the working folder changed, then changes it back.
template <typename Body>
void InFolder(const QString& folder, Body body) {
    // The working folder belongs to the whole process, so a change left behind would reach the
    // tests that run afterwards. If the first change fails, the check returns and `body` never
    // runs.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    // A QVERIFY that fails inside a lambda ends only that lambda, so the folder is still changed
    // back below.
    body();
    QVERIFY(QDir::setCurrent(before));
}

}  // namespace

// The library is loaded once, in initTestCase, and shared by the tests, which only read from it.
// The loader test makes further CLanguageLibrary objects of its own and leaves the shared one
// alone.
class ResourcesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CLanguageLibrary> chinese_;

    // Any name but "English" gives the Chinese module, so a misspelt row would silently test that
    // one. The reference reaches into chinese_ and must not be used after cleanupTestCase.
    const CResourceModule& Module(const QString& name) {
        return name == QLatin1String("English") ? BuiltInResources() : chinese_->Module();
    }

private slots:
    void initTestCase() {
        // When a check in initTestCase fails, Qt Test skips the test functions, which is why they
        // use chinese_ without testing it for null.
        chinese_ = CLanguageLibrary::Load({BuildLibraryFolder()});
        QVERIFY(chinese_ != nullptr);
        QCOMPARE(chinese_->Path(), BuildLibraryFolder() + QStringLiteral("/libOstrelChs.so"));
    }

    void cleanupTestCase() { chinese_.reset(); }

    void everyResourceById_data() {
        QTest::addColumn<QString>("module");
        QTest::newRow("English") << "English";
        QTest::newRow("Chinese") << "Chinese";
    }

    void everyResourceById() {
        QFETCH(QString, module);
        const CResourceModule& resources = Module(module);
        // The id goes into the failure message because each pass of the loop fails on the same
        // line.
        for (const int id : {128, 129, 130, 57344, 61704, 32771, 32772, 32805, 32818, 32820, 32821,
                             32822, 57664}) {
            QVERIFY2(resources.String(id).has_value(), qPrintable(QString::number(id)));
        }
        QVERIFY(resources.Menu(kIdMainFrame).has_value());
        QVERIFY(resources.Accelerators(kIdMainFrame).has_value());
        QVERIFY(resources.ToolBar(kIdMainFrame).has_value());
        for (const int id : {100, 101, 134}) {
            QVERIFY2(resources.Dialog(id).has_value(), qPrintable(QString::number(id)));
        }
        // Whole bitmap sizes. The 132 x 33 one has room for four images of 33 x 33, which matches
        // the toolbar checked in englishWindowTexts: image size 33 x 33 and four entries other
        // than 0.
        const std::pair<int, QSize> bitmaps[] = {{128, QSize(132, 33)},
                                                 {153, QSize(49, 20)},
                                                 {162, QSize(13, 11)},
                                                 {164, QSize(13, 11)},
                                                 {165, QSize(10, 13)}};
        for (const auto& [id, size] : bitmaps) {
            QCOMPARE(resources.Bitmap(id).size(), size);
        }
        // Only these three sizes are required; an icon that offers more still passes.
        const QList<QSize> iconSizes = resources.Icon(kIdMainFrame).availableSizes();
        for (const int size : {16, 32, 48}) {
            QVERIFY(iconSizes.contains(QSize(size, size)));
        }
        // The built-in module is the reference for both rows, so the Chinese library has to carry
        // the same firmware, byte for byte.
        const IResourceModule& builtIn = BuiltInResourceModule();
        for (const auto& [type, id] : {std::pair{kPxa271ResourceType, kPxa271ResourceId},
                                       std::pair{kFpgaResourceType, kFpgaResourceId}}) {
            const auto bytes = resources.Firmware().FindResource(type, id);
            const auto expected = builtIn.FindResource(type, id);
            // Needed before the comparison, since two empty results would compare equal.
            QVERIFY(!bytes.empty());
            // With both ends given, std::equal also compares the lengths: a shortened image fails,
            // and nothing is read past the end of the shorter one.
            QVERIFY(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
        }
        QVERIFY(!resources.String(999).has_value());
        QVERIFY(!resources.Dialog(999).has_value());
        // Both values exist, but not as a pair: a resource is found by type and id together, and a
        // mismatch gives an empty result.
        QVERIFY(resources.Firmware().FindResource(kPxa271ResourceType, kFpgaResourceId).empty());
    }

    void bothMenusOfferTheSameCommands() {
        const auto english = BuiltInResources().Menu(kIdMainFrame);
        const auto chinese = chinese_->Module().Menu(kIdMainFrame);
        QVERIFY(english && chinese);
        // Texts may differ between the languages, but the commands and their order may not.
        QVERIFY(CommandsInOrder(english->items) == CommandsInOrder(chinese->items));
        // Pointers keep the loop from copying the two templates into the initializer list.
        for (const MenuTemplate* menu : {&*english, &*chinese}) {
            // The menu bitmaps go by position: popup 0 items 0 and 1, popup 2 item 0.
            QCOMPARE(menu->items.at(0).items.at(0).command, kCmdLink);
            QCOMPARE(menu->items.at(0).items.at(1).command, kCmdBreakConnection);
            QCOMPARE(menu->items.at(1).command, kCmdFirmwareUpdate);
            QCOMPARE(menu->items.at(2).items.at(0).command, kCmdAbout);
        }
        // One list is enough here, because the two were found equal above.
        const std::vector<int> commands = CommandsInOrder(english->items);
        const std::vector<int> expected{kCmdLink,    kCmdBreakConnection, kCmdSetup,
                                        kCmdExit,    kCmdFirmwareUpdate,  kCmdAbout,
                                        kCmdEnglish, kCmdChinese};
        QVERIFY(commands == expected);
    }

    void englishWindowTexts() {
        const CResourceModule& english = BuiltInResources();
        // Seven fields separated by newlines, three of them empty. The empty ones hold their
        // places: dropping one newline would shift each field after it.
        QCOMPARE(*english.String(128),
                 QStringLiteral("Ostrel\n\nOstrel\n\n\nOstrel.Document\nOstrel Document"));
        QCOMPARE(*english.String(57344), QStringLiteral("Velnor Update"));
        const auto menu = english.Menu(kIdMainFrame);
        QCOMPARE(menu->items[0].text, QStringLiteral("&Connect"));
        // Index 2 is left out because it is the separator, which has no text to compare and is
        // checked by its kind below.
        const QStringList connect{menu->items[0].items[0].text, menu->items[0].items[1].text,
                                  menu->items[0].items[3].text, menu->items[0].items[4].text};
        // The extra parentheses are required: the preprocessor does not treat braces as grouping,
        // so the commas in the list would otherwise split it into several macro arguments.
        QCOMPARE(connect, (QStringList{QStringLiteral("&Link"), QStringLiteral("&Break connection"),
                                       QStringLiteral("&Setup"), QStringLiteral("&Exit")}));
        QVERIFY(menu->items[0].items[2].kind == MenuItem::Kind::Separator);
        QCOMPARE(menu->items[1].text, QStringLiteral("&Update"));
        QCOMPARE(menu->items[2].text, QStringLiteral("&Help"));
        QCOMPARE(menu->items[2].items[0].text, QStringLiteral("&About Velnor Update..."));

        // Esc gives Link; no document keys (Ctrl+N, Ctrl+O, Ctrl+S), no help keys.
        const auto keys = english.Accelerators(kIdMainFrame);
        QCOMPARE(keys->entries.size(), std::size_t{1});
        QCOMPARE(keys->entries[0].key, QKeySequence(Qt::Key_Escape));
        QCOMPARE(keys->entries[0].command, kCmdLink);

        const auto toolBar = english.ToolBar(kIdMainFrame);
        QVERIFY((toolBar->buttons == std::vector<int>{32771, 32772, 0, 32818, 0, 57664}));
        QCOMPARE(toolBar->buttonSize, QSize(40, 40));
        QCOMPARE(toolBar->imageSize, QSize(33, 33));
        // These three tips only have to be present and free of question marks; the two after the
        // loop are compared word for word.
        for (const int command : {kCmdLink, kCmdBreakConnection, kCmdSetup}) {
            const QString tip = english.ToolTip(command);
            QVERIFY(!tip.isEmpty());
            QVERIFY(!tip.contains(QLatin1Char('?')));
        }
        QCOMPARE(english.ToolTip(kCmdFirmwareUpdate), QStringLiteral("Update"));
        QCOMPARE(english.ToolTip(kCmdAbout), QStringLiteral("About"));
    }

    // Equal bytes, as everyResourceById checks them, cannot show which module they came from. This
    // test looks at the address of the data instead.
    void libraryFirmwareComesFromTheLibrary() {
        for (const auto& [type, id] : {std::pair{kPxa271ResourceType, kPxa271ResourceId},
                                       std::pair{kFpgaResourceType, kFpgaResourceId}}) {
            const auto bytes = chinese_->Firmware().FindResource(type, id);
            QVERIFY(!bytes.empty());
            Dl_info info{};
            // dladdr finds the loaded object whose memory holds the address and returns 0 when
            // there is none. Bytes copied to the heap or taken from the program itself would
            // therefore fail here or at the path comparison.
            QVERIFY(dladdr(bytes.data(), &info) != 0);
            QCOMPARE(QString::fromLocal8Bit(info.dli_fname), chinese_->Path());
        }
    }

    void loaderSearchesOnlyTheGivenAbsoluteFolders() {
        QTemporaryDir empty;
        QTemporaryDir planted;
        QTemporaryDir broken;
        const QString library = BuildLibraryFolder() + QStringLiteral("/libOstrelChs.so");
        // A copy of the real library, so that a refusal further down is due to the folder given
        // and not to the file.
        QVERIFY(QFile::copy(library, planted.filePath(QStringLiteral("libOstrelChs.so"))));
        // The right name with the wrong content: the loader finds this file but cannot load it.
        QFile junk(broken.filePath(QStringLiteral("libOstrelChs.so")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a library");
        // Closing writes out the buffered text, so the file has its content on disk before Load
        // meets it.
        junk.close();

        QVERIFY(CLanguageLibrary::Load({}) == nullptr);
        QVERIFY(CLanguageLibrary::Load({empty.path()}) == nullptr);
        // A library in the working folder is not found through relative folders or a bare name.
        InFolder(planted.path(), [&] {
            // Taken relative to the working folder, both "." and the empty name would lead to the
            // planted copy.
            QVERIFY(CLanguageLibrary::Load({QStringLiteral("."), QString()}) == nullptr);
            // An absolute folder without the library must end the search, even while the working
            // folder holds a copy.
            QVERIFY(CLanguageLibrary::Load({empty.path()}) == nullptr);
        });
        // A file that does not load is passed over for the next folder.
        const auto loaded = CLanguageLibrary::Load({broken.path(), BuildLibraryFolder()});
        QVERIFY(loaded != nullptr);
        // The path shows that the second folder supplied the library, so the broken file neither
        // stopped the search nor was reported as loaded.
        QCOMPARE(loaded->Path(), library);
    }

    // For a program in /opt/demo/bin the folders are /opt/demo/bin and then /opt/demo/lib. The
    // order counts, since Load tries folders in the order given.
    void defaultFoldersAreTheInstallation() {
        const std::vector<QString> folders = CLanguageLibrary::DefaultFolders();
        const QDir program(QCoreApplication::applicationDirPath());
        QCOMPARE(folders.size(), std::size_t{2});
        QCOMPARE(folders[0], program.absolutePath());
        QCOMPARE(folders[1], QDir::cleanPath(program.absolutePath() + QStringLiteral("/../lib")));
    }

    // The "kind" column picks the parser, and the row's name says what is wrong with the text.
    void brokenTemplatesAreMissing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("menu: not JSON") << "menu" << QByteArray("{\"menu\": [");
        QTest::newRow("menu: empty") << "menu" << QByteArray(R"({"menu": []})");
        QTest::newRow("menu: command without id")
            << "menu" << QByteArray(R"({"menu": [{"text": "&Update"}]})");
        QTest::newRow("keys: unknown key")
            << "keys" << QByteArray(R"({"accelerators": [{"key": "", "command": 1}]})");
        // Sizes and buttons are given, but the "bitmap" entry is absent.
        QTest::newRow("toolbar: no strip")
            << "toolbar" << QByteArray(R"({"buttonSize": [40, 40], "imageSize": [33, 33],
                                          "buttons": [1]})");
        // Here the bitmap is given, which leaves the command -5 as the reason for refusal.
        QTest::newRow("toolbar: negative command")
            << "toolbar" << QByteArray(R"({"bitmap": 128, "buttonSize": [40, 40],
                                          "imageSize": [33, 33], "buttons": [-5]})");
        QTest::newRow("dialog: three-number rect")
            << "dialog" << QByteArray(R"({"font": {"family": "x", "pointSize": 9},
                                         "size": [10, 10],
                                         "controls": [{"kind": "label", "rect": [1, 2, 3]}]})");
        // The rect has its four numbers this time, so only the control's kind can be at fault.
        QTest::newRow("dialog: unknown control")
            << "dialog" << QByteArray(R"({"font": {"family": "x", "pointSize": 9},
                                         "size": [10, 10],
                                         "controls": [{"kind": "slider", "rect": [1, 2, 3, 4]}]})");
    }

    // A broken template must come back as no template at all, not as a partly filled one. Any kind
    // without a branch of its own goes to the dialog parser, so a new kind needs one.
    void brokenTemplatesAreMissing() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        if (kind == QLatin1String("menu")) {
            QVERIFY(!ParseMenuTemplate(json));
        } else if (kind == QLatin1String("keys")) {
            QVERIFY(!ParseAcceleratorTable(json));
        } else if (kind == QLatin1String("toolbar")) {
            QVERIFY(!ParseToolBarTemplate(json));
        } else {
            QVERIFY(!ParseDialogTemplate(json));
        }
    }
};

VELNOR_GUI_TEST_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
