#include "fileio/fault_log.h"

#include <new>

namespace {
thread_local file_fault_log* current_log = nullptr;
} // namespace

void note_file_fault(int operation, int error_number) {
    if (!current_log) return;
    try {
        current_log->push_back({operation, error_number});
    } catch (const std::bad_alloc&) {
        // The prompt still shows the fault; only its record is lost.
    }
}

scoped_fault_log::scoped_fault_log(file_fault_log& log) : previous_(current_log) {
    current_log = &log;
}

scoped_fault_log::~scoped_fault_log() {
    current_log = previous_;
}
