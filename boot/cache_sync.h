#pragma once

#include <stdint.h>

#include "include/memory_map.h"
#include "platform/platform.h"

// Makes what was stored in a range visible to instruction fetch: every line that holds a byte of
// it, in ascending order.
inline void cache_sync_range(uint32_t start, uint32_t length) {
    if (length == 0) {
        return;
    }
    const uint32_t last = (start + length - 1) & -CACHE_LINE_SIZE;
    for (uint32_t line = start & -CACHE_LINE_SIZE;; line += CACHE_LINE_SIZE) {
        cache_sync_line(line);
        if (line == last) {
            return;
        }
    }
}
