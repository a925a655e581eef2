#include "update/session/ProcessorHold.h"

#include <pthread.h>

void CProcessorHold::Hold() {
    const int processor = sched_getcpu();
    if (processor < 0 || processor >= CPU_SETSIZE ||
        pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0 ||
        !CPU_ISSET(processor, &before_) || CPU_COUNT(&before_) < 2) {
        // Nothing to keep it from (one processor allowed) or nothing known to keep it on.
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    held_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

void CProcessorHold::Release() {
    if (!held_) {
        return;
    }
    // A processor of the set before that went offline meanwhile is left out by the kernel.
    pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    held_ = false;
}
