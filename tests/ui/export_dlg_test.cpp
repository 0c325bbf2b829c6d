/*
 * Drives the export dialog while it runs modally, checking how it reads and saves db.ini, closes,
 * lays itself out, routes menu and button commands and reports failures through message boxes.
 * Each test gets a fresh working folder in init, which cleanup drops. Cleanup also clears the URL
 * opener and socket startup hooks, so a substitute set by one test never reaches the next. Tests
 * act on the open dialog inside a RunModal callback and check file bytes or recorded box requests
 * after it returns. Tests that create a RecordedBoxes read each message box request, with its
 * text, caption, type and owner, from its requests list.
 */
#include "tests/support/file_bytes.hpp"
#include "tests/support/file_size_limit.hpp"
#include "dialog_test_support.hpp"
#include "working_folder.hpp"
#include "app/export_app.hpp"
#include "modal_driver.hpp"
#include "platform/ui/dialog_units.hpp"
#include "platform/ui/message_box.hpp"
#include "res/resource.hpp"
#include "ui/export_dlg.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kelvara;
namespace fs = std::filesystem;
using kelvara::test::ReadBytes;
using kelvara::test::WriteBytes;
using kelvara::test::Button;
using kelvara::test::Edit;
using kelvara::test::RecordedBoxes;
using kelvara::test::RunModal;

