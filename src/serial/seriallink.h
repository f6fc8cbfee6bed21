#pragma once
// The serial link of the main window: open/close toggle, receive into the incoming
// document, "Senden" from the outgoing one, "Clear All", and the close query's port step.
// The main window owns the documents and the port; this object holds references to them
// and tells, by portOpenChanged, what the Open button should offer. SerialCommands owns it,
// and the line's record it hands in: the link appends what it sees happen on the line.

#include "capture/captureevent.h"
#include "capture/capturelog.h"
#include "comport/receivedburst.h"
#include "hexview/hexarrivaltimes.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class DeviceWatcher;
class HexDocument;
class LineRecord;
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
    // The record took one that holds `position` bytes already (recovered after a crash): the
    // next received byte follows them.
    void continueStream(qint64 position) { m_streamPosition = position; }
    // What happens on the line goes to `record` from now on (none: nullptr).
    void setRecord(LineRecord* record) { m_record = record; }
    // The record begins anew ("Clear All", New, Open), with the port's state when it is open.
    void startNewRecord();
    // A record an Open found beside its file becomes the current one: received bytes go on
    // from its stream positions. Not when bytes came in during the load: their positions
    // belong to the record begun for it, which stays.
    void continueRecord(std::unique_ptr<capture::CaptureLog> saved);

    // Takes what the port's queue holds now, so it goes before what happens next.
    void takeWaitingBytes();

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
    void recordOpened();
    void recordClosed();
    void onLineSettingsChanged();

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

    LineRecord* m_record = nullptr;
    // The port as the record last told it: open (on which device, with which settings) or not.
    bool m_recordedOpen = false;
    QString m_recordedDevice;
    capture::LineSettings m_recordedSettings;
    // The close under way is the user's (the Open button, the close query, another Port):
    // any other is a loss, which the port tells of next.
    bool m_closing = false;
    // The open under way reopens a device that came back.
    bool m_reopening = false;
};

// Waits `milliseconds` while processing the event loop (a busy loop; <= 0 returns at once).
void PumpDelay(double milliseconds);
