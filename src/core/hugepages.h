#pragma once
// Large fresh blocks take a page fault per 4 KiB page on first touch, which costs more than
// copying into them. Whole 2 MiB pages inside a block can be backed by huge pages instead:
// one fault each.

#include <QtGlobal>

namespace memory {

constexpr qint64 HugePage = qint64(2) << 20;

// Asks for huge pages for the whole 2 MiB pages within [block, block + size), before they
// are first touched; a small block, or a system without them, is left as it is.
void preferHugePages(void* block, qint64 size);

} // namespace memory