namespace {

// Builds settings text in the exact byte form the dialog saves: CRLF-ended keys in a fixed order,
// a fixed CREATOR line and a closing blank line. Byte comparisons with ReadBytes then catch any
// change in order or line endings. IniWith("", "", "", "", "") is what a dialog started without a
// settings file writes back.
std::string IniWith(const std::string& output, const std::string& input, const std::string& table,
                    const std::string& user, const std::string& password) {
    return "CREATOR=DB 1.0\r\nOUTPUT=" + output + "\r\nINPUT=" + input + "\r\nTABLE=" + table +
           "\r\nUSERNAME=" + user + "\r\nPASSWORD=" + password + "\r\n\r\n";
}

// Picks an item of the popup menu that is about to open, by keyboard.
void ChooseFromNextPopup(QStringList* seenItems, int upPresses) {
    // A zero timer queues the lambda to run once events are processed again, which happens inside
    // the popup's own event loop. The caller must therefore arm this before sending the key or
    // click that opens the menu. Every entry is recorded, with separators as "-", so whole menus
    // can be compared as text lists.
    QTimer::singleShot(0, [seenItems, upPresses] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            seenItems->append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        // With nothing highlighted, the first Up lands on the last item and later presses skip
        // separators, so the count chooses from the bottom of the menu.
        for (int i = 0; i < upPresses; ++i) {
            QTest::keyClick(menu, Qt::Key_Up);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// Records each system command ID and then passes it on to the base handler, so the dialog still
// acts on it: a recorded SC_CLOSE still ends the modal loop.
class SysCommandRecorder : public CExportDlg {
public:
    void OnSysCommand(UINT nID, LPARAM lParam) override {
        commands.push_back(nID);
        CExportDlg::OnSysCommand(nID, lParam);
    }
    std::vector<UINT> commands;
};

// A dialog whose Convert button fails in a chosen way.
class FailingDlg : public CExportDlg {
public:
    // Must be set before Convert is clicked; calling an empty std::function throws
    // std::bad_function_call rather than the chosen failure.
    std::function<void()> failure;

    void OnFailingConvert() { failure(); }
    // Command lookup goes through this map, so IDC_CONVERT reaches OnFailingConvert, while other
    // IDs fall through to the CExportDlg map it names as its base.
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
};

const CCmdTarget::MessageMap FailingDlg::messageMap{
    &CExportDlg::messageMap, []() -> std::span<const MessageMapEntry> {
        // The array is a function-local static so the returned span stays valid after the lambda
        // ends; the lambda is invoked once, during static initialisation.
        static const MessageMapEntry entries[] = {
            {IDC_CONVERT, Cmd(&FailingDlg::OnFailingConvert)}};
        return entries;
    }()};

} // namespace

class ExportDialogTest : public QObject {
    Q_OBJECT

private slots:
    // m_app is shared by all tests, so the help fallback path that helpKey sets is cleared before
    // each one.
    void init() {
        QVERIFY(m_folder.emplace().isValid());
        m_app.m_helpFallbackPath.clear();
    }
    // The URL opener and socket startup hooks are process-wide and outlive the shared m_app, so
    // every test ends by clearing them.
    void cleanup() {
        m_folder.reset();
        AfxSetUrlOpener({});
        AfxSetSocketStartup({});
    }

    // With no settings file, the dialog creates an empty db.ini at start and focuses Quit (IDOK).
    // Space on Quit then ends with IDOK and writes every key with an empty value.
    void startFocusesQuitAndCreatesEmptySettingsFile() {
        CExportDlg dlg;
        const int result = RunModal(dlg, [&] {
            QVERIFY(fs::exists("db.ini"));
            QCOMPARE(fs::file_size("db.ini"), 0u);
            QCOMPARE(QApplication::focusWidget(), dlg.GetDlgItem(IDOK));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        });
        QCOMPARE(result, IDOK);
        QCOMPARE(ReadBytes("db.ini"), IniWith("", "", "", "", ""));
    }

    // The three IDOK rows must save what was typed; the three IDCANCEL rows must leave the loaded
    // value in db.ini.
    void closingPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("typedTextSaved");
        QTest::newRow("Quit clicked") << "quit-click" << IDOK << true;
        QTest::newRow("Enter in an edit") << "enter-in-edit" << IDOK << true;
        QTest::newRow("Enter on focused Quit") << "enter-on-quit" << IDOK << true;
        QTest::newRow("Esc in an edit") << "esc-in-edit" << IDCANCEL << false;
        QTest::newRow("close box") << "close-box" << IDCANCEL << false;
        QTest::newRow("Close in system menu") << "menu-close" << IDCANCEL << false;
    }
    void closingPaths() {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(bool, typedTextSaved);
        WriteBytes("db.ini", IniWith("out.csv", "in.mdb", "Loaded", "u", "p"));
        CExportDlg dlg;
        QStringList menuItems;
        const int ended = RunModal(dlg, [&] {
            QLineEdit* table = Edit(dlg, IDC_TABLE_NAME);
            QCOMPARE(table->text(), QString("Loaded"));
            table->setFocus();
            // The keystrokes are added at the caret after the loaded text, giving "LoadedTyped",
            // which the saving rows expect.
            QTest::keyClicks(table, "Typed");
            if (path == "quit-click") {
                QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
            } else if (path == "enter-in-edit") {
                QTest::keyClick(table, Qt::Key_Return);
            } else if (path == "enter-on-quit") {
                Button(dlg, IDOK)->setFocus();
                QTest::keyClick(Button(dlg, IDOK), Qt::Key_Enter);
            } else if (path == "esc-in-edit") {
                QTest::keyClick(table, Qt::Key_Escape);
            } else if (path == "close-box") {
                // close() sends a close event, as the title bar's close box does.
                dlg.GetSafeWidget()->close();
            } else if (path == "menu-close") {
                ChooseFromNextPopup(&menuItems, 2); // up from nothing: About, then Close
                // Shift+F10 in the edit is expected to open the dialog's system menu, where the
                // queued chooser picks Close.
                QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
            }
        });
        QCOMPARE(ended, result);
        const std::string table = typedTextSaved ? "LoadedTyped" : "Loaded";
        QCOMPARE(ReadBytes("db.ini"), IniWith("out.csv", "in.mdb", table, "u", "p"));
    }

    void systemMenuGainsAboutItemRoutedToSysCommand() {
        SysCommandRecorder dlg;
        QStringList items;
        RunModal(dlg, [&] {
            ChooseFromNextPopup(&items, 1);
            // The About item opens the About box; close it again.
            test::OnNextModal([&dlg](QWidget* modal) { return modal != dlg.GetSafeWidget(); },
                              [](QWidget* aboutBox) { aboutBox->close(); });
            // The Menu key opens the system menu, and the single Up press queued above picks
            // About, which arrives as IDM_ABOUTBOX.
            QTest::keyClick(dlg.GetDlgItem(IDOK), Qt::Key_Menu);
            QVERIFY(dlg.GetSafeWidget()->isVisible()); // About does not close the dialog
            QCOMPARE(dlg.commands, std::vector<UINT>{IDM_ABOUTBOX});
            // Cleared so the final check sees only what the right-click menu sends.
            dlg.commands.clear();
            QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                         dlg.GetSafeWidget()->mapToGlobal(QPoint(5, 5)));
            ChooseFromNextPopup(&items, 2);
            // A right-click inside the dialog opens the same system menu. Two Up presses choose
            // Close, which ends the modal loop and lets RunModal return.
            QApplication::sendEvent(dlg.GetSafeWidget(), &rightClick);
        });
        const QStringList expectedMenu = {"&Move", "&Close\tAlt+F4", "-", "&About Kelvara..."};
        // The keyboard route and the mouse route must show the same four entries, in the same
        // order.
        QCOMPARE(items, expectedMenu + expectedMenu);
        QCOMPARE(dlg.commands, std::vector<UINT>{SC_CLOSE});
    }

    void fieldExchange() {
        WriteBytes("db.ini", IniWith("o", "i", "t", "user", "secret"));
        CExportDlg dlg;
        RunModal(dlg, [&] {
            QCOMPARE(Edit(dlg, IDC_PASSWORD)->text(), QString("secret"));
            // The password edit echoes in Normal mode, so its text is shown as typed.
            QCOMPARE(Edit(dlg, IDC_PASSWORD)->echoMode(), QLineEdit::Normal);
            QCOMPARE(Edit(dlg, IDC_USER_NAME)->text(), QString("user"));

            // Writing leaves an unchanged control alone (its caret stays put)
            // and replaces what was typed into the others.
            Edit(dlg, IDC_INPUT_FILE)->setCursorPosition(0);
            Edit(dlg, IDC_TABLE_NAME)->setText("typed");
            // The 40000-character path checks that neither direction of the exchange shortens long
            // text. The suffix adds 7 bytes: the slash, two escaped bytes and ".csv".
            dlg.m_strOutputFile = std::string(40000, 'x') + "/\xC3\xBC.csv";
            QVERIFY(dlg.UpdateData(FALSE));
            QCOMPARE(Edit(dlg, IDC_INPUT_FILE)->cursorPosition(), 0);
            QCOMPARE(Edit(dlg, IDC_TABLE_NAME)->text(), QString("t"));
            QCOMPARE(Edit(dlg, IDC_OUTPUT_FILE)->text().right(6), QString("/\u00FC.csv"));

            // Reading takes every control's complete text, in the locale's 8-bit form.
            Edit(dlg, IDC_TABLE_NAME)->setText(QString("Gr\u00FC\u00DFe"));
            // Cleared so the read must refill the field from the control; the size check then
            // proves the control's full text came back.
            dlg.m_strOutputFile.clear();
            QVERIFY(dlg.UpdateData(TRUE));
            QCOMPARE(dlg.m_strTableName, std::string("Gr\xC3\xBC\xC3\x9F"
                                                     "e"));
            QCOMPARE(dlg.m_strOutputFile.size(), 40000u + 7u);
            QCOMPARE(dlg.m_strInputFile, std::string("i"));
        });
    }

    void layoutFollowsTemplate() {
        CExportDlg dlg;
        std::vector<int> tabCycle;
        RunModal(dlg, [&] {
            QWidget* window = dlg.GetSafeWidget();
            const DialogTemplate* dialog = AfxFindDialogTemplate(IDD_EXPORT_DIALOG);
            QVERIFY(dialog);
            const DialogBaseUnits units = BaseUnitsOf(window->font());
            // Template sizes are in dialog units (320 by 81), mapped through base units taken from
            // the window's own font, so pixel sizes follow the font.
            QCOMPARE(window->size(), MapDialogRect(units, 0, 0, 320, 81).size());
            // Equal minimum and maximum sizes mean the window cannot be resized.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QCOMPARE(window->windowTitle(), QString("Tarnwick Kelvara - Corwell"));
            QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(!window->windowIcon().isNull());
            const QRect workArea = window->screen()->availableGeometry();
            // Centred in the work area, give or take the window frame's width.
            const QPoint offCentre = window->geometry().center() - workArea.center();
            QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QString::number(offCentre.x())));

            const QList<QWidget*> children =
                window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            // Geometry is compared by index, so the direct children must match the template's
            // controls one for one and in the same order.
            QCOMPARE(children.size(), qsizetype(dialog->controls.size()));
            for (std::size_t i = 0; i < dialog->controls.size(); ++i) {
                const ControlTemplate& control = dialog->controls[i];
                QWidget* widget = children[static_cast<qsizetype>(i)];
                QCOMPARE(widget->geometry(),
                         MapDialogRect(units, control.x, control.y, control.cx, control.cy));
                // Static controls take no focus, which keeps them out of the tab order checked
                // below.
                if (control.kind == ControlClass::Static) {
                    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
                }
            }
            // Eleven steps walk the ten tab stops and land back on IDOK, showing that the order
            // wraps around.
            for (int step = 0; step < 11; ++step) {
                // Drops the first seven characters of the object name, leaving the control ID as
                // digits.
                tabCycle.push_back(QApplication::focusWidget()->objectName().mid(7).toInt());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        });
        const std::vector<int> expected = {
            IDOK,        IDC_INPUT_FILE, IDC_OUTPUT_FILE, IDC_BROWSE_INPUT, IDC_BROWSE_OUTPUT,
            IDC_CONVERT, IDC_TABLE_NAME, IDC_PASSWORD,    IDC_USER_NAME,    IDC_HELP_BUTTON,
            IDOK};
        QCOMPARE(tabCycle, expected);
    }

