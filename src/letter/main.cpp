// penwick: the form-letter converter.
#include "letter/convert_letter.h"
#include "platform/new_file.h"

// Makes both process-wide setup calls before converting, then exits with convert_letter's status.
int main(int argc, char* argv[]) {
    ignore_file_size_signal();
    remove_new_file_temporaries_on_exit();
    return convert_letter(argc, argv);
}
