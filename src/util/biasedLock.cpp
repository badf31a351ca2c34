// The biased library lock's out-of-line parts: the registration for the process-wide barrier and
// the revocation of the bias.
#include "util/biasedLock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

int membarrier(int command) { return static_cast<int>(syscall(SYS_membarrier, command, 0, 0)); }

}  // namespace

BiasedLock::BiasedLock() {
    // The bias needs the expedited barrier, which a process registers for once.
    biased_.store(membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0,
                  std::memory_order_relaxed);
}

// Returns holding the mutex, with the bias gone and its owner out of the lock.
void BiasedLock::revokeBias() {
    mutex_.lock();
    if (!biased_.load(std::memory_order_relaxed)) return;  // an earlier newcomer revoked it
    biased_.store(false, std::memory_order_relaxed);
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) membarrier(MEMBARRIER_CMD_GLOBAL);
    // The owner may be inside for as long as an operation runs: wait without spinning hard.
    while (ownerInside_.load(std::memory_order_acquire)) {
        const timespec pause{0, 50000};
        nanosleep(&pause, nullptr);
    }
}
