#pragma once
// One guard at every entry from the event loop: errors go to the error display.

#include "core/exception.h"
#include "core/userinterface.h"

#include <new>

template <typename F> bool guarded(F&& body) {
    try {
        body();
        return true;
    } catch (const Exception& e) {
        UserInterface::instance().showError(e.message());
    } catch (const std::bad_alloc&) {
        UserInterface::instance().showError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        UserInterface::instance().showError(QString::fromUtf8(e.what()));
    }
    return false;
}
