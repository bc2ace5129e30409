// A fixed-capacity ring buffer with a small demo.
#include <array>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

namespace demo {

template <class T, std::size_t N>
class Ring {
public:
    bool push(const T& value) {
        if (size_ == N) return false;
        data_[(head_ + size_) % N] = value;
        ++size_;
        return true;
    }

    std::optional<T> pop() {
        if (size_ == 0) return std::nullopt;
        T value = data_[head_];
        head_ = (head_ + 1) % N;
        --size_;
        return value;
    }

    std::size_t size() const noexcept { return size_; }

private:
    std::array<T, N> data_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

/* Sums what is left in the ring;
   empties it on the way. */
template <class T, std::size_t N>
T drain(Ring<T, N>& ring) {
    T sum{};
    while (auto v = ring.pop()) sum += *v;
    return sum;
}

} // namespace demo

#define CAPACITY 8

int main() {
    demo::Ring<int, CAPACITY> ring;
    for (int i = 0; i < 10; ++i) {
        if (!ring.push(i * 2)) std::cout << "full at " << i << '\n';
    }
    const std::string label = "sum: ";
    std::cout << label << demo::drain(ring) << " ü" << std::endl;
    return 0;
}
