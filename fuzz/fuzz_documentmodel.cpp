// Edit sequences for the byte document: the input picks each operation and its arguments,
// and after every step the document must agree with the plain model of tests/documentmodel.h
// on every byte, arrival time and change mark, and on the caret and the selection.
#include "documentmodel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    // Two input bytes a choice; an exhausted input ends the run.
    DocumentModelRun run([&](quint32 bound) {
        quint32 value = 0;
        for (int i = 0; i < 2 && at < size; ++i)
            value = value << 8 | data[at++];
        return value % bound;
    });
    for (int step = 0; at < size && step < 1000; ++step) {
        const QString difference = run.step();
        if (!difference.isEmpty()) {
            std::fprintf(stderr, "step %d, %s\n", step, qPrintable(difference));
            std::abort();
        }
    }
    return 0;
}
