#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A UART that is stricter than a real one. It starts busy, stays busy for up to three polls after
// a store, sets every status bit that the loader must ignore (when empty, for every other
// character), and takes a store only when it has reported empty since the one before.
class simulated_uart {
public:
    uint32_t read_lsr() {
        ++polls_;
        if (busy_polls_ > 0) {
            --busy_polls_;
            return ~HOLDING_REGISTER_EMPTY;
        }
        seen_empty_ = true;
        return wire_.size() % 2 == 0 ? HOLDING_REGISTER_EMPTY : UINT32_MAX;
    }

    void write_thr(uint8_t character) {
        if (!seen_empty_) {
            throw std::runtime_error("a store to the UART while it was busy");
        }
        wire_ += static_cast<char>(character);
        seen_empty_ = false;
        busy_polls_ = wire_.size() % 4;
    }

    // All that was sent.
    [[nodiscard]] const std::string& wire() const { return wire_; }

    // Whether the last character was seen to leave the holding register.
    [[nodiscard]] bool drained() const { return seen_empty_ || wire_.empty(); }

    [[nodiscard]] size_t polls() const { return polls_; }

private:
    // As the 16550 has it, and not from the memory map, where a slip would agree with itself.
    static constexpr uint32_t HOLDING_REGISTER_EMPTY = 0x20;

    std::string wire_;
    size_t polls_ = 0;
    size_t busy_polls_ = 2;
    bool seen_empty_ = false;
};
