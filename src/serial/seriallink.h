#pragma once
// The serial link of the main window: open/close toggle, receive into the incoming
// document, "Senden" from the outgoing one, "Clear All", and the close query's port step.
// The main window owns the documents and the port; this object holds references to them
// and tells, by portOpenChanged, what the Open button should offer. SerialCommands owns it.

#include "comport/receivedburst.h"
#include "hexview/hexarrivaltimes.h"

#include <QObject>
#include <QString>
#include <array>
#include <vector>

class DeviceWatcher;
class HexDocument;
class TComPort;

class SerialLink : public QObject {
    Q_OBJECT
public:
    static constexpr int ReceiveBufferSize = 4096;

    SerialLink(TComPort& cp, HexDocument& incoming, HexDocument& outgoing, QObject* parent = nullptr);

    void Open_btnClick();      // toggles the port; caption "Open" / "Close"
    void cpRxChar(int count);  // reads the `count` bytes announced, appends as "Append Buffer" steps
    void Button1Click();       // "Senden"
    void SpeedButton1Click();  // "Clear All"
    void closeQueryPortStep(); // PumpDelay(100) and close when open, caption "Open"
    ~SerialLink() override;

    // After a loss: waiting for the same device to come back, to reopen it.
    bool isWatching() const;
    void stopWatching();
    // The lost device the link waits for, to reopen it ("" while it waits for nothing).
    QString awaitedDevice() const { return m_awaitedDevice; }
    // Received bytes carry their arrival times (on by default; off only to measure the cost).
    void setKeepArrivalTimes(bool on) { m_keepArrivalTimes = on; }
    // The bytes taken from the port since Clear All, New or Open on the incoming document: the
    // stream position the next received byte gets.
    qint64 streamPosition() const { return m_streamPosition; }

signals:
    // The port is open (the button offers "Close") or closed (it offers "Open"). A reopening
    // after a Port change that fails is not reported: the button keeps offering "Close".
    void portOpenChanged(bool open);
    // "Clear All" emptied the incoming view.
    void incomingCleared();
    // awaitedDevice() changed: waiting began or ended.
    void awaitedDeviceChanged(const QString& device);

private:
    void onDeviceLost(const QString& message);
    void onConnectedChanged(bool connected);
    void receiveWaitingBytes(qint64 count);
    void onDeviceReturned();
    void setAwaitedDevice(const QString& device);

    TComPort& m_cp;
    HexDocument& m_incoming;
    HexDocument& m_outgoing;
    // Reused by every receive event, so receiving allocates nothing of its own.
    std::array<char, ReceiveBufferSize> m_buffer{};
    std::vector<ReceivedBurst> m_bursts;
    HexArrivalTimes::Slice m_times;
    qint64 m_streamPosition = 0;
    DeviceWatcher* m_watcher = nullptr; // child of this link
    bool m_keepArrivalTimes = true;
    bool m_receiving = false;
    // One loss message per connection, however often the port reports it.
    bool m_lossReported = false;
    QString m_awaitedDevice;
};

// Waits `milliseconds` while processing the event loop (a busy loop; <= 0 returns at once).
void PumpDelay(double milliseconds);
