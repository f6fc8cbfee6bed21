#pragma once
// The hex view's refusal of a bad property value or operation.

#include "core/exception.h"

class EHexEditor : public Exception {
public:
    using Exception::Exception;
};
