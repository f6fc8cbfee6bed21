#pragma once
// A run of plain values that keeps up to `InPlace` of them in its own space and more in one
// heap block of its own. An undo step holds a few old bytes or one run of times most of the
// time, and the bounded history holds many steps: a heap block each would cost more than the
// edits themselves. Copies are deep; a move leaves the source empty.

#include "core/hugepages.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

template <typename T, qint64 N> class SmallBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(N > 0);

public:
    static constexpr qint64 InPlace = N;

    SmallBuffer() = default;
    SmallBuffer(std::span<const T> values) { assign(values); }
    SmallBuffer(const SmallBuffer& other) { assign(other.values()); }
    SmallBuffer(SmallBuffer&& other) noexcept { take(other); }
    ~SmallBuffer() { release(); }
    SmallBuffer& operator=(const SmallBuffer& other) {
        if (this != &other) assign(other.values());
        return *this;
    }
    SmallBuffer& operator=(SmallBuffer&& other) noexcept {
        if (this == &other) return *this;
        release();
        take(other);
        return *this;
    }

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isInPlace() const { return m_size <= N; }
    const T* data() const {
        if (m_size == 0) return nullptr;
        return isInPlace() ? inPlace() : m_heap;
    }
    std::span<const T> values() const { return {data(), size_t(m_size)}; }

    // Room for `count` values, for the caller to fill; what was kept goes.
    T* resize(qint64 count) {
        release();
        m_size = std::max<qint64>(count, 0);
        if (isInPlace()) return inPlace();
        m_heap = static_cast<T*>(::operator new(size_t(m_size) * sizeof(T)));
        // A convert of the whole data keeps all of it: fresh pages to be written at once.
        memory::preferHugePages(m_heap, m_size * qint64(sizeof(T)));
        return m_heap;
    }
    void assign(std::span<const T> values) {
        if (values.data() == data() && qint64(values.size()) == m_size) return;
        // The values may lie in this buffer: they are copied before its block goes.
        SmallBuffer fresh;
        T* to = fresh.resize(qint64(values.size()));
        if (!values.empty()) std::memcpy(to, values.data(), values.size() * sizeof(T));
        *this = std::move(fresh);
    }

private:
    T* inPlace() { return std::launder(reinterpret_cast<T*>(m_inPlace)); }
    const T* inPlace() const { return std::launder(reinterpret_cast<const T*>(m_inPlace)); }
    void take(SmallBuffer& other) {
        m_size = other.m_size;
        if (isInPlace())
            std::memcpy(m_inPlace, other.m_inPlace, size_t(m_size) * sizeof(T));
        else
            m_heap = other.m_heap;
        other.m_size = 0;
    }
    void release() {
        if (!isInPlace()) ::operator delete(m_heap);
        m_size = 0;
    }

    union {
        alignas(T) std::byte m_inPlace[size_t(N) * sizeof(T)];
        T* m_heap;
    };
    qint64 m_size = 0; // also tells which of the two holds the values
};