    void laterCommandsAreRoutedAndLeaveDialogOpen() {
        RecordedBoxes boxes;
        test::BrowserStandIn browser;
        CExportDlg dlg;
        RunModal(dlg, [&] {
            // Each of these buttons must keep the dialog open, and none may show a message box.
            for (int id : {IDC_BROWSE_INPUT, IDC_BROWSE_OUTPUT, IDC_HELP_BUTTON}) {
                // A Browse button's file chooser is cancelled again.
                test::OnNextModal([&dlg](QWidget* modal) { return modal != dlg.GetSafeWidget(); },
                                  [](QWidget* chooser) { chooser->close(); });
                QTest::mouseClick(Button(dlg, id), Qt::LeftButton);
                QVERIFY(dlg.GetSafeWidget()->isVisible());
            }
        });
        QVERIFY(boxes.requests.empty());
        test::StopPendingPollers();
    }

    // bad_alloc maps to a system-modal exclamation box with its own text. A runtime_error shows
    // its what() text, unless that text is empty. An empty text and a thrown non-exception both
    // fall back to the generic internal-error text.
    void failureInHandlerIsReportedAndDialogGoesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("type");
        QTest::newRow("out of memory")
            << 0 << "Out of memory." << (MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        QTest::newRow("failure with text") << 1 << "disk on fire" << MB_ICONSTOP;
        QTest::newRow("failure without text") << 2 << "Internal application error." << MB_ICONSTOP;
        QTest::newRow("not an exception") << 3 << "Internal application error." << MB_ICONSTOP;
    }
    void failureInHandlerIsReportedAndDialogGoesOn() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(uint, type);
        RecordedBoxes boxes;
        FailingDlg dlg;
        dlg.failure = [kind] {
            switch (kind) {
            case 0:
                throw std::bad_alloc();
            case 1:
                throw std::runtime_error("disk on fire");
            case 2:
                throw std::runtime_error("");
            default:
                throw 42;
            }
        };
        // The dialog is made the main window for this run; the box owner check expects its widget.
        // The pointer is cleared afterwards because the dialog is a local that dies when the test
        // ends.
        m_app.m_pMainWnd = &dlg;
        RunModal(dlg, [&] {
            QTest::mouseClick(Button(dlg, IDC_CONVERT), Qt::LeftButton);
            QVERIFY(dlg.GetSafeWidget()->isVisible());
            QCOMPARE(boxes.requests.size(), 1u);
            QCOMPARE(boxes.requests[0].owner, dlg.GetSafeWidget());
            // Quitting only works if the dialog survived the failure, so this also proves the
            // handler did not end the modal loop.
            QTest::keyClick(Button(dlg, IDOK), Qt::Key_Space);
        });
        m_app.m_pMainWnd = nullptr;
        QCOMPARE(QString::fromStdString(boxes.requests.at(0).text), text);
        QCOMPARE(boxes.requests[0].type, type);
        // The caption is the application name derived from the module path, the same derivation
        // that applicationName checks.
        QCOMPARE(boxes.requests[0].caption, AppNameFromPath(AfxGetModuleFileName()));
    }

    // Both slash and backslash separate folders, as does a drive colon, and only the last
    // extension of the final part is removed: "/usr/bin/my.export.bin" gives "my.export", and a
    // dot in a folder name is ignored.
    void applicationName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "C:\\Tools\\Export.exe"
                                      << "Export";
        QTest::newRow("dot in folder") << "/opt/kelvara.d/kelvara"
                                       << "kelvara";
        QTest::newRow("two dots") << "/usr/bin/my.export.bin"
                                  << "my.export";
        QTest::newRow("drive only") << "D:Export.exe"
                                    << "Export";
        QTest::newRow("bare name") << "kelvara"
                                   << "kelvara";
    }
    void applicationName() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(AppNameFromPath(path.toStdString())), name);
    }

    void realMessageBoxIsClosedThroughItsButton() {
        QString seenTitle;
        QString seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        // Queued before AfxMessageBox starts its modal loop, so it runs while the box is showing.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        // With no type given, AfxMessageBox shows a Warning icon and returns IDOK when Ok is
        // clicked.
        QCOMPARE(AfxMessageBox("Database error: "), IDOK);
        QCOMPARE(seenTitle.toStdString(), AppNameFromPath(AfxGetModuleFileName()));
        QCOMPARE(seenText, QString("Database error: "));
        QCOMPARE(seenIcon, QMessageBox::Warning);
    }

    void helpKey_data() {
        QTest::addColumn<bool>("manualExists");
        QTest::addColumn<bool>("viewerStarts");
        QTest::addColumn<bool>("opened");
        QTest::newRow("manual opened") << true << true << true;
        QTest::newRow("no manual") << false << true << false;
        QTest::newRow("no viewer") << true << false << false;
    }
    void helpKey() {
        QFETCH(bool, manualExists);
        QFETCH(bool, viewerStarts);
        QFETCH(bool, opened);
        const fs::path manual = fs::current_path() / "kelvara.html";
        if (manualExists) {
            WriteBytes(manual, "<html></html>");
        }
        // Points help at kelvara.html in the working folder, which exists only in rows where
        // manualExists is set.
        m_app.m_helpFallbackPath = manual;
        std::vector<std::pair<QUrl, UINT>> requests;
        // Records each help request and returns viewerStarts, so the opener reports a launch that
        // either works or fails.
        AfxSetUrlOpener([&](const QUrl& url, UINT context) {
            requests.emplace_back(url, context);
            return viewerStarts;
        });
        RecordedBoxes boxes;
        CExportDlg dlg;
        RunModal(dlg, [&] {
            // Shift+F1 must neither call the opener nor show a box; only plain F1 asks for help.
            QTest::keyClick(Edit(dlg, IDC_TABLE_NAME), Qt::Key_F1, Qt::ShiftModifier);
            QVERIFY(requests.empty() && boxes.requests.empty());
            QTest::keyClick(Edit(dlg, IDC_TABLE_NAME), Qt::Key_F1);
        });
        if (manualExists) {
            QCOMPARE(requests.size(), 1u);
            QUrl atMainDialog = QUrl::fromLocalFile(QString::fromStdString(manual.string()));
            atMainDialog.setFragment("main-dialog");
            QCOMPARE(requests[0].first, atMainDialog);
            QCOMPARE(requests[0].second, 0x20066u);
        }
        // A missing manual or an opener returning false gives exactly one "Failed to launch help."
        // box; a successful launch gives none.
        QCOMPARE(boxes.requests.size(), opened ? 0u : 1u);
        if (!opened) {
            QCOMPARE(boxes.requests[0].text, std::string("Failed to launch help."));
        }
    }

    void unwritableSettingsFileShowsSaveBoxAndKeepsOldContent() {
        RecordedBoxes boxes;
        // Permission bits do not stop root, so for root a directory named db.ini makes the write
        // fail instead.
        const bool root = ::geteuid() == 0;
        if (root) {
            fs::create_directory("db.ini"); // permission bits do not stop root
        } else {
            WriteBytes("db.ini", "TABLE=old\r\n");
            // A read-only file can still be loaded at start, but saving it fails.
            fs::permissions("db.ini", fs::perms::owner_read);
        }
        CExportDlg dlg;
        RunModal(dlg, [&] {
            Edit(dlg, IDC_TABLE_NAME)->setText("new");
            QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
        });
        QCOMPARE(boxes.requests.size(), 1u);
        QCOMPARE(boxes.requests[0].text, std::string("Save to File"));
        QCOMPARE(boxes.requests[0].caption, std::string("Error Writing File"));
        QCOMPARE(boxes.requests[0].type, MB_OK);
        if (root) {
            QVERIFY(fs::is_directory("db.ini"));
        } else {
            // The old bytes must survive the failed save unchanged.
            QCOMPARE(ReadBytes("db.ini"), std::string("TABLE=old\r\n"));
        }
    }

    void fullDiskOnSaveShowsSaveBoxAndKeepsOldContent() {
        const std::string old = IniWith("o.csv", "i.mdb", "T", "", "");
        WriteBytes("db.ini", old);
        RecordedBoxes boxes;
        {
            // Limits file size to the old content's length, so the longer table name makes the new
            // content too big to write. Leaving the block lifts the limit before the checks that
            // follow.
            kelvara::test::FileSizeLimit diskFull(old.size());
            QVERIFY(diskFull.active());
            CExportDlg dlg;
            RunModal(dlg, [&] {
                Edit(dlg, IDC_TABLE_NAME)->setText("a longer table name");
                QTest::mouseClick(Button(dlg, IDOK), Qt::LeftButton);
            });
        }
        QCOMPARE(boxes.requests.size(), 1u);
        QCOMPARE(boxes.requests[0].text, std::string("Save to File"));
        QCOMPARE(boxes.requests[0].caption, std::string("Error Writing File"));
        // The test requires the original bytes to survive a write that ran out of space.
        QCOMPARE(ReadBytes("db.ini"), old);
    }

    void appendRowWritesExactBytesOrReportsOncePerRow() {
        RecordedBoxes boxes;
        CExportDlg dlg;
        dlg.m_strOutputFile = "out.csv";
        // The existing bytes, including the last one, must be kept ahead of the appended row.
        WriteBytes("out.csv", "old\x1A");
        dlg.AppendRow("\"12\",\"Smith, J.\",\"\"\n");
        QCOMPARE(ReadBytes("out.csv"), std::string("old\x1A") +
                                           "\x22\x31\x32\x22\x2C\x22\x53\x6D\x69\x74\x68\x2C"
                                           "\x20\x4A\x2E\x22\x2C\x22\x22\x0D\x0A");
        // The folder does not exist, so each append fails; the test also requires that AppendRow
        // never creates it.
        dlg.m_strOutputFile = "missing/out.csv";
        dlg.AppendRow("\"a\"\n");
        dlg.AppendRow("\"b\"\n");
        // Two failed rows give two boxes: failures are reported once per row, not once per file.
        QCOMPARE(boxes.requests.size(), 2u);
        QCOMPARE(boxes.requests[1].caption, std::string("Error Writing File"));
        QVERIFY(!fs::exists("missing"));
    }

    void iconOrigin_data() {
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("origin");
        // The rows fit (client - 32 + 1) / 2 truncated toward zero: 36 gives 5/2 = 2, 35 gives 4/2
        // = 2, 32 gives 1/2 = 0 and 20 gives -11/2 = -5.
        QTest::newRow("36") << 36 << 2;
        QTest::newRow("35") << 35 << 2;
        QTest::newRow("20") << 20 << -5;
        QTest::newRow("32") << 32 << 0;
    }
    void iconOrigin() {
        QFETCH(int, client);
        QFETCH(int, origin);
        QCOMPARE(IconOrigin(client, client, 32, 32), QPoint(origin, origin));
    }

    void programRunsFromStartToSavedSettings() {
        WriteBytes("db.ini", IniWith("o.csv", "i.mdb", "T", "", ""));
        // The queued check runs inside InitInstance once the dialog has become the main window.
        QTimer::singleShot(0, [] {
            auto* dlg = dynamic_cast<CExportDlg*>(AfxGetApp()->m_pMainWnd);
            QVERIFY(dlg);
            // Waits until the window is active, so the typed keys reach the dialog.
            QVERIFY(QTest::qWaitForWindowActive(dlg->GetSafeWidget()));
            QCOMPARE(dlg->m_strInputFile, std::string("i.mdb"));
            Edit(*dlg, IDC_USER_NAME)->setText("admin");
            QTest::keyClick(Edit(*dlg, IDC_USER_NAME), Qt::Key_Return);
        });
        // Return in the edit ends the dialog with its fields saved, so db.ini gains the user name
        // while the other keys stay as loaded.
        QCOMPARE(m_app.InitInstance(), FALSE);
        QCOMPARE(ReadBytes("db.ini"), IniWith("o.csv", "i.mdb", "T", "admin", ""));
    }

    void failedSocketStartEndsBeforeTheDialog() {
        RecordedBoxes boxes;
        // When socket startup fails, the app shows one box with no owner and returns before the
        // dialog exists; the missing db.ini shows that no settings were touched.
        AfxSetSocketStartup([] { return false; });
        QCOMPARE(m_app.InitInstance(), FALSE);
        QCOMPARE(boxes.requests.size(), 1u);
        QCOMPARE(boxes.requests[0].text, std::string("Windows sockets initialization failed."));
        QCOMPARE(boxes.requests[0].owner, nullptr);
        QVERIFY(!fs::exists("db.ini"));
    }

private:
    // One app object serves every test, so any test that changes its fields resets them itself or
    // relies on init.
    CExportApp m_app;
    // Held in an optional so init can build a new folder for each test and cleanup can destroy it.
    std::optional<kelvara::test::WorkingFolder> m_folder;
};

QTEST_MAIN(ExportDialogTest)
#include "export_dlg_test.moc"
