#pragma once
// What a long operation over the bytes tells its caller: progress with a way to cancel, and
// when it starts and ends being busy.

#include <QString>
#include <functional>

enum THexProgressKind { pkLoad, pkSave, pkFind };

// Progress of a load, a save or a Replace All: percent 0..100; setting cancel abandons a
// load or save with "Operation Cancelled".
using HexProgressHandler =
    std::function<void(THexProgressKind kind, const QString& fileName, int percent, bool& cancel)>;

// Told true when a long operation starts and false when it ends.
using HexBusyHandler = std::function<void(bool busy)>;
