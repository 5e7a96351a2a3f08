// nvbatch: the conversions for scripts and large migrations.
#include "batch/batch.h"

int main(int argc, char* argv[]) {
    return run_batch(argc, argv);
}
