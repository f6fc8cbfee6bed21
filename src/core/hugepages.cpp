/*
 * Narrows a block to its whole 2 MiB pages and advises the kernel on those alone.
 */
#include "core/hugepages.h"

#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace memory {

void preferHugePages(void* block, qint64 size) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (!block || size < 2 * HugePage) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Start rounds up, end rounds down, so neighbouring memory stays out: 4 MiB at address 3 MiB
    // gives 4 to 6 MiB.
    const std::uintptr_t first = (start + std::uintptr_t(HugePage) - 1) & ~std::uintptr_t(HugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(size)) & ~std::uintptr_t(HugePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
    Q_UNUSED(size);
#endif
}

} // namespace memory
