#include "utils/abandoned_threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> g_abandoned{false};
} // namespace

void note_abandoned_thread() {
    g_abandoned = true;
}

void exit_now_if_threads_were_abandoned(int exit_code) {
    if (!g_abandoned)
        return;
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
