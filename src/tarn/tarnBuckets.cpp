// Memory for the subtables' bucket arrays. A unique-table look-up starts with a load from a bucket
// array that is rarely in the caches; on the heap's small pages its translation misses as well.
// The arrays are therefore cut from chunks of memory on huge pages by a buddy allocator: an array
// smaller than a chunk takes a block of the next power-of-two size, and a freed block merges with
// its free buddy, so that the arrays the growing subtables give up make room for their doubled
// successors (the subtables of many levels grow in step, side by side). A chunk that falls idle is
// unmapped unless it is the only idle one. Arrays of a chunk or more get a mapping of their own.
// Without huge mappings (or memory for the arena's records) arrays come from the heap; every
// array is freed through tarnBucketsFree, which tells them apart by address.
#include <algorithm>

#include "tarnInt.h"

namespace {

constexpr int kChunkClass = 21;  // a chunk is one huge page
constexpr size_t kChunkBytes = size_t{1} << kChunkClass;
static_assert(kChunkBytes == UTIL_HUGE_PAGE, "a chunk is one huge page");
constexpr int kSmallestClass = 6;  // 64 bytes: one cache line, room for a free block's links
// Free blocks of class k within a chunk are numbered from 2^(kChunkClass - k) on, so that one bit
// array holds the free marks of every class.
constexpr size_t kMarkWords = (size_t{2} << (kChunkClass - kSmallestClass)) / 64;

#ifdef __SANITIZE_ADDRESS__
// Under AddressSanitizer the arrays stay on the heap, where it watches every bucket access.
constexpr bool kUseArena = false;
#else
constexpr bool kUseArena = true;
#endif

// One mapping the arena owns: a chunk, with the free marks of its blocks, or one array's own.
struct Mapping {
    char *base;
    size_t bytes;
    uint64_t *freeMarks;  // null for an array's own mapping
};

// A free block's first bytes link it into the list of its class.
struct FreeBlock {
    FreeBlock *next;
    FreeBlock *previous;
};

size_t arrayBytes(unsigned slots) {
    return std::max(size_t{1} << kSmallestClass, sizeof(DdNode *) * std::max(slots, 1u));
}

// The size class of an array: the exponent of the smallest power of two that holds it.
int classOf(size_t bytes) { return tarnLog2Floor(bytes - 1) + 1; }

size_t markIndex(const Mapping &chunk, const char *block, int sizeClass) {
    return (size_t{1} << (kChunkClass - sizeClass)) +
           (static_cast<size_t>(block - chunk.base) >> sizeClass);
}

bool isMarkedFree(const Mapping &chunk, const char *block, int sizeClass) {
    const size_t i = markIndex(chunk, block, sizeClass);
    return (chunk.freeMarks[i / 64] >> (i % 64)) & 1;
}

void markFree(const Mapping &chunk, const char *block, int sizeClass, bool free) {
    const size_t i = markIndex(chunk, block, sizeClass);
    const uint64_t bit = uint64_t{1} << (i % 64);
    chunk.freeMarks[i / 64] = free ? chunk.freeMarks[i / 64] | bit : chunk.freeMarks[i / 64] & ~bit;
}

}  // namespace

struct DdBucketArena {
    Mapping *mappings;
    size_t count;
    size_t capacity;
    FreeBlock *freeBlocks[kChunkClass + 1];  // by class; class kChunkClass holds idle chunks
};

