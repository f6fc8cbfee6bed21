#pragma once
// TComComboBox: a drop-down selector bound to one setting of a TComPort.

#include <QComboBox>

class TComPort;

enum TComProperty { cpNone, cpPort, cpBaudRate, cpDataBits, cpParity, cpStopBits };

class TComComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComComboBox(QWidget* parent = nullptr);

    // Binding fills the items (the port list for cpPort) and selects the item whose text
    // equals the port's current value (none when nothing matches).
    void bind(TComPort* port, TComProperty property);
    TComPort* comPort() const { return m_port; }
    TComProperty comProperty() const { return m_property; }
    bool autoApply() const { return m_autoApply; }
    void setAutoApply(bool on) { m_autoApply = on; }

    // Selects an item without counting as a user change: nothing reaches the port.
    void setItemIndexQuietly(int index);

    // Writes the selected item's value to the port (done by a user change when AutoApply).
    void applySetting();

    // The port selector shows the port in use, also one the port list does not name.
    void showPortInUse();

    // The width the toolbar gives the selector; it grows past it when an entry would not
    // fit in the font in use, since a cut value reads as another value ("11520").
    void setDesignWidth(int width);
    int designWidth() const { return m_designWidth; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void onUserActivated(int index);
    void fitWidth();
    void showPortPath();

    TComPort* m_port = nullptr;
    TComProperty m_property = cpNone;
    bool m_autoApply = true;
    int m_designWidth = 0; // 0: the width is left to whoever lays the selector out
};
