#pragma once
// The main window's pieces the serial link works on, with the far end of a pty cable that
// can be unplugged and plugged in again under the same names.

#include "comport/comport.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/seriallink.h"

#include <unistd.h>

struct LinkRig {
    ScriptedUi ui;
    PtyPair pty;
    TComPort cp;
    THexEditorEx incoming;
    THexEditorEx outgoing;
    SerialLink link{cp, incoming.document(), outgoing.document()};
    // What the link last told the Open button to offer: false "Open" (also before it told
    // anything), true "Close".
    bool reportedOpen = false;
    int farEnd = -1;

    LinkRig() {
        QObject::connect(&link, &SerialLink::portOpenChanged, [this](bool open) { reportedOpen = open; });
        cp.setPort(pty.a());
        if (pty.isValid()) farEnd = PtyPair::openRaw(pty.b());
    }
    ~LinkRig() { closeFarEnd(); }
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;

    bool ready() const { return pty.isValid() && farEnd >= 0; }
    HexDocument& in() { return incoming.document(); }
    HexDocument& out() { return outgoing.document(); }

    // "Open"/"Close", as the button's click runs it from the event loop.
    void press() {
        guarded([&] { link.Open_btnClick(); });
    }
    // Writes at the far end, as the other device would.
    bool send(const QByteArray& data) { return PtyPair::writeAll(farEnd, data); }

    // Pulls the cable: the far end closes and the device goes away.
    bool unplug() {
        closeFarEnd();
        return pty.unplug();
    }
    // Plugs it in again under the same names, with a new far end.
    bool plug() {
        closeFarEnd();
        if (!pty.plug()) return false;
        farEnd = PtyPair::openRaw(pty.b());
        return farEnd >= 0;
    }

private:
    void closeFarEnd() {
        if (farEnd >= 0) ::close(farEnd);
        farEnd = -1;
    }
};

// A test that needs the cable fails without it: socat is in ./dev's package list.
#define REQUIRE_RIG(rig)                                                                                     \
    if (!(rig).ready()) QFAIL("socat pty pair not available (socat is in ./dev's package list)")
