#pragma once
// The serial link of the main window: open/close toggle, receive into the incoming view,
// "Senden" from the outgoing view, "Clear All", and the close query's port step.
// The main window owns the widgets and the port; this object holds references to them.

#include <QObject>

class QAbstractButton;
class TComPort;
class THexEditorEx;

class SerialLink : public QObject {
    Q_OBJECT
public:
    SerialLink(TComPort& cp, THexEditorEx& incoming, THexEditorEx& outgoing, QAbstractButton& openButton,
               QObject* parent = nullptr);

    void Open_btnClick();          // toggles the port; caption "Open" / "Close"
    void cpRxChar(int count);      // reads every waiting byte, appends as "Append Buffer" steps
    void Button1Click();           // "Senden"
    void SpeedButton1Click();      // "Clear All"
    void closeQueryPortStep();     // PumpDelay(100) and close when open, caption "Open"

private:
    void onDeviceLost(const QString& message);
    void syncCaption();

    TComPort& m_cp;
    THexEditorEx& m_incoming;
    THexEditorEx& m_outgoing;
    QAbstractButton& m_openButton;
};

// Waits `milliseconds` while processing the event loop (a busy loop; <= 0 returns at once).
void PumpDelay(double milliseconds);
