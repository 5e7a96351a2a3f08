// nvbatch: the conversions for scripts and large migrations.
#include "batch/batch.h"
#include "platform/new_file.h"

int main(int argc, char* argv[]) {
    ignore_file_size_signal();
    remove_new_file_temporaries_on_exit();
    return run_batch(argc, argv);
}
