#include <QtTest>
class T : public QObject { Q_OBJECT private slots: void x() { QSKIP("later"); } };
QTEST_MAIN(T)
#include "tst_hexpages.moc"
