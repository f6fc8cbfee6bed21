/*
 * Holds the bytes in one block with a movable gap, so that neighbouring edits copy little.
 * Inserts, removals and resizes go through splice, which makes room with reserveGap, brings the
 * gap to the edit with moveGap, then widens or fills it. An index below m_gapStart is a plain
 * offset into the block; one from there on lies gapLength() further. Positions are not checked
 * here, so ranges must lie inside the data.
 */
#include "hexview/hexbytestore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

HexByteStore::~HexByteStore() {
    std::free(m_data);
}

void HexByteStore::read(void* dest, qint64 index, qint64 count) const {
    auto* out = static_cast<uint8_t*>(dest);
    // Two rounds at most: the run before the gap, then the one behind it.
    while (count > 0) {
        qint64 available = 0;
        const uint8_t* run = contiguous(index, &available);
        const qint64 n = std::min(available, count);
        std::memcpy(out, run, size_t(n));
        out += n;
        index += n;
        count -= n;
    }
}

const uint8_t* HexByteStore::contiguous(qint64 index, qint64* available) const {
    if (index < m_gapStart) {
        *available = m_gapStart - index;
        return m_data + index;
    }
    *available = m_size - index;
    return m_data + index + gapLength();
}

void HexByteStore::moveGap(qint64 pos) {
    const qint64 gap = gapLength();
    if (pos < m_gapStart)
        std::memmove(m_data + pos + gap, m_data + pos, size_t(m_gapStart - pos));
    else if (pos > m_gapStart)
        std::memmove(m_data + m_gapStart, m_data + m_gapStart + gap, size_t(pos - m_gapStart));
    m_gapStart = pos;
}

void HexByteStore::reserveGap(qint64 needed) {
    if (gapLength() >= needed) return;
    const qint64 minimum = m_size + needed;
    // Doubling keeps appends amortized O(appended bytes); with mremap the unused half costs no memory.
    qint64 capacity = std::max<qint64>(minimum, std::max<qint64>(m_capacity * 2, 4096));
    auto* grown = static_cast<uint8_t*>(std::realloc(m_data, size_t(capacity)));
    if (!grown) {
        capacity = minimum;
        grown = static_cast<uint8_t*>(std::realloc(m_data, size_t(capacity)));
        if (!grown) throw std::bad_alloc();
    }
    // realloc keeps old offsets, but the back run must end where the block ends. With 10 bytes,
    // the gap at 4 and capacity going from 16 to 4096, the 6 tail bytes move from 10 to 4090.
    const qint64 tail = m_size - m_gapStart;
    if (tail > 0) std::memmove(grown + capacity - tail, grown + m_capacity - tail, size_t(tail));
    m_data = grown;
    m_capacity = capacity;
}

void HexByteStore::splice(qint64 pos, qint64 removed, const void* data, qint64 count) {
    // Room comes first because only this step can throw, and the content is then still untouched.
    // Putting 5 bytes in place of 3 needs a gap of 2, as the removed bytes join the gap before the
    // copy.
    if (count > removed) reserveGap(count - removed);
    if (pos != m_gapStart) moveGap(pos);
    // Removing the bytes behind the gap just widens it.
    m_size -= removed;
    if (count > 0) {
        if (data)
            std::memcpy(m_data + m_gapStart, data, size_t(count));
        else
            std::memset(m_data + m_gapStart, 0, size_t(count));
        m_gapStart += count;
        m_size += count;
    }
}

void HexByteStore::write(qint64 pos, const void* data, qint64 count) {
    const auto* in = static_cast<const uint8_t*>(data);
    if (pos < m_gapStart) {
        const qint64 n = std::min(count, m_gapStart - pos);
        std::memcpy(m_data + pos, in, size_t(n));
        in += n;
        pos += n;
        count -= n;
    }
    // With the gap at 4 and 6 long, 5 bytes written at 2 go to offsets 2 and 3, then to 10 through
    // 12.
    if (count > 0) std::memcpy(m_data + pos + gapLength(), in, size_t(count));
}

void HexByteStore::setByte(qint64 pos, uint8_t value) {
    if (pos < m_gapStart)
        m_data[pos] = value;
    else
        m_data[pos + gapLength()] = value;
}

void HexByteStore::resize(qint64 length) {
    if (length > m_size)
        splice(m_size, 0, nullptr, length - m_size);
    else if (length < m_size)
        splice(length, m_size - length, nullptr, 0);
}

void HexByteStore::clear() {
    std::free(m_data);
    m_data = nullptr;
    m_size = m_capacity = m_gapStart = 0;
}

uint8_t* HexByteStore::replaceWithUninitialized(qint64 size, qint64 alignment) {
    // aligned_alloc wants a multiple of the alignment; the rest becomes the gap.
    const qint64 capacity = std::max<qint64>((size + alignment - 1) / alignment * alignment, alignment);
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(size_t(alignment), size_t(capacity)));
    if (!block) throw std::bad_alloc();
    std::free(m_data);
    m_data = block;
    // The gap starts behind the content, which is thus one run. Size 100 aligned to 16 takes 112
    // bytes and leaves a gap of 12.
    m_size = m_gapStart = size;
    m_capacity = capacity;
    return m_data;
}

uint8_t* HexByteStore::linearize() {
    moveGap(m_size);
    return m_data;
}
