// A re-entrant lock that costs the thread that uses it first no atomic operation.
//
// A Java program usually calls the library from one thread, and every native call takes the
// library lock: a mutex's two atomic operations per call are half the cost of a cheap call. This
// lock is biased to its first user: that thread enters and leaves with plain stores. When another
// thread asks for the lock, the bias is revoked once: the newcomer takes the mutex inside, clears
// the bias, makes every thread of the process pass a full memory barrier (the membarrier system
// call), and waits until the first user is out. From then on every thread, the first included,
// uses the mutex. Where the kernel does not offer the expedited barrier, the lock is the mutex
// from the start.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class BiasedLock {
public:
    BiasedLock();
    BiasedLock(const BiasedLock &) = delete;
    BiasedLock &operator=(const BiasedLock &) = delete;

    // Both run inline on every native call; only the mutex and the revocation are calls.
    void lock() {
        const uintptr_t me = currentThread();
        uintptr_t owner = owner_.load(std::memory_order_relaxed);
        // a nested lock inside a biased hold, also one the revoker is waiting out
        if (owner == me && ownerDepth_ > 0) {
            ownerDepth_++;
            return;
        }
        if (biased_.load(std::memory_order_acquire)) {
            if (owner == 0 && owner_.compare_exchange_strong(owner, me)) owner = me;
            if (owner != me) {
                revokeBias();
                return;
            }
            // Dekker with an asymmetric barrier: the owner announces itself, then checks the bias.
            // A revoker clears the bias, then runs the barrier, which orders the owner's store
            // before its check, then reads the announcement: one of the two sees the other.
            ownerInside_.store(true, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (biased_.load(std::memory_order_acquire)) {
                ownerDepth_ = 1;
                return;
            }
            ownerInside_.store(false, std::memory_order_release);
        }
        mutex_.lock();
    }

    void unlock() {
        if (owner_.load(std::memory_order_relaxed) == currentThread() && ownerDepth_ > 0) {
            if (--ownerDepth_ == 0) ownerInside_.store(false, std::memory_order_release);
            return;
        }
        mutex_.unlock();
    }

    // Whether the first user still enters without atomic operations.
    bool biased() const { return biased_.load(std::memory_order_relaxed); }

private:
    // The calling thread's identity, which no other live thread shares: the address of its thread
    // control block, read from the thread pointer in one load (pthread_self is a call through the
    // procedure linkage table, and a thread-local variable of a loaded library a call as well).
    static uintptr_t currentThread() {
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
    }

    void revokeBias();

    std::recursive_mutex mutex_;
    std::atomic<bool> biased_{false};
    std::atomic<uintptr_t> owner_{0};  // the thread the bias belongs to; 0 until the first lock
    std::atomic<bool> ownerInside_{false};  // written by the owner: it holds the lock by the bias
    int ownerDepth_ = 0;                // the owner's nesting depth; read and written by it alone
};
