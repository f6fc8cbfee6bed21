#pragma once
// Gap buffer holding a document's bytes. The block comes from malloc/realloc so that
// growing a large block remaps pages instead of copying them, and capacity that was never
// written stays out of resident memory.

#include <QtGlobal>
#include <cstdint>

class HexByteStore {
public:
    HexByteStore() = default;
    ~HexByteStore();
    HexByteStore(const HexByteStore&) = delete;
    HexByteStore& operator=(const HexByteStore&) = delete;

    qint64 size() const { return m_size; }
    qint64 capacity() const { return m_capacity; }

    uint8_t at(qint64 index) const {
        return index < m_gapStart ? m_data[index] : m_data[index + gapLength()];
    }
    void read(void* dest, qint64 index, qint64 count) const;
    // Pointer to the bytes from index up to the gap or the end; *available gets their count.
    const uint8_t* contiguous(qint64 index, qint64* available) const;
    uint8_t* contiguous(qint64 index, qint64* available) {
        return const_cast<uint8_t*>(static_cast<const HexByteStore&>(*this).contiguous(index, available));
    }
    // The run before the gap and the run behind it.
    const uint8_t* front() const { return m_data; }
    qint64 frontLength() const { return m_gapStart; }
    const uint8_t* back() const { return m_data + m_gapStart + gapLength(); }
    qint64 backLength() const { return m_size - m_gapStart; }

    // Replaces `removed` bytes at pos with `count` bytes from data (zeros when data is null).
    void splice(qint64 pos, qint64 removed, const void* data, qint64 count);
    void append(const void* data, qint64 count) { splice(m_size, 0, data, count); }
    void write(qint64 pos, const void* data, qint64 count);
    void setByte(qint64 pos, uint8_t value);
    void resize(qint64 length);
    void clear();
    // Replaces the content with `size` uninitialised bytes in one block (aligned to
    // `alignment`, a power of two) and returns it; the old content is freed only once the
    // block is had (std::bad_alloc leaves it as it was).
    uint8_t* replaceWithUninitialized(qint64 size, qint64 alignment = 16);
    // Makes the whole content one run and returns it (for writing out and bulk work).
    uint8_t* linearize();

private:
    qint64 gapLength() const { return m_capacity - m_size; }
    void moveGap(qint64 pos);
    void reserveGap(qint64 needed);

    uint8_t* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
    qint64 m_gapStart = 0; // the gap covers [m_gapStart, m_gapStart + gapLength())
};
