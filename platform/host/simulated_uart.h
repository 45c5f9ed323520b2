#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "include/memory_map.h"

// A UART that is stricter than a real one. It starts busy, stays busy for up to three polls after
// a store, sets every status bit that the loader must ignore, and takes a store only when it has
// reported empty since the one before.
class simulated_uart {
public:
    uint32_t read_lsr() {
        ++polls_;
        if (busy_polls_ > 0) {
            --busy_polls_;
            return ~uint32_t{UART_LSR_THRE};
        }
        seen_empty_ = true;
        return UART_LSR_THRE;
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
    std::string wire_;
    size_t polls_ = 0;
    size_t busy_polls_ = 2;
    bool seen_empty_ = false;
};
