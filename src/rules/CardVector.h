// Fixed-capacity vectors kept inline, without the heap.
//
// The card rules run for every hint, every play the client receives, every check of a raised
// selection and every move of a bot, so they allocate nothing: a card vector is a small array
// with a count, copied by value, and every list the rules build (split groups, candidate plays)
// is an InlineVector of such vectors on the caller's stack. A card vector holds a whole pack;
// anything longer is malformed input and is refused by whoever reads it from outside.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace tuk {

// One card: suit code in the high nibble, value code in the low nibble (see Card.h).
using CardByte = std::uint8_t;

// The most cards a card vector can hold: one pack of 52.
inline constexpr std::size_t CARD_VECTOR_CAPACITY = 52;

template <typename T, std::size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T>, "InlineVector holds plain values");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    constexpr InlineVector() = default;
    constexpr InlineVector(std::initializer_list<T> init) {
        assert(init.size() <= N);
        for (const T& v : init) push_back(v);
    }
    template <typename It>
    constexpr InlineVector(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }

    static constexpr size_type capacity() { return N; }
    constexpr size_type size() const { return _size; }
    constexpr bool empty() const { return _size == 0; }
    constexpr bool full() const { return _size == N; }

    constexpr T* data() { return _items; }
    constexpr const T* data() const { return _items; }
    constexpr iterator begin() { return _items; }
    constexpr iterator end() { return _items + _size; }
    constexpr const_iterator begin() const { return _items; }
    constexpr const_iterator end() const { return _items + _size; }

    constexpr T& operator[](size_type i) {
        assert(i < _size);
        return _items[i];
    }
    constexpr const T& operator[](size_type i) const {
        assert(i < _size);
        return _items[i];
    }
    constexpr T& front() { return (*this)[0]; }
    constexpr const T& front() const { return (*this)[0]; }
    constexpr T& back() { return (*this)[_size - 1]; }
    constexpr const T& back() const { return (*this)[_size - 1]; }

    // Appending to a full vector is a programming error inside the rules; callers that read
    // outside input check the length first.
    constexpr void push_back(const T& v) {
        assert(_size < N);
        if (_size < N) _items[_size++] = v;
    }
    template <typename It>
    constexpr void append(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    template <typename C>
    constexpr void append(const C& other) {
        append(other.begin(), other.end());
    }
    constexpr void pop_back() {
        assert(_size > 0);
        --_size;
    }
    constexpr void clear() { _size = 0; }
    constexpr void resize(size_type n) {
        assert(n <= N);
        for (size_type i = _size; i < n; ++i) _items[i] = T{};
        _size = n;
    }
    // Removes the item at i; the later items close up.
    constexpr void erase(size_type i) {
        assert(i < _size);
        std::copy(_items + i + 1, _items + _size, _items + i);
        --_size;
    }

    friend constexpr bool operator==(const InlineVector& a, const InlineVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Left uninitialised: only the first _size items are ever read, and a candidate list of a
    // pack's worth of card vectors would otherwise be zeroed on every search.
    T _items[N];
    // A byte is enough for every capacity used here and keeps a card vector at 53 bytes.
    std::conditional_t<(N < 256), std::uint8_t, std::size_t> _size = 0;
};

// An ordered list of card bytes: a hand, a play, a group of equal cards.
using CardVector = InlineVector<CardByte, CARD_VECTOR_CAPACITY>;

}  // namespace tuk
