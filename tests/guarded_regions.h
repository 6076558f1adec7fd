// Memory between inaccessible pages, so that a read or write past either
// end of a region faults.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

// Regions of pages (two, or as many as asked for), each between
// inaccessible pages, so that a move that reaches past either end of a
// region faults.
class GuardedRegions {
  public:
    explicit GuardedRegions(size_t pagesEach, int regions = 2) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        regionBytes_ = pagesEach * page_;
        total_ = (static_cast<size_t>(regions) + 1) * page_ + static_cast<size_t>(regions) * regionBytes_;
        void *map = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            return;
        }
        base_ = static_cast<uint8_t *>(map);
        for (int r = 0; r < regions; ++r) {
            if (mprotect(Region(r), regionBytes_, PROT_READ | PROT_WRITE) != 0) {
                ADD_FAILURE() << "mprotect failed";
            }
        }
    }
    ~GuardedRegions() {
        if (base_ != nullptr) {
            munmap(base_, total_);
        }
    }
    GuardedRegions(const GuardedRegions &) = delete;
    GuardedRegions &operator=(const GuardedRegions &) = delete;

    bool Ready() const { return base_ != nullptr; }
    uint8_t *Region(int r) const { return base_ + page_ + static_cast<size_t>(r) * (regionBytes_ + page_); }
    size_t RegionBytes() const { return regionBytes_; }

  private:
    size_t page_;
    size_t regionBytes_ = 0;
    size_t total_ = 0;
    uint8_t *base_ = nullptr;
};