namespace {

DdBucketArena *arenaOf(DdManager *dd) {
    if (dd->bucketArena == nullptr) {
        auto *arena = static_cast<DdBucketArena *>(tarnGuardedMalloc(dd, sizeof(DdBucketArena)));
        if (arena == nullptr) return nullptr;
        *arena = DdBucketArena{};
        dd->bucketArena = arena;
    }
    return dd->bucketArena;
}

Mapping *mappingOf(DdBucketArena *arena, const char *address) {
    for (size_t i = 0; i < arena->count; i++) {
        Mapping &m = arena->mappings[i];
        if (address >= m.base && address < m.base + m.bytes) return &m;
    }
    return nullptr;
}

// Records a fresh mapping (with free marks for a chunk); false, the mapping unmapped, without
// memory for the records.
bool remember(DdManager *dd, DdBucketArena *arena, char *base, size_t bytes, bool chunk) {
    uint64_t *marks = nullptr;
    if (chunk) {
        marks = static_cast<uint64_t *>(tarnGuardedMalloc(dd, kMarkWords * sizeof(uint64_t)));
        if (marks == nullptr) {
            util_unmap_huge(base, bytes);
            return false;
        }
        std::fill(marks, marks + kMarkWords, 0);
    }
    if (arena->count == arena->capacity) {
        const size_t capacity = std::max<size_t>(16, 2 * arena->capacity);
        auto *grown = static_cast<Mapping *>(
            tarnGuardedRealloc(dd, arena->mappings, capacity * sizeof(Mapping)));
        if (grown == nullptr) {
            util_free(marks);
            util_unmap_huge(base, bytes);
            return false;
        }
        arena->mappings = grown;
        arena->capacity = capacity;
    }
    arena->mappings[arena->count++] = Mapping{base, bytes, marks};
    return true;
}

void forget(DdBucketArena *arena, Mapping *m) {
    util_unmap_huge(m->base, m->bytes);
    util_free(m->freeMarks);
    *m = arena->mappings[--arena->count];
}

void pushFree(DdBucketArena *arena, const Mapping &chunk, char *block, int sizeClass) {
    auto *b = reinterpret_cast<FreeBlock *>(block);
    b->next = arena->freeBlocks[sizeClass];
    b->previous = nullptr;
    if (b->next != nullptr) b->next->previous = b;
    arena->freeBlocks[sizeClass] = b;
    markFree(chunk, block, sizeClass, true);
}

void unlinkFree(DdBucketArena *arena, const Mapping &chunk, char *block, int sizeClass) {
    auto *b = reinterpret_cast<FreeBlock *>(block);
    if (b->previous != nullptr) {
        b->previous->next = b->next;
    } else {
        arena->freeBlocks[sizeClass] = b->next;
    }
    if (b->next != nullptr) b->next->previous = b->previous;
    markFree(chunk, block, sizeClass, false);
}

// A block of 2^sizeClass bytes: the smallest free block that holds it, split down to its size, or
// a block of a new chunk; null when no chunk can be had.
char *takeBlock(DdManager *dd, DdBucketArena *arena, int sizeClass) {
    int k = sizeClass;
    while (k <= kChunkClass && arena->freeBlocks[k] == nullptr) k++;
    char *block;
    Mapping *chunk;
    if (k > kChunkClass) {
        block = static_cast<char *>(util_map_huge(kChunkBytes));
        if (block == nullptr || !remember(dd, arena, block, kChunkBytes, true)) return nullptr;
        chunk = &arena->mappings[arena->count - 1];
        k = kChunkClass;
    } else {
        block = reinterpret_cast<char *>(arena->freeBlocks[k]);
        chunk = mappingOf(arena, block);
        unlinkFree(arena, *chunk, block, k);
    }
    while (k > sizeClass) {
        k--;
        pushFree(arena, *chunk, block + (size_t{1} << k), k);
    }
    return block;
}

// Gives a block back, merged with its free buddies; a chunk that falls idle goes back to the
// system unless it is the only idle one.
void giveBlock(DdBucketArena *arena, Mapping *chunk, char *block, int sizeClass) {
    int k = sizeClass;
    while (k < kChunkClass) {
        const auto offset = static_cast<size_t>(block - chunk->base);
        char *buddy = chunk->base + (offset ^ (size_t{1} << k));
        if (!isMarkedFree(*chunk, buddy, k)) break;
        unlinkFree(arena, *chunk, buddy, k);
        block = std::min(block, buddy);
        k++;
    }
    if (k == kChunkClass && arena->freeBlocks[kChunkClass] != nullptr) {
        forget(arena, chunk);
        return;
    }
    pushFree(arena, *chunk, block, k);
}

}  // namespace

DdNode **tarnBucketsAlloc(DdManager *dd, unsigned slots, bool managerHandler) {
    const size_t bytes = arrayBytes(slots);
    if (DdBucketArena *arena = kUseArena ? arenaOf(dd) : nullptr) {
        const int sizeClass = classOf(bytes);
        if (sizeClass < kChunkClass) {
            char *block = takeBlock(dd, arena, sizeClass);
            if (block != nullptr) return reinterpret_cast<DdNode **>(block);
        } else {
            const size_t mapped = (bytes + kChunkBytes - 1) & ~(kChunkBytes - 1);
            char *array = static_cast<char *>(util_map_huge(mapped));
            if (array != nullptr && remember(dd, arena, array, mapped, false)) {
                return reinterpret_cast<DdNode **>(array);
            }
        }
    }
    void *heap = managerHandler ? tarnGuardedMalloc(dd, bytes) : util_malloc(bytes);
    return static_cast<DdNode **>(heap);
}

void tarnBucketsFree(DdManager *dd, DdNode **buckets, unsigned slots) {
    if (buckets == nullptr) return;
    auto *array = reinterpret_cast<char *>(buckets);
    DdBucketArena *arena = dd->bucketArena;
    Mapping *m = arena != nullptr ? mappingOf(arena, array) : nullptr;
    if (m == nullptr) {
        util_free(buckets);
    } else if (m->freeMarks != nullptr) {
        giveBlock(arena, m, array, classOf(arrayBytes(slots)));
    } else {
        forget(arena, m);
    }
}

void tarnBucketsRelease(DdManager *dd) {
    DdBucketArena *arena = dd->bucketArena;
    if (arena == nullptr) return;
    while (arena->count != 0) forget(arena, &arena->mappings[arena->count - 1]);
    util_free(arena->mappings);
    util_free(arena);
    dd->bucketArena = nullptr;
}

size_t tarnBucketsMapped(const DdManager *dd) {
    const DdBucketArena *arena = dd->bucketArena;
    size_t bytes = 0;
    for (size_t i = 0; arena != nullptr && i < arena->count; i++) bytes += arena->mappings[i].bytes;
    return bytes;
}
