// The real open and save dialogs behind the file commands: Qt's own dialog with the read-only
// box, started on the name and box state last chosen, and the question before overwriting;
// the translation table's open dialog, which takes any name and has no such box; and the
// timeline export's save dialog, whose chosen filter gives a bare name its suffix.

#include "app/qtuserinterface.h"
#include "document/filedialogs.h"
#include "hexview/widget/hexeditor.h"
#include "testsupport.h"
#include "timeline/exportcommands.h"
#include "view/ucustomtranslation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

QFileDialog* shownFileDialog();

// Runs `step` on each tick while the next file dialog shown is open (the dialogs are modal);
// stops once that dialog is gone, so it never touches a later one.
void whileOpen(const std::function<void(QFileDialog*)>& step) {
    auto* timer = new QTimer;
    auto target = std::make_shared<QPointer<QFileDialog>>();
    auto seen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, target, seen] {
        if (!*seen) {
            *target = shownFileDialog();
            *seen = !target->isNull();
            if (!*seen) return;
        }
        if (target->isNull() || !(*target)->isVisible()) {
            timer->deleteLater();
            return;
        }
        step(target->data());
    });
    timer->start(20);
}

QFileDialog* shownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { UserInterface::install(&m_ui); }
    void cleanup() { UserInterface::install(nullptr); }
    void openDialogRemembersNameAndBox();
    void saveDialogAsksBeforeOverwriting();
    void translationTableLoadTakesAnyName();
    void filterGivesTheSuffix_data();
    void filterGivesTheSuffix();

private:
    QtUserInterface m_ui;
};

void TestFileDialogs::openDialogRemembersNameAndBox() {
    QTemporaryDir dir;
    const QString name = dir.filePath("data.bin");
    QVERIFY(writeFileBytes(name, "x"));
    TOpenDialog OpenDialog1;

    bool checked = false;
    bool tried = false;
    whileOpen([&](QFileDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>();
        if (!tried)
            checked = dialog->testOption(QFileDialog::DontUseNativeDialog) && box && !box->isChecked();
        tried = true;
        // A name typed before the dialog has read its folder may be refused with a message
        // box of its own; close it and try again on the next tick.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<QMessageBox*>(w); message && message->isVisible()) {
                message->close();
                return;
            }
        if (box) box->setChecked(true);
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setText(name);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QVERIFY(OpenDialog1.Execute());
    QVERIFY(checked);
    QCOMPARE(OpenDialog1.FileName, name);
    QVERIFY(OpenDialog1.ReadOnly);

    // Started again: the folder and name of the last choice, the box as it was left.
    QString directory;
    bool boxTicked = false;
    whileOpen([&](QFileDialog* dialog) {
        directory = dialog->directory().absolutePath();
        boxTicked = dialog->findChild<QCheckBox*>()->isChecked();
        dialog->reject();
    });
    QVERIFY(!OpenDialog1.Execute());
    QCOMPARE(directory, dir.path());
    QVERIFY(boxTicked);
    QCOMPARE(OpenDialog1.FileName, name);
}

void TestFileDialogs::saveDialogAsksBeforeOverwriting() {
    QTemporaryDir dir;
    const QString name = dir.filePath("exists.bin");
    QVERIFY(writeFileBytes(name, "old"));
    TSaveDialog SaveDialog1;
    QString question;
    bool confirms = false;
    whileOpen([&](QFileDialog* dialog) {
        // First the name of an existing file, then the dialog's question about it: No.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                question = box->text();
                box->button(QMessageBox::No)->click();
                return;
            }
        }
        if (!question.isEmpty()) {
            dialog->reject();
            return;
        }
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->setDirectory(dir.path());
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setText("exists.bin");
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QVERIFY(!SaveDialog1.Execute());
    QVERIFY(confirms);
    QVERIFY2(question.contains("exists.bin"), qPrintable(question));
    QCOMPARE(fileBytes(name), QByteArray("old"));
}

void TestFileDialogs::translationTableLoadTakesAnyName() {
    QTemporaryDir dir;
    const QString missing = dir.filePath("new-table.tbl");
    TdlgEditCustomTranslation editor(nullptr, {});
    editor.Tables[0][5] = 7;
    editor.ShowTable(0);

    QString title;
    bool readOnlyBox = true;
    QStringList refusals;
    whileOpen([&](QFileDialog* dialog) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<QMessageBox*>(w); message && message->isVisible()) {
                refusals << message->text();
                message->close();
                dialog->reject();
                return;
            }
        if (title.isEmpty()) {
            title = dialog->windowTitle();
            readOnlyBox = dialog->findChild<QCheckBox*>() != nullptr;
        }
        dialog->setDirectory(dir.path());
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setText(missing);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    editor.btnLoad->trigger();
    QTRY_VERIFY(!title.isEmpty() && !shownFileDialog());
    QCOMPARE(title, QStringLiteral("Open Translation Table"));
    QVERIFY(!readOnlyBox);
    QCOMPARE(refusals, QStringList());
    // A name that does not exist reads as two identity tables.
    QCOMPARE(editor.Tables[0][5], uint8_t(5));
    QCOMPARE(editor.HexEditor1->document().byteAt(5), uint8_t(5));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestFileDialogs::filterGivesTheSuffix_data() {
    QTest::addColumn<QString>("initialName");
    QTest::addColumn<int>("downs"); // filters the user steps down in the list
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filterIndex");
    QTest::newRow("text") << "" << 0 << "log"
                          << "log.txt" << 0;
    QTest::newRow("CSV") << "" << 1 << "log"
                         << "log.csv" << 1;
    QTest::newRow("own suffix") << "" << 1 << "log.dat"
                                << "log.dat" << 1;
    QTest::newRow("the initial name's filter") << "old.csv" << 0 << "new"
                                               << "new.csv" << 1;
    QTest::newRow("back to text") << "old.csv" << -1 << "new"
                                  << "new.txt" << 0;
}

void TestFileDialogs::filterGivesTheSuffix() {
    QFETCH(QString, initialName);
    QFETCH(int, downs);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(int, filterIndex);
    QTemporaryDir dir;
    QStringList filters;
    whileOpen([&](QFileDialog* dialog) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* message = qobject_cast<QMessageBox*>(w); message && message->isVisible()) {
                message->close();
                return;
            }
        if (filters.isEmpty()) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            for (int i = 0; i < types->count(); ++i)
                filters << types->itemText(i); // as shown
            for (int i = 0; i < std::abs(downs); ++i)
                QTest::keyClick(types, downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        }
        dialog->setDirectory(dir.path());
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setText(typed);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    const UserInterface::FileChoice choice = UserInterface::instance().saveFile(
        QStringLiteral("Export Timeline"), timeline::TimelineExportCommands::Filter,
        dir.filePath(initialName));
    QCOMPARE(filters, (QStringList{"Text (*.txt)", "CSV (*.csv)"}));
    QVERIFY(choice.accepted);
    QCOMPARE(choice.fileName, dir.filePath(name));
    QCOMPARE(choice.filterIndex, filterIndex);
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
