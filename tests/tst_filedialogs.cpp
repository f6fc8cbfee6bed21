// The real open and save dialogs behind the file commands: Qt's own dialog with the read-only
// box, started on the name and box state last chosen, and the question before overwriting.

#include "app/qtuserinterface.h"
#include "document/filedialogs.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs `step` on the dialog once it is shown (the dialogs are modal).
void whenShown(const std::function<bool()>& step) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step()) timer->deleteLater();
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

private:
    QtUserInterface m_ui;
};

void TestFileDialogs::openDialogRemembersNameAndBox() {
    QTemporaryDir dir;
    const QString name = dir.filePath("data.bin");
    QVERIFY(writeFileBytes(name, "x"));
    TOpenDialog OpenDialog1;

    bool checked = false;
    whenShown([&] {
        QFileDialog* dialog = shownFileDialog();
        if (!dialog) return false;
        auto* box = dialog->findChild<QCheckBox*>();
        checked = dialog->testOption(QFileDialog::DontUseNativeDialog) && box && !box->isChecked();
        if (box) box->setChecked(true);
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QVERIFY(OpenDialog1.Execute());
    QVERIFY(checked);
    QCOMPARE(OpenDialog1.FileName, name);
    QVERIFY(OpenDialog1.ReadOnly);

    // Started again: the folder and name of the last choice, the box as it was left.
    QString directory;
    bool boxTicked = false;
    whenShown([&] {
        QFileDialog* dialog = shownFileDialog();
        if (!dialog) return false;
        directory = dialog->directory().absolutePath();
        boxTicked = dialog->findChild<QCheckBox*>()->isChecked();
        dialog->reject();
        return true;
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
    whenShown([&] {
        // First the dialog, then its question about the existing file: answered No, then Cancel.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                question = box->text();
                box->button(QMessageBox::No)->click();
                if (QFileDialog* dialog = shownFileDialog())
                    QTimer::singleShot(0, dialog, &QFileDialog::reject);
                return true;
            }
        }
        QFileDialog* dialog = shownFileDialog();
        if (!dialog || !question.isEmpty()) return false;
        if (dialog->property("tried").toBool()) return false;
        dialog->setProperty("tried", true);
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (auto* edit = dialog->findChild<QLineEdit*>()) edit->setText("exists.bin");
        dialog->setDirectory(dir.path());
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return false;
    });
    QVERIFY(!SaveDialog1.Execute());
    QVERIFY(confirms);
    QVERIFY2(question.contains("exists.bin"), qPrintable(question));
    QCOMPARE(fileBytes(name), QByteArray("old"));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
