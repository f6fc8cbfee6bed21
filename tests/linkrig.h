#pragma once
// The main window's pieces the serial link works on, with the far end of a pty cable.

#include "comport/comport.h"
#include "hexview/widget/hexeditor.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/seriallink.h"

#include <QPushButton>
#include <unistd.h>

struct LinkRig {
    ScriptedUi ui;
    PtyPair pty;
    TComPort cp;
    THexEditorEx incoming;
    THexEditorEx outgoing;
    QPushButton openButton{QStringLiteral("Open")};
    SerialLink link{cp, incoming, outgoing, openButton};
    int farEnd = -1;

    LinkRig() {
        cp.setPort(pty.a());
        farEnd = PtyPair::openRaw(pty.b());
    }
    ~LinkRig() {
        if (farEnd >= 0) ::close(farEnd);
    }
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;
    bool ready() const { return pty.isValid() && farEnd >= 0; }
    HexDocument& in() { return incoming.document(); }
    HexDocument& out() { return outgoing.document(); }
};
